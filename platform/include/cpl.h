// Control Panel applets: the messages a Control Panel host sends to a .cpl file's CPlApplet export,
// and the structures an applet fills in to describe itself. Programs include it beside <windows.h>.
//
// A host drives an applet file like this: CPL_INIT (0 means the file cannot run: it is unloaded),
// CPL_GETCOUNT (how many applets the file holds), then for each applet CPL_NEWINQUIRE with a
// NEWCPLINFOA (falling back to CPL_INQUIRE with a CPLINFO when the applet leaves dwSize 0), then
// CPL_DBLCLK for the applet the user opens, and at the end CPL_STOP for each applet and CPL_EXIT
// once, before the file is freed. lParam1 is the applet's number; lParam2 points to the structure,
// or is the applet's lData for CPL_DBLCLK and CPL_STOP.
#pragma once

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CPL_DYNAMIC_RES 0

#define CPL_INIT 1
#define CPL_GETCOUNT 2
#define CPL_INQUIRE 3
#define CPL_SELECT 4
#define CPL_DBLCLK 5
#define CPL_STOP 6
#define CPL_EXIT 7
#define CPL_NEWINQUIRE 8
#define CPL_STARTWPARMSA 9
#define CPL_STARTWPARMS CPL_STARTWPARMSA

// What CPL_INQUIRE asks for: resource ids in the applet file (CPL_DYNAMIC_RES: ask again with
// CPL_NEWINQUIRE each time), and a value of the applet's own handed back with CPL_DBLCLK.
typedef struct tagCPLINFO {
  int idIcon;
  int idName;
  int idInfo;
  LONG_PTR lData;
} CPLINFO, *LPCPLINFO;

// What CPL_NEWINQUIRE asks for: the icon and the texts themselves. The applet sets dwSize to the
// structure's size; a host takes dwSize 0 to mean the applet did not fill it in.
typedef struct tagNEWCPLINFOA {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHelpContext;
  LONG_PTR lData;
  HICON hIcon;
  CHAR szName[32];
  CHAR szInfo[64];
  CHAR szHelpFile[128];
} NEWCPLINFOA, *LPNEWCPLINFOA;
typedef NEWCPLINFOA NEWCPLINFO;
typedef LPNEWCPLINFOA LPNEWCPLINFO;

// The export every applet file has, under the name "CPlApplet".
typedef LONG(APIENTRY* APPLET_PROC)(HWND hwndCpl, UINT msg, LPARAM lParam1, LPARAM lParam2);

#ifdef __cplusplus
}
#endif

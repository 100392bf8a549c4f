// The Control Panel: shell32's Control_RunDLL, which opens an applet file (.cpl), and the two
// programs that call it, "C:\WINDOWS\system32\control.exe" and "C:\WINDOWS\system32\rundll32.exe".
//
//   control.exe X.cpl[,@N|,NAME]                     opens applet N (or the one named) of X.cpl
//   rundll32.exe shell32.dll,Control_RunDLL X.cpl    the same, through rundll32
//   control.exe                                      the Control Panel folder
//
// Control_RunDLL takes a bare file name from the system folder and a path as it is. It makes a
// hidden top-level window of its own (class kHostClass) and hands it to the applet as the Control
// Panel's window, then: LoadLibraryA, GetProcAddress("CPlApplet"), CPL_INIT (0: the file is freed
// and nothing opens), CPL_GETCOUNT, CPL_NEWINQUIRE for each applet (CPL_INQUIRE when the applet
// leaves dwSize 0), CPL_DBLCLK for the chosen applet (the first unless ",@N" or a name follows the
// file), CPL_STOP for each applet, CPL_EXIT, FreeLibrary. A file that is missing or has no
// CPlApplet opens nothing: no message box, a trace line says why. Every call is traced as
//   control panel: FILE CPL_NEWINQUIRE applet 0 -> 0 "NAME"
//
// The folder is a visible top-level window titled "Control Panel" (class kFolderClass) with one
// static control per applet, showing its name; it asks every .cpl image of the system folder whose
// CPL_INIT succeeds, and traces "control panel: folder lists "NAME" (FILE applet N)" for each. It
// ends when it is closed.
#pragma once

#include <windows.h>

#include "machine/image.h"

namespace ambrix::control_panel {

inline constexpr const char* kControlPath = "C:\\WINDOWS\\system32\\control.exe";
inline constexpr const char* kRundll32Path = "C:\\WINDOWS\\system32\\rundll32.exe";
inline constexpr const char* kHostClass = "ControlPanelHost";
inline constexpr const char* kFolderClass = "ControlPanelFolder";
inline constexpr const char* kFolderTitle = "Control Panel";

// shell32.dll's export: runs the applet file named in `command_line` to its end.
void CALLBACK Control_RunDLL(HWND hwnd, HINSTANCE instance, LPSTR command_line, int show);

Image control_image();
Image rundll32_image();

}  // namespace ambrix::control_panel

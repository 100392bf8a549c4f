// The machine's Windows header: the subset of the Win32 API that the suite calls.
#pragma once

#include <cstring>

#include "windef.h"
#include "winerror.h"
#include "winnt.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "winuser.h"
#include "process_local.h"

// wsprintfA: the user32 formatter, at most 1024 characters.
#ifdef __cplusplus
extern "C" {
#endif
int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
#define wsprintf wsprintfA
BOOL WINAPI CharToOemA(LPCSTR pSrc, LPSTR pDst);
BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
DWORD WINAPI OemKeyScan(WORD wOemChar);
#define CharToOem CharToOemA
#ifdef __cplusplus
}
#endif
#include "winsvc.h"
#include "wingdi.h"

// The one function of the maker's dock information library that the eject helper imports at load
// time (the others it never calls). QXEKORVD.def beside this file lists the library's exports for
// the import library the Windows build makes.
#pragma once

#include <windows.h>

extern "C" {
// Fills `dock_id` with the dock the notebook sits on (0 when none); 0 on success.
DWORD WINAPI GetDockID(HANDLE driver, DWORD* dock_id);
}

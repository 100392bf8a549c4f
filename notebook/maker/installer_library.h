// The maker's installer library "qxeinst.dll", as the uninstall helper calls it (exports by name,
// WINAPI):
//   CheckSingleUserSession()          -> 0 while at most one user is logged on (in any session,
//                                        connected or not), 1 while more are.
//   DelAllRegKey(key_path, subkey)    -> deletes HKEY_LOCAL_MACHINE\key_path\subkey with every key
//                                        below it; ERROR_SUCCESS or the registry error that stopped
//                                        it (keys already deleted stay deleted). A null or empty
//                                        subkey name is ERROR_INVALID_PARAMETER: the call never
//                                        deletes the key it was given.
//   ComDockControlModeSet(mode)       -> switches the hardware's dock control off (0) or on (1);
//                                        0 on success, ERROR_INVALID_PARAMETER for another mode,
//                                        ERROR_NOT_READY on a machine without the notebook.
#pragma once

#include <windows.h>

#include "machine/image.h"

namespace ambrix::notebook {

// Where the installer puts it, which is also where the uninstall helper looks by default.
constexpr char kInstallerLibraryPath[] = "C:\\Program Files\\Quilmet\\QXE3\\qxeinst.dll";

using CheckSingleUserSessionFn = int(WINAPI*)(void);
using DelAllRegKeyFn = LONG(WINAPI*)(LPCSTR key_path, LPCSTR subkey_name);
using ComDockControlModeSetFn = int(WINAPI*)(DWORD mode);

Image installer_library_image();

}  // namespace ambrix::notebook

// RMVKIT, the uninstall helper: the exports the product's setup program calls to install and
// remove the suite's kernel drivers and, on removal, to take the running suite down. Everything
// runs on the caller's thread; failures are told to the user in message boxes.
#pragma once

#include <windows.h>

extern "C" {

// Creates a kernel-driver service `service_name` (also its display name) for `driver_path`, system
// start, and starts it. 1 when it was created (or already existed) and runs, else 0.
BOOL WINAPI LoadAndStartDeviceDriver(LPCSTR service_name, LPCSTR driver_path);

// Creates the kernel-driver service only. 1 when it was created or already existed, else 0.
BOOL WINAPI LoadDeviceDriver(LPCSTR service_name, LPCSTR driver_path);

// Starts `command_line` with the caller's own identity. 1 when the process was created, else 0.
BOOL WINAPI QXEStartModule(LPCSTR command_line);

// Closes the windows of the device-removal tool, the display profile keeper and the eject helper,
// and waits (bounded) for the eject helper's to go. Always 1.
BOOL WINAPI RemoveProgram(void);

// The removal sequence: single-user check, the services of "service.ini" in the setup folder that
// follows "-c" on the host's command line, then (when the dock-mode parts are installed) the
// suite's windows, the IEEE 1394 support driver, the display profile keeper's key and the dock
// control mode. The arguments are not used. 0, or -1 when removal cannot go on.
LONG WINAPI UninstInitialize(DWORD unused1, DWORD unused2, DWORD unused3);

// Nothing to undo; 0.
LONG WINAPI UninstUnInitialize(DWORD unused1, DWORD unused2, DWORD unused3);

// Stops and deletes the services of "service.ini" in `setup_folder` (which ends in a backslash).
// 0, or -1 after telling the user why not.
LONG WINAPI UninstallService(LPCSTR setup_folder);

// Stops and deletes the service `service_name`, whatever comes of either. Always 1.
BOOL WINAPI UnloadDeviceDriver(LPCSTR service_name);

}  // extern "C"

// A class the library has always carried for its callers: one 32-bit field, copied by assignment.
// Nothing in the library uses it.
class CUninst {
 public:
  CUninst& operator=(const CUninst& other);

 private:
  DWORD value_ = 0;
};

// The uninstall helper's internals: its per-process state, its message boxes, the setup folder,
// the service list of "service.ini" and the maker's installer library.
#pragma once

#include <windows.h>

namespace rmvkit {

// A setup folder holds up to this many characters, its final backslash included.
constexpr int kSetupFolderChars = MAX_PATH;

// What the library keeps between calls in one process.
struct HelperState {
  HINSTANCE module = nullptr;
  CHAR setup_folder[kSetupFolderChars + 1] = "";
};

HelperState& State();

// Message boxes with an OK button. A table text or a service-list failure has no owner and the
// caption " "; the installer library's messages belong to the window with the keyboard focus and
// have an empty caption.
void ShowTableText(UINT text_id);
void ShowTableTextWithName(UINT text_id, LPCSTR name);
void ShowListFailure(DWORD error, LPCSTR file_name, LPCSTR key_name);
void ShowInstallerMessage(LPCSTR text);

// The folder part of the setup file named after the first "-c" of `command_line`, into `folder`
// (kSetupFolderChars + 1 characters): empty without "-c" or without a backslash.
void SetupFolderFromCommandLine(LPCSTR command_line, LPSTR folder);

// Stops and deletes, in file order, the services that "service.ini" of `setup_folder` lists; stops
// at the first failure after telling the user. TRUE when all are gone.
BOOL RemoveListedServices(LPCSTR setup_folder);

// Whether the installation key holds the value `name` (its content does not matter).
BOOL InstallationValueExists(LPCSTR name);

// The installer library's single-user check: 0 when removal may go on, nonzero otherwise (-1 when
// the library or the function is missing).
int CheckSingleUserThroughInstaller();
// Deletes HKEY_LOCAL_MACHINE\key_path\subkey_name and everything below it; the outcome is not used.
void DeleteKeyTreeThroughInstaller(LPCSTR key_path, LPCSTR subkey_name);
// Switches the control driver's dock control off. FALSE only when the library does not load.
BOOL SwitchDockControlOff();

}  // namespace rmvkit

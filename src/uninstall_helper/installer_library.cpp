// The installation key and the maker's installer library "qxeinst.dll". The library is loaded by
// its path for each call and freed right after, so that the setup program can replace or delete
// it between calls.
#include "uninstall_helper/helper.h"

namespace rmvkit {

namespace {

// Each call into the installer library takes the same path: InstallerPath finds the file,
// LoadInstaller loads it, the function is looked up by name and called, and the library is freed
// before returning. Nothing is kept between calls, so a function pointer is good only inside the
// call that got it. The callers differ in what they tell the user: the tree deletion fails
// silently, the single-user check reports a failed load, and the dock control switch reports each
// step.
const CHAR kInstallationKey[] = "SOFTWARE\\Quilmet\\QXE3";
const CHAR kImagePathValue[] = "ImagePath";
const CHAR kDefaultInstallerPath[] = "C:\\Program Files\\Quilmet\\QXE3\\qxeinst.dll";
constexpr DWORD kInstallerPathBytes = 256;

// Also returned when the library does not load.
constexpr int kMissingFunction = -1;

const CHAR kKeyNotOpened[] = "Uninstaller unable to open registry file";
const CHAR kValueNotRead[] = "Uninstaller unable to get a registry value.";
const CHAR kDockControlNotReset[] =
    "SCI Reset failed! Uninstaller unable to reset a function in relation to KORVD module.";
const CHAR kLoadFailedFormat[] = "Executing UninstInitialize\n\n GetModuleHandle:0x%x";
const CHAR kLoadFailedTail[] = "Executing UninstUnInitialize 1";
const CHAR kFreeFailedFormat[] = "Executing UninstInitialize\n\n FreeLibrary:0x%x";

using CheckSingleUserSessionFunction = int(WINAPI*)(void);
using DelAllRegKeyFunction = LONG(WINAPI*)(LPCSTR, LPCSTR);
using ComDockControlModeSetFunction = int(WINAPI*)(DWORD);

// wsprintfA knows no buffer size, so a format must fit with its number; the longest here needs
// about 55 of the 128 characters.
void ShowErrorCode(LPCSTR format, DWORD error) {
  CHAR message[128];
  wsprintfA(message, format, error);
  ShowInstallerMessage(message);
}

// Where the installer put the library, into `path` (kInstallerPathBytes); the default place when
// the key does not tell. Only the dock control reset reports a key it cannot read.
void InstallerPath(LPSTR path, BOOL report) {
  // The default goes in first, so every early exit leaves a usable path.
  lstrcpynA(path, kDefaultInstallerPath, kInstallerPathBytes);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    if (report) ShowInstallerMessage(kKeyNotOpened);
    return;
  }
  // One byte more than the query may fill, and zeroed: a stored string of 256 bytes without a
  // terminator still ends at found[256].
  CHAR found[kInstallerPathBytes + 1] = "";
  DWORD size = kInstallerPathBytes;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, kImagePathValue, nullptr, &type, reinterpret_cast<LPBYTE>(found), &size);
  RegCloseKey(key);
  // A value that is too long, empty or of another type, REG_EXPAND_SZ included, leaves the default
  // in place.
  if (result == ERROR_SUCCESS && type == REG_SZ && found[0]) {
    lstrcpynA(path, found, kInstallerPathBytes);
  } else if (report) {
    ShowInstallerMessage(kValueNotRead);
  }
}

HMODULE LoadInstaller(BOOL report) {
  CHAR path[kInstallerPathBytes];
  InstallerPath(path, report);
  return LoadLibraryA(path);
}

void ShowLoadFailure() {
  // Must directly follow the failed load: the error is read before a message box can change it.
  // Error 126 is shown as 0x7e.
  ShowErrorCode(kLoadFailedFormat, GetLastError());
  ShowInstallerMessage(kLoadFailedTail);
}

}  // namespace

BOOL InstallationValueExists(LPCSTR name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  // Without buffers the query succeeds for a value of any type and size. A missing key counts as a
  // missing value.
  const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

int CheckSingleUserThroughInstaller() {
  HMODULE library = LoadInstaller(FALSE);
  if (!library) {
    ShowLoadFailure();
    return kMissingFunction;
  }
  auto check = reinterpret_cast<CheckSingleUserSessionFunction>(GetProcAddress(library, "CheckSingleUserSession"));
  // A missing function gives -1 without a message, unlike a failed load.
  const int result = check ? check() : kMissingFunction;
  FreeLibrary(library);
  return result;
}

void DeleteKeyTreeThroughInstaller(LPCSTR key_path, LPCSTR subkey_name) {
  HMODULE library = LoadInstaller(FALSE);
  if (!library) return;
  auto delete_tree = reinterpret_cast<DelAllRegKeyFunction>(GetProcAddress(library, "DelAllRegKey"));
  // The result is dropped, and a missing function is passed over in the same way.
  if (delete_tree) delete_tree(key_path, subkey_name);
  FreeLibrary(library);
}

BOOL SwitchDockControlOff() {
  HMODULE library = LoadInstaller(TRUE);
  if (!library) {
    ShowLoadFailure();
    return FALSE;
  }
  auto set_mode = reinterpret_cast<ComDockControlModeSetFunction>(GetProcAddress(library, "ComDockControlModeSet"));
  // A missing function and a nonzero result show the same message, and the caller still gets TRUE.
  if (!set_mode || set_mode(0) != 0) ShowInstallerMessage(kDockControlNotReset);
  if (!FreeLibrary(library)) ShowErrorCode(kFreeFailedFormat, GetLastError());
  return TRUE;
}

}  // namespace rmvkit

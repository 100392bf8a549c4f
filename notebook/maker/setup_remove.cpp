// The setup program's removal: the uninstall helper takes the running suite down (its own checks
// and messages decide whether removal goes on); then the product's files and keys are deleted.
// A file still in use stays, and the exit code asks for a restart.
#include <windows.h>

#include "maker/registry_tree.h"
#include "maker/setup_internal.h"

namespace ambrix::notebook::setup {

namespace {

using RemovalCall = LONG(WINAPI*)(DWORD, DWORD, DWORD);

LONG call_helper(HMODULE helper, const char* name) {
  const auto call = reinterpret_cast<RemovalCall>(GetProcAddress(helper, name));
  if (!call) {
    trace(std::string(name) + " is missing");
    return kFailed;
  }
  const LONG result = call(0, 0, 0);
  trace(std::string(name) + " returned " + std::to_string(result));
  return result;
}

// An upgrade says so in the installation key, so that the helper keeps the display profiles.
void mark_upgrade() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine_subkey(kInstallationKey).c_str(), 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  const DWORD one = 1;
  RegSetValueExA(key, "InstallUpGrade", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
}

// A program that has just told the service manager it stopped may still be on its way out: a file
// in use is tried again for a while before it is left to the restart.
constexpr int kDeleteTries = 20;
constexpr DWORD kDeleteRetryMs = 100;

bool delete_when_free(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    if (DeleteFileA(path.c_str())) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || attempt == kDeleteTries) return false;
    Sleep(kDeleteRetryMs);
    SetLastError(error);
  }
}

// The files of every feature: what this installation did not lay is simply not there.
bool delete_files() {
  bool all = true;
  for (const ProductFile& file : product_files()) {
    const std::string path = installed_path(file);
    if (delete_when_free(path)) {
      trace("deleted " + path);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
      trace("cannot delete " + path + ", error " + std::to_string(GetLastError()) + ": it stays until a restart");
      all = false;
    }
  }
  // Each folder goes only when nothing else is left in it.
  RemoveDirectoryA(kProductFolder);
  RemoveDirectoryA(kMakerFolder);
  return all;
}

void delete_value(const char* driver_path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine_subkey(driver_path).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

void delete_key(const char* driver_path) {
  maker::delete_registry_tree(HKEY_LOCAL_MACHINE, machine_subkey(driver_path).c_str());
}

// Deletes the key when nothing is left below it or in it.
void delete_key_if_empty(const char* driver_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine_subkey(driver_path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  char name[256];
  DWORD size = sizeof name;
  bool empty = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  size = sizeof name;
  empty = empty && RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  RegCloseKey(key);
  if (empty) RegDeleteKeyA(HKEY_LOCAL_MACHINE, machine_subkey(driver_path).c_str());
}

void delete_keys(bool upgrade) {
  for (const RunEntry& entry : run_entries()) delete_value(kRunKey, entry.value);
  delete_value(kControlPanelDontLoad, "qxeprpj.cpl");
  delete_key(kSwapbayEventSource);
  delete_key(kInstallationKey);
  // The helper deletes the display profiles unless upgrading, but only when the dock-mode parts
  // were installed; without them the keeper's key is deleted here.
  if (!upgrade) delete_key(kDisplayKeeperKey);
  delete_key_if_empty(kMakerKey);
}

}  // namespace

int remove(bool upgrade, const std::string& dll) {
  trace(std::string("removing") + (upgrade ? " for an upgrade" : ""));
  if (upgrade) mark_upgrade();
  HMODULE helper = load_uninstall_helper(dll);
  if (!helper) return kFailed;
  const LONG result = call_helper(helper, "UninstInitialize");
  call_helper(helper, "UninstUnInitialize");
  FreeLibrary(helper);
  if (result != 0) {
    trace("removal stopped: the product's files and keys stay");
    return static_cast<int>(result);
  }
  const bool all = delete_files();
  delete_keys(upgrade);
  trace(all ? "removed" : "removed, but for files in use");
  return all ? 0 : kRestartNeeded;
}

}  // namespace ambrix::notebook::setup

// The installer library: the single-user check, deleting a registry tree and the dock control.
#include "maker/installer_library.h"

#include "machine/api.h"
#include "maker/bay_components.h"
#include "winlogon/session_manager.h"

namespace ambrix::notebook {

namespace {

// The registry nests keys at most this deep.
constexpr int kMaxKeyDepth = 512;

LONG delete_tree(HKEY parent, LPCSTR name, int depth) {
  if (depth > kMaxKeyDepth) return ERROR_BAD_PATHNAME;
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(parent, name, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS) return result;
  // Each child deleted moves the next one to index 0; a child that cannot go ends the walk.
  for (;;) {
    char child[256];
    DWORD size = sizeof child;
    result = RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) result = delete_tree(key, child, depth + 1);
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  RegCloseKey(key);
  return RegDeleteKeyA(parent, name);
}

int WINAPI CheckSingleUserSession(void) {
  Thread* self = api_enter();
  if (!self) return 1;
  int users = 0;
  for (const Session* session : session_manager(self->machine()).sessions())
    if (session->user) ++users;
  return users > 1 ? 1 : 0;
}

LONG WINAPI DelAllRegKey(LPCSTR key_path, LPCSTR subkey_name) {
  if (!api_enter()) return ERROR_INVALID_FUNCTION;
  if (!key_path || !subkey_name || !*subkey_name) return ERROR_INVALID_PARAMETER;
  HKEY parent = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_ENUMERATE_SUB_KEYS, &parent);
  if (result != ERROR_SUCCESS) return result;
  result = delete_tree(parent, subkey_name, 0);
  RegCloseKey(parent);
  return result;
}

int WINAPI ComDockControlModeSet(DWORD mode) {
  Thread* self = api_enter();
  if (!self) return ERROR_NOT_READY;
  if (mode > 1) return ERROR_INVALID_PARAMETER;
  Notebook* notebook = self->machine().extension<BayFirmware>().notebook();
  if (!notebook) return ERROR_NOT_READY;
  self->machine().trace_event(std::string("qxeinst: dock control mode ") + (mode == 1 ? "on" : "off"));
  notebook->set_dock_control(mode == 1);
  return 0;
}

}  // namespace

Image installer_library_image() {
  Image image;
  image.path = kInstallerLibraryPath;
  image.is_dll = true;
  // The product's setup copies it into the product's folder, and its removal deletes it.
  image.file_backed = true;
  image.exports = {
      {"CheckSingleUserSession", 0, reinterpret_cast<FARPROC>(&CheckSingleUserSession)},
      {"ComDockControlModeSet", 0, reinterpret_cast<FARPROC>(&ComDockControlModeSet)},
      {"DelAllRegKey", 0, reinterpret_cast<FARPROC>(&DelAllRegKey)},
  };
  return image;
}

}  // namespace ambrix::notebook

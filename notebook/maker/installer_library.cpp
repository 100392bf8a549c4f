// The installer library: the single-user check, deleting a registry tree and the dock control.
#include "maker/installer_library.h"

#include "machine/api.h"
#include "maker/bay_components.h"
#include "maker/registry_tree.h"
#include "winlogon/session_manager.h"

namespace ambrix::notebook {

namespace {

// Three independent exports act on the machine of the calling thread: one counts logged-on users,
// one deletes a registry tree and one switches the dock control. Each starts with api_enter and
// has its own failure value when that yields nothing; here it is 1, the same answer as for several
// users. Sessions are counted, not distinct people, so one account logged on in two sessions also
// gives 1.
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
  // The result is held while the parent is closed, so the caller gets the error of the deletion
  // and the handle is released either way.
  result = maker::delete_registry_tree(parent, subkey_name);
  RegCloseKey(parent);
  return result;
}

int WINAPI ComDockControlModeSet(DWORD mode) {
  Thread* self = api_enter();
  if (!self) return ERROR_NOT_READY;
  // The mode is checked before the notebook is looked up, so mode 2 gives ERROR_INVALID_PARAMETER
  // even on a machine without one.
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

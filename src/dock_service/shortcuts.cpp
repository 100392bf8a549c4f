/*
 * Keeps up to two Start menu links to this program in line with the service's state.
 * UpdateShortcuts decides: it either removes both links or removes and rebuilds those that apply.
 * Deleting and creating both take the file path from ShortcutPath, so they address the same file.
 * Failures along the way are not reported; a link that cannot be built is simply absent.
 */
#include "dock_service/shortcuts.h"

#include <objbase.h>
#include <shlobj.h>

#include "dock_service/eject_sleep.h"
#include "dock_service/message_events.h"
#include "dock_service/resource.h"
#include "dock_service/service_control.h"
#include "dock_service/settings.h"
#include "shared/names.h"

namespace {

#define SHORTCUT_NAME_SIZE 128

struct Shortcut {
  UINT file_id;
  UINT description_id;
  LPCSTR arguments;
  // Index into the icons of this program's own executable, which SaveLink passes as the icon file.
  int icon_index;
};

const Shortcut kEjectShortcut = {IDS_EJECT_SHORTCUT_FILE, IDS_EJECT_SHORTCUT, "/Eject", 1};
const Shortcut kEjectSleepShortcut = {IDS_EJECT_SLEEP_SHORTCUT_FILE, IDS_EJECT_SLEEP_SHORTCUT, "/EjectSleep", 2};

// The shortcut's full path in the common Start menu; FALSE when the folder or the name cannot be
// had or the path does not fit.
BOOL ShortcutPath(const Shortcut& shortcut, HWND owner, char (&path)[MAX_PATH]) {
  LPITEMIDLIST folder = NULL;
  if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_COMMON_STARTMENU, &folder)) || !folder) return FALSE;
  const BOOL found = SHGetPathFromIDListA(folder, path);
  // The shell allocated the list and the caller owns it; freeing it before `found` is tested
  // covers both outcomes.
  CoTaskMemFree(folder);
  if (!found) return FALSE;
  char name[SHORTCUT_NAME_SIZE];
  if (LoadStringA(GetModuleHandleA(NULL), shortcut.file_id, name, SHORTCUT_NAME_SIZE) <= 0) return FALSE;
  const int folder_length = lstrlenA(path);
  // The 1 is the backslash, and >= leaves a byte for the NUL: a folder of 240 characters and a
  // name of 18 make 259 and fit, a name of 19 makes 260 and is refused.
  if (folder_length + 1 + lstrlenA(name) >= MAX_PATH) return FALSE;
  path[folder_length] = '\\';
  lstrcpyA(path + folder_length + 1, name);
  return TRUE;
}

BOOL FileExists(LPCSTR path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(search);
  return TRUE;
}

void DeleteShortcut(const Shortcut& shortcut) {
  char path[MAX_PATH];
  if (!ShortcutPath(shortcut, FindWindowA(QXESRV_CLASS, QXESRV_WINDOW_TITLE), path)) return;
  if (FileExists(path)) DeleteFileA(path);
}

// Fills the link and saves it; each step only after the one before it succeeded.
void SaveLink(IShellLinkA* link, IPersistFile* file, const Shortcut& shortcut, LPCSTR program, LPCSTR path) {
  char description[SHORTCUT_NAME_SIZE];
  if (LoadStringA(GetModuleHandleA(NULL), shortcut.description_id, description, SHORTCUT_NAME_SIZE) <= 0) return;
  WCHAR wide_path[MAX_PATH];
  link->SetArguments(shortcut.arguments);
  if (FAILED(link->SetIconLocation(program, shortcut.icon_index))) return;
  if (FAILED(link->SetPath(program))) return;
  if (FAILED(link->SetDescription(description))) return;
  // IPersistFile takes only wide paths. The length -1 converts the terminating NUL too, and a
  // result of 0 means failure.
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide_path, MAX_PATH)) return;
  file->Save(wide_path, TRUE);
}

void CreateShortcut(const Shortcut& shortcut) {
  char path[MAX_PATH];
  // An existing file is left as it is, so a link is refreshed only when it was deleted beforehand.
  if (!ShortcutPath(shortcut, NULL, path) || FileExists(path)) return;
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  // S_FALSE, for a thread already initialized, also counts as success and must be balanced by
  // CoUninitialize. RPC_E_CHANGED_MODE must not be, yet COM is usable then, so the link is
  // attempted whatever the result.
  const HRESULT initialized = CoInitialize(NULL);
  IShellLinkA* link = NULL;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = NULL;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      SaveLink(link, file, shortcut, program, path);
      file->Release();
    }
    // Both interfaces have to be released before CoUninitialize may unload COM.
    link->Release();
  }
  if (SUCCEEDED(initialized)) CoUninitialize();
}

}  // namespace

void UpdateShortcuts(DWORD state) {
  // The logon status is read from the registry at this moment, while the settings below come from
  // the snapshot and are as old as its last reload.
  if (Service().window_alive && !IsMenuStatusSet() && state == 1 && ReadLogonStatus() == 1) {
    DeleteShortcut(kEjectSleepShortcut);
    DeleteShortcut(kEjectShortcut);
    CreateShortcut(kEjectShortcut);
    const ServiceSettings& settings = Settings();
    // With warm undock on, mode 2 and suspend allowed, both links exist; with mode 0 only the
    // eject link remains.
    if (settings.enable_warm_undock_service && settings.eject_and_sleep_mode != 0 && PwrSuspendAllowed()) {
      CreateShortcut(kEjectSleepShortcut);
    } else {
      DeleteShortcut(kEjectSleepShortcut);
    }
    return;
  }
  DeleteShortcut(kEjectSleepShortcut);
  DeleteShortcut(kEjectShortcut);
}

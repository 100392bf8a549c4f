// The applet's entry: CPlApplet, the single-instance event and the watcher thread, the sheet and
// what both pages share (settings keys, help, the device search).
#include "settings_applet/applet.h"

#include <cfgmgr32.h>

#include "process_local.h"
#include "shared/names.h"

namespace QXE_APPLET_NAMESPACE {

namespace {

ProcessLocal<AppletState> state;

// Bounds how long a change of the running flag can go unnoticed when no signal arrives.
const DWORD kWatchSliceMs = 1000;
// These match the szName and szInfo arrays of NEWCPLINFOA; LoadStringA cuts longer text to fit and
// still terminates it.
const int kNewInquireNameSize = 32;
const int kNewInquireInfoSize = 64;
// Larger than the 200 characters Windows allows for a device instance id (MAX_DEVICE_ID_LEN).
const UINT kDeviceIdSize = 260;

void BuildParameterPath(LPCSTR service, char* path, int size) {
  wsprintfA(path, "%s\\%s\\%s", QXE_SERVICES_KEY, service, QXE_PARAMETER_SUBKEY);
  path[size - 1] = '\0';
}

// Tells the sheet, found by its window text, that the dock service changed a notice setting.
DWORD WINAPI SettingsWatchThread(LPVOID parameter) {
  AppletState& s = Applet();
  volatile LONG* running = static_cast<volatile LONG*>(parameter);
  if (!s.settings_event || *running != 1) return 0;
  while (*running == 1) {
    // The event is auto-reset, so a satisfied wait uses up the signal and one signal gives at most
    // one message. A timeout only goes back to test the flag.
    if (WaitForSingleObject(s.settings_event, kWatchSliceMs) != WAIT_OBJECT_0) continue;
    // StopWatcher sets the same event just to wake this thread, so the flag is tested again before
    // the signal counts as news. The text is empty until OnInitialized has run; a signal before
    // that is dropped.
    if (*running != 1 || !s.window_text[0]) continue;
    HWND sheet = FindWindowA(NULL, s.window_text);
    // A plain SendMessage could deadlock: the sheet's thread may already be waiting in StopWatcher
    // for this one to end. The notify form returns at once for a window of another thread.
    if (sheet) SendNotifyMessageA(sheet, s.prop_message, 0, 0);
  }
  return 0;
}

void ShowString(UINT text_id, UINT caption_id, UINT style) {
  ShowStringMessage(Applet().app.Module(), text_id, caption_id, style);
}

// The settings event doubles as the lock: only the first sheet on the machine can create it.
BOOL TakeSingleInstance() {
  AppletState& s = Applet();
  // If the descriptor cannot be built, the event is made with default security. A second creation
  // may then succeed by opening the existing event, which the ERROR_ALREADY_EXISTS test catches.
  if (!s.has_descriptor) s.has_descriptor = BuildEveryoneDescriptor(&s.descriptor);
  SetLastError(ERROR_SUCCESS);
  HANDLE event = CreateEventA(s.has_descriptor ? &s.descriptor.attributes : NULL, FALSE, FALSE, QXE_SRV_SETTINGS_EVENT);
  // Read before CloseHandle or the message box can overwrite it.
  const DWORD error = GetLastError();
  if (event && error == ERROR_ALREADY_EXISTS) {
    // Opened rather than made (possible only without the descriptor): the sheet is open elsewhere.
    CloseHandle(event);
    event = NULL;
  }
  if (event) {
    s.settings_event = event;
    return TRUE;
  }
  // Just these two errors mean that the event already exists. Other failures return FALSE without
  // a message.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_ALREADY_EXISTS)
    ShowString(IDS_OPEN_ELSEWHERE, IDS_SHEET_CAPTION, MB_ICONEXCLAMATION);
  return FALSE;
}

void StartWatcher() {
  AppletState& s = Applet();
  // Set before the thread exists, because SettingsWatchThread ends at once if it does not find 1
  // here.
  s.watcher_running = 1;
  s.watcher = CreateThread(NULL, 0, SettingsWatchThread, const_cast<LONG*>(&s.watcher_running), 0, NULL);
}

// The thread runs code of this DLL, which may be unloaded as soon as the applet returns: wait
// until it has ended. It wakes at the event or within one slice of its wait.
void StopWatcher() {
  AppletState& s = Applet();
  // The flag must drop before the event is set. In the other order the thread could take the
  // signal as a settings change and go back to sleep for another slice.
  s.watcher_running = 0;
  if (s.settings_event) SetEvent(s.settings_event);
  if (s.watcher) {
    WaitForSingleObject(s.watcher, INFINITE);
    CloseHandle(s.watcher);
    s.watcher = NULL;
  }
  // Closed only after the thread has ended, since it waits on this handle. Closing also gives up
  // the single-instance lock, so another sheet can then create the event.
  if (s.settings_event) CloseHandle(s.settings_event);
  s.settings_event = NULL;
  if (s.has_descriptor) FreeEveryoneDescriptor(&s.descriptor);
  s.has_descriptor = FALSE;
}

void OpenSheet(HWND control_panel) {
  AppletState& s = Applet();
  char caption[128];
  if (LoadStringA(s.app.Module(), IDS_SHEET_CAPTION, caption, sizeof caption) <= 0) caption[0] = '\0';
  // StopWatcher closes the event, so it may run only after a successful take; a refused start
  // leaves here, before the watcher is made.
  if (!TakeSingleInstance()) return;
  StartWatcher();
  ForeignWindow parent;
  parent.Attach(control_panel);
  {
    // The inner block destroys the sheet and its pages before the parent wrapper they were given
    // is detached.
    CQxePropDlg sheet(caption, parent.Handle(), 0);
    if (!s.sheet_running) {
      s.sheet_running = TRUE;
      sheet.DoModal();
      s.sheet_running = FALSE;
    }
    StopWatcher();
    // Cleared after StopWatcher, when the watcher can no longer be reading the text.
    s.window_text[0] = '\0';
  }
  parent.Detach();
}

LONG NewInquire(NEWCPLINFOA* info) {
  if (!info) return 0;
  HINSTANCE module = Applet().app.Module();
  ZeroMemory(info, sizeof *info);
  info->dwSize = sizeof *info;
  info->hIcon = LoadIconA(module, MAKEINTRESOURCEA(IDI_APPLET));
  if (LoadStringA(module, IDS_APPLET_NAME, info->szName, kNewInquireNameSize) <= 0) info->szName[0] = '\0';
  if (LoadStringA(module, IDS_SHEET_CAPTION, info->szInfo, kNewInquireInfoSize) <= 0) info->szInfo[0] = '\0';
  return 0;
}

}  // namespace

AppletState& Applet() { return *state; }

void CQxeApp::InitInstance(HINSTANCE module) {
  AppletApp::InitInstance(module);
  // Help lives beside the program that loaded the applet.
  char path[MAX_PATH];
  // A length equal to the buffer size means the path was cut. The help file name then stays empty
  // rather than pointing to a wrong place.
  const DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
  help_file_[0] = '\0';
  if (length == 0 || length >= sizeof path) return;
  char* slash = NULL;
  for (char* c = path; *c; ++c)
    if (*c == '\\') slash = c;
  if (!slash) return;
  slash[1] = '\0';
  // The >= keeps one byte for the terminator.
  if (lstrlenA(path) + lstrlenA(QXE_HELP_FILE_NAME) >= static_cast<int>(sizeof help_file_)) return;
  lstrcpyA(help_file_, path);
  lstrcatA(help_file_, QXE_HELP_FILE_NAME);
}

HKEY OpenParameterKey(LPCSTR service) {
  char path[MAX_PATH];
  BuildParameterPath(service, path, sizeof path);
  HKEY key = NULL;
  // Full access is asked for even when the caller only reads, so an account without write rights
  // gets null. AddPageIfOffered then leaves the page out, and ReadParameter returns its fallback.
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS ? key : NULL;
}

DWORD ReadParameter(LPCSTR service, LPCSTR name, DWORD fallback) {
  HKEY key = OpenParameterKey(service);
  if (!key) return fallback;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  // Type and size are both checked: a REG_SZ "1" takes two bytes and would fit the buffer, but is
  // refused by its type.
  const BOOL read = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof value;
  RegCloseKey(key);
  return read ? value : fallback;
}

void WriteParameter(LPCSTR service, LPCSTR name, DWORD value) {
  // Opening never creates the key, so nothing is written for a service that has none.
  HKEY key = OpenParameterKey(service);
  if (!key) return;
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

BOOL ShowControlHelp(const HELPINFO* info, const DWORD* pairs) {
  // Requests about a menu item carry no window handle and are left unhandled.
  if (!info || info->iContextType != HELPINFO_WINDOW) return FALSE;
  WinHelpA(static_cast<HWND>(info->hItemHandle), Applet().app.HelpFile(), HELP_WM_HELP,
           reinterpret_cast<ULONG_PTR>(pairs));
  return TRUE;
}

namespace {

// Depth first from `node`: the node, then each child's subtree in order.
int FindBelow(DEVINST node, LPCSTR prefix, int prefix_length, LPSTR buffer, DWORD size) {
  char id[kDeviceIdSize];
  // A node whose id cannot be read is passed over, but its children are still searched.
  if (CM_Get_Device_IDA(node, id, sizeof id, 0) == CR_SUCCESS) {
    id[sizeof id - 1] = '\0';
    // The length test comes first because the comparison reads prefix_length characters of both
    // strings; a shorter id would be read past its end.
    if (lstrlenA(id) >= prefix_length &&
        CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, id, prefix_length, prefix, prefix_length) ==
            CSTR_EQUAL) {
      // `size` includes the terminator: an id of 20 characters needs 21. A match that does not fit
      // ends the whole search, with no try for a shorter one further on.
      if (static_cast<DWORD>(lstrlenA(id)) >= size) return 1;
      lstrcpyA(buffer, id);
      return 0;
    }
  }
  DEVINST child = 0;
  if (CM_Get_Child(&child, node, 0) != CR_SUCCESS) return -1;
  for (;;) {
    const int found = FindBelow(child, prefix, prefix_length, buffer, size);
    // Both 0 and 1 end the search at every level of the recursion; -1 moves on to the next
    // sibling.
    if (found >= 0) return found;
    DEVINST sibling = 0;
    if (CM_Get_Sibling(&sibling, child, 0) != CR_SUCCESS) return -1;
    child = sibling;
  }
}

}  // namespace

int FindDeviceByPrefix(LPCSTR prefix, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0 || !prefix) return -1;
  DEVINST root = 0;
  // A null id locates the root of the device tree, which FindBelow tests like any other node.
  if (CM_Locate_DevNodeA(&root, NULL, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return -1;
  return FindBelow(root, prefix, lstrlenA(prefix), buffer, size);
}

// ---- CQxePropDlg --------------------------------------------------------------------------------

CQxePropDlg::CQxePropDlg(LPCSTR caption, HWND parent, UINT start_page)
    : AppletSheet(caption, parent, start_page),
      swapbay_page_(Applet().app.Module()),
      dock_page_(Applet().app.Module()) {
  // With no Apply button, the pages get PSN_APPLY, and so save, when the user presses OK.
  Flags() |= PSH_NOAPPLYNOW;
#ifdef QXE_SWAPBAY_PAGE_FIRST
  AddPageIfOffered(&swapbay_page_, QXESWB_SERVICE_NAME);
  AddPageIfOffered(&dock_page_, QXESRV_SERVICE_NAME);
#else
  AddPageIfOffered(&dock_page_, QXESRV_SERVICE_NAME);
  AddPageIfOffered(&swapbay_page_, QXESWB_SERVICE_NAME);
#endif
  if (PageCount() == 0) ShowString(IDS_NOT_INSTALLED, IDS_APPLET_NAME, MB_ICONHAND);
}

void CQxePropDlg::AddPageIfOffered(AppletPage* page, LPCSTR service) {
  // The key is opened only as a test and closed again; the page opens it anew for its values.
  HKEY key = OpenParameterKey(service);
  if (!key) return;
  RegCloseKey(key);
  AddPage(page);
}

void CQxePropDlg::OnCreate() {
  HWND sheet = Handle();
  // Adds the question-mark button to the title bar. Clicking it and then a control sends WM_HELP,
  // which DialogProc hands to the page's OnHelp.
  SetWindowLongA(sheet, GWL_EXSTYLE, GetWindowLongA(sheet, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
}

void CQxePropDlg::OnInitialized() {
  AppletState& s = Applet();
  // Reads back the text the window really has, because the watcher finds the sheet by exactly this
  // text.
  GetWindowTextA(Handle(), s.window_text, sizeof s.window_text);
  s.window_text[sizeof s.window_text - 1] = '\0';
}

// The watcher's news goes on to the dock page once that has been shown.
BOOL CQxePropDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  // The number is 0 if registration failed; without the second test each WM_NULL would then count
  // as the watcher's message.
  if (message != Applet().prop_message || message == 0) return FALSE;
  if (dock_page_.Initialised() && dock_page_.Handle()) PostMessageA(dock_page_.Handle(), message, 0, 0);
  *result = 1;
  return TRUE;
}

}  // namespace QXE_APPLET_NAMESPACE

using QXE_APPLET_NAMESPACE::Applet;

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Applet().app.InitInstance(module);
    Applet().prop_message = RegisterWindowMessageA(QXEXP_PROP_MSG_NAME);
  }
  return TRUE;
}

extern "C" LONG APIENTRY CPlApplet(HWND control_panel, UINT message, LPARAM, LPARAM parameter2) {
  switch (message) {
    case CPL_INIT:
      // Zero here would tell Control Panel that the applet failed to start.
      return 1;
    case CPL_GETCOUNT:
      return 1;
    case CPL_NEWINQUIRE:
      return QXE_APPLET_NAMESPACE::NewInquire(reinterpret_cast<NEWCPLINFOA*>(parameter2));
    case CPL_DBLCLK:
      // Returns only after the sheet has closed and the watcher has ended, so the DLL may be
      // unloaded afterwards.
      QXE_APPLET_NAMESPACE::OpenSheet(control_panel);
      return 0;
    default:
      return 0;
  }
}

// What both roles share: the settings, the global events, the event-log reports, the messages to
// the console's session, the checks of the control driver and the configuration manager, and the
// clients' exclusive table.
#include <windows.h>

#include <wtsapi32.h>

#include "process_local.h"
#include "shared/control_driver.h"
#include "swapbay/resource.h"
#include "swapbay/swapbay.h"

namespace {

ProcessLocal<SwbState> state;

// Enable 0 and 0xFFFFFFFF switch the functions off; any other value, or none, leaves them on.
const DWORD kEnableOff = 0;
const DWORD kEnableOffToo = 0xFFFFFFFF;

// Accepts only a REG_DWORD of exactly four bytes. On FALSE the query may still have written bytes
// of another type into *value, so callers must not use it then.
BOOL ReadDword(HKEY key, LPCSTR name, DWORD* value) {
  if (!key) return FALSE;
  DWORD type = 0;
  DWORD size = sizeof *value;
  return RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof *value;
}

// A switch that reads as on: nonzero, or not readable at all.
BOOL ReadSwitch(HKEY key, LPCSTR name) {
  DWORD value = 0;
  return !ReadDword(key, name, &value) || value != 0;
}

BOOL ReadEnable(HKEY key) {
  DWORD value = 0;
  if (!ReadDword(key, QXESWB_VALUE_ENABLE, &value)) return TRUE;
  return value != kEnableOff && value != kEnableOffToo;
}

// The IDE channel's instance id, taken only when it is a non-empty string that fits.
void ReadIdeNode(HKEY key, char* node) {
  node[0] = '\0';
  if (!key) return;
  char value[SWB_IDE_NODE_SIZE];
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, QXESWB_VALUE_IDE_NODE, NULL, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ || size == 0 || size > sizeof value)
    return;
  // The registry does not guarantee a terminator, so one is forced before the copy. In a properly
  // stored string size counts the NUL, and this write changes nothing.
  value[size - 1] = '\0';
  lstrcpynA(node, value, SWB_IDE_NODE_SIZE);
}

}  // namespace

SwbState& Swb() { return *state; }

// Refreshes the shared settings; only with apply TRUE does it also pass the hot-swap state on to
// the bay, which is why the client passes session_active. When Enable is off, ide_node keeps its
// previous value.
void ReadSettings(BOOL apply) {
  SwbSettings& settings = Swb().settings;
  settings.hot_enable = FALSE;
  settings.warm_enable = FALSE;
  settings.sp_fail = FALSE;
  HKEY key = NULL;
  // A key that cannot be opened is no error: NULL makes every read below fail, so all three
  // switches come out on and ide_node is emptied.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QXESWB_PARAMETER_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) key = NULL;
  if (ReadEnable(key)) {
    settings.hot_enable = ReadSwitch(key, QXESWB_VALUE_HOT_ENABLE);
    settings.warm_enable = ReadSwitch(key, QXESWB_VALUE_WARM_ENABLE);
    settings.sp_fail = ReadSwitch(key, QXESWB_VALUE_SP_FAIL_FLAG);
    ReadIdeNode(key, settings.ide_node);
  }
  if (key) RegCloseKey(key);
  if (!apply) return;
  if (settings.hot_enable) {
    SetBayHotSwap(TRUE);
  } else {
    SetBayHotSwap(FALSE);
    if (PasswordPending()) CancelPasswordPrompt();
  }
}

// Opens the event and never creates it, so a signal sent before any process has made the event is
// dropped and FALSE comes back.
BOOL SignalSwbEvent(DWORD code) {
  LPCSTR name = NULL;
  switch (code) {
    case SWB_CODE_SETTINGS: name = SWB_SETTINGS_EVENT; break;
    case SWB_CODE_INSERTED: name = SWB_INSERTED_EVENT; break;
    case SWB_CODE_REMOVED: name = SWB_REMOVED_EVENT; break;
    case SWB_CODE_PROMPT_DONE: name = SWB_PROMPT_DONE_EVENT; break;
    case SWB_CODE_END: name = SWB_END_EVENT; break;
    default: return FALSE;
  }
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
  if (!event) return FALSE;
  SetEvent(event);
  CloseHandle(event);
  return TRUE;
}

// Makes a manual-reset event, which stays set until ResetEvent. If the name exists already,
// initially_set has no effect and the current state stands. The caller closes the handle.
HANDLE CreateOrOpenEvent(LPCSTR name, BOOL initially_set) {
  SwbState& s = Swb();
  SECURITY_ATTRIBUTES* attributes = s.has_descriptor ? &s.descriptor.attributes : NULL;
  HANDLE event = CreateEventA(attributes, TRUE, initially_set, name);
  // The descriptor denies the full access that a create asks of an event that exists already.
  if (!event) event = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
  return event;
}

// The zero timeout makes this a poll, and testing a manual-reset event does not consume its state.
// Without an event nothing counts as pending.
BOOL PasswordPending() {
  HANDLE event = Swb().password_event;
  return event && WaitForSingleObject(event, 0) == WAIT_TIMEOUT;
}

// code_text needs at least 15 bytes: code 5 gives "code:", seven spaces, "5h" and the terminator.
// The array only points at code_text and text, so both must outlive its use.
void FormatSwbEventStrings(WORD type, DWORD code, LPCSTR text, char* code_text, LPCSTR strings[5]) {
  if (code != 0) wsprintfA(code_text, "code:%8lxh", code);
  else lstrcpyA(code_text, " ");
  strings[0] = QXESWB_SERVICE_NAME;
  strings[1] = type == SWB_EVENT_INFORMATION ? " Infomation!" : type == SWB_EVENT_WARNING ? " Waring!" : " Error";
  strings[2] = "";
  strings[3] = code_text;
  strings[4] = text;
}

void ReportSwbEvent(WORD type, DWORD code, LPCSTR text) {
  HANDLE source = RegisterEventSourceA(NULL, QXESWB_SERVICE_NAME);
  if (!source) return;
  char code_text[24];
  LPCSTR strings[5];
  FormatSwbEventStrings(type, code, text, code_text, strings);
  ReportEventA(source, type, 0, SWB_EVENT_ID, NULL, 5, 0, strings, NULL);
  DeregisterEventSource(source);
}

void LoadSwbString(UINT id, char* buffer, int size) {
  if (LoadStringA(Swb().instance, id, buffer, size) <= 0) buffer[0] = '\0';
}

// A title over 127 bytes is cut. The last argument, FALSE, returns at once instead of waiting for
// the user, so response carries no answer.
void SendConsoleMessageTitled(UINT text_id, LPCSTR title, DWORD style) {
  char text[512];
  LoadSwbString(text_id, text, sizeof text);
  char caption[128];
  lstrcpynA(caption, title, sizeof caption);
  DWORD response = 0;
  WTSSendMessageA(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), caption, lstrlenA(caption), text,
                  lstrlenA(text), style, 0, &response, FALSE);
}

void SendConsoleMessage(UINT text_id, DWORD style) {
  char title[128];
  LoadSwbString(IDS_TITLE, title, sizeof title);
  SendConsoleMessageTitled(text_id, title, style);
}

BOOL CheckKorvdStart() {
  HANDLE device = CreateFileA(KORVD_DEVICE, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(device);
  return TRUE;
}

BOOL LoadQueryAndRemove() {
  SwbState& s = Swb();
  s.cfgmgr = LoadLibraryA("Cfgmgr32.dll");
  s.query_and_remove = s.cfgmgr ? GetProcAddress(s.cfgmgr, "CM_Query_And_Remove_SubTreeW") : NULL;
  if (s.query_and_remove) return TRUE;
  // Reached when either the library or the export is not found. The error code is read before the
  // report and FreeLibrary can overwrite it.
  ReportSwbEvent(SWB_EVENT_ERROR, GetLastError(), "CM_Query_And_Remove_SubTreeW Func Load Error");
  UnloadQueryAndRemove();
  return FALSE;
}

// The function pointer goes with the library, since it would dangle after FreeLibrary;
// RemoveBaySubtree tests it for NULL. Calling this twice is harmless.
void UnloadQueryAndRemove() {
  SwbState& s = Swb();
  if (s.cfgmgr) FreeLibrary(s.cfgmgr);
  s.cfgmgr = NULL;
  s.query_and_remove = NULL;
}

// NULL means only that the allocation failed. A table without a mutex is still returned, and
// AcquireExclusiveTable answers -1 for it.
ExclusiveTable* CreateExclusiveTable(LPCSTR name) {
  SwbState& s = Swb();
  HANDLE mutex = CreateMutexA(s.has_descriptor ? &s.descriptor.attributes : NULL, FALSE, name);
  if (!mutex) mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
  ExclusiveTable* table = static_cast<ExclusiveTable*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *table));
  if (table) table->mutex = mutex;
  else if (mutex) CloseHandle(mutex);
  return table;
}

// Returns 1 when owned, 2 when every attempt timed out, -1 without a mutex or on a failed wait.
// The longest wait is timeout_ms times attempts; OnCreate passes 0 and 1 to try once without
// blocking.
int AcquireExclusiveTable(ExclusiveTable* table, DWORD timeout_ms, DWORD attempts) {
  if (!table || !table->mutex) return -1;
  // A mutex counts repeated waits by its owner. Returning early keeps that count at one, so a
  // single release frees it.
  if (table->owned) return 1;
  for (DWORD attempt = 0; attempt < attempts; ++attempt) {
    const DWORD waited = WaitForSingleObject(table->mutex, timeout_ms);
    // A holder that ended without giving the table back leaves it to the next one.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      table->owned = TRUE;
      return 1;
    }
    if (waited != WAIT_TIMEOUT) return -1;
  }
  return 2;
}

// Must run on the thread that acquired the table, because a mutex belongs to a thread.
int ReleaseExclusiveTable(ExclusiveTable* table) {
  if (!table || !table->owned) return 0;
  ReleaseMutex(table->mutex);
  table->owned = FALSE;
  return 1;
}

// Closing the handle does not give up ownership, so release the table first, as OnClose does.
void FreeExclusiveTable(ExclusiveTable* table) {
  if (!table) return;
  if (table->mutex) CloseHandle(table->mutex);
  HeapFree(GetProcessHeap(), 0, table);
}

BOOL RegisterSwbClass(LPCSTR class_name, WNDPROC procedure) {
  HINSTANCE instance = Swb().instance;
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
  window_class.hCursor = LoadCursorA(NULL, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  window_class.lpszClassName = class_name;
  return RegisterClassA(&window_class) != 0;
}

// The window has no parent and is therefore top-level, which lets it receive broadcasts such as
// WM_POWERBROADCAST even while hidden.
HWND CreateSwbWindow(LPCSTR class_name, LPCSTR title) {
  HWND window = CreateWindowExA(0, class_name, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL,
                                NULL, Swb().instance, NULL);
  if (window) ShowWindow(window, SW_HIDE);
  return window;
}

void RunMessageLoop() {
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
  // both.
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

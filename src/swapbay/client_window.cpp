// The session client: its hidden window hears the hot-key utility's bay events and the settings
// applet, follows the console through session notifications (only the console's client switches
// the bay's events on), and hands each bay event to the service. A second thread waits for the
// service's end.
#include <windows.h>

#include <wtsapi32.h>

#include "swapbay/resource.h"
#include "swapbay/swapbay.h"

namespace {

// MB_SERVICE_NOTIFICATION | MB_SYSTEMMODAL | MB_ICONHAND
const DWORD kStartErrorStyle = 0x201010;
// MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST
const DWORD kNoticeStyle = 0x50030;

HWND HotkeyWindow() { return FindWindowA(QHK_CLASS, QHK_TITLE); }

BOOL OwnSessionHasConsole() {
  DWORD session = 0;
  return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == WTSGetActiveConsoleSessionId();
}

// Opens the service's END event, waiting for the service while it has not made it yet.
HANDLE OpenEndEvent() {
  SwbState& s = Swb();
  for (DWORD attempt = 0; attempt < kEndEventAttempts && s.end_running; ++attempt) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, SWB_END_EVENT);
    if (event) return event;
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return NULL;
    Sleep(kEndEventRetryMs);
  }
  return NULL;
}

DWORD WINAPI RecvEndProcessEventThread(LPVOID parameter) {
  HWND window = static_cast<HWND>(parameter);
  SwbState& s = Swb();
  HANDLE event = OpenEndEvent();
  if (!event) {
    SendNotifyMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  }
  s.end_event = event;
  SendNotifyMessageA(window, s.init_message, 0, 0);
  for (;;) {
    const DWORD waited = WaitForSingleObject(event, kEndEventSliceMs);
    if (waited == WAIT_TIMEOUT) continue;
    if (waited == WAIT_OBJECT_0) SendNotifyMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  }
}

void OnCreate(HWND window) {
  SwbState& s = Swb();
  s.client_window = window;
  s.has_descriptor = BuildEveryoneDescriptor(&s.descriptor);
  if (!s.has_descriptor) {
    ReportSwbEvent(SWB_EVENT_ERROR, 0, "QXESWB3(Cli) :[QXESWB31]:MainWndProc():WM_CREATE GetWorldSid Error");
  } else {
    char name[64];
    wsprintfA(name, SWB_CONSOLE_MUTEX_FORMAT, SWB_CONSOLE_MUTEX_NUMBER);
    s.table = CreateExclusiveTable(name);
    AcquireExclusiveTable(s.table, 0, 1);
  }
  // Only the console's client may switch the bay's events; a client started in a session that
  // the console has left waits for its console connect.
  s.session_active = OwnSessionHasConsole();
  s.password_event = CreateOrOpenEvent(SWB_PASSWORD_EVENT, TRUE);
  s.end_running = TRUE;
  s.end_thread = CreateThread(NULL, 0, RecvEndProcessEventThread, window, 0, NULL);
  HWND hotkey = HotkeyWindow();
  if (hotkey) PostMessageA(hotkey, WM_QHK_REGISTER, reinterpret_cast<WPARAM>(window), 0);
  WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
}

// FALSE when the window was closing already and only default processing follows.
BOOL OnClose(HWND window) {
  SwbState& s = Swb();
  if (PasswordPending()) {
    s.report_prompt_done = FALSE;
    CancelPasswordPrompt();
    // The prompt's end notice will find no event any more: tell the other processes now that no
    // prompt runs, or the service would deny every suspend from here on.
    if (s.password_event) SetEvent(s.password_event);
  }
  if (s.closing) return FALSE;
  s.closing = TRUE;
  WTSUnRegisterSessionNotification(window);
  HWND hotkey = HotkeyWindow();
  if (hotkey) PostMessageA(hotkey, WM_QHK_UNREGISTER, reinterpret_cast<WPARAM>(window), 0);
  if (s.settings.hot_enable && s.session_active) SetBayHotSwap(FALSE);
  ReleaseExclusiveTable(s.table);
  FreeExclusiveTable(s.table);
  s.table = NULL;
  if (s.password_event) CloseHandle(s.password_event);
  s.password_event = NULL;
  if (s.has_descriptor) FreeEveryoneDescriptor(&s.descriptor);
  s.has_descriptor = FALSE;
  s.end_running = FALSE;
  HANDLE end_event = s.end_event;
  s.end_event = NULL;
  // Closing the handle the end thread waits on ends its wait.
  if (end_event) CloseHandle(end_event);
  PostQuitMessage(0);
  return TRUE;
}

void OnSessionChange(WPARAM change) {
  SwbState& s = Swb();
  switch (change) {
    case WTS_CONSOLE_CONNECT:
    case WTS_SESSION_LOGON:
      // The client that had the console switches the bay's events off before it gives the table up.
      AcquireExclusiveTable(s.table, kConsoleTableWaitMs, kConsoleTableAttempts);
      s.session_active = TRUE;
      ReadSettings(TRUE);
      break;
    case WTS_CONSOLE_DISCONNECT:
      s.session_active = FALSE;
      if (PasswordPending()) {
        s.report_prompt_done = TRUE;
        CancelPasswordPrompt();
        WaitPasswordDone();
      }
      if (s.settings.hot_enable) SetBayHotSwap(FALSE);
      ReleaseExclusiveTable(s.table);
      break;
    default:
      break;
  }
}

void OnHotSwap(WPARAM event) {
  SwbState& s = Swb();
  if (!s.settings.hot_enable) return;
  if (event == QHK_BAY_REMOVED) {
    s.report_prompt_done = FALSE;
    if (PasswordPending()) {
      CancelPasswordPrompt();
      SendConsoleMessage(IDS_UNPLUGGED_DURING_PROMPT, kNoticeStyle);
    }
    SignalSwbEvent(SWB_CODE_REMOVED);
  } else if (event == QHK_BAY_INSERTED) {
    SignalSwbEvent(SWB_CODE_INSERTED);
  }
}

void OnDriveLock(WPARAM code) {
  SwbState& s = Swb();
  if (!s.settings.hot_enable || code != QHK_DRIVE_WAITS) return;
  s.report_prompt_done = TRUE;
  StartPasswordPrompt();
}

void OnPromptDone() {
  SwbState& s = Swb();
  if (s.password_event) SetEvent(s.password_event);
  if (s.report_prompt_done) SignalSwbEvent(SWB_CODE_PROMPT_DONE);
}

// The client's answers to the power broadcasts; FALSE leaves the message to default processing.
BOOL OnPower(WPARAM event, LRESULT* answer) {
  SwbState& s = Swb();
  switch (event) {
    case PBT_APMQUERYSUSPEND:
      *answer = TRUE;
      return TRUE;
    case PBT_APMSUSPEND:
      if (s.settings.warm_enable && s.session_active && PasswordPending()) {
        s.report_prompt_done = FALSE;
        CancelPasswordPrompt();
        WaitPasswordDone();
      }
      return FALSE;
    case PBT_APMRESUMEAUTOMATIC:
      if (s.settings.hot_enable && s.session_active) SetBayHotSwap(TRUE);
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SwbState& s = Swb();
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      break;
    case WM_QUERYENDSESSION:
      // The session may not end while the password prompt is open.
      if (PasswordPending()) return 0;
      break;
    case WM_ENDSESSION:
      if (wparam) OnClose(window);
      break;
    case WM_CLOSE:
      OnClose(window);
      break;
    case WM_WTSSESSION_CHANGE:
      OnSessionChange(wparam);
      break;
    case WM_POWERBROADCAST: {
      LRESULT answer = 0;
      if (OnPower(wparam, &answer)) return answer;
      break;
    }
    case WM_SWB_SETTINGS:
      ReadSettings(s.session_active);
      SignalSwbEvent(SWB_CODE_SETTINGS);
      break;
    case WM_QHK_HOTSWAP:
      OnHotSwap(wparam);
      break;
    case WM_QHK_DRIVELOCK:
      OnDriveLock(wparam);
      break;
    case WM_SWB_PWDDONE:
      OnPromptDone();
      break;
    default:
      if (message == s.init_message && s.init_message != 0) ReadSettings(s.session_active);
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void ShowStartError(UINT text_id, LPCSTR caption) {
  char text[512];
  LoadSwbString(text_id, text, sizeof text);
  MessageBoxA(NULL, text, caption, kStartErrorStyle);
}

}  // namespace

int RunSwapbayClient() {
  SwbState& s = Swb();
  if (!RegisterSwbClass(QXESWB_CLIENT_CLASS, MainWndProc)) return 1;
  if (!CheckKorvdStart()) {
    ShowStartError(IDS_FILES_MISSING, QXESWB_SERVICE_NAME);
    ReportSwbEvent(SWB_EVENT_ERROR, 0, "QXESWB3(Cli) :Korvd not start");
    return 1;
  }
  if (!LoadQueryAndRemove()) {
    char caption[128];
    LoadSwbString(IDS_TITLE, caption, sizeof caption);
    ShowStartError(IDS_CFGMGR_LOAD_ERROR, caption);
    return 1;
  }
  if (CreateSwbWindow(QXESWB_CLIENT_CLASS, QXESWB_CLIENT_TITLE)) RunMessageLoop();
  // The end thread ends with the process.
  if (s.end_thread) CloseHandle(s.end_thread);
  s.end_thread = NULL;
  UnloadQueryAndRemove();
  return 1;
}

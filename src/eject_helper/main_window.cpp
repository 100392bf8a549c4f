// The helper's hidden main window: its creation, its messages, the toolbar search, the menu status
// and the button update, and the shutdown.
#include <windows.h>

#include <string.h>
#include <wtsapi32.h>

#include "eject_helper/dock_information.h"
#include "eject_helper/eject_helper.h"
#include "eject_helper/resource.h"
#include "menu_hook/menu_hook.h"
#include "shared/names.h"

namespace {

const int kSettingProbeLength = 260;
const DWORD kShellAnswerMs = 5000;

// EnumWindows callback: returning TRUE goes on to the next top-level window, FALSE stops at the
// first one whose log-off pane holds a toolbar. `found` is the address of the caller's HWND and is
// written only on a match.
BOOL CALLBACK FindToolbarIn(HWND top, LPARAM found) {
  HWND pane = FindWindowExA(top, NULL, SHELL_LOGOFF_PANE_CLASS, "");
  if (!pane) return TRUE;
  HWND toolbar = FindWindowExA(pane, NULL, SHELL_TOOLBAR_CLASS, "");
  if (!toolbar) return TRUE;
  *reinterpret_cast<HWND*>(found) = toolbar;
  return FALSE;
}

void InstallHooks() { Helper().hooks_owned = QxeHookInst(NULL, Helper().main_window); }

void RegisterToolbar(HWND toolbar) {
  // Sent without waiting: the toolbar belongs to the shell, and a hung shell would otherwise block
  // the helper here.
  SendNotifyMessageA(toolbar, Helper().messages.register_toolbar, reinterpret_cast<WPARAM>(toolbar), 0);
}

// Shows or hides the undock button through the hooks, once they run and the service is known.
void UpdateButton(BOOL docked, HWND toolbar) {
  HelperState& s = Helper();
  if (!CheckHookHandle() || !s.service_found || !IsWindow(toolbar)) return;
  RegisterToolbar(toolbar);
  if (docked) {
    SendNotifyMessageA(toolbar, s.messages.show_button, 0, reinterpret_cast<LPARAM>(toolbar));
  } else {
    // Once undocked there is nothing left to eject, so an open dialog goes together with the
    // button.
    HideUndockDialog();
    SendNotifyMessageA(toolbar, s.messages.hide_button, 0, reinterpret_cast<LPARAM>(toolbar));
  }
}

// The toolbar is there: hooks in, menu status present, button in step with the dock.
void RefreshFoundToolbar(HWND toolbar, BOOL register_first) {
  // Hooks come first because UpdateButton does nothing without them. `register_first` registers
  // the toolbar even when UpdateButton returns early, for example before the service was found.
  if (!CheckHookHandle()) InstallHooks();
  UpdateMenuStatus(TRUE, FALSE);
  if (register_first) RegisterToolbar(toolbar);
  UpdateButton(IsDocked(), toolbar);
}

// Overwrites the stored thread handle, so a search may be started only while that is null, as in
// OnCreate and on install_hook.
void StartToolbarSearch(int priority) {
  HelperState& s = Helper();
  s.toolbar_search_thread = StartWorker(ToolbarSearchThread, priority);
}

void PostToSelf(UINT message, WPARAM wparam, LPARAM lparam) {
  PostMessageA(Helper().main_window, message, wparam, lparam);
}

// Loads the two icons; on failure neither stays loaded.
BOOL LoadIcons(HelperState& s) {
  s.eject_icon = LoadIconA(s.instance, MAKEINTRESOURCEA(IDI_EJECT));
  s.eject_sleep_icon = LoadIconA(s.instance, MAKEINTRESOURCEA(IDI_EJECT_SLEEP));
  if (s.eject_icon && s.eject_sleep_icon) return TRUE;
  if (s.eject_icon) DestroyIcon(s.eject_icon);
  if (s.eject_sleep_icon) DestroyIcon(s.eject_sleep_icon);
  s.eject_icon = s.eject_sleep_icon = NULL;
  return FALSE;
}

// The console's session at start; the helper's own while no session is at the console.
DWORD HelperSession() {
  DWORD session = WTSGetActiveConsoleSessionId();
  if (session == 0xFFFFFFFF && !ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0;
  return session;
}

LRESULT OnCreate(HWND hwnd) {
  HelperState& s = Helper();
  // CreateWindowExA has not returned yet, so the handle is stored here for the code that posts to
  // or hooks this window. A return of -1 below makes CreateWindowExA fail and ends the program.
  s.main_window = hwnd;
  if (!LoadIcons(s)) return -1;
  s.session = HelperSession();
  s.console_attached = TRUE;
  WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION);
  s.dock_watch_thread = StartWorker(DockWatchThread, THREAD_PRIORITY_NORMAL);
  if (!s.dock_watch_thread) PostMessageA(hwnd, WM_CLOSE, 0, 0);
  s.menu_status_event = CreateSessionEvent(QXE_MENU_STATUS_EVENT_FORMAT);
  if (HWND toolbar = FindLogoffToolbar()) {
    RegisterToolbar(toolbar);
    // Forced, because CreateSessionEvent may have opened an existing event already in this state,
    // and the service would then hear nothing.
    UpdateMenuStatus(TRUE, TRUE);
  } else {
    UpdateMenuStatus(FALSE, TRUE);
    StartToolbarSearch(THREAD_PRIORITY_NORMAL);
  }
  s.undock_dialog = CreateUndockDialog(hwnd);
  if (!s.undock_dialog) {
    DestroyIcon(s.eject_icon);
    DestroyIcon(s.eject_sleep_icon);
    s.eject_icon = s.eject_sleep_icon = NULL;
    return -1;
  }
  s.service_watch_thread = StartWorker(ServiceWatchThread, THREAD_PRIORITY_NORMAL);
  if (!s.service_watch_thread) PostMessageA(hwnd, WM_CLOSE, 0, 0);
  return 0;
}

// A null handle is skipped. The wait is bounded at 5000 ms, so the three calls in OnDestroy can
// hold up the shutdown for 15 seconds at most.
void StopWorker(HANDLE& thread) {
  if (!thread) return;
  WaitForSingleObject(thread, kWorkerStopMs);
  CloseHandle(thread);
  thread = NULL;
}

void OnDestroy(HWND hwnd) {
  HelperState& s = Helper();
  HideUndockDialog();
  // Only the hooks this helper put in are taken out: those of another session's helper serve that
  // session's shell, whose helper goes on running.
  if (s.hooks_owned && CheckHookHandle()) {
    // Hidden before the hooks go, and answered by the shell within a bound: a hung shell must not
    // keep the helper from ending.
    HWND toolbar = FindLogoffToolbar();
    if (toolbar && IsWindow(toolbar)) {
      DWORD_PTR answer = 0;
      SendMessageTimeoutA(toolbar, s.messages.hide_button, 0, reinterpret_cast<LPARAM>(toolbar), SMTO_NORMAL,
                          kShellAnswerMs, &answer);
    }
    QxeHookUnInst();
  }
  WTSUnRegisterSessionNotification(hwnd);
  SetEvent(s.quit_event);
  StopWorker(s.toolbar_search_thread);
  StopWorker(s.dock_watch_thread);
  StopWorker(s.service_watch_thread);
  // Closed once no worker can update it any more.
  if (s.menu_status_event) {
    CloseHandle(s.menu_status_event);
    s.menu_status_event = NULL;
  }
  // Comes last: once the loop ends, WinMain frees the descriptor and closes the quit event, which
  // the workers may use until they stop.
  PostQuitMessage(0);
}

// A toolbar search thread still running after 500 ms: try the same message again later.
BOOL SearchStillRunning(UINT message, WPARAM wparam, LPARAM lparam) {
  HelperState& s = Helper();
  if (!s.toolbar_search_thread) return FALSE;
  const DWORD waited = WaitForSingleObject(s.toolbar_search_thread, kRetryIntervalMs);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    // The message goes back into the queue, and TRUE tells the caller to drop it for now.
    PostToSelf(message, wparam, lparam);
    return TRUE;
  }
  // Clearing the handle is also what lets a later install_hook message start a new search.
  CloseHandle(s.toolbar_search_thread);
  s.toolbar_search_thread = NULL;
  return FALSE;
}

void OnHookMenu(UINT message, WPARAM wparam, LPARAM lparam) {
  if (SearchStillRunning(message, wparam, lparam)) return;
  // Only `wparam` 1 looks for the toolbar; another value, like a search that finds none, marks the
  // menu as absent.
  HWND toolbar = wparam == 1 ? FindLogoffToolbar() : NULL;
  if (toolbar)
    RefreshFoundToolbar(toolbar, TRUE);
  else
    UpdateMenuStatus(FALSE, FALSE);
}

void OnDockChange() {
  if (!Helper().console_attached) {
    // Away from the console this only sets the event; UpdateMenuStatus sends the service nothing
    // until the session is back.
    UpdateMenuStatus(TRUE, FALSE);
    return;
  }
  if (HWND toolbar = FindLogoffToolbar()) RefreshFoundToolbar(toolbar, FALSE);
}

void OnServiceFound() {
  HelperState& s = Helper();
  // Set before posting, because UpdateButton leaves the button alone until this is true.
  s.service_found = TRUE;
  if (CheckHookHandle())
    PostToSelf(s.messages.hook_menu, 1, 0);
  else
    PostToSelf(s.messages.install_hook, 0, 0);
}

BOOL IsShellStateSetting(LPARAM lparam) {
  LPCSTR text = reinterpret_cast<LPCSTR>(lparam);
  // `lparam` may be null or a small integer in place of a pointer, so both are turned away before
  // the text is read.
  if (!text || IS_INTRESOURCE(text) || IsBadStringPtrA(text, kSettingProbeLength)) return FALSE;
  // Equal only when the whole text matches: strncmp also compares the terminator, so a longer name
  // with the same start fails.
  return strncmp(text, SHELL_STATE_SETTING, kSettingProbeLength) == 0;
}

void OnPowerBroadcast(WPARAM event) {
  HelperState& s = Helper();
  if (!s.console_attached) return;
  if (event == PBT_APMRESUMESUSPEND)
    PostToSelf(s.messages.hook_menu, 1, 0);
  else if (event == PBT_APMSUSPEND)
    HideUndockDialog();
}

void OnSessionChange(WPARAM change) {
  HelperState& s = Helper();
  if (change == WTS_CONSOLE_CONNECT) {
    s.console_attached = TRUE;
    // Asked for directly, since UpdateMenuStatus held back its requests while the session was
    // away.
    RequestService(CMD_REFRESH_SHORTCUTS);
    PostToSelf(s.messages.hook_menu, 1, 0);
  } else if (change == WTS_CONSOLE_DISCONNECT) {
    HideUndockDialog();
    s.console_attached = FALSE;
  }
}

BOOL IsMenuStatusSet() {
  HANDLE event = Helper().menu_status_event;
  return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// The registered messages; FALSE when `message` is none of them.
BOOL OnHelperMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Registered ids are known only at run time, so they cannot be case labels and are compared one
  // by one.
  const HelperMessages& m = Helper().messages;
  *result = 0;
  if (message == m.install_hook) {
    if (!Helper().toolbar_search_thread) StartToolbarSearch(THREAD_PRIORITY_LOWEST);
  } else if (message == m.toolbar_destroyed) {
    if (wparam) UpdateMenuStatus(FALSE, FALSE);
  } else if (message == m.undock_command) {
    // Not taken, so the message goes on to DefWindowProcA; at the console with the status clear it
    // is taken and ignored.
    if (!Helper().console_attached) return FALSE;
    if (IsMenuStatusSet()) RunUndockChoice();
  } else if (message == m.hook_menu) {
    OnHookMenu(message, wparam, lparam);
  } else if (message == m.dock_change) {
    OnDockChange();
  } else if (message == m.service_found) {
    OnServiceFound();
  } else {
    return FALSE;
  }
  return TRUE;
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd);
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ENDSESSION:
      // `wparam` is zero when the session is not ending after all, and the helper then stays.
      if (wparam) DestroyWindow(hwnd);
      return 0;
    case WM_SETTINGCHANGE:
      if (IsShellStateSetting(lparam) && !CheckHookHandle()) PostToSelf(Helper().messages.install_hook, 0, 0);
      break;
    case WM_POWERBROADCAST:
      OnPowerBroadcast(wparam);
      break;
    case WM_WTSSESSION_CHANGE:
      OnSessionChange(wparam);
      break;
    case WM_DESTROY:
      OnDestroy(hwnd);
      return 0;
    default: {
      LRESULT result = 0;
      // Registered messages lie from 0xC000 up. The bound also keeps an id of 0, left by a failed
      // registration, from matching message 0.
      if (message >= 0xC000 && OnHelperMessage(hwnd, message, wparam, lparam, &result)) return result;
      break;
    }
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

BOOL CreateMainWindow(HINSTANCE instance) {
  WNDCLASSEXA window_class;
  ZeroMemory(&window_class, sizeof(window_class));
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = MainWindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_EJECT));
  window_class.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_EJECT));
  window_class.hCursor = LoadCursorA(NULL, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = QXEEJM_CLASS;
  if (!RegisterClassExA(&window_class)) return FALSE;
  HWND hwnd = CreateWindowExA(0, QXEEJM_CLASS, QXEEJM_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                              CW_USEDEFAULT, 0, NULL, NULL, instance, NULL);
  return hwnd != NULL;
}

HWND FindLogoffToolbar() {
  HWND toolbar = NULL;
  // The result is ignored because EnumWindows returns 0 both when the callback stops it and when
  // it fails; `toolbar` alone tells.
  EnumWindows(FindToolbarIn, reinterpret_cast<LPARAM>(&toolbar));
  return toolbar;
}

BOOL IsDocked() {
  DWORD dock_id = 0;
  return GetDockID(Helper().dock_driver, &dock_id) == 0 && dock_id != 0;
}

void UpdateMenuStatus(BOOL present, BOOL forced) {
  HelperState& s = Helper();
  // Read before the event is changed, to detect a change. The result is 0 or 1, so `present` must
  // be exactly TRUE or FALSE: with the event set and the session at the console, TRUE unforced
  // sends nothing and FALSE sends one request.
  const BOOL was_present = s.menu_status_event && WaitForSingleObject(s.menu_status_event, 0) == WAIT_OBJECT_0;
  if (s.menu_status_event) {
    if (present)
      SetEvent(s.menu_status_event);
    else
      ResetEvent(s.menu_status_event);
  }
  if ((present != was_present || forced) && s.console_attached) RequestService(CMD_REFRESH_SHORTCUTS);
}

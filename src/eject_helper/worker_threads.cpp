// The helper's worker threads, which only wait and post, and its requests to the dock service
// through the service's named events. Every wait includes the quit event, set at shutdown.
#include "eject_helper/eject_helper.h"
#include "shared/names.h"

namespace {

const DWORD kEventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;

void PostToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND main_window = Helper().main_window;
  if (main_window && IsWindow(main_window)) PostMessageA(main_window, message, wparam, lparam);
}

// A pause of `interval_ms` that the quit event cuts short: TRUE when it ran its full length. The
// helper's own process is never signalled while the helper runs, so waiting on it is a pure pause.
BOOL PauseUnlessQuit(HANDLE own_process, DWORD interval_ms) {
  HANDLE waits[2] = {own_process, Helper().quit_event};
  return WaitForMultipleObjects(2, waits, FALSE, interval_ms) == WAIT_TIMEOUT;
}

}  // namespace

HANDLE StartWorker(LPTHREAD_START_ROUTINE routine, int priority) {
  DWORD id = 0;
  HANDLE thread = CreateThread(NULL, 0, routine, NULL, CREATE_SUSPENDED, &id);
  if (!thread) return NULL;
  SetThreadPriority(thread, priority);
  ResumeThread(thread);
  return thread;
}

HANDLE OpenServiceEvent(LPCSTR name, DWORD attempts, DWORD interval_ms) {
  HANDLE own_process = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
  if (!own_process) return NULL;
  HANDLE event = NULL;
  for (DWORD attempt = 1;; ++attempt) {
    event = OpenEventA(kEventAccess, FALSE, name);
    if (event || GetLastError() != ERROR_FILE_NOT_FOUND) break;
    if (!PauseUnlessQuit(own_process, interval_ms) || attempt >= attempts) break;
  }
  CloseHandle(own_process);
  return event;
}

void ServiceEventName(DWORD code, char* name) {
  wsprintfA(name, QXE_MSG_EVENT_FORMAT, WM_QXESRV_COMMAND, static_cast<int>(code));
}

void RequestService(DWORD code) {
  char name[SERVICE_EVENT_NAME_SIZE];
  ServiceEventName(code, name);
  HANDLE event = OpenServiceEvent(name, kRequestAttempts, kRetryIntervalMs);
  if (!event) return;
  SetEvent(event);
  CloseHandle(event);
}

HANDLE CreateSessionEvent(LPCSTR format) {
  HelperState& s = Helper();
  char name[SERVICE_EVENT_NAME_SIZE];
  wsprintfA(name, format, s.session);
  HANDLE event = CreateEventA(&s.descriptor.attributes, TRUE, FALSE, name);
  // The descriptor denies changing its security to everyone, so creating an event that exists
  // already fails: it is opened instead.
  if (!event && GetLastError() == ERROR_ACCESS_DENIED) event = OpenEventA(kEventAccess, FALSE, name);
  return event;
}

DWORD WINAPI ToolbarSearchThread(LPVOID) {
  HelperState& s = Helper();
  for (DWORD attempt = 1;; ++attempt) {
    if (FindLogoffToolbar()) {
      UpdateMenuStatus(TRUE, FALSE);
      PostToMainWindow(s.messages.hook_menu, 1, 0);
      return 0;
    }
    UpdateMenuStatus(FALSE, FALSE);
    if (WaitForSingleObject(s.quit_event, kRetryIntervalMs) != WAIT_TIMEOUT) return 0;
    if (attempt >= kToolbarSearchAttempts) {
      PostToMainWindow(s.messages.hook_menu, 0, kToolbarSearchAttempts);
      return 0;
    }
  }
}

DWORD WINAPI DockWatchThread(LPVOID) {
  HelperState& s = Helper();
  HANDLE dock_changed = CreateSessionEvent(QXE_DOCK_CHANGED_EVENT_FORMAT);
  if (!dock_changed) {
    PostToMainWindow(WM_CLOSE, 0, 0);
    return 0;
  }
  HANDLE waits[2] = {dock_changed, s.quit_event};
  for (;;) {
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, kWatchIntervalMs);
    if (waited == WAIT_OBJECT_0) {
      PostToMainWindow(s.messages.dock_change, 0, 0);
      ResetEvent(dock_changed);
    } else if (waited != WAIT_TIMEOUT) {
      break;
    }
  }
  CloseHandle(dock_changed);
  return 0;
}

DWORD WINAPI ServiceWatchThread(LPVOID) {
  HelperState& s = Helper();
  HANDLE finish = OpenServiceEvent(QXE_MSG_THREAD_FINISH_EVENT, kFinishEventAttempts, kRetryIntervalMs);
  if (!finish) {
    PostToMainWindow(WM_CLOSE, 0, 0);
    return 0;
  }
  SendNotifyMessageA(s.main_window, s.messages.service_found, 0, 0);
  HANDLE waits[2] = {finish, s.quit_event};
  for (;;) {
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, kWatchIntervalMs);
    if (waited == WAIT_OBJECT_0) {
      // The service has ended its session messaging: the helper ends with it.
      PostToMainWindow(WM_CLOSE, 0, 0);
      break;
    }
    if (waited != WAIT_TIMEOUT) break;
  }
  CloseHandle(finish);
  return 0;
}

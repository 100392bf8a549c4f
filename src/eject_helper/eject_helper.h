// The eject helper: one hidden window per interactive session that keeps the Start menu's undock
// button in step with the dock and turns the shell's undock command into eject requests to the
// dock service. Its state is the process's; the main thread owns it, and the three worker threads
// only wait and post (the toolbar search thread also updates the menu status itself).
#pragma once

#include <windows.h>

#include "shared/eject_messages.h"
#include "shared/everyone_descriptor.h"

// The registered messages the helper uses, obtained once at start.
struct HelperMessages : EjectHelperMessages {
  UINT activate_dialog;
  UINT service_control;
};

struct HelperState {
  HINSTANCE instance;
  HWND main_window;
  DWORD session;
  volatile BOOL console_attached;
  BOOL service_found;
  HWND undock_dialog;
  HICON eject_icon;
  HICON eject_sleep_icon;
  HANDLE quit_event;
  HANDLE toolbar_search_thread;
  HANDLE dock_watch_thread;
  HANDLE service_watch_thread;
  HANDLE menu_status_event;
  EveryoneDescriptor descriptor;
  HANDLE dock_driver;
  // Set when this helper's own QxeHookInst put the hooks in. The hook library's state is the
  // machine's, so a helper in another session sees hooks that it did not install.
  BOOL hooks_owned;
  HelperMessages messages;
};

HelperState& Helper();

// Waits and intervals.
const DWORD kRequestAttempts = 3;
const DWORD kFinishEventAttempts = 360;
const DWORD kRetryIntervalMs = 500;
const DWORD kToolbarSearchAttempts = 11;
const DWORD kWatchIntervalMs = 10000;
const DWORD kWorkerStopMs = 5000;

// Main window (main_window.cpp).
BOOL CreateMainWindow(HINSTANCE instance);
// The log-off toolbar of the Start menu on the helper's desktop, found afresh each time; null when
// the shell has none.
HWND FindLogoffToolbar();
// Docked as the dock information library tells it: GetDockID succeeds with a dock id.
BOOL IsDocked();
// Sets or resets the menu status event and tells the service when the state changed, or always
// when `forced`, while the session is at the console.
void UpdateMenuStatus(BOOL present, BOOL forced);

// Worker threads and service requests (worker_threads.cpp).
HANDLE StartWorker(LPTHREAD_START_ROUTINE routine, int priority);
DWORD WINAPI ToolbarSearchThread(LPVOID);
DWORD WINAPI DockWatchThread(LPVOID);
DWORD WINAPI ServiceWatchThread(LPVOID);
// Opens one of the dock service's events with SYNCHRONIZE and EVENT_MODIFY_STATE, trying
// `attempts` times `interval_ms` apart while it does not exist; gives up at once when the quit event
// is set. Null when it never appeared.
HANDLE OpenServiceEvent(LPCSTR name, DWORD attempts, DWORD interval_ms);
// The name of the service's message event for WM_QXESRV_COMMAND with `code`, into a buffer of
// SERVICE_EVENT_NAME_SIZE characters.
#define SERVICE_EVENT_NAME_SIZE 96
void ServiceEventName(DWORD code, char* name);
// Sets the service's message event for WM_QXESRV_COMMAND with `code` (3 attempts); silently
// nothing when the service does not listen.
void RequestService(DWORD code);
// Creates a session event of the helper with its security descriptor, or opens it when it exists
// already.
HANDLE CreateSessionEvent(LPCSTR format);

// Undock dialog (undock_dialog.cpp).
HWND CreateUndockDialog(HWND owner);
void HideUndockDialog();
void RunUndockChoice();
BOOL IsEjectSleepAvailable();

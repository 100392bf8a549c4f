// The service role: the service control (status reports, the control handler, the main routine
// and the stop reporter on a pool thread) and the worker thread that owns the service window.
#include <windows.h>

#include "swapbay/resource.h"
#include "swapbay/swapbay.h"

namespace {

// Control passes between several threads here. RunSwapbayService gives the main thread to the
// dispatcher, which runs ServiceMain; that starts ServiceWorker and waits for the stop event,
// while ControlHandler asks the window to close and sets that event. Once the worker has ended,
// ServiceMain sets the ended event and ReportStopped sends the final status. The threads meet only
// through SwbState, so each event is created before the thread or wait that uses it starts.
const DWORD kStartFailed = 0xFFFFFFFF;
const DWORD kWaitHintMs = 3000;
const DWORD kWorkerStepMs = 100;
// MB_SYSTEMMODAL | MB_ICONHAND, and the same as a service notification.
const DWORD kDriverMissingStyle = 0x1010;
const DWORD kLoadErrorStyle = 0x201010;

void ReportStatus(DWORD current_state, DWORD exit_code, DWORD check_point) {
  SwbState& s = Swb();
  SERVICE_STATUS status;
  ZeroMemory(&status, sizeof status);
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  status.dwCurrentState = current_state;
  status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  status.dwWin32ExitCode = exit_code;
  status.dwServiceSpecificExitCode = 0;
  status.dwCheckPoint = check_point;
  status.dwWaitHint = kWaitHintMs;
  // Kept so that SERVICE_CONTROL_INTERROGATE can repeat the current state.
  s.last_state = current_state;
  SetServiceStatus(s.status_handle, &status);
}

void SetStopEvent() {
  HANDLE stop = Swb().stop_event;
  if (stop) SetEvent(stop);
}

// The window is forgotten once asked to close, so that it is asked only once.
HWND TakeServiceWindow() {
  SwbState& s = Swb();
  HWND window = s.service_window;
  s.service_window = NULL;
  return window;
}

void WINAPI ControlHandler(DWORD control) {
  SwbState& s = Swb();
  switch (control) {
    case SERVICE_CONTROL_STOP:
      if (s.service_window) {
        ReportStatus(SERVICE_STOP_PENDING, 0, 1);
        // The window belongs to the worker thread, so this returns at once and the handler is not
        // held up by the closing.
        SendNotifyMessageA(TakeServiceWindow(), WM_CLOSE, 0, 0);
      }
      ReportStatus(SERVICE_STOP_PENDING, 0, 2);
      SetStopEvent();
      break;
    case SERVICE_CONTROL_INTERROGATE:
      ReportStatus(s.last_state, 0, 0);
      break;
    case SERVICE_CONTROL_SHUTDOWN:
      if (s.service_window) PostMessageA(TakeServiceWindow(), WM_CLOSE, 0, 0);
      SetStopEvent();
      break;
    default:
      break;
  }
}

// Does nothing when the control handler was never registered, since there is then no status handle
// to report on.
VOID CALLBACK ReportStopped(PVOID, BOOLEAN) {
  SwbState& s = Swb();
  if (!s.status_registered || s.stopped_reported) return;
  s.stopped_reported = TRUE;
  ReportStatus(SERVICE_STOPPED, s.exit_code, 0);
}

// Every early return sets the stop event first: ServiceMain waits on it without a limit and would
// otherwise stay in SERVICE_RUNNING with no worker.
DWORD WINAPI ServiceWorker(LPVOID) {
  if (!RegisterServiceWindowClass()) {
    SetStopEvent();
    return 0;
  }
  if (!CheckKorvdStart()) {
    SendConsoleMessageTitled(IDS_FILES_MISSING, QXESWB_SERVICE_NAME, kDriverMissingStyle);
    ReportSwbEvent(SWB_EVENT_ERROR, 0, "QXESWB3(Srv) :[QXESWB31]CheckKorvdStart Korv Not Start  Error ");
    SetStopEvent();
    return 0;
  }
  if (!LoadQueryAndRemove()) {
    SendConsoleMessage(IDS_CFGMGR_LOAD_ERROR, kLoadErrorStyle);
    SetStopEvent();
    return 0;
  }
  // The library stays loaded from before the window exists until its loop has ended, so every
  // message finds it in place.
  if (CreateServiceWindow()) RunMessageLoop();
  else SetStopEvent();
  UnloadQueryAndRemove();
  return 0;
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  SwbState& s = Swb();
  s.exit_code = 0;
  s.status_handle = RegisterServiceCtrlHandlerA(QXESWB_SERVICE_NAME, ControlHandler);
  if (!s.status_handle) return;
  s.status_registered = TRUE;
  ReportStatus(SERVICE_START_PENDING, 0, 0);
  s.stop_event = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (!s.stop_event) {
    s.exit_code = kStartFailed;
  } else {
    ReportStatus(SERVICE_START_PENDING, 0, 1);
    HANDLE worker = CreateThread(NULL, 0, ServiceWorker, NULL, 0, NULL);
    if (!worker) {
      s.exit_code = kStartFailed;
    } else {
      ReportStatus(SERVICE_RUNNING, 0, 0);
      WaitForSingleObject(s.stop_event, INFINITE);
      for (DWORD check_point = 3; WaitForSingleObject(worker, kWorkerStepMs) == WAIT_TIMEOUT; ++check_point)
        ReportStatus(SERVICE_STOP_PENDING, 0, check_point);
      CloseHandle(worker);
    }
    HANDLE stop = s.stop_event;
    s.stop_event = NULL;
    CloseHandle(stop);
  }
  // Without the ended event (it could not be made) no pool thread waits to report the stop, and
  // the service would stay stop-pending for good: report it here.
  if (s.ended_event) SetEvent(s.ended_event);
  else ReportStopped(NULL, FALSE);
}

}  // namespace

int RunSwapbayService() {
  SwbState& s = Swb();
  s.ended_event = CreateEventA(NULL, FALSE, FALSE, NULL);
  HANDLE wait = NULL;
  if (s.ended_event) RegisterWaitForSingleObject(&wait, s.ended_event, ReportStopped, NULL, INFINITE, WT_EXECUTEONLYONCE);
  char name[] = QXESWB_SERVICE_NAME;
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {NULL, NULL}};
  StartServiceCtrlDispatcherA(table);
  // INVALID_HANDLE_VALUE makes this wait for a running ReportStopped to return before the event is
  // closed.
  if (wait) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
  if (s.ended_event) CloseHandle(s.ended_event);
  s.ended_event = NULL;
  return 1;
}

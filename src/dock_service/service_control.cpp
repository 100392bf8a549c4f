#include "dock_service/service_control.h"

#include "dock_service/control_thread.h"
#include "process_local.h"
#include "shared/names.h"

namespace {

ProcessLocal<ServiceProcess> state;

// Every status report differs only in its state and check point. The pending states number their
// reports one after the other across the start and the stop; the settled states report 0.
void ReportStatus(DWORD current_state) {
  ServiceProcess& service = Service();
  const BOOL pending = current_state == SERVICE_START_PENDING || current_state == SERVICE_STOP_PENDING;
  SERVICE_STATUS status;
  ZeroMemory(&status, sizeof(status));
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  status.dwCurrentState = current_state;
  status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  status.dwWin32ExitCode = 0;
  status.dwServiceSpecificExitCode = 0;
  status.dwCheckPoint = pending ? service.check_point++ : 0;
  status.dwWaitHint = 3000;
  service.last_state = current_state;
  SetServiceStatus(service.status_handle, &status);
}

// Asks the control window to close without waiting for it: the window thread may be busy with a
// dock operation and handles the request when it returns to its message loop.
void CloseControlWindow() {
  HWND window = Service().control_window;
  if (window) SendNotifyMessageA(window, WM_CLOSE, 0, 0);
}

void WINAPI ControlHandler(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      ReportStatus(SERVICE_STOP_PENDING);
      CloseControlWindow();
      SetStopEvent();
      break;
    case SERVICE_CONTROL_INTERROGATE:
      ReportStatus(Service().last_state);
      break;
    case SERVICE_CONTROL_SHUTDOWN:
      CloseControlWindow();
      SetStopEvent();
      break;
    default:
      break;
  }
}

// Runs on a pool thread once the service main routine has finished.
VOID CALLBACK ReportStopped(PVOID, BOOLEAN) {
  ServiceProcess& service = Service();
  if (!service.running) return;
  ReportStatus(SERVICE_STOPPED);
  service.running = FALSE;
}

// The control thread may be deep in a dock operation: keep the manager informed every 100 ms and
// keep asking the window to close until the thread has ended.
void WaitForControlThread(HANDLE thread) {
  for (;;) {
    const DWORD waited = WaitForSingleObject(thread, 100);
    CloseControlWindow();
    ReportStatus(SERVICE_STOP_PENDING);
    if (waited != WAIT_TIMEOUT) break;
  }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  ServiceProcess& service = Service();
  service.status_handle = RegisterServiceCtrlHandlerA(QXESRV_SERVICE_NAME, ControlHandler);
  if (!service.status_handle) return;
  service.running = TRUE;
  ReportStatus(SERVICE_START_PENDING);
  service.stop_event = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (service.stop_event) {
    ReportStatus(SERVICE_START_PENDING);
    HANDLE thread = CreateThread(NULL, 0, ControlThread, NULL, 0, NULL);
    if (thread) {
      ReportStatus(SERVICE_RUNNING);
      WaitForSingleObject(service.stop_event, INFINITE);
      // A stop request has reported its first step; a shutdown or a control thread that gave up
      // has not, and its check point stays taken so that the waits number alike either way.
      if (service.last_state != SERVICE_STOP_PENDING) ++service.check_point;
      WaitForControlThread(thread);
      CloseHandle(thread);
    }
    HANDLE stop = service.stop_event;
    service.stop_event = NULL;
    CloseHandle(stop);
  }
  SetEvent(service.stopped_report_event);
}

}  // namespace

ServiceProcess& Service() { return state.get(); }

void SetStopEvent() {
  HANDLE stop = Service().stop_event;
  if (stop) SetEvent(stop);
}

void RunService() {
  ServiceProcess& service = Service();
  service.show_command = SW_HIDE;
  service.stopped_report_event = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (!service.stopped_report_event) return;
  HANDLE wait = NULL;
  if (RegisterWaitForSingleObject(&wait, service.stopped_report_event, ReportStopped, NULL, INFINITE,
                                  WT_EXECUTEDEFAULT)) {
    CHAR name[] = QXESRV_SERVICE_NAME;
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {NULL, NULL}};
    StartServiceCtrlDispatcherA(table);
    UnregisterWaitEx(wait, NULL);
  }
  CloseHandle(service.stopped_report_event);
  service.stopped_report_event = NULL;
}

void StopServiceFromInside() {
  HWND window = Service().control_window;
  if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  SetStopEvent();
}

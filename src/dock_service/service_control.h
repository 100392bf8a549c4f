// The service plumbing: the "/Service" path, the service main routine and control handler, and
// the status reports with their check points. The work is the control thread's (control_thread.h).
#pragma once

#include <windows.h>

struct ServiceProcess {
  HINSTANCE module = NULL;
  int show_command = SW_SHOWNORMAL;
  HWND control_window = NULL;              // null until created and again after WM_DESTROY
  HANDLE stop_event = NULL;                // set to make the service main routine shut down
  HANDLE stopped_report_event = NULL;      // set when SERVICE_STOPPED is to be reported
  SERVICE_STATUS_HANDLE status_handle = NULL;
  DWORD last_state = 0;                    // repeated by SERVICE_CONTROL_INTERROGATE
  DWORD check_point = 0;                   // the next pending report's check point
  BOOL running = FALSE;                    // the control handler is registered, SERVICE_STOPPED not reported
  BOOL window_alive = FALSE;               // the control window is about to exist or exists
};

// This process's service state.
ServiceProcess& Service();

// Runs as the service QXESRV; returns when it has stopped.
void RunService();

// Asks the service main routine to shut down; nothing happens when it does not run ("/Debug").
void SetStopEvent();

// Makes the service stop from inside the control thread: closes the control window and sets the
// stop event.
void StopServiceFromInside();

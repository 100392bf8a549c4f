// The service plumbing: the "/Service" path, the service main routine and control handler, and
// the control thread that owns the control window (also run directly by "/Debug").
#pragma once

#include <windows.h>

struct ServiceProcess {
  HINSTANCE module;
  int show_command;
  HWND control_window;           // null until created and again after WM_DESTROY
  HANDLE stop_event;             // set to make the service main routine shut down
  HANDLE stopped_report_event;   // set when SERVICE_STOPPED is to be reported
  SERVICE_STATUS_HANDLE status_handle;
  DWORD last_state;              // repeated by SERVICE_CONTROL_INTERROGATE
  BOOL running;                  // the control handler is registered, SERVICE_STOPPED not reported
  BOOL window_alive;             // the control window is about to exist or exists
};

// This process's service state.
ServiceProcess& Service();

// Runs as the service QXESRV; returns when it has stopped.
void RunService();
// The control thread; returns the WM_QUIT code, or 0 when it could not start.
DWORD WINAPI ControlThread(LPVOID unused);

// Makes the service stop from inside the control thread: closes the control window and sets the
// stop event.
void StopServiceFromInside();

// The control thread: it checks that the control driver is there and the docking-service switch
// is on, then owns the control window and the device objects for as long as its message loop runs.
// The service main routine starts it; "/Debug" runs it directly on the main thread.
#pragma once

#include <windows.h>

// Returns the WM_QUIT code, or 0 when it could not start; a thread that could not start has asked
// the service to stop.
DWORD WINAPI ControlThread(LPVOID unused);

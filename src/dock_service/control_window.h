// The control window "QXESRV3_Srv_Wnd" of class QXESRV_CLASS: every request to the service ends
// up as a message to it, and its procedure runs the work one request at a time.
#pragma once

#include <windows.h>

#include "shared/names.h"

// WM_QXESRV_COMMAND codes used by the service itself (the others are in shared/names.h).
#define CMD_START_WORKERS 0
#define CMD_STOP_WORKERS 1
#define CMD_LOGOFF 5
#define CMD_SHOW_NOTICE 6
#define CMD_CLOSE_NOTICE 7
#define CMD_UNDOCK_DONE 8
#define CMD_CREATE_DEVICE_CHECKS 9

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The number of the registered message "QXESRV3_CTL_MESSAGE" in this process.
UINT ControlMessage();

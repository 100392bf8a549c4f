#include "dock_service/control_window.h"

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

UINT ControlMessage() { return RegisterWindowMessageA(QXESRV_CTL_MESSAGE); }

// The device-removal tool's window: it waits to be closed.
#include "maker/device_removal_tool.h"

#include <windows.h>

namespace ambrix::notebook {

namespace {

LRESULT CALLBACK removal_tool_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    // Without this the message loop would go on waiting after its only window is gone; the 0
    // becomes the exit code.
    PostQuitMessage(0);
    return 0;
  }
  // WM_CLOSE goes to the default processing, which destroys the window.
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

int removal_tool_main(HINSTANCE instance) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = removal_tool_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kDeviceRemovalClass;
  if (!RegisterClassA(&window_class)) return 1;
  // The window is neither created with WS_VISIBLE nor shown later, so it stays hidden yet can
  // still be found by class and title.
  if (!CreateWindowExA(0, kDeviceRemovalClass, kDeviceRemovalTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr))
    return 1;
  MSG msg;
  // Comparing with 0 ends the loop on WM_QUIT (0) and also on an error (-1), which a plain truth
  // test would take for a message.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

Image device_removal_tool_image() {
  Image image;
  image.path = kDeviceRemovalToolPath;
  image.win_main = [](HINSTANCE instance, LPSTR, int) { return removal_tool_main(instance); };
  return image;
}

}  // namespace ambrix::notebook

// The keeper's hidden main window: its creation, the control requests from the dock service, the
// display changes of the console, and the end of the keeper.
#include <windows.h>

#include <wtsapi32.h>

#include "display_keeper/display_keeper.h"

namespace {

// Requests and display changes are acted on only while this keeper's session is at the console,
// and not once the keeper has begun to stop.
BOOL ConsoleIsOurs() {
  const KeeperState& s = Keeper();
  return !s.stop && WTSGetActiveConsoleSessionId() == s.session;
}

void OnCreate(HWND hwnd) {
  KeeperState& s = Keeper();
  s.main_window = hwnd;
  s.session = WTSGetActiveConsoleSessionId();
  StartControl();
  if (!s.profile) return;
  s.profile->Capture(&s.profile->captured);
  RefreshProfile(s.profile, KeeperDocked());
}

void OnClose() {
  KeeperState& s = Keeper();
  if (s.profile) s.profile->Save(KeeperDocked());
  StopControl();
}

void OnControlRequest() {
  if (!ConsoleIsOurs()) return;
  KeeperState& s = Keeper();
  RefreshProfile(s.profile, KeeperDocked());
  // The service waits for this before it goes on.
  if (s.wait_event) SetEvent(s.wait_event);
}

LRESULT CALLBACK KeeperWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(hwnd);
      break;
    case WM_CLOSE:
      OnClose();
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      if (wparam) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case WM_DISPLAYCHANGE:
      if (ConsoleIsOurs()) CheckDisplayChange(Keeper().profile, KeeperDocked());
      break;
    case WM_RZCTL_CONTROL:
      OnControlRequest();
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

BOOL RegisterKeeperClass(HINSTANCE instance) {
  WNDCLASSEXA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = KeeperWindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = QXERZCTL_CLASS;
  return RegisterClassExA(&window_class) != 0;
}

HWND CreateKeeperWindow(HINSTANCE instance) {
  return CreateWindowExA(0, QXERZCTL_CLASS, QXERZCTL_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                         CW_USEDEFAULT, 0, NULL, NULL, instance, NULL);
}

BOOL KeeperDocked() {
  CDockDevList* list = Keeper().dock_list;
  DWORD dock_id = 0;
  return list && list->GetDockID(&dock_id) == 0 && dock_id != 0;
}

// The hot-key utility: a hidden window, the registered windows, and the firmware's notices.
#include "maker/hotkey_utility.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/api.h"
#include "maker/bay_components.h"

namespace ambrix::notebook {

namespace {

// One thread runs a window and a message loop, and it alone touches HotkeyState, so the list of
// registered windows has no lock. hotkey_main keeps the state on its stack, passes its address to
// the window as the creation parameter, and stays in pump until the window is gone. Window
// messages edit the list, while a signalled event makes deliver drain the firmware's notices and
// send them to the listed windows.
constexpr char kSwapbayClientClass[] = "QXESWB3_CLASS";
constexpr char kSwapbayClientTitle[] = "QXESWB3 Srv Wnd";

struct HotkeyState {
  BayFirmware* firmware = nullptr;
  int listener = 0;
  DWORD session_id = 0;
  std::vector<HWND> registered;
};

HotkeyState* state_of(HWND hwnd) { return reinterpret_cast<HotkeyState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// A handle that is no window is dropped without an answer. A window already listed keeps its first
// place, so registering again does not change the order of sending.
void add_window(HotkeyState& state, HWND window) {
  if (!IsWindow(window)) return;
  if (std::find(state.registered.begin(), state.registered.end(), window) == state.registered.end())
    state.registered.push_back(window);
}

void remove_window(HotkeyState& state, HWND window) { std::erase(state.registered, window); }

LRESULT CALLBACK hotkey_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // Later messages find the state only through this pointer. Messages that Windows sends
      // before WM_CREATE, such as WM_NCCREATE, go to the default branch, which does not need it.
      SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
      return 0;
    case WM_QHK_REGISTER:
      add_window(*state_of(hwnd), reinterpret_cast<HWND>(wparam));
      return 0;
    case WM_QHK_UNREGISTER:
      remove_window(*state_of(hwnd), reinterpret_cast<HWND>(wparam));
      return 0;
    case WM_DESTROY:
      // DefWindowProcA answers WM_CLOSE by destroying the window, which leads here; the 0 travels
      // in WM_QUIT and becomes pump's return value.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

DWORD own_session() {
  LPSTR buffer = nullptr;
  DWORD bytes = 0;
  DWORD session_id = 0;
  // The library allocates the buffer, so it is released with WTSFreeMemory. A failed query or a
  // short answer leaves the session number at 0.
  if (WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId, &buffer, &bytes)) {
    if (bytes >= sizeof session_id) std::memcpy(&session_id, buffer, sizeof session_id);
    WTSFreeMemory(buffer);
  }
  return session_id;
}

void send_all(HotkeyState& state, UINT message, WPARAM wparam) {
  // Destroyed windows are pruned just before each send, not at the moment they go.
  std::erase_if(state.registered, [](HWND window) { return !IsWindow(window); });
  for (HWND window : state.registered) SendNotifyMessageA(window, message, wparam, 0);
}

void deliver(HotkeyState& state) {
  HotkeyNotice notice;
  // One signal of the auto-reset event can stand for several notices, so the loop runs until none
  // is left.
  while (state.firmware->take_notice(state.listener, &notice)) {
    // The notice has already been taken at this point, so one that arrives while another session
    // has the console is lost, not kept for later.
    if (WTSGetActiveConsoleSessionId() != state.session_id) continue;
    switch (notice) {
      case HotkeyNotice::bay_removed: send_all(state, WM_QHK_HOTSWAP, kHotswapRemoved); break;
      case HotkeyNotice::bay_inserted: send_all(state, WM_QHK_HOTSWAP, kHotswapInserted); break;
      case HotkeyNotice::drive_locked: send_all(state, WM_QHK_DRIVELOCK, kDriveLockWaits); break;
    }
  }
}

// Handles window messages and the firmware's notices until WM_QUIT; returns its exit code.
int pump(HotkeyState& state, HANDLE wake) {
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) {
      deliver(state);
    } else if (woken == WAIT_OBJECT_0 + 1) {
      MSG msg;
      // The queue must be emptied before the next wait, because MsgWaitForMultipleObjects does not
      // wake again for messages that an earlier peek has already seen.
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } else {
      return 1;
    }
  }
}

int hotkey_main(HINSTANCE instance) {
  if (FindWindowA(kHotkeyClass, kHotkeyTitle)) return 1;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = hotkey_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kHotkeyClass;
  if (!RegisterClassA(&window_class)) return 1;
  HotkeyState state;
  state.firmware = &current_machine().extension<BayFirmware>();
  state.session_id = own_session();
  HWND window = CreateWindowExA(0, kHotkeyClass, kHotkeyTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &state);
  if (!window) return 1;
  // A Swapbay client that started first found no window to register with: take it in now.
  if (HWND client = FindWindowA(kSwapbayClientClass, kSwapbayClientTitle)) add_window(state, client);
  HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  state.listener = state.firmware->listen(wake);
  const int code = pump(state, wake);
  // Listening ends before the handle is closed, so the firmware is not left with a closed event to
  // signal.
  state.firmware->stop_listening(state.listener);
  CloseHandle(wake);
  return code;
}

}  // namespace

Image hotkey_utility_image() {
  Image image;
  image.path = kHotkeyUtilityPath;
  image.win_main = [](HINSTANCE instance, LPSTR, int) { return hotkey_main(instance); };
  return image;
}

}  // namespace ambrix::notebook

// A minimal stand-in for the focus and foreground layer, so that dialogs and the simulated user
// can be built and tested before that layer is there: one focus window per thread (WM_KILLFOCUS to
// the old one, then WM_SETFOCUS to the new one), the active window per thread, the foreground
// window per desktop recorded without any foreground-lock rule, and the work area as the whole
// screen. The focus layer replaces this file.
#include <windows.h>

#include <map>

#include "user32/automation.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

struct FocusStandin {
  static constexpr int kExtensionTag = 0;
  explicit FocusStandin(Machine&) {}
  std::map<const Thread*, HWND> focus;
  std::map<const Thread*, HWND> active;
};

FocusStandin& state(Machine& machine) { return machine.extension<FocusStandin>(); }

HWND live_or_null(WindowManager& manager, HWND hwnd) { return manager.window(hwnd) ? hwnd : nullptr; }

}  // namespace

namespace ambrix::user::focus_link {

HWND focus_of(Machine& machine, const Thread& thread) {
  auto& focus = state(machine).focus;
  auto it = focus.find(&thread);
  return it == focus.end() ? nullptr : live_or_null(machine.extension<WindowManager>(), it->second);
}

void input_received(Machine&, Thread&) {}

void clicked(Machine& machine, HWND hwnd) {
  if (Window* window = machine.extension<WindowManager>().window(hwnd))
    window->top_level()->desktop->foreground = window->top_level();
}

}  // namespace ambrix::user::focus_link

extern "C" {

HWND WINAPI SetFocus(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  HWND& slot = state(call.thread->machine()).focus[call.thread];
  const HWND previous = live_or_null(*call.manager, slot);
  if (hWnd) {
    Window* window = call.manager->window_for(*call.thread, hWnd);
    if (!window) return nullptr;
    if (window->thread != call.thread) {
      set_last_error(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    state(call.thread->machine()).active[call.thread] = window->top_level()->handle;
  }
  if (previous == hWnd) return previous;
  slot = hWnd;
  if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd && call.manager->window(hWnd)) SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND WINAPI GetFocus(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  return focus_link::focus_of(call.thread->machine(), *call.thread);
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  HWND& slot = state(call.thread->machine()).active[call.thread];
  const HWND previous = live_or_null(*call.manager, slot);
  slot = hWnd;
  return previous;
}

HWND WINAPI GetActiveWindow(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  return live_or_null(*call.manager, state(call.thread->machine()).active[call.thread]);
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return FALSE;
  window->top_level()->desktop->foreground = window->top_level();
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* foreground = call.manager->desktop_of(*call.thread).foreground;
  return foreground ? foreground->handle : nullptr;
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (uiAction != SPI_GETWORKAREA || !pvParam) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(pvParam) = call.manager->desktop_of(*call.thread).desktop_window->rect;
  return TRUE;
}

}  // extern "C"

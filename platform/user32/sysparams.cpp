// System parameters and metrics: SystemParametersInfoA, GetSystemMetrics, and the system colours
// (GetSysColor, GetSysColorBrush).
//
// The values kept are those the suite reads or sets: the foreground lock time-out and the work
// area, per session as Windows keeps a user's settings, and the screen size, which is the
// primary display's (1024x768 until a display layer sets it from the driver side). Metrics are
// those of XP's default visual style at 96 DPI. The settings are not written to the user's profile
// (SPIF_UPDATEINIFILE is accepted and ignored).
//
// The system colours are those of XP's "Windows Classic" scheme, which the machine's users keep;
// nobody changes them (there is no SetSysColors).
#include <windows.h>

#include "gdi32/device_context.h"
#include "pixels/sys_colors.h"
#include "user32/focus.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

// Every top-level window of the caller's session hears of a changed setting. Windows of the
// caller's thread are called directly; the others get it without the caller waiting for them.
void broadcast_setting_change(UserCall& call, UINT action) {
  std::vector<HWND> handles;
  const DWORD session = call.thread->process().session_id();
  for (Desktop* desktop : call.manager->desktops())
    if (desktop->session_id == session)
      for (Window* window : desktop->top_level) handles.push_back(window->handle);
  for (HWND hwnd : handles)
    if (Window* window = call.manager->window(hwnd))
      call.manager->send(*call.thread, *window, WM_SETTINGCHANGE, action, 0, SendKind::notify, nullptr, 0, INFINITE,
                         nullptr);
}

bool fits_screen(const RECT& rect, const FocusManager& focus) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         rect.right <= focus.screen_width() && rect.bottom <= focus.screen_height();
}

bool known_color(int index) { return index >= 0 && index < gdi::kSysColorCount; }

}  // namespace

extern "C" {

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  FocusManager& focus = focus_manager(call.thread->machine());
  SessionInput& input = focus.session(*call.thread);
  switch (uiAction) {
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
      if (!pvParam) return fail(ERROR_NOACCESS);
      *static_cast<DWORD*>(pvParam) = input.lock_timeout_ms;
      return TRUE;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
      // Only a thread that could change the foreground itself may change the rule.
      if (!focus.may_take_foreground(*call.thread)) return fail(ERROR_ACCESS_DENIED);
      input.lock_timeout_ms = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(pvParam));
      break;
    case SPI_GETWORKAREA:
      if (!pvParam) return fail(ERROR_NOACCESS);
      *static_cast<RECT*>(pvParam) = focus.work_area(call.thread->process().session_id());
      return TRUE;
    case SPI_SETWORKAREA:
      // No rectangle: the whole primary screen.
      if (!pvParam) {
        input.work_area_set = false;
        break;
      }
      if (!fits_screen(*static_cast<const RECT*>(pvParam), focus)) return fail(ERROR_INVALID_PARAMETER);
      input.work_area = *static_cast<const RECT*>(pvParam);
      input.work_area_set = true;
      break;
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
  if (fWinIni & SPIF_SENDCHANGE) broadcast_setting_change(call, uiAction);
  return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex) {
  UserCall call = user_enter();
  if (!call) return 0;
  FocusManager& focus = focus_manager(call.thread->machine());
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return focus.screen_width();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return focus.screen_height();
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYCAPTION: return 26;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT: return 1;
    case SM_SHUTTINGDOWN: return focus.session(*call.thread).shutting_down ? 1 : 0;
    case SM_CLEANBOOT:
    case SM_REMOTESESSION:
    case SM_REMOTECONTROL:
    default: return 0;
  }
}

// An index out of range gives black (zero), without an error.
DWORD WINAPI GetSysColor(int nIndex) {
  if (!api_enter()) return 0;
  return known_color(nIndex) ? pixels::sys_color(nIndex) : 0;
}

// The brushes are stock objects, one per colour; an index out of range has none.
HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (!api_enter()) return nullptr;
  return known_color(nIndex) ? gdi::sys_color_brush(nIndex) : nullptr;
}

}  // extern "C"

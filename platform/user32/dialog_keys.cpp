// The dialog manager's keyboard: IsDialogMessageA and the tab order.
//
// Tab and Shift+Tab move the focus among the visible, enabled WS_TABSTOP controls; the arrow keys
// move it within a group; Enter presses the focused push button, else the default button, else
// IDOK; Escape is a click of IDCANCEL. A control that asks for the key through WM_GETDLGCODE gets
// it instead.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "machine/api.h"
#include "user32/builtin_classes.h"
#include "user32/dialog.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

bool can_take_focus(const Window& control) { return control.visible() && control.enabled(); }

bool is_tab_stop(const Window& control) { return can_take_focus(control) && (control.style & WS_TABSTOP); }

bool inside(const Window& window, const Window& dialog) {
  for (const Window* w = &window; w; w = w->is_child() ? w->parent : nullptr)
    if (w == &dialog) return true;
  return false;
}

// The control after (or before) `from` among `controls` that `wanted` accepts, going round once;
// `from` null starts at the first (or last).
HWND next_control_of(const std::vector<Window*>& controls, const Window* from, bool previous,
                     bool (*wanted)(const Window&)) {
  const int count = static_cast<int>(controls.size());
  if (count == 0) return nullptr;
  auto at = std::find(controls.begin(), controls.end(), from);
  const int start = at == controls.end() ? (previous ? count : -1) : static_cast<int>(at - controls.begin());
  for (int step = 1; step <= count; ++step) {
    const int index = ((start + (previous ? -step : step)) % count + count) % count;
    if (controls[static_cast<size_t>(index)] != from && wanted(*controls[static_cast<size_t>(index)]))
      return controls[static_cast<size_t>(index)]->handle;
  }
  return from ? from->handle : nullptr;
}

// The controls of the group `control` belongs to: from the WS_GROUP control at or before it up to
// the next WS_GROUP control, among its siblings.
std::vector<Window*> group_of(const Window& control) {
  if (!control.parent) return {};
  const auto& children = control.parent->children;
  auto self = std::find(children.begin(), children.end(), &control);
  if (self == children.end()) return {};
  auto first = self;
  while (first != children.begin() && !((*first)->style & WS_GROUP)) --first;
  auto last = self + 1;
  while (last != children.end() && !((*last)->style & WS_GROUP)) ++last;
  return {first, last};
}

void press_button(HWND dialog, UINT id, HWND control) {
  if (control && !IsWindowEnabled(control)) {
    MessageBeep(0);
    return;
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter: the focused push button, else the default button, else IDOK.
void press_enter(HWND dialog, HWND focus) {
  if (focus && (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    press_button(dialog, static_cast<UINT>(GetDlgCtrlID(focus)), focus);
    return;
  }
  const LRESULT default_id = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  const UINT id = HIWORD(default_id) == DC_HASDEFID ? LOWORD(default_id) : IDOK;
  HWND button = GetDlgItem(dialog, static_cast<int>(id));
  press_button(dialog, id, button);
}

void move_in_group(HWND dialog, HWND focus, bool previous) {
  Window* dialog_window = live_window(dialog);
  Window* control = live_window(focus);
  if (!dialog_window || !control || control == dialog_window || !inside(*control, *dialog_window)) return;
  HWND next = next_control_of(group_of(*control), control, previous, can_take_focus);
  if (!next || next == focus) return;
  set_dialog_focus(dialog, next);
  // Arrowing onto an automatic radio button chooses it.
  if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
    Window* radio = live_window(next);
    if (radio && (radio->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
  }
}

bool shift_held() {
  const auto& held = current_machine().extension<DialogManager>().shift_held;
  return held.count(current_thread()->id()) != 0;
}

void track_shift(const MSG& msg) {
  if (msg.wParam != VK_SHIFT) return;
  auto& held = current_machine().extension<DialogManager>().shift_held;
  if (msg.message == WM_KEYDOWN)
    held.insert(current_thread()->id());
  else
    held.erase(current_thread()->id());
}

// A key the dialog manager handles itself; false when it goes on to the control.
bool handle_key_down(HWND dialog, const MSG& msg) {
  const LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  if (code & DLGC_WANTMESSAGE) return false;
  switch (msg.wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      SendMessageA(dialog, WM_NEXTDLGCTL, shift_held() ? 1 : 0, 0);
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (code & DLGC_WANTARROWS) return false;
      move_in_group(dialog, msg.hwnd, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
      return true;
    case VK_ESCAPE:
      press_button(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
      return true;
    case VK_RETURN:
      press_enter(dialog, msg.hwnd == dialog ? nullptr : msg.hwnd);
      return true;
    default: return false;
  }
}

// The characters of the keys handled above are not typed into the control.
bool swallow_char(const MSG& msg) {
  const auto c = static_cast<char>(msg.wParam);
  if (c != '\t' && c != '\r' && c != '\x1b') return false;
  const LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  if (code & DLGC_WANTMESSAGE) return false;
  return !(c == '\t' && (code & DLGC_WANTTAB));
}

}  // namespace

extern "C" {

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* dialog = call.manager->window_for(*call.thread, hDlg);
  if (!dialog) return nullptr;
  Window* from = hCtl ? call.manager->window(hCtl) : nullptr;
  return next_control_of(tab_order(*dialog), from, bPrevious != FALSE, is_tab_stop);
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* dialog = call.manager->window_for(*call.thread, hDlg);
  if (!dialog) return nullptr;
  Window* from = hCtl ? call.manager->window_for(*call.thread, hCtl) : nullptr;
  if (hCtl && !from) return nullptr;
  if (!from) return next_control_of(tab_order(*dialog), nullptr, bPrevious != FALSE, can_take_focus);
  return next_control_of(group_of(*from), from, bPrevious != FALSE, can_take_focus);
}

BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
  UserCall call = user_enter();
  if (!call || !lpMsg) return FALSE;
  Window* dialog = call.manager->window(hDlg);
  Window* target = call.manager->window(lpMsg->hwnd);
  if (!dialog || !target || !inside(*target, *dialog)) return FALSE;
  if (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_KEYUP) track_shift(*lpMsg);
  if (lpMsg->message == WM_KEYDOWN && handle_key_down(hDlg, *lpMsg)) return TRUE;
  if (lpMsg->message == WM_CHAR && swallow_char(*lpMsg)) return TRUE;
  TranslateMessage(lpMsg);
  DispatchMessageA(lpMsg);
  return TRUE;
}

}  // extern "C"

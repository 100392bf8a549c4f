#include "comctl32/toolbar.h"

#include <algorithm>
#include <cstring>

#include "user32/automation.h"
#include "user32/builtin_classes.h"
#include "user32/message_queue.h"
#include "user32/window_manager.h"
#include "utf.h"

namespace ambrix::comctl {

namespace {

constexpr int kCharWidth = 6;
constexpr int kTextPadding = 16;

int text_width(const std::string& text) {
  return static_cast<int>(text::utf8_character_count(text)) * kCharWidth + kTextPadding;
}

}  // namespace

LRESULT CALLBACK Toolbar::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) user::attach_control_state<Toolbar>(hwnd);
  Toolbar* toolbar = user::control_state<Toolbar>(hwnd);
  if (!toolbar) return DefWindowProcA(hwnd, message, wparam, lparam);
  return toolbar->handle(hwnd, message, wparam, lparam);
}

LRESULT Toolbar::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      notify = reinterpret_cast<const CREATESTRUCTA*>(lparam)->hwndParent;
      return 0;
    case TB_BUTTONSTRUCTSIZE: struct_size = static_cast<UINT>(wparam); return 0;
    case TB_ADDBUTTONSA:
      return add_buttons(buttons.size(), static_cast<UINT>(wparam), reinterpret_cast<const TBBUTTON*>(lparam));
    case TB_INSERTBUTTONA:
      return add_buttons(std::min<size_t>(wparam, buttons.size()), 1, reinterpret_cast<const TBBUTTON*>(lparam));
    case TB_DELETEBUTTON:
      if (wparam >= buttons.size()) return FALSE;
      buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(wparam));
      pressed = -1;
      layout();
      return TRUE;
    case TB_GETBUTTON: return get_button(wparam, reinterpret_cast<TBBUTTON*>(lparam));
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(buttons.size());
    case TB_COMMANDTOINDEX: return index_of(static_cast<int>(wparam));
    case TB_ADDSTRINGA: return add_strings(wparam, lparam);
    case TB_HIDEBUTTON: return change_state(wparam, TBSTATE_HIDDEN, LOWORD(lparam) != 0);
    case TB_ENABLEBUTTON: return change_state(wparam, TBSTATE_ENABLED, LOWORD(lparam) != 0);
    case TB_CHECKBUTTON: return change_state(wparam, TBSTATE_CHECKED, LOWORD(lparam) != 0);
    case TB_PRESSBUTTON: return change_state(wparam, TBSTATE_PRESSED, LOWORD(lparam) != 0);
    case TB_ISBUTTONHIDDEN: return has_state(wparam, TBSTATE_HIDDEN);
    case TB_ISBUTTONENABLED: return has_state(wparam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return has_state(wparam, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return has_state(wparam, TBSTATE_PRESSED);
    case TB_GETSTATE: {
      const int index = index_of(static_cast<int>(wparam));
      return index < 0 ? -1 : buttons[static_cast<size_t>(index)].state;
    }
    case TB_SETSTATE: return set_state(wparam, static_cast<BYTE>(LOWORD(lparam)));
    case TB_GETITEMRECT: return item_rect(wparam, reinterpret_cast<RECT*>(lparam));
    case TB_GETRECT: {
      const int index = index_of(static_cast<int>(wparam));
      return index < 0 ? FALSE : item_rect(static_cast<size_t>(index), reinterpret_cast<RECT*>(lparam));
    }
    case TB_SETBUTTONSIZE:
      min_width = LOWORD(lparam);
      min_height = HIWORD(lparam);
      layout();
      return TRUE;
    case TB_GETBUTTONSIZE: return MAKELONG(std::max(min_width, 0), std::max(min_height, kButtonHeight));
    case TB_AUTOSIZE: layout(); return 0;
    case TB_SETPARENT: {
      HWND previous = notify;
      notify = reinterpret_cast<HWND>(wparam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_LBUTTONDOWN: mouse_down({static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))}); return 0;
    case WM_LBUTTONUP: mouse_up(hwnd, {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))}); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

int Toolbar::index_of(int id) const {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].id == id) return static_cast<int>(i);
  return -1;
}

int Toolbar::hit_test(POINT point) const {
  for (size_t i = 0; i < buttons.size(); ++i) {
    const RECT& r = buttons[i].rect;
    if (!hidden(static_cast<int>(i)) && point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

LRESULT Toolbar::add_buttons(size_t at, UINT count, const TBBUTTON* source) {
  if (!source && count > 0) return FALSE;
  std::vector<Button> added;
  for (UINT i = 0; i < count; ++i) {
    Button button;
    button.bitmap = source[i].iBitmap;
    button.id = source[i].idCommand;
    button.state = source[i].fsState;
    button.style = source[i].fsStyle;
    button.data = source[i].dwData;
    if (!(button.style & TBSTYLE_SEP)) button.text = text_of(source[i].iString);
    added.push_back(std::move(button));
  }
  buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  layout();
  return TRUE;
}

// A string given as an index into the added strings, or (above the 16-bit range) as a pointer.
std::string Toolbar::text_of(INT_PTR string) const {
  if (string < 0) return {};
  if (static_cast<ULONG_PTR>(string) <= 0xFFFF)
    return static_cast<size_t>(string) < strings.size() ? strings[static_cast<size_t>(string)] : std::string();
  return reinterpret_cast<const char*>(string);
}

// Only the in-memory form (wParam 0, lParam a list of strings ended by an empty one) is kept;
// strings from a module's resources are not supported and fail with -1.
LRESULT Toolbar::add_strings(WPARAM instance, LPARAM list) {
  if (instance != 0 || list == 0) return -1;
  const LRESULT first = static_cast<LRESULT>(strings.size());
  for (const char* s = reinterpret_cast<const char*>(list); *s; s += strlen(s) + 1) strings.emplace_back(s);
  return first;
}

LRESULT Toolbar::get_button(WPARAM index, TBBUTTON* out) const {
  if (!out || index >= buttons.size()) return FALSE;
  const Button& button = buttons[index];
  *out = TBBUTTON{};
  out->iBitmap = button.bitmap;
  out->idCommand = button.id;
  out->fsState = button.state;
  out->fsStyle = button.style;
  out->dwData = button.data;
  out->iString = -1;
  return TRUE;
}

LRESULT Toolbar::item_rect(size_t index, RECT* out) const {
  if (!out || index >= buttons.size() || hidden(static_cast<int>(index))) return FALSE;
  *out = buttons[index].rect;
  return TRUE;
}

LRESULT Toolbar::change_state(WPARAM id, BYTE flag, bool on) {
  const int index = index_of(static_cast<int>(id));
  if (index < 0) return FALSE;
  Button& button = buttons[static_cast<size_t>(index)];
  button.state = static_cast<BYTE>(on ? button.state | flag : button.state & ~flag);
  layout();
  return TRUE;
}

LRESULT Toolbar::has_state(WPARAM id, BYTE flag) const {
  const int index = index_of(static_cast<int>(id));
  return index >= 0 && (buttons[static_cast<size_t>(index)].state & flag) != 0;
}

LRESULT Toolbar::set_state(WPARAM id, BYTE state) {
  const int index = index_of(static_cast<int>(id));
  if (index < 0) return FALSE;
  buttons[static_cast<size_t>(index)].state = state;
  layout();
  return TRUE;
}

void Toolbar::layout() {
  int x = 0;
  const int height = std::max(min_height, kButtonHeight);
  for (Button& button : buttons) {
    if (button.state & TBSTATE_HIDDEN) {
      button.rect = RECT{};
      continue;
    }
    const int width = (button.style & TBSTYLE_SEP) ? kSeparatorWidth : std::max(min_width, text_width(button.text));
    button.rect = RECT{x, 0, x + width, height};
    x += width;
  }
}

void Toolbar::mouse_down(POINT point) {
  const int index = hit_test(point);
  pressed = -1;
  if (index < 0) return;
  Button& button = buttons[static_cast<size_t>(index)];
  if ((button.style & TBSTYLE_SEP) || !(button.state & TBSTATE_ENABLED)) return;
  button.state |= TBSTATE_PRESSED;
  pressed = index;
}

void Toolbar::mouse_up(HWND hwnd, POINT point) {
  if (pressed < 0 || static_cast<size_t>(pressed) >= buttons.size()) return;
  Button& button = buttons[static_cast<size_t>(pressed)];
  button.state &= static_cast<BYTE>(~TBSTATE_PRESSED);
  const bool same = hit_test(point) == pressed;
  pressed = -1;
  if (!same) return;
  if (button.style & TBSTYLE_CHECK) button.state ^= TBSTATE_CHECKED;
  if (notify) SendMessageA(notify, WM_COMMAND, MAKEWPARAM(button.id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

const Toolbar* toolbar_state(const user::Window& window) { return user::control_state<Toolbar>(window); }

}  // namespace ambrix::comctl

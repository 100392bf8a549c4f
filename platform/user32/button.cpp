#include "user32/button.h"

#include <algorithm>
#include <vector>

#include "user32/builtin_classes.h"

namespace ambrix::user {

namespace {

bool point_inside(HWND hwnd, LPARAM point) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int x = static_cast<short>(LOWORD(point));
  const int y = static_cast<short>(HIWORD(point));
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// The auto radio buttons of the group `button` belongs to, other than itself.
std::vector<HWND> radio_group_peers(const Window& button) {
  std::vector<HWND> peers;
  if (!button.parent) return peers;
  const auto& siblings = button.parent->children;
  auto self = std::find(siblings.begin(), siblings.end(), &button);
  if (self == siblings.end()) return peers;
  auto first = self;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->style & WS_GROUP)) break;
    if (*it != &button && Button::type_of((*it)->style) == BS_AUTORADIOBUTTON) peers.push_back((*it)->handle);
  }
  return peers;
}

}  // namespace

bool Button::is_check_box(DWORD style) {
  const UINT type = type_of(style);
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool Button::is_radio_button(DWORD style) {
  const UINT type = type_of(style);
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool Button::is_push_button(DWORD style) {
  const UINT type = type_of(style);
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

LRESULT CALLBACK Button::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) attach_control_state<Button>(hwnd);
  Button* button = control_state<Button>(hwnd);
  if (!button) return DefWindowProcA(hwnd, message, wparam, lparam);
  return button->handle(hwnd, message, wparam, lparam);
}

LRESULT Button::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  switch (message) {
    case WM_GETDLGCODE: return dialog_code(style);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (type_of(style) != BS_GROUPBOX) press(hwnd, true);
      return 0;
    case WM_LBUTTONUP:
      release(hwnd, point_inside(hwnd, lparam));
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && type_of(style) != BS_GROUPBOX) press(hwnd, false);
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE) release(hwnd, true);
      return 0;
    case WM_SETFOCUS:
      focused = true;
      if (style & BS_NOTIFY) notify_parent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused = false;
      if (tracking) {
        tracking = false;
        SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
      }
      if (style & BS_NOTIFY) notify_parent(hwnd, BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK: return is_check_box(style) || is_radio_button(style) ? check : BST_UNCHECKED;
    case BM_SETCHECK: return set_check(style, wparam);
    case BM_GETSTATE: return state_bits();
    case BM_SETSTATE: pushed = wparam != 0; return 0;
    case BM_SETSTYLE:
      // Only the button type changes: the dialog manager moves BS_DEFPUSHBUTTON this way.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wparam & BS_TYPEMASK)));
      return 0;
    case BM_CLICK:
      SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_SETIMAGE: return set_image(wparam, lparam);
    case BM_GETIMAGE: return get_image(wparam);
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

LRESULT Button::dialog_code(DWORD style) const {
  switch (type_of(style)) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

void Button::press(HWND hwnd, bool take_focus) {
  if (take_focus && GetFocus() != hwnd) SetFocus(hwnd);
  if (!live_window(hwnd)) return;
  tracking = true;
  SendMessageA(hwnd, BM_SETSTATE, TRUE, 0);
}

void Button::release(HWND hwnd, bool inside) {
  if (!tracking) return;
  tracking = false;
  SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
  if (!inside) return;
  Window* window = live_window(hwnd);
  if (window) clicked(hwnd, window->style);
}

void Button::clicked(HWND hwnd, DWORD style) {
  switch (type_of(style)) {
    case BS_AUTOCHECKBOX: SendMessageA(hwnd, BM_SETCHECK, check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    case BS_AUTO3STATE: SendMessageA(hwnd, BM_SETCHECK, (check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON: {
      SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      if (Window* window = live_window(hwnd))
        for (HWND peer : radio_group_peers(*window)) SendMessageA(peer, BM_SETCHECK, BST_UNCHECKED, 0);
      break;
    }
    default: break;
  }
  if (live_window(hwnd)) notify_parent(hwnd, BN_CLICKED);
}

LRESULT Button::set_check(DWORD style, WPARAM state) {
  if (!is_check_box(style) && !is_radio_button(style)) return 0;
  const UINT type = type_of(style);
  const bool three_state = type == BS_3STATE || type == BS_AUTO3STATE;
  if (state == BST_INDETERMINATE && !three_state) state = BST_CHECKED;
  check = static_cast<UINT>(state & (BST_CHECKED | BST_INDETERMINATE));
  return 0;
}

LRESULT Button::set_image(WPARAM type, LPARAM image) {
  HANDLE previous = nullptr;
  if (type == IMAGE_ICON) {
    previous = icon;
    icon = reinterpret_cast<HICON>(image);
  } else if (type == IMAGE_BITMAP) {
    previous = bitmap;
    bitmap = reinterpret_cast<HBITMAP>(image);
  }
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT Button::get_image(WPARAM type) const {
  if (type == IMAGE_ICON) return reinterpret_cast<LRESULT>(icon);
  if (type == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(bitmap);
  return 0;
}

LRESULT Button::state_bits() const {
  return check | (pushed ? BST_PUSHED : 0) | (focused ? BST_FOCUS : 0);
}

}  // namespace ambrix::user

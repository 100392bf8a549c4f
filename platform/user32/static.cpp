#include "user32/static.h"

#include <cstdlib>

#include "user32/builtin_classes.h"

namespace ambrix::user {

LRESULT CALLBACK Static::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) attach_control_state<Static>(hwnd);
  Static* control = control_state<Static>(hwnd);
  if (!control) return DefWindowProcA(hwnd, message, wparam, lparam);
  return control->handle(hwnd, message, wparam, lparam);
}

LRESULT Static::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  switch (message) {
    case WM_CREATE:
      if (type_of(style) == SS_ICON) load_named_icon(hwnd);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) notify_parent(hwnd, STN_CLICKED);
      return 0;
    case STM_SETICON: return set_icon(style, reinterpret_cast<HICON>(wparam));
    case STM_GETICON: return reinterpret_cast<LRESULT>(icon);
    case STM_SETIMAGE: return set_image(style, wparam, lparam);
    case STM_GETIMAGE: return get_image(wparam);
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

void Static::load_named_icon(HWND hwnd) {
  Window* window = live_window(hwnd);
  if (!window || window->text.empty()) return;
  const std::string name = window->text;
  window->text.clear();
  LPCSTR resource = name.c_str();
  if (name[0] == '#') resource = MAKEINTRESOURCEA(atoi(name.c_str() + 1));
  icon = LoadIconA(window->instance, resource);
  if (!icon) icon = LoadIconA(nullptr, resource);
}

LRESULT Static::set_icon(DWORD style, HICON new_icon) {
  if (type_of(style) != SS_ICON) return 0;
  HICON previous = icon;
  icon = new_icon;
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT Static::set_image(DWORD style, WPARAM type, LPARAM image) {
  if (type == IMAGE_ICON) return set_icon(style, reinterpret_cast<HICON>(image));
  if (type != IMAGE_BITMAP || type_of(style) != SS_BITMAP) return 0;
  HBITMAP previous = bitmap;
  bitmap = reinterpret_cast<HBITMAP>(image);
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT Static::get_image(WPARAM type) const {
  if (type == IMAGE_ICON) return reinterpret_cast<LRESULT>(icon);
  if (type == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(bitmap);
  return 0;
}

}  // namespace ambrix::user

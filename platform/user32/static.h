// Static: the "Static" control class: text labels, icons (SS_ICON, with STM_SETICON/STM_GETICON),
// bitmaps, and the etched or filled frames and rectangles that only decorate a dialog.
//
// An icon static made from a dialog template names its icon resource in its text ("#201" for an
// ordinal); the control loads it from its module, falling back to the system icons, and keeps no
// text of its own. With SS_NOTIFY a click is told to the parent as STN_CLICKED.
#pragma once

#include <windows.h>

#include "user32/window.h"

namespace ambrix::user {

class Static : public WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  static UINT type_of(DWORD style) { return style & SS_TYPEMASK; }

  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;

 private:
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void load_named_icon(HWND hwnd);
  LRESULT set_icon(DWORD style, HICON new_icon);
  LRESULT set_image(DWORD style, WPARAM type, LPARAM image);
  LRESULT get_image(WPARAM type) const;
};

}  // namespace ambrix::user

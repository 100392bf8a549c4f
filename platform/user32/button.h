// Button: the "Button" control class: push and default push buttons, check boxes (plain, auto and
// three-state), radio buttons, group boxes, and buttons that show an icon or a bitmap.
//
// A click is WM_LBUTTONDOWN then WM_LBUTTONUP on the button's own thread (or the space bar): the
// button takes the focus, shows itself pushed, and on release toggles an auto check box or radio
// button and then tells its parent WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), hwnd). BM_SETCHECK
// changes the state without telling anybody.
#pragma once

#include <windows.h>

#include "user32/window.h"

namespace ambrix::user {

class Button : public WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // BS_* type of a button style.
  static UINT type_of(DWORD style) { return style & BS_TYPEMASK; }
  static bool is_check_box(DWORD style);
  static bool is_radio_button(DWORD style);
  static bool is_push_button(DWORD style);

  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool tracking = false;  // the mouse went down on the button and has not come up yet
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;

 private:
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT dialog_code(DWORD style) const;
  void press(HWND hwnd, bool take_focus);
  void release(HWND hwnd, bool inside);
  void clicked(HWND hwnd, DWORD style);
  LRESULT set_check(DWORD style, WPARAM state);
  LRESULT set_image(WPARAM type, LPARAM image);
  LRESULT get_image(WPARAM type) const;
  LRESULT state_bits() const;
};

}  // namespace ambrix::user

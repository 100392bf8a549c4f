// Toolbar: the "ToolbarWindow32" class, one row of buttons with command ids and texts.
//
// Buttons come in with TB_ADDBUTTONSA / TB_INSERTBUTTONA; a button's text is either a pointer given
// in iString or an index into the strings added with TB_ADDSTRINGA. Visible buttons lie side by
// side from the left edge, each as wide as its text needs; a hidden button takes no room and has
// no item rectangle (TB_GETITEMRECT fails for it, as documented). Changing a button's state lays
// the row out again.
//
// A click (WM_LBUTTONDOWN then WM_LBUTTONUP on the same enabled, visible button) sends
// WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), toolbar) to the notify window: the parent the toolbar was
// created with, or the one given by TB_SETPARENT. The state is attached to the window
// (Window::control) and readable from the driver's side; click_toolbar_button() lets the simulated
// user click a button where a person would.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "user32/window.h"

namespace ambrix::comctl {

class Toolbar : public user::WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  static constexpr int kButtonHeight = 22;
  static constexpr int kSeparatorWidth = 8;

  struct Button {
    int bitmap = 0;
    int id = 0;
    BYTE state = 0;
    BYTE style = 0;
    DWORD_PTR data = 0;
    std::string text;
    RECT rect{};  // empty while hidden
  };

  std::vector<Button> buttons;
  std::vector<std::string> strings;  // from TB_ADDSTRINGA
  HWND notify = nullptr;
  UINT struct_size = 0;              // from TB_BUTTONSTRUCTSIZE
  int min_width = 0;                 // from TB_SETBUTTONSIZE
  int min_height = 0;
  int pressed = -1;                  // the button held down by the mouse

  // The index of the button with command `id`, or -1.
  int index_of(int id) const;
  // The visible button under a client point, or -1.
  int hit_test(POINT point) const;
  bool hidden(int index) const { return (buttons[static_cast<size_t>(index)].state & TBSTATE_HIDDEN) != 0; }

 private:
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT add_buttons(size_t at, UINT count, const TBBUTTON* source);
  LRESULT add_strings(WPARAM instance, LPARAM list);
  LRESULT get_button(WPARAM index, TBBUTTON* out) const;
  LRESULT item_rect(size_t index, RECT* out) const;
  // Sets (`on`) or clears `flag` in the state of button `id`; FALSE for an unknown id.
  LRESULT change_state(WPARAM id, BYTE flag, bool on);
  LRESULT has_state(WPARAM id, BYTE flag) const;
  LRESULT set_state(WPARAM id, BYTE state);
  std::string text_of(INT_PTR string) const;
  void layout();
  void mouse_down(POINT point);
  void mouse_up(HWND hwnd, POINT point);
};

// The toolbar state of a window the driver inspects, or null.
const Toolbar* toolbar_state(const user::Window& window);

// The simulated user clicks the button with command `id` of `toolbar` in its middle (driver side).
// False, with nothing posted, when the toolbar is not a live visible and enabled toolbar or the
// button is missing, hidden, disabled or a separator.
bool click_toolbar_button(Machine& machine, HWND toolbar, int id, VirtualMs patience_ms = 10'000);

}  // namespace ambrix::comctl

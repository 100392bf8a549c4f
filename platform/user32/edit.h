// Edit: the single-line "Edit" control class, with the password, number, case and read-only styles.
//
// Typing arrives as WM_CHAR (one message per byte of the ANSI code page): a character replaces the
// selection unless the text limit would be passed, in which case the parent hears EN_MAXTEXT and
// nothing changes; every change is told to the parent as EN_UPDATE then EN_CHANGE, and so is
// WM_SETTEXT (which the limit does not apply to). A password edit answers WM_GETTEXT with its real
// text, shows a person one password character per character, and keeps no title that another
// process could read.
#pragma once

#include <windows.h>

#include <string>

#include "user32/window.h"

namespace ambrix::user {

class Edit : public WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // What a person looking at the control sees: the text, or one password character per character.
  std::string shown_text() const;

  static constexpr UINT kDefaultLimit = 30000;
  static constexpr UINT kLargestLimit = 0x7FFFFFFE;

  std::string text;
  size_t selection_start = 0;
  size_t selection_end = 0;  // the caret
  UINT limit = kDefaultLimit;
  char password_char = 0;
  bool focused = false;

 private:
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void created(HWND hwnd, const CREATESTRUCTA& create);
  LRESULT set_text(HWND hwnd, LPCSTR new_text);
  void type_char(HWND hwnd, DWORD style, char c);
  void backspace(HWND hwnd);
  void delete_forward(HWND hwnd);
  void replace_selection(HWND hwnd, const std::string& replacement);
  void changed(HWND hwnd);
  void move_caret(int step);
  void move_caret_to(size_t position);
  void set_selection(int start, int end);
  LRESULT get_selection(WPARAM start, LPARAM end) const;
  LRESULT dialog_code(DWORD style, LPARAM message) const;
  size_t selection_low() const { return std::min(selection_start, selection_end); }
  size_t selection_high() const { return std::max(selection_start, selection_end); }
  // Keeps the window's stored title, which other processes read, in step with the text (empty for
  // a password edit: its text stays inside its own process).
  void mirror_title(HWND hwnd) const;
};

}  // namespace ambrix::user

// ComboBox: the "ComboBox" control class, as a drop-down list (CBS_DROPDOWNLIST) or a drop-down
// or simple combo box whose edit field shows the selected item.
//
// Items keep their text and item data; CBS_SORT keeps CB_ADDSTRING's items in case-insensitive
// order. The program's own CB_SETCURSEL and CB_SELECTSTRING change the selection silently; a
// person choosing an item (kUserChoice, which the simulated user posts, or the arrow keys) makes
// the parent hear CBN_SELCHANGE.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "user32/window.h"

namespace ambrix::user {

class ComboBox : public WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // Posted as input by the simulated user: the item wParam was picked from the dropped list.
  static constexpr UINT kUserChoice = 0x016F;

  struct Item {
    std::string text;
    LRESULT data = 0;
  };
  std::vector<Item> items;
  int selection = CB_ERR;
  bool dropped = false;
  bool focused = false;

  std::string selected_text() const { return selection >= 0 ? items[static_cast<size_t>(selection)].text : ""; }

 private:
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool valid(WPARAM index) const { return static_cast<int>(index) >= 0 && index < items.size(); }
  LRESULT add_string(DWORD style, LPCSTR text);
  LRESULT insert_string(WPARAM index, LPCSTR text);
  LRESULT delete_string(WPARAM index);
  LRESULT reset_content();
  LRESULT set_selection(WPARAM index);
  // The first item after `start` (CB_ERR: from the top) whose text matches, going round once.
  int find(WPARAM start, LPCSTR text, bool exact) const;
  LRESULT select_string(WPARAM start, LPCSTR text);
  LRESULT get_text(WPARAM index, LPARAM buffer) const;
  LRESULT get_text_length(WPARAM index) const;
  LRESULT get_data(WPARAM index) const;
  LRESULT set_data(WPARAM index, LPARAM data);
  void user_choice(HWND hwnd, WPARAM index);
  void arrow_key(HWND hwnd, int step);
  void mirror_title(HWND hwnd) const;
};

}  // namespace ambrix::user

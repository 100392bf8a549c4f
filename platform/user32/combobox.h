// ComboBox: the "ComboBox" control class, as a drop-down list (CBS_DROPDOWNLIST) whose field shows
// the selected item; the drop-down and simple forms answer the same messages.
//
// Items keep their text and item data; CBS_SORT keeps CB_ADDSTRING's items in case-insensitive
// order (CB_INSERTSTRING never sorts). The program's own CB_SETCURSEL and CB_SELECTSTRING change
// the selection silently; only a person's choice makes the parent hear CBN_SELCHANGE.
//
// The mouse: a click on the field drops the list down (CBN_DROPDOWN). While it is down the control
// holds the mouse, and the list lies below the field: kFieldHeight pixels from the top, one item
// every kItemHeight pixels. Releasing the button on an item chooses it (CBN_SELENDOK, CBN_CLOSEUP,
// then CBN_SELCHANGE when the selection changed, the order Windows uses for a mouse choice); a
// click elsewhere closes the list (CBN_SELENDCANCEL, CBN_CLOSEUP). The Up and Down keys on the
// closed list move the selection (CBN_SELENDOK, CBN_SELCHANGE).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "user32/window.h"

namespace ambrix::user {

class ComboBox : public WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  static constexpr int kFieldHeight = 20;
  static constexpr int kItemHeight = 16;
  // Where, in the control's client coordinates, a person clicks the field and an item of the list.
  static POINT field_point(const Window& combo);
  static POINT item_point(const Window& combo, int index);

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
  LRESULT set_selection(WPARAM index);
  // The first item after `start` (-1: from the top) whose text matches, going round once.
  int find(WPARAM start, LPCSTR text, bool exact) const;
  LRESULT select_string(WPARAM start, LPCSTR text);
  LRESULT get_text(WPARAM index, LPARAM buffer) const;
  LRESULT get_text_length(WPARAM index) const;
  LRESULT get_data(WPARAM index) const;
  LRESULT set_data(WPARAM index, LPARAM data);
  // The item under a point of the dropped list, or -1.
  int item_at(LPARAM point) const;
  void mouse_down(HWND hwnd, LPARAM point);
  void mouse_up(HWND hwnd, LPARAM point);
  void drop_down(HWND hwnd);
  void close_up(HWND hwnd, int chosen);
  void arrow_key(HWND hwnd, int step);
  void mirror_title(HWND hwnd) const;

  int pressed_item_ = -1;  // the item the button went down on while the list was dropped
};

}  // namespace ambrix::user

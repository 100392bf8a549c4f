// TabControl: the "SysTabControl32" class, a single row of tabs as a property sheet uses it.
//
// The items keep their text, parameter, image index and state; TCM_SETCURSEL changes the selection
// silently. A user's choice (a click on a tab, or the Left and Right keys while the control has the
// focus) first asks the parent with WM_NOTIFY(TCN_SELCHANGING), which may refuse by answering
// TRUE, then selects the tab and tells the parent TCN_SELCHANGE.
//
// Tabs lie side by side along the top edge, each as wide as its text needs; item_rect() says
// where, so that the simulated user can click a tab where a person would. The state is attached
// to the window (Window::control) and readable from the driver's side.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "user32/window.h"

namespace ambrix::comctl {

class TabControl : public user::WindowState {
 public:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // The height of the row of tabs, and of each tab, in pixels.
  static constexpr int kTabHeight = 20;

  struct Item {
    std::string text;
    LPARAM param = 0;
    int image = -1;
    DWORD state = 0;
  };

  std::vector<Item> items;
  int current = -1;  // the selected tab, -1 for none
  HFONT font = nullptr;

  // Where tab `index` lies in the control's client area; empty for an index out of range.
  RECT item_rect(int index) const;
  // The tab under a client point, or -1.
  int hit_test(POINT point) const;

 private:
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT insert_item(WPARAM index, const TCITEMA* item);
  LRESULT get_item(WPARAM index, TCITEMA* item) const;
  LRESULT set_item(WPARAM index, const TCITEMA* item);
  LRESULT delete_item(WPARAM index);
  LRESULT set_current(WPARAM index);
  static void adjust_rect(bool larger, RECT* rect);
  // A selection by the user, with TCN_SELCHANGING and TCN_SELCHANGE.
  void choose(HWND hwnd, int index);
};

// The tab control state of a window the driver inspects, or null.
const TabControl* tab_control_state(const user::Window& window);

}  // namespace ambrix::comctl

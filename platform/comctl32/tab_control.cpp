#include "comctl32/tab_control.h"

#include <algorithm>
#include <cstring>

#include "pixels/classic.h"
#include "pixels/font_engine.h"
#include "user32/builtin_classes.h"

namespace ambrix::comctl {

namespace {

constexpr int kFirstTabX = 2;
constexpr int kCharWidth = 6;
constexpr int kTabPadding = 12;
// The page area inside the control's border, below the tabs.
constexpr int kBorder = 4;

// The cells a tab's label fills (a wide East Asian character takes two); '&' marks a mnemonic.
int label_width(const std::string& text) {
  return pixels::FontEngine::columns(pixels::strip_mnemonics(text)) * kCharWidth + kTabPadding;
}

bool valid_index(const std::vector<TabControl::Item>& items, WPARAM index) { return index < items.size(); }

void notify_parent(HWND hwnd, UINT code, LRESULT* answer) {
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
  HWND parent = GetParent(hwnd);
  const LRESULT result =
      parent ? SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(header.idFrom), reinterpret_cast<LPARAM>(&header))
             : 0;
  if (answer) *answer = result;
}

}  // namespace

LRESULT CALLBACK TabControl::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) user::attach_control_state<TabControl>(hwnd);
  TabControl* tab = user::control_state<TabControl>(hwnd);
  if (!tab) return DefWindowProcA(hwnd, message, wparam, lparam);
  return tab->handle(hwnd, message, wparam, lparam);
}

LRESULT TabControl::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(items.size());
    case TCM_INSERTITEMA: return insert_item(wparam, reinterpret_cast<const TCITEMA*>(lparam));
    case TCM_GETITEMA: return get_item(wparam, reinterpret_cast<TCITEMA*>(lparam));
    case TCM_SETITEMA: return set_item(wparam, reinterpret_cast<const TCITEMA*>(lparam));
    case TCM_DELETEITEM: return delete_item(wparam);
    case TCM_DELETEALLITEMS:
      items.clear();
      current = -1;
      return TRUE;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return current;
    case TCM_SETCURSEL: return set_current(wparam);
    case TCM_SETCURFOCUS:
      if (valid_index(items, wparam) && static_cast<int>(wparam) != current) choose(hwnd, static_cast<int>(wparam));
      return 0;
    case TCM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (!rect || !valid_index(items, wparam)) return FALSE;
      *rect = item_rect(static_cast<int>(wparam));
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lparam);
      if (!info) return -1;
      const int index = hit_test(info->pt);
      info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return index;
    }
    case TCM_ADJUSTRECT: adjust_rect(wparam != 0, reinterpret_cast<RECT*>(lparam)); return 0;
    case TCM_GETROWCOUNT: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT: font = reinterpret_cast<HFONT>(wparam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font);
    case WM_LBUTTONDOWN: {
      const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      const int index = hit_test(point);
      if (!(GetWindowLongA(hwnd, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      if (index >= 0 && index != current) choose(hwnd, index);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_LEFT && current > 0) choose(hwnd, current - 1);
      if (wparam == VK_RIGHT && current + 1 < static_cast<int>(items.size())) choose(hwnd, current + 1);
      return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

LRESULT TabControl::insert_item(WPARAM index, const TCITEMA* item) {
  if (!item) return -1;
  Item entry;
  if ((item->mask & TCIF_TEXT) && item->pszText) entry.text = item->pszText;
  if (item->mask & TCIF_PARAM) entry.param = item->lParam;
  if (item->mask & TCIF_IMAGE) entry.image = item->iImage;
  if (item->mask & TCIF_STATE) entry.state = item->dwState & item->dwStateMask;
  const size_t at = index > items.size() ? items.size() : index;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  // The first tab is selected; a tab put before the selected one moves the selection along.
  if (current < 0)
    current = 0;
  else if (static_cast<int>(at) <= current)
    ++current;
  return static_cast<LRESULT>(at);
}

LRESULT TabControl::get_item(WPARAM index, TCITEMA* item) const {
  if (!item || !valid_index(items, index)) return FALSE;
  const Item& entry = items[index];
  if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    const size_t count = std::min(entry.text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::memcpy(item->pszText, entry.text.data(), count);
    item->pszText[count] = '\0';
  }
  if (item->mask & TCIF_PARAM) item->lParam = entry.param;
  if (item->mask & TCIF_IMAGE) item->iImage = entry.image;
  if (item->mask & TCIF_STATE) item->dwState = entry.state & item->dwStateMask;
  return TRUE;
}

LRESULT TabControl::set_item(WPARAM index, const TCITEMA* item) {
  if (!item || !valid_index(items, index)) return FALSE;
  Item& entry = items[index];
  if (item->mask & TCIF_TEXT) entry.text = item->pszText ? item->pszText : "";
  if (item->mask & TCIF_PARAM) entry.param = item->lParam;
  if (item->mask & TCIF_IMAGE) entry.image = item->iImage;
  if (item->mask & TCIF_STATE) entry.state = (entry.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
  return TRUE;
}

LRESULT TabControl::delete_item(WPARAM index) {
  if (!valid_index(items, index)) return FALSE;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  if (static_cast<int>(index) == current)
    current = -1;
  else if (static_cast<int>(index) < current)
    --current;
  return TRUE;
}

LRESULT TabControl::set_current(WPARAM index) {
  if (!valid_index(items, index)) return -1;
  const int previous = current;
  current = static_cast<int>(index);
  return previous;
}

void TabControl::choose(HWND hwnd, int index) {
  LRESULT refused = FALSE;
  notify_parent(hwnd, TCN_SELCHANGING, &refused);
  if (refused || !IsWindow(hwnd)) return;
  current = index;
  notify_parent(hwnd, TCN_SELCHANGE, nullptr);
}

RECT TabControl::item_rect(int index) const {
  if (index < 0 || index >= static_cast<int>(items.size())) return {};
  int left = kFirstTabX;
  for (int i = 0; i < index; ++i) left += label_width(items[static_cast<size_t>(i)].text);
  return {left, 0, left + label_width(items[static_cast<size_t>(index)].text), kTabHeight};
}

int TabControl::hit_test(POINT point) const {
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const RECT rect = item_rect(i);
    if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom) return i;
  }
  return -1;
}

void TabControl::adjust_rect(bool larger, RECT* rect) {
  if (!rect) return;
  const int sign = larger ? -1 : 1;
  rect->left += sign * kBorder;
  rect->right -= sign * kBorder;
  rect->top += sign * (kTabHeight + kBorder);
  rect->bottom -= sign * kBorder;
}

const TabControl* tab_control_state(const user::Window& window) { return user::control_state<TabControl>(window); }

}  // namespace ambrix::comctl

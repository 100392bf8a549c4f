#include "user32/combobox.h"

#include <strings.h>

#include <cstring>

#include "user32/builtin_classes.h"

namespace ambrix::user {

namespace {

bool matches(const std::string& item, LPCSTR text, bool exact) {
  if (exact) return strcasecmp(item.c_str(), text) == 0;
  const size_t length = strlen(text);
  return item.size() >= length && strncasecmp(item.c_str(), text, length) == 0;
}

int point_y(LPARAM point) { return static_cast<short>(HIWORD(point)); }

}  // namespace

POINT ComboBox::field_point(const Window& combo) {
  return {(combo.rect.right - combo.rect.left) / 2, kFieldHeight / 2};
}

POINT ComboBox::item_point(const Window& combo, int index) {
  return {(combo.rect.right - combo.rect.left) / 2, kFieldHeight + index * kItemHeight + kItemHeight / 2};
}

LRESULT CALLBACK ComboBox::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) attach_control_state<ComboBox>(hwnd);
  ComboBox* combo = control_state<ComboBox>(hwnd);
  if (!combo) return DefWindowProcA(hwnd, message, wparam, lparam);
  return combo->handle(hwnd, message, wparam, lparam);
}

LRESULT ComboBox::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const auto text = reinterpret_cast<LPCSTR>(lparam);
  switch (message) {
    case WM_NCCREATE:
      DefWindowProcA(hwnd, message, wparam, lparam);
      mirror_title(hwnd);
      return TRUE;
    case CB_ADDSTRING: return add_string(style, text);
    case CB_INSERTSTRING: return insert_string(wparam, text);
    case CB_DELETESTRING: {
      const LRESULT result = delete_string(wparam);
      mirror_title(hwnd);
      return result;
    }
    case CB_RESETCONTENT:
      items.clear();
      selection = CB_ERR;
      mirror_title(hwnd);
      return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(items.size());
    case CB_SETCURSEL: {
      const LRESULT result = set_selection(wparam);
      mirror_title(hwnd);
      return result;
    }
    case CB_GETCURSEL: return selection;
    case CB_FINDSTRING: return text ? find(wparam, text, false) : CB_ERR;
    case CB_FINDSTRINGEXACT: return text ? find(wparam, text, true) : CB_ERR;
    case CB_SELECTSTRING: {
      const LRESULT result = select_string(wparam, text);
      mirror_title(hwnd);
      return result;
    }
    case CB_GETLBTEXT: return get_text(wparam, lparam);
    case CB_GETLBTEXTLEN: return get_text_length(wparam);
    case CB_GETITEMDATA: return get_data(wparam);
    case CB_SETITEMDATA: return set_data(wparam, lparam);
    case CB_SHOWDROPDOWN:
      if (wparam && !dropped) drop_down(hwnd);
      if (!wparam && dropped) close_up(hwnd, -1);
      return TRUE;
    case CB_GETDROPPEDSTATE: return dropped;
    case WM_GETTEXT: return copy_text_to(selected_text(), wparam, lparam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(selected_text().size());
    case WM_SETTEXT: return (style & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST ? CB_ERR : TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped ? DLGC_WANTMESSAGE : 0);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: mouse_down(hwnd, lparam); return 0;
    case WM_LBUTTONUP: mouse_up(hwnd, lparam); return 0;
    case WM_KEYDOWN:
      if (wparam == VK_DOWN || wparam == VK_UP) arrow_key(hwnd, wparam == VK_DOWN ? 1 : -1);
      if ((wparam == VK_RETURN || wparam == VK_ESCAPE) && dropped) close_up(hwnd, -1);
      return 0;
    case WM_SETFOCUS:
      focused = true;
      notify_parent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused = false;
      if (dropped) close_up(hwnd, -1);
      if (live_window(hwnd)) notify_parent(hwnd, CBN_KILLFOCUS);
      return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

LRESULT ComboBox::add_string(DWORD style, LPCSTR text) {
  if (!text) text = "";
  size_t at = items.size();
  if (style & CBS_SORT) {
    at = 0;
    while (at < items.size() && strcasecmp(items[at].text.c_str(), text) <= 0) ++at;
  }
  return insert_string(at, text);
}

LRESULT ComboBox::insert_string(WPARAM index, LPCSTR text) {
  const size_t at = static_cast<int>(index) == -1 ? items.size() : index;
  if (at > items.size()) return CB_ERR;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), Item{text ? text : "", 0});
  if (selection >= static_cast<int>(at)) ++selection;
  return static_cast<LRESULT>(at);
}

LRESULT ComboBox::delete_string(WPARAM index) {
  if (!valid(index)) return CB_ERR;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  if (selection == static_cast<int>(index))
    selection = CB_ERR;
  else if (selection > static_cast<int>(index))
    --selection;
  return static_cast<LRESULT>(items.size());
}

LRESULT ComboBox::set_selection(WPARAM index) {
  // -1, or an index past the end, clears the selection and answers CB_ERR.
  if (!valid(index)) {
    selection = CB_ERR;
    return CB_ERR;
  }
  selection = static_cast<int>(index);
  return selection;
}

int ComboBox::find(WPARAM start, LPCSTR text, bool exact) const {
  const int count = static_cast<int>(items.size());
  if (count == 0) return CB_ERR;
  const int first = valid(start) ? static_cast<int>(start) + 1 : 0;
  for (int step = 0; step < count; ++step) {
    const int index = (first + step) % count;
    if (matches(items[static_cast<size_t>(index)].text, text, exact)) return index;
  }
  return CB_ERR;
}

LRESULT ComboBox::select_string(WPARAM start, LPCSTR text) {
  const int found = text ? find(start, text, false) : CB_ERR;
  if (found != CB_ERR) selection = found;
  return found;
}

LRESULT ComboBox::get_text(WPARAM index, LPARAM buffer) const {
  if (!valid(index) || !buffer) return CB_ERR;
  // The message carries no buffer size: the caller sized it with CB_GETLBTEXTLEN, as on Windows.
  const std::string& text = items[index].text;
  memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size());
}

LRESULT ComboBox::get_text_length(WPARAM index) const {
  return valid(index) ? static_cast<LRESULT>(items[index].text.size()) : CB_ERR;
}

LRESULT ComboBox::get_data(WPARAM index) const { return valid(index) ? items[index].data : CB_ERR; }

LRESULT ComboBox::set_data(WPARAM index, LPARAM data) {
  if (!valid(index)) return CB_ERR;
  items[index].data = data;
  return TRUE;
}

int ComboBox::item_at(LPARAM point) const {
  const int y = point_y(point) - kFieldHeight;
  if (y < 0) return -1;
  const int index = y / kItemHeight;
  return index < static_cast<int>(items.size()) ? index : -1;
}

void ComboBox::mouse_down(HWND hwnd, LPARAM point) {
  if (!dropped) {
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (live_window(hwnd) && !dropped) drop_down(hwnd);
    return;
  }
  pressed_item_ = item_at(point);
  if (pressed_item_ < 0) close_up(hwnd, -1);
}

void ComboBox::mouse_up(HWND hwnd, LPARAM point) {
  const int pressed = pressed_item_;
  pressed_item_ = -1;
  if (dropped && pressed >= 0 && item_at(point) == pressed) close_up(hwnd, pressed);
}

void ComboBox::drop_down(HWND hwnd) {
  notify_parent(hwnd, CBN_DROPDOWN);
  if (live_window(hwnd)) dropped = true;
}

void ComboBox::close_up(HWND hwnd, int chosen) {
  const int before = selection;
  if (chosen >= 0) {
    selection = chosen;
    mirror_title(hwnd);
  }
  notify_parent(hwnd, chosen >= 0 ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!live_window(hwnd)) return;
  dropped = false;
  notify_parent(hwnd, CBN_CLOSEUP);
  if (chosen >= 0 && chosen != before && live_window(hwnd)) notify_parent(hwnd, CBN_SELCHANGE);
}

void ComboBox::arrow_key(HWND hwnd, int step) {
  if (dropped) return;
  const int next = selection == CB_ERR ? 0 : selection + step;
  if (next < 0 || next >= static_cast<int>(items.size()) || next == selection) return;
  selection = next;
  mirror_title(hwnd);
  notify_parent(hwnd, CBN_SELENDOK);
  if (live_window(hwnd)) notify_parent(hwnd, CBN_SELCHANGE);
}

void ComboBox::mirror_title(HWND hwnd) const {
  if (Window* window = live_window(hwnd)) window->text = selected_text();
}

}  // namespace ambrix::user

#include "user32/combobox.h"

#include <strings.h>

#include <cstring>

#include "user32/builtin_classes.h"

namespace ambrix::user {

namespace {

bool matches(const std::string& item, LPCSTR text, bool exact) {
  const size_t length = strlen(text);
  if (exact) return strcasecmp(item.c_str(), text) == 0;
  return item.size() >= length && strncasecmp(item.c_str(), text, length) == 0;
}

}  // namespace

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
    case CB_DELETESTRING: return delete_string(wparam);
    case CB_RESETCONTENT: reset_content(); mirror_title(hwnd); return CB_OKAY;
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
    case CB_SHOWDROPDOWN: dropped = wparam != 0; return TRUE;
    case WM_GETTEXT: return copy_text_to(selected_text(), wparam, lparam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(selected_text().size());
    case WM_SETTEXT: return (style & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST ? CB_ERR : TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped ? DLGC_WANTMESSAGE : 0);
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_DOWN || wparam == VK_UP) arrow_key(hwnd, wparam == VK_DOWN ? 1 : -1);
      return 0;
    case WM_SETFOCUS:
      focused = true;
      notify_parent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused = false;
      notify_parent(hwnd, CBN_KILLFOCUS);
      return 0;
    case kUserChoice: user_choice(hwnd, wparam); return 0;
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
  size_t at = static_cast<int>(index) == -1 ? items.size() : index;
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

LRESULT ComboBox::reset_content() {
  items.clear();
  selection = CB_ERR;
  return CB_OKAY;
}

LRESULT ComboBox::set_selection(WPARAM index) {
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

void ComboBox::user_choice(HWND hwnd, WPARAM index) {
  if (!valid(index)) return;
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (!live_window(hwnd)) return;
  dropped = true;
  notify_parent(hwnd, CBN_DROPDOWN);
  if (!live_window(hwnd)) return;
  selection = static_cast<int>(index);
  mirror_title(hwnd);
  notify_parent(hwnd, CBN_SELCHANGE);
  if (!live_window(hwnd)) return;
  dropped = false;
  notify_parent(hwnd, CBN_CLOSEUP);
  if (live_window(hwnd)) notify_parent(hwnd, CBN_SELENDOK);
}

void ComboBox::arrow_key(HWND hwnd, int step) {
  const int next = selection == CB_ERR ? 0 : selection + step;
  if (next < 0 || next >= static_cast<int>(items.size()) || next == selection) return;
  selection = next;
  mirror_title(hwnd);
  notify_parent(hwnd, CBN_SELCHANGE);
}

void ComboBox::mirror_title(HWND hwnd) const {
  if (Window* window = live_window(hwnd)) window->text = selected_text();
}

}  // namespace ambrix::user

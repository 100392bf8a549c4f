#include "user32/edit.h"

#include <algorithm>
#include <cctype>

#include "user32/builtin_classes.h"
#include "utf.h"

namespace ambrix::user {

LRESULT CALLBACK Edit::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) attach_control_state<Edit>(hwnd);
  Edit* edit = control_state<Edit>(hwnd);
  if (!edit) return DefWindowProcA(hwnd, message, wparam, lparam);
  return edit->handle(hwnd, message, wparam, lparam);
}

std::string Edit::shown_text() const {
  if (!password_char) return text;
  return std::string(text::utf8_character_count(text), password_char);
}

LRESULT Edit::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  switch (message) {
    case WM_NCCREATE:
      if (lparam) created(hwnd, *reinterpret_cast<const CREATESTRUCTA*>(lparam));
      return TRUE;
    case WM_SETTEXT: return set_text(hwnd, reinterpret_cast<LPCSTR>(lparam));
    case WM_GETTEXT: return copy_text_to(text, wparam, lparam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text.size());
    case WM_GETDLGCODE: return dialog_code(style, lparam);
    case WM_CHAR: type_char(hwnd, style, static_cast<char>(wparam)); return 0;
    case WM_KEYDOWN:
      if (wparam == VK_DELETE && !(style & ES_READONLY)) delete_forward(hwnd);
      if (wparam == VK_LEFT || wparam == VK_RIGHT) move_caret(wparam == VK_LEFT ? -1 : 1);
      if (wparam == VK_HOME || wparam == VK_END) move_caret_to(wparam == VK_HOME ? 0 : text.size());
      return 0;
    case WM_LBUTTONDOWN:
      // A click puts the caret after the text, where a person clicks to add to it.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      selection_start = selection_end = text.size();
      return 0;
    case WM_SETFOCUS:
      focused = true;
      notify_parent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused = false;
      notify_parent(hwnd, EN_KILLFOCUS);
      return 0;
    case EM_SETSEL: set_selection(static_cast<int>(wparam), static_cast<int>(lparam)); return 0;
    case EM_GETSEL: return get_selection(wparam, lparam);
    case EM_LIMITTEXT:
      limit = wparam ? static_cast<UINT>(std::min<WPARAM>(wparam, kLargestLimit)) : kLargestLimit;
      return 0;
    case EM_REPLACESEL: replace_selection(hwnd, lparam ? reinterpret_cast<LPCSTR>(lparam) : ""); return 0;
    case EM_GETLIMITTEXT: return limit;
    case EM_SETPASSWORDCHAR:
      password_char = static_cast<char>(wparam);
      mirror_title(hwnd);
      return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(password_char);
    case EM_GETLINECOUNT: return 1;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

void Edit::created(HWND hwnd, const CREATESTRUCTA& create) {
  if (create.style & ES_PASSWORD) password_char = '*';
  if (create.lpszName && !IS_INTRESOURCE(create.lpszName)) text = create.lpszName;
  mirror_title(hwnd);
}

LRESULT Edit::set_text(HWND hwnd, LPCSTR new_text) {
  text = new_text ? new_text : "";
  selection_start = selection_end = 0;
  mirror_title(hwnd);
  changed(hwnd);
  return TRUE;
}

void Edit::type_char(HWND hwnd, DWORD style, char c) {
  if (c == '\b') {
    if (!(style & ES_READONLY)) backspace(hwnd);
    return;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || (style & ES_READONLY)) return;
  if ((style & ES_NUMBER) && !isdigit(byte)) return;
  if ((style & ES_UPPERCASE) && byte < 0x80) c = static_cast<char>(toupper(byte));
  if ((style & ES_LOWERCASE) && byte < 0x80) c = static_cast<char>(tolower(byte));
  // A trail byte completes the character the lead byte began and is not counted again.
  const size_t added = text::is_continuation_byte(c) ? 0 : 1;
  const size_t length_after = text::utf8_character_count(text) - text::utf8_character_count(text.substr(selection_low(),
                                                                                   selection_high() - selection_low())) +
                              added;
  if (length_after > limit) {
    notify_parent(hwnd, EN_MAXTEXT);
    return;
  }
  replace_selection(hwnd, std::string(1, c));
}

void Edit::backspace(HWND hwnd) {
  if (selection_start == selection_end) {
    if (selection_end == 0) return;
    size_t from = selection_end - 1;
    while (from > 0 && text::is_continuation_byte(text[from])) --from;
    selection_start = from;
  }
  replace_selection(hwnd, "");
}

void Edit::delete_forward(HWND hwnd) {
  if (selection_start == selection_end) {
    if (selection_end >= text.size()) return;
    size_t to = selection_end + 1;
    while (to < text.size() && text::is_continuation_byte(text[to])) ++to;
    selection_start = to;
  }
  replace_selection(hwnd, "");
}

void Edit::replace_selection(HWND hwnd, const std::string& replacement) {
  const size_t low = selection_low();
  text.replace(low, selection_high() - low, replacement);
  selection_start = selection_end = low + replacement.size();
  mirror_title(hwnd);
  changed(hwnd);
}

void Edit::changed(HWND hwnd) {
  notify_parent(hwnd, EN_UPDATE);
  if (live_window(hwnd)) notify_parent(hwnd, EN_CHANGE);
}

LRESULT Edit::dialog_code(DWORD style, LPARAM message) const {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  // Enter in a multi-line box with ES_WANTRETURN starts a new line instead of pressing the default
  // button.
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && msg && msg->message == WM_KEYDOWN &&
      msg->wParam == VK_RETURN)
    code |= DLGC_WANTMESSAGE;
  return code;
}

void Edit::move_caret_to(size_t position) { selection_start = selection_end = std::min(position, text.size()); }

void Edit::move_caret(int step) {
  size_t caret = selection_end;
  if (step < 0 && caret > 0) {
    --caret;
    while (caret > 0 && text::is_continuation_byte(text[caret])) --caret;
  } else if (step > 0 && caret < text.size()) {
    ++caret;
    while (caret < text.size() && text::is_continuation_byte(text[caret])) ++caret;
  }
  selection_start = selection_end = caret;
}

void Edit::set_selection(int start, int end) {
  if (start == -1) {
    selection_start = selection_end;
    return;
  }
  const auto clamp = [&](int position) {
    return position < 0 ? text.size() : std::min(static_cast<size_t>(position), text.size());
  };
  selection_start = clamp(start);
  selection_end = clamp(end);
}

LRESULT Edit::get_selection(WPARAM start, LPARAM end) const {
  const auto low = static_cast<DWORD>(selection_low());
  const auto high = static_cast<DWORD>(selection_high());
  if (start) *reinterpret_cast<DWORD*>(start) = low;
  if (end) *reinterpret_cast<DWORD*>(end) = high;
  return MAKELRESULT(std::min<DWORD>(low, 0xFFFF), std::min<DWORD>(high, 0xFFFF));
}

void Edit::mirror_title(HWND hwnd) const {
  if (Window* window = live_window(hwnd)) window->text = password_char ? std::string() : text;
}

}  // namespace ambrix::user

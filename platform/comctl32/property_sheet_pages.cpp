// The sheet's pages: making and switching them, applying and cancelling, the buttons' state and
// the keyboard.
#include <algorithm>

#include "comctl32/property_page.h"
#include "comctl32/property_sheet.h"
#include "comctl32/sheet_text.h"
#include "machine/api.h"

namespace ambrix::comctl {

namespace {

constexpr size_t kMaxStringResource = 256;

bool is_tab_stop(HWND hwnd) {
  return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && (GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP);
}

}  // namespace

LRESULT Sheet::notify(size_t index, UINT code, LPARAM param) {
  HWND page = index < pages_.size() ? pages_[index].hwnd : nullptr;
  if (!page) return 0;
  PSHNOTIFY notification{};
  notification.hdr.hwndFrom = hwnd_;
  notification.hdr.idFrom = 0;
  notification.hdr.code = code;
  notification.lParam = param;
  return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notification));
}

bool Sheet::ensure_created(size_t index) {
  if (pages_[index].hwnd) return true;
  PropertyPage* page = PropertyPage::from(pages_[index].handle);
  if (!page) return false;
  creating_ = static_cast<int>(index);
  const HPROPSHEETPAGE handle = pages_[index].handle;
  HWND window = page->create_window(hwnd_, page_origin_dlu_);
  creating_ = -1;
  // The page's initialisation may have changed the list; find the page again.
  const int now = index_of_handle(handle);
  if (!window || now < 0) return false;
  pages_[static_cast<size_t>(now)].hwnd = window;
  return static_cast<size_t>(now) == index;
}

bool Sheet::activate(size_t index) {
  if (!ensure_created(index)) return false;
  const LRESULT answer = notify(index, PSN_SETACTIVE);
  if (answer == -1) return false;
  if (answer != 0) {
    // The page sends the sheet to another page, named by its id; that one is asked in turn.
    const int other = index_of_id(answer);
    if (other < 0 || static_cast<size_t>(other) == index) return false;
    index = static_cast<size_t>(other);
    if (!ensure_created(index) || notify(index, PSN_SETACTIVE) == -1) return false;
  }
  show(index);
  return true;
}

void Sheet::show(size_t index) {
  const int previous = current_;
  current_ = static_cast<int>(index);
  SendMessageA(tab_, TCM_SETCURSEL, index, 0);
  HWND page = pages_[index].hwnd;
  ShowWindow(page, SW_SHOW);
  if (previous >= 0 && previous != current_) {
    HWND old = pages_[static_cast<size_t>(previous)].hwnd;
    HWND focus = GetFocus();
    const bool focus_in_old = old && focus && (focus == old || IsChild(old, focus));
    if (old) ShowWindow(old, SW_HIDE);
    if (focus_in_old) focus_page(page);
  }
  update_buttons();
}

void Sheet::focus_page(HWND page) {
  HWND first = page ? GetNextDlgTabItem(page, nullptr, FALSE) : nullptr;
  SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first ? first : tab_), TRUE);
}

bool Sheet::change_page(size_t index) {
  if (static_cast<int>(index) == current_) return true;
  if (current_ >= 0 && notify(static_cast<size_t>(current_), PSN_KILLACTIVE)) return false;
  if (activate(index)) return true;
  reactivate_current();
  return false;
}

// After a refused switch the page that was left is the current one again.
void Sheet::reactivate_current() {
  if (current_ < 0) return;
  SendMessageA(tab_, TCM_SETCURSEL, static_cast<WPARAM>(current_), 0);
  notify(static_cast<size_t>(current_), PSN_SETACTIVE);
}

bool Sheet::apply(bool closing) {
  if (current_ >= 0 && notify(static_cast<size_t>(current_), PSN_KILLACTIVE)) return false;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i].hwnd) continue;
    switch (notify(i, PSN_APPLY, closing ? TRUE : FALSE)) {
      case PSNRET_INVALID:
        if (static_cast<int>(i) != current_) activate(i);
        return false;
      case PSNRET_INVALID_NOCHANGEPAGE: return false;
      default: break;
    }
  }
  saved_ = true;
  for (Page& page : pages_) page.changed = false;
  update_buttons();
  return true;
}

void Sheet::press_ok() {
  if (ended_ || !apply(true)) return;
  end(restart_ ? restart_ : 1);
}

void Sheet::press_cancel(bool close_box) {
  if (ended_) return;
  if (current_ >= 0 && notify(static_cast<size_t>(current_), PSN_QUERYCANCEL)) return;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].hwnd) notify(i, PSN_RESET, close_box ? TRUE : FALSE);
  end(saved_ ? 1 : 0);
}

void Sheet::end(INT_PTR result) {
  ended_ = true;
  result_ = result;
  if (flags_ & PSH_MODELESS) return;
  // The owner comes back before the sheet goes, so that it is the one activated next.
  if (disabled_owner_) {
    EnableWindow(disabled_owner_, TRUE);
    disabled_owner_ = nullptr;
  }
  ShowWindow(hwnd_, SW_HIDE);
  // A modal loop blocked in GetMessage (the end came in a message another thread sent) wakes up.
  if (InSendMessage()) PostMessageA(hwnd_, WM_NULL, 0, 0);
}

// A page that names no window of this sheet (programs often pass 0) means the current page.
void Sheet::set_changed(HWND page, bool changed) {
  int index = index_of_window(page);
  if (index < 0) index = current_;
  if (index >= 0) pages_[static_cast<size_t>(index)].changed = changed;
  update_buttons();
}

void Sheet::update_buttons() {
  const bool changed = std::any_of(pages_.begin(), pages_.end(), [](const Page& page) { return page.changed; });
  if (HWND apply = GetDlgItem(hwnd_, kApplyId)) EnableWindow(apply, changed ? TRUE : FALSE);
  if (HWND help = GetDlgItem(hwnd_, IDHELP)) {
    PropertyPage* page = current_ >= 0 ? PropertyPage::from(pages_[static_cast<size_t>(current_)].handle) : nullptr;
    EnableWindow(help, page && (page->flags() & PSP_HASHELP) ? TRUE : FALSE);
  }
}

void Sheet::set_title(DWORD style, LPCSTR text) {
  std::string title;
  if (text && IS_INTRESOURCE(text)) {
    char buffer[kMaxStringResource] = {};
    LoadStringA(instance_, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, sizeof buffer);
    title = buffer;
  } else if (text) {
    title = text;
  }
  caption_ = title;
  SetWindowTextA(hwnd_, ((style & PSH_PROPTITLE) ? properties_title(title) : title).c_str());
}

int Sheet::index_of_window(HWND page) const {
  if (!page) return -1;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].hwnd == page) return static_cast<int>(i);
  // A page that talks to the sheet from its WM_INITDIALOG is not known by its window yet.
  if (creating_ >= 0 && GetParent(page) == hwnd_) return creating_;
  return -1;
}

int Sheet::index_of_handle(HPROPSHEETPAGE handle) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].handle == handle) return static_cast<int>(i);
  return -1;
}

int Sheet::index_of_id(LPARAM id) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (PropertyPage* page = PropertyPage::from(pages_[i].handle); page && page->has_id(id)) return static_cast<int>(i);
  return -1;
}

void Sheet::insert_tab(size_t index) {
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<LPSTR>(pages_[index].title.c_str());
  item.lParam = static_cast<LPARAM>(index);
  SendMessageA(tab_, TCM_INSERTITEMA, index, reinterpret_cast<LPARAM>(&item));
}

bool Sheet::remove_page(size_t index) {
  // The current page hands over to its neighbour first.
  if (static_cast<int>(index) == current_) {
    if (index + 1 < pages_.size())
      activate(index + 1);
    else if (index > 0)
      activate(index - 1);
  }
  const Page page = pages_[index];
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
  SendMessageA(tab_, TCM_DELETEITEM, index, 0);
  if (current_ == static_cast<int>(index))
    current_ = -1;
  else if (current_ > static_cast<int>(index))
    --current_;
  if (current_ >= 0) SendMessageA(tab_, TCM_SETCURSEL, static_cast<WPARAM>(current_), 0);
  if (page.hwnd) DestroyWindow(page.hwnd);
  PropertyPage::destroy(page.handle);
  update_buttons();
  return true;
}

// The sheet's tab order: its own controls, with the current page's controls right after the tab
// control, as Tab moves through a page and on to the buttons.
std::vector<HWND> Sheet::tab_order() const {
  std::vector<HWND> order;
  HWND page = current_ >= 0 ? pages_[static_cast<size_t>(current_)].hwnd : nullptr;
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (index_of_window(child) >= 0) continue;
    if (is_tab_stop(child)) order.push_back(child);
    if (child == tab_ && page)
      for (HWND control = GetWindow(page, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT))
        if (is_tab_stop(control)) order.push_back(control);
  }
  return order;
}

void Sheet::move_focus(bool backwards) {
  const std::vector<HWND> order = tab_order();
  if (order.empty()) return;
  const size_t count = order.size();
  const auto at = std::find(order.begin(), order.end(), GetFocus());
  size_t next = backwards ? count - 1 : 0;
  if (at != order.end()) {
    const auto position = static_cast<size_t>(at - order.begin());
    next = backwards ? (position + count - 1) % count : (position + 1) % count;
  }
  SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(order[next]), TRUE);
}

// Tab goes through the sheet and its current page together; the rest is the dialog manager's.
bool Sheet::is_dialog_message(MSG* msg) {
  if (!msg || !msg->hwnd || (msg->hwnd != hwnd_ && !IsChild(hwnd_, msg->hwnd))) return false;
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_SHIFT)
    shift_held_ = msg->message == WM_KEYDOWN;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
    const LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))) {
      move_focus(shift_held_);
      return true;
    }
  }
  return IsDialogMessageA(hwnd_, msg) != FALSE;
}

}  // namespace ambrix::comctl

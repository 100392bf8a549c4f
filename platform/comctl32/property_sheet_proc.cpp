// The sheet's dialog procedure: its buttons, its tab control's notifications and the PSM_ messages.
#include <algorithm>

#include "comctl32/property_page.h"
#include "comctl32/property_sheet.h"
#include "comctl32/sheet_text.h"
#include "machine/api.h"

namespace ambrix::comctl {

namespace {

std::shared_ptr<Sheet> shared_sheet(HWND hwnd) {
  for (const auto& sheet : current_machine().extension<SheetRegistry>().sheets)
    if (sheet->hwnd() == hwnd) return sheet;
  return nullptr;
}

void forget_sheet(HWND hwnd) {
  std::erase_if(current_machine().extension<SheetRegistry>().sheets,
                [hwnd](const std::shared_ptr<Sheet>& sheet) { return sheet->hwnd() == hwnd; });
}

int button_for(WPARAM button) {
  switch (button) {
    case PSBTN_OK: return IDOK;
    case PSBTN_CANCEL: return IDCANCEL;
    case PSBTN_APPLYNOW: return Sheet::kApplyId;
    case PSBTN_HELP: return IDHELP;
    default: return 0;  // the wizard buttons: a property sheet has none
  }
}

}  // namespace

INT_PTR CALLBACK Sheet::dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* sheet = reinterpret_cast<Sheet*>(lparam);
    sheet->hwnd_ = hwnd;
    sheet->initialise();
    return FALSE;  // the focus is set already
  }
  // The registry's reference keeps the sheet alive while it handles a message that ends it.
  std::shared_ptr<Sheet> sheet = shared_sheet(hwnd);
  if (!sheet) return FALSE;
  if (message == WM_NCDESTROY) {
    sheet->release_pages();
    forget_sheet(hwnd);
    return FALSE;
  }
  LRESULT answer = 0;
  if (!sheet->handle(message, wparam, lparam, answer)) return FALSE;
  SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, answer);
  return TRUE;
}

bool Sheet::handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer) {
  switch (message) {
    case WM_COMMAND: return command(wparam, lparam);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      return header && header->hwndFrom == tab_ && tab_notification(*header, answer);
    }
    case WM_CLOSE: {
      // The close box is Cancel, unless PSM_CANCELTOCLOSE took Cancel away.
      HWND cancel = GetDlgItem(hwnd_, IDCANCEL);
      if (cancel && IsWindowEnabled(cancel)) press_cancel(true);
      return true;
    }
    default:
      if (message >= PSM_SETCURSEL && message <= PSM_RECALCPAGESIZES)
        return sheet_message(message, wparam, lparam, answer);
      return false;
  }
}

void Sheet::initialise() {
  tab_ = GetDlgItem(hwnd_, kTabId);
  // DS_CONTEXTHELP puts the What's This button in the caption.
  if (GetWindowLongA(hwnd_, GWL_STYLE) & DS_CONTEXTHELP)
    SetWindowLongA(hwnd_, GWL_EXSTYLE, GetWindowLongA(hwnd_, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  for (size_t i = 0; i < pages_.size(); ++i) insert_tab(i);
  size_t start = start_page_ < pages_.size() ? start_page_ : 0;
  if (!start_title_.empty())
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].title == start_title_) start = i;
  // A start page that refuses leaves the sheet on the first page that accepts.
  if (!pages_.empty() && !activate(start))
    for (size_t i = 0; i < pages_.size() && current_ < 0; ++i)
      if (i != start) activate(i);
  update_buttons();
  HWND page = current_ >= 0 ? pages_[current_].hwnd : nullptr;
  HWND first = page ? GetNextDlgTabItem(page, nullptr, FALSE) : nullptr;
  SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first ? first : tab_), TRUE);
  if (callback_) callback_(hwnd_, PSCB_INITIALIZED, 0);
}

bool Sheet::command(WPARAM wparam, LPARAM lparam) {
  const auto control = reinterpret_cast<HWND>(lparam);
  // The sheet's keyboard handling presses a page's push button through the sheet: it goes on to
  // the page that owns it.
  if (control && GetParent(control) != hwnd_ && IsChild(hwnd_, control)) {
    SendMessageA(GetParent(control), WM_COMMAND, wparam, lparam);
    return true;
  }
  if (HIWORD(wparam) != BN_CLICKED) return false;
  switch (LOWORD(wparam)) {
    case IDOK: press_ok(); return true;
    case IDCANCEL: press_cancel(false); return true;
    case kApplyId: apply(false); return true;
    case IDHELP:
      if (current_ >= 0) notify(static_cast<size_t>(current_), PSN_HELP);
      return true;
    default: return false;
  }
}

bool Sheet::tab_notification(const NMHDR& header, LRESULT& answer) {
  if (header.code == TCN_SELCHANGING) {
    answer = current_ >= 0 && notify(static_cast<size_t>(current_), PSN_KILLACTIVE) ? TRUE : FALSE;
    return true;
  }
  if (header.code == TCN_SELCHANGE) {
    const LRESULT chosen = SendMessageA(tab_, TCM_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<size_t>(chosen) >= pages_.size() || !activate(static_cast<size_t>(chosen)))
      reactivate_current();
    return true;
  }
  return false;
}

bool Sheet::sheet_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer) {
  const auto by_handle_or_index = [&](LPARAM handle, WPARAM index) {
    return handle ? index_of_handle(reinterpret_cast<HPROPSHEETPAGE>(handle)) : static_cast<int>(index);
  };
  const auto valid = [&](int index) { return index >= 0 && static_cast<size_t>(index) < pages_.size(); };
  switch (message) {
    case PSM_SETCURSEL:
    case PSM_SETCURSELID: {
      const int index = message == PSM_SETCURSEL ? by_handle_or_index(lparam, wparam) : index_of_id(lparam);
      answer = valid(index) && change_page(static_cast<size_t>(index));
      return true;
    }
    case PSM_REMOVEPAGE: {
      const int index = by_handle_or_index(lparam, wparam);
      if (valid(index)) remove_page(static_cast<size_t>(index));
      return true;
    }
    case PSM_ADDPAGE:
      answer = add_page(reinterpret_cast<HPROPSHEETPAGE>(lparam));
      if (answer) insert_tab(pages_.size() - 1);
      return true;
    case PSM_CHANGED:
    case PSM_UNCHANGED: set_changed(reinterpret_cast<HWND>(wparam), message == PSM_CHANGED); return true;
    case PSM_RESTARTWINDOWS: restart_ |= ID_PSRESTARTWINDOWS; return true;
    case PSM_REBOOTSYSTEM: restart_ |= ID_PSREBOOTSYSTEM; return true;
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(hwnd_, IDCANCEL), FALSE);
      SetWindowTextA(GetDlgItem(hwnd_, IDOK), sheet_text().close);
      return true;
    case PSM_QUERYSIBLINGS:
      for (size_t i = 0; i < pages_.size() && !answer; ++i)
        if (pages_[i].hwnd) answer = SendMessageA(pages_[i].hwnd, PSM_QUERYSIBLINGS, wparam, lparam);
      return true;
    case PSM_APPLY: answer = apply(false); return true;
    case PSM_SETTITLEA: set_title(static_cast<DWORD>(wparam), reinterpret_cast<LPCSTR>(lparam)); return true;
    case PSM_PRESSBUTTON: {
      const int id = button_for(wparam);
      HWND button = id ? GetDlgItem(hwnd_, id) : nullptr;
      if (button && IsWindowEnabled(button))
        SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return true;
    }
    case PSM_GETTABCONTROL: answer = reinterpret_cast<LRESULT>(tab_); return true;
    case PSM_ISDIALOGMESSAGE: answer = is_dialog_message(reinterpret_cast<MSG*>(lparam)); return true;
    case PSM_GETCURRENTPAGEHWND:
      answer = !ended_ && current_ >= 0 ? reinterpret_cast<LRESULT>(pages_[current_].hwnd) : 0;
      return true;
    case PSM_HWNDTOINDEX: answer = index_of_window(reinterpret_cast<HWND>(wparam)); return true;
    case PSM_INDEXTOHWND:
      answer = valid(static_cast<int>(wparam)) ? reinterpret_cast<LRESULT>(pages_[wparam].hwnd) : 0;
      return true;
    case PSM_PAGETOINDEX: answer = index_of_handle(reinterpret_cast<HPROPSHEETPAGE>(lparam)); return true;
    case PSM_INDEXTOPAGE:
      answer = valid(static_cast<int>(wparam)) ? reinterpret_cast<LRESULT>(pages_[wparam].handle) : 0;
      return true;
    case PSM_IDTOINDEX: answer = index_of_id(lparam); return true;
    case PSM_INDEXTOID:
      answer = valid(static_cast<int>(wparam)) ? PropertyPage::from(pages_[wparam].handle)->id() : 0;
      return true;
    case PSM_GETRESULT: answer = ended_ ? result_ : -1; return true;
    case PSM_RECALCPAGESIZES: answer = TRUE; return true;
    default: return false;
  }
}

}  // namespace ambrix::comctl

// Sheet: the property sheet behind PropertySheetA — a "#32770" dialog with a tab control (id
// 0x3020), OK, Cancel, Apply (0x3021, absent with PSH_NOAPPLYNOW) and, when a page asks for it,
// Help (IDHELP), and one child dialog per page.
//
// Pages are made on their first activation. Switching follows the property sheet protocol: the
// current page is asked with PSN_KILLACTIVE (TRUE in DWLP_MSGRESULT keeps it), the new one is made
// if need be and told PSN_SETACTIVE (0 accepts, -1 refuses, another page's id sends the sheet
// there). OK and Apply send PSN_KILLACTIVE to the current page and PSN_APPLY to every page made so
// far, in order, stopping at the first PSNRET_INVALID (which shows that page) or
// PSNRET_INVALID_NOCHANGEPAGE; Cancel asks the current page PSN_QUERYCANCEL and then sends
// PSN_RESET to every page made so far. Each notification is WM_NOTIFY with a PSHNOTIFY whose
// hwndFrom is the sheet and idFrom 0.
//
// A modal sheet disables its owner and runs its own loop, which hands every message to
// PSM_ISDIALOGMESSAGE; PropertySheetA then returns 1 for OK (ID_PSREBOOTSYSTEM or
// ID_PSRESTARTWINDOWS when a page asked for that), and for Cancel 1 when an earlier Apply saved
// changes, else 0. A modeless sheet (PSH_MODELESS) is returned at once; its program destroys it
// when PSM_GETCURRENTPAGEHWND answers null.
//
// The sheet's state lives in a per-machine registry keyed by the window, so that the program's own
// window data (GWLP_USERDATA, DWLP_USER) stays its own, and so that the driver can read it.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix::comctl {

class Sheet {
 public:
  static constexpr int kTabId = 0x3020;
  static constexpr int kApplyId = 0x3021;

  // PropertySheetA.
  static INT_PTR run(const PROPSHEETHEADERA* header);
  // The sheet of a live sheet window, or null.
  static Sheet* of(HWND hwnd);
  static const Sheet* of(Machine& machine, HWND hwnd);

  // The driver's view.
  HWND hwnd() const { return hwnd_; }
  size_t page_count() const { return pages_.size(); }
  int current_page() const { return current_; }
  HWND page_window(size_t index) const { return index < pages_.size() ? pages_[index].hwnd : nullptr; }
  const std::string& page_title(size_t index) const { return pages_[index].title; }
  bool ended() const { return ended_; }
  INT_PTR result() const { return result_; }

  Sheet() = default;
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

 private:
  struct Page {
    HPROPSHEETPAGE handle = nullptr;
    HWND hwnd = nullptr;
    std::string title;
    bool changed = false;
  };

  // Setting up (property_sheet.cpp)
  bool take_header(const PROPSHEETHEADERA& header);
  bool add_page(HPROPSHEETPAGE handle);
  HWND create_window();
  INT_PTR run_modal();
  void release_pages();

  // The window (property_sheet_proc.cpp)
  static INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer);
  void initialise();
  bool command(WPARAM wparam, LPARAM lparam);
  bool tab_notification(const NMHDR& header, LRESULT& answer);
  bool sheet_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer);

  // Pages and buttons (property_sheet_pages.cpp)
  LRESULT notify(size_t index, UINT code, LPARAM param = 0);
  bool ensure_created(size_t index);
  bool activate(size_t index);
  void show(size_t index);
  bool change_page(size_t index);
  void reactivate_current();
  bool apply(bool closing);
  void press_ok();
  void press_cancel(bool close_box);
  void end(INT_PTR result);
  void set_changed(HWND page, bool changed);
  void update_buttons();
  void set_title(DWORD style, LPCSTR text);
  int index_of_window(HWND page) const;
  int index_of_handle(HPROPSHEETPAGE handle) const;
  int index_of_id(LPARAM id) const;
  void insert_tab(size_t index);
  bool remove_page(size_t index);
  bool is_dialog_message(MSG* msg);
  std::vector<HWND> tab_order() const;
  void move_focus(bool backwards);
  void focus_page(HWND page);

  HWND hwnd_ = nullptr;
  HWND tab_ = nullptr;
  DWORD flags_ = 0;
  HWND owner_ = nullptr;
  HINSTANCE instance_ = nullptr;
  PFNPROPSHEETCALLBACK callback_ = nullptr;
  std::string caption_;
  size_t start_page_ = 0;
  std::string start_title_;  // PSH_USEPSTARTPAGE
  std::vector<Page> pages_;
  POINT page_origin_dlu_{};
  int current_ = -1;
  int creating_ = -1;  // the page whose dialog is being made, before its window is known
  bool ended_ = false;
  bool saved_ = false;
  int restart_ = 0;  // ID_PSRESTARTWINDOWS, ID_PSREBOOTSYSTEM
  INT_PTR result_ = -1;
  HWND disabled_owner_ = nullptr;
  bool shift_held_ = false;
};

// The sheets of a machine.
class SheetRegistry {
 public:
  static constexpr int kExtensionTag = 0;
  explicit SheetRegistry(Machine&) {}

  std::vector<std::shared_ptr<Sheet>> sheets;
};

}  // namespace ambrix::comctl

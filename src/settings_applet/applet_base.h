// The applet's small class library, written on the Win32 property-sheet API: the application
// object of a DLL, a property sheet and its pages with their notifications and DoModal, dialog data
// exchange for check boxes, a subclassed static, and the wrapper of a window the applet does not
// own (the Control Panel's).
//
// Both builds of the applet (qxeprop and qxeprpj) come from these sources; where both live in one
// program (the simulated machine) each build puts its code in a namespace of its own.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#ifndef QXE_APPLET_NAMESPACE
#define QXE_APPLET_NAMESPACE qxe_applet
#endif

namespace QXE_APPLET_NAMESPACE {

// The application object of the DLL: its module and the help file.
class AppletApp {
 public:
  virtual ~AppletApp() {}
  virtual void InitInstance(HINSTANCE module) { module_ = module; }
  HINSTANCE Module() const { return module_; }
  LPCSTR HelpFile() const { return help_file_; }

 protected:
  HINSTANCE module_ = NULL;
  char help_file_[MAX_PATH] = "";
};

// A window the applet does not own, such as the Control Panel's, taken as a parent for the time
// of one call.
class ForeignWindow {
 public:
  void Attach(HWND window) { window_ = window; }
  HWND Detach() {
    HWND window = window_;
    window_ = NULL;
    return window;
  }
  HWND Handle() const { return window_; }

 private:
  HWND window_ = NULL;
};

// A message box without owner: string `text_id` of `module` under its string `caption_id`.
void ShowStringMessage(HINSTANCE module, UINT text_id, UINT caption_id, UINT style);

// One page of a property sheet: a dialog resource and its procedure's events.
class AppletPage {
 public:
  AppletPage(HINSTANCE module, UINT dialog_id);
  virtual ~AppletPage() {}
  AppletPage(const AppletPage&) = delete;
  AppletPage& operator=(const AppletPage&) = delete;

  PROPSHEETPAGEA& Description() { return page_; }
  HWND Handle() const { return window_; }
  UINT DialogId() const { return dialog_id_; }

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual BOOL OnCommand(WORD id, WORD code) { return FALSE; }
  // FALSE keeps the page: the sheet does not leave it.
  virtual BOOL OnKillActive() { return TRUE; }
  virtual void OnOK() {}
  virtual BOOL OnHelp(const HELPINFO* info) { return FALSE; }
  // Messages the page handles itself; FALSE leaves them to the dialog manager.
  virtual BOOL OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) { return FALSE; }
  virtual void DoDataExchange(BOOL save) {}

  // Moves the page variables into the controls (FALSE) or the controls into the variables (TRUE).
  void UpdateData(BOOL save) { DoDataExchange(save); }
  void ExchangeCheck(BOOL save, int id, int* value);
  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void ShowItem(int id, BOOL show) { ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE); }
  void EnableItem(int id, BOOL enable) { EnableWindow(Item(id), enable); }
  BOOL ItemVisible(int id) const;
  BOOL ItemEnabled(int id) const { return IsWindowEnabled(Item(id)); }
  void Message(UINT text_id, UINT caption_id, UINT style) const {
    ShowStringMessage(module_, text_id, caption_id, style);
  }

  HINSTANCE module_;

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnNotify(const NMHDR* header);

  UINT dialog_id_;
  PROPSHEETPAGEA page_;
  HWND window_ = NULL;
};

// A property sheet of pages, run modally.
class AppletSheet {
 public:
  AppletSheet(LPCSTR caption, HWND parent, UINT start_page);
  virtual ~AppletSheet() {}
  AppletSheet(const AppletSheet&) = delete;
  AppletSheet& operator=(const AppletSheet&) = delete;

  void AddPage(AppletPage* page);
  int PageCount() const { return count_; }
  DWORD& Flags() { return flags_; }
  // The sheet until it is closed: IDOK or IDCANCEL, or -1 when it could not be shown.
  INT_PTR DoModal();
  HWND Handle() const { return window_; }

 protected:
  // The sheet window is made; its pages are not yet initialised.
  virtual void OnCreate() {}
  // The sheet and its first page are initialised.
  virtual void OnInitialized() {}
  virtual BOOL OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) { return FALSE; }

 private:
  static int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM lparam);
  static LRESULT CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wparam, LPARAM lparam);

  static const int kMaxPages = 4;
  char caption_[128];
  HWND parent_;
  UINT start_page_;
  DWORD flags_ = 0;
  AppletPage* pages_[kMaxPages] = {};
  int count_ = 0;
  HWND window_ = NULL;
  WNDPROC default_proc_ = NULL;
};

// A static control that shows the left half of a bitmap resource, its light grey mapped to the
// menu colour, and follows changes of the system colours.
class PictureStatic {
 public:
  PictureStatic(HINSTANCE module, UINT bitmap_id) : module_(module), bitmap_id_(bitmap_id) {}
  ~PictureStatic();
  PictureStatic(const PictureStatic&) = delete;
  PictureStatic& operator=(const PictureStatic&) = delete;

  // Subclasses the static control; FALSE when there is none.
  BOOL Attach(HWND control);

 private:
  static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
  void BuildBitmap();
  void Paint(HWND control);

  HINSTANCE module_;
  UINT bitmap_id_;
  HBITMAP bitmap_ = NULL;
  HWND control_ = NULL;
  WNDPROC default_proc_ = NULL;
};

}  // namespace QXE_APPLET_NAMESPACE

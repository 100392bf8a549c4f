// PropertyPage: what an HPROPSHEETPAGE stands for — comctl32's own copy of a PROPSHEETPAGEA.
//
// CreatePropertySheetPageA copies dwSize bytes of the caller's description, so that data a program
// appends after the structure comes along; that copy is what the page's callback and its
// WM_INITDIALOG see. The copy keeps the caller's pointers (templates, titles) except that names
// given as strings are copied at once. A page is destroyed by DestroyPropertySheetPage or by the
// sheet it was given to; PSPCB_RELEASE is its last call.
//
// The page's dialog is made only when a sheet first activates it: its template is loaded then
// (from memory with PSP_DLGINDIRECT, else from the module's resources), rewritten into a child
// control of the sheet (WS_CHILD, DS_CONTROL, no caption or frame, placed in the sheet's page
// area), and made by CreateDialogIndirectParamA with the copy as the WM_INITDIALOG parameter.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "user32/resources.h"

namespace ambrix::comctl {

class PropertyPage {
 public:
  // The page for a valid description (dwSize at least PROPSHEETPAGEA_V1_SIZE), else null.
  static HPROPSHEETPAGE create(const PROPSHEETPAGEA* description);
  // The live page of a handle, or null.
  static PropertyPage* from(HPROPSHEETPAGE handle);
  // PSPCB_RELEASE, the parent's reference count, and the page is gone. False for an unknown handle.
  static bool destroy(HPROPSHEETPAGE handle);

  HPROPSHEETPAGE handle() { return reinterpret_cast<HPROPSHEETPAGE>(this); }
  PROPSHEETPAGEA& description() { return *reinterpret_cast<PROPSHEETPAGEA*>(storage_.get()); }
  DWORD flags() { return description().dwFlags; }

  // The page's dialog template, loaded on first use; null when it cannot be found.
  const DialogTemplate* dialog_template();
  // The tab's label: the PSP_USETITLE title (a string or a string resource), else the caption of
  // the template.
  std::string title();
  // What PSM_SETCURSELID and PSN_SETACTIVE name a page by: the template's resource id, or the
  // template's address for PSP_DLGINDIRECT.
  bool has_id(LPARAM id);
  LPARAM id();

  // Makes the page's dialog as a child of `sheet` at `position_dlu`; null when the PSPCB_CREATE
  // callback refuses or the dialog cannot be made.
  HWND create_window(HWND sheet, POINT position_dlu);

  explicit PropertyPage(const PROPSHEETPAGEA& description);

 private:
  void call_back(UINT message);

  std::unique_ptr<std::max_align_t[]> storage_;
  NameOrOrdinal template_name_;
  bool title_is_string_ = false;
  std::string title_;
  std::optional<DialogTemplate> template_;
};

// The live pages of a machine.
class PageRegistry {
 public:
  static constexpr int kExtensionTag = 0;
  explicit PageRegistry(Machine&) {}

  std::map<HPROPSHEETPAGE, std::unique_ptr<PropertyPage>> pages;
};

}  // namespace ambrix::comctl

#include "comctl32/property_page.h"

#include <algorithm>
#include <cstring>

#include "comctl32/comctl32.h"
#include "machine/api.h"
#include "user32/dialog_template.h"

namespace ambrix::comctl {

namespace {

// What a page's template may not keep once it is a child control of the sheet.
constexpr DWORD kFrameStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | WS_DISABLED |
                               DS_MODALFRAME | DS_SYSMODAL | DS_CENTER | DS_ABSALIGN | DS_SETFOREGROUND;
constexpr DWORD kPageStyles = WS_CHILD | WS_TABSTOP | DS_CONTROL | DS_3DLOOK;
constexpr size_t kMaxStringResource = 256;

PageRegistry& registry() { return current_machine().extension<PageRegistry>(); }

}  // namespace

PropertyPage::PropertyPage(const PROPSHEETPAGEA& description) {
  // The copy is at least a whole PROPSHEETPAGEA, so that fields an older caller did not give read
  // as zero.
  const size_t size_bytes = std::max<size_t>(description.dwSize, sizeof(PROPSHEETPAGEA));
  const size_t slots = (size_bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  storage_ = std::make_unique<std::max_align_t[]>(slots);
  std::memset(storage_.get(), 0, slots * sizeof(std::max_align_t));
  std::memcpy(storage_.get(), &description, description.dwSize);
  PROPSHEETPAGEA& copy = this->description();
  if (!(copy.dwFlags & PSP_DLGINDIRECT) && copy.pszTemplate)
    template_name_ = NameOrOrdinal::from_resource_name(copy.pszTemplate);
  if ((copy.dwFlags & PSP_USETITLE) && copy.pszTitle && !IS_INTRESOURCE(copy.pszTitle)) {
    title_is_string_ = true;
    title_ = copy.pszTitle;
  }
}

HPROPSHEETPAGE PropertyPage::create(const PROPSHEETPAGEA* description) {
  if (!description || description->dwSize < PROPSHEETPAGEA_V1_SIZE) return nullptr;
  auto page = std::make_unique<PropertyPage>(*description);
  PROPSHEETPAGEA& copy = page->description();
  if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent) ++*copy.pcRefParent;
  const HPROPSHEETPAGE handle = page->handle();
  registry().pages[handle] = std::move(page);
  return handle;
}

PropertyPage* PropertyPage::from(HPROPSHEETPAGE handle) {
  auto& pages = registry().pages;
  const auto it = pages.find(handle);
  return it == pages.end() ? nullptr : it->second.get();
}

bool PropertyPage::destroy(HPROPSHEETPAGE handle) {
  auto& pages = registry().pages;
  auto it = pages.find(handle);
  if (it == pages.end()) return false;
  std::unique_ptr<PropertyPage> page = std::move(it->second);
  pages.erase(it);
  page->call_back(PSPCB_RELEASE);
  PROPSHEETPAGEA& copy = page->description();
  if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent && *copy.pcRefParent) --*copy.pcRefParent;
  return true;
}

void PropertyPage::call_back(UINT message) {
  PROPSHEETPAGEA& copy = description();
  if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback) copy.pfnCallback(nullptr, message, &copy);
}

const DialogTemplate* PropertyPage::dialog_template() {
  if (template_) return &*template_;
  PROPSHEETPAGEA& copy = description();
  if (copy.dwFlags & PSP_DLGINDIRECT) {
    template_ = parse_dialog_template(copy.pResource);
  } else if (!template_name_.empty()) {
    LPCSTR name = template_name_.is_ordinal ? MAKEINTRESOURCEA(template_name_.ordinal) : template_name_.text.c_str();
    if (const DialogTemplate* found = find_dialog(copy.hInstance, name)) template_ = *found;
  }
  return template_ ? &*template_ : nullptr;
}

std::string PropertyPage::title() {
  PROPSHEETPAGEA& copy = description();
  if (copy.dwFlags & PSP_USETITLE) {
    if (title_is_string_) return title_;
    char text[kMaxStringResource] = {};
    if (copy.pszTitle)
      LoadStringA(copy.hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(copy.pszTitle)), text, sizeof text);
    return text;
  }
  const DialogTemplate* dialog = dialog_template();
  return dialog ? dialog->caption : std::string();
}

LPARAM PropertyPage::id() {
  PROPSHEETPAGEA& copy = description();
  if (copy.dwFlags & PSP_DLGINDIRECT) return reinterpret_cast<LPARAM>(copy.pResource);
  return template_name_.is_ordinal ? template_name_.ordinal : reinterpret_cast<LPARAM>(copy.pszTemplate);
}

bool PropertyPage::has_id(LPARAM wanted) { return wanted != 0 && wanted == id(); }

HWND PropertyPage::create_window(HWND sheet, POINT position_dlu) {
  const DialogTemplate* original = dialog_template();
  if (!original) return nullptr;
  PROPSHEETPAGEA& copy = description();
  if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback && !copy.pfnCallback(nullptr, PSPCB_CREATE, &copy))
    return nullptr;
  DialogTemplate child = *original;
  child.style = (child.style & ~kFrameStyles) | kPageStyles;
  child.ex_style |= WS_EX_CONTROLPARENT;
  child.x = static_cast<short>(position_dlu.x);
  child.y = static_cast<short>(position_dlu.y);
  DialogTemplateBuffer buffer(child);
  return CreateDialogIndirectParamA(copy.hInstance, buffer.get(), sheet, copy.pfnDlgProc,
                                    reinterpret_cast<LPARAM>(&copy));
}

}  // namespace ambrix::comctl

using namespace ambrix;
using namespace ambrix::comctl;

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA constPropSheetPagePointer) {
  if (!api_enter()) return nullptr;
  register_classes();
  return PropertyPage::create(constPropSheetPagePointer);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
  if (!api_enter()) return FALSE;
  return PropertyPage::destroy(hPSPage) ? TRUE : FALSE;
}

}  // extern "C"

// PropertySheetA: taking the header, building the sheet's frame, and the modal loop.
#include "comctl32/property_sheet.h"

#include <algorithm>

#include "comctl32/comctl32.h"
#include "comctl32/property_page.h"
#include "comctl32/sheet_text.h"
#include "machine/api.h"
#include "user32/dialog_template.h"

namespace ambrix::comctl {

namespace {

// The frame, in dialog units: the tab control sits inside the margin, the pages inside the tab
// control below its row of tabs, and the buttons in a row under it, at the right.
constexpr short kMargin = 7;
constexpr short kPageInsetX = 4;
constexpr short kPageInsetTop = 18;
constexpr short kPageInsetBottom = 4;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kButtonGap = 4;
// The page area of a sheet without pages: the small standard page.
constexpr short kDefaultPageWidth = 212;
constexpr short kDefaultPageHeight = 188;
constexpr size_t kMaxStringResource = 256;

SheetRegistry& registry() { return current_machine().extension<SheetRegistry>(); }

// A caption or title given as a string or as a string resource of `instance`.
std::string text_or_resource(HINSTANCE instance, LPCSTR text) {
  if (!text) return {};
  if (!IS_INTRESOURCE(text)) return text;
  char buffer[kMaxStringResource] = {};
  LoadStringA(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, sizeof buffer);
  return buffer;
}

// The module that owns the sheet's frame: comctl32 itself when the machine has it.
HINSTANCE frame_module() {
  const Image* image = current_machine().find_image(kImagePath);
  return image ? image->base : nullptr;
}

}  // namespace

Sheet* Sheet::of(HWND hwnd) {
  if (!hwnd) return nullptr;
  for (const auto& sheet : registry().sheets)
    if (sheet->hwnd_ == hwnd) return sheet.get();
  return nullptr;
}

const Sheet* Sheet::of(Machine& machine, HWND hwnd) {
  if (!hwnd) return nullptr;
  for (const auto& sheet : machine.extension<SheetRegistry>().sheets)
    if (sheet->hwnd_ == hwnd) return sheet.get();
  return nullptr;
}

INT_PTR Sheet::run(const PROPSHEETHEADERA* header) {
  if (!header || header->dwSize < PROPSHEETHEADERA_V1_SIZE) return -1;
  register_classes();
  auto sheet = std::make_shared<Sheet>();
  if (!sheet->take_header(*header)) {
    sheet->release_pages();
    set_last_error(ERROR_SUCCESS);
    return -1;
  }
  auto& sheets = registry().sheets;
  sheets.push_back(sheet);
  const HWND hwnd = sheet->create_window();
  if (!hwnd) {
    sheet->release_pages();
    std::erase(sheets, sheet);
    return -1;
  }
  if (sheet->flags_ & PSH_MODELESS) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(hwnd);
  }
  return sheet->run_modal();
}

bool Sheet::take_header(const PROPSHEETHEADERA& header) {
  flags_ = header.dwFlags;
  owner_ = header.hwndParent;
  instance_ = header.hInstance;
  if (flags_ & PSH_USECALLBACK) callback_ = header.pfnCallback;
  caption_ = text_or_resource(instance_, header.pszCaption);
  if (flags_ & PSH_USEPSTARTPAGE)
    start_title_ = text_or_resource(instance_, header.pStartPage);
  else
    start_page_ = header.nStartPage;
  // The pages given by handle belong to the sheet from now on, even when it cannot be made.
  std::vector<HPROPSHEETPAGE> given;
  if (flags_ & PSH_PROPSHEETPAGE) {
    const auto* at = reinterpret_cast<const BYTE*>(header.ppsp);
    for (UINT i = 0; at && i < header.nPages && i < MAXPROPPAGES; ++i) {
      const auto* description = reinterpret_cast<const PROPSHEETPAGEA*>(at);
      const HPROPSHEETPAGE page = PropertyPage::create(description);
      if (!page) break;
      given.push_back(page);
      at += description->dwSize;
    }
  } else if (header.phpage) {
    given.assign(header.phpage, header.phpage + std::min<UINT>(header.nPages, MAXPROPPAGES));
  }
  // More than 99 pages, or a page description that cannot be read, fails the whole sheet.
  const bool complete = header.nPages < MAXPROPPAGES && given.size() == header.nPages;
  for (HPROPSHEETPAGE page : given)
    if (!complete || !add_page(page)) PropertyPage::destroy(page);
  return complete;
}

// A page whose template cannot be found is left out, as if it had not been given.
bool Sheet::add_page(HPROPSHEETPAGE handle) {
  PropertyPage* page = PropertyPage::from(handle);
  if (!page || !page->dialog_template() || pages_.size() >= MAXPROPPAGES - 1) return false;
  Page entry;
  entry.handle = handle;
  entry.title = page->title();
  pages_.push_back(std::move(entry));
  return true;
}

void Sheet::release_pages() {
  std::vector<Page> pages = std::move(pages_);
  pages_.clear();
  current_ = -1;
  for (const Page& page : pages) PropertyPage::destroy(page.handle);
}

HWND Sheet::create_window() {
  const SheetText& text = sheet_text();
  short page_cx = 0, page_cy = 0;
  for (const Page& page : pages_) {
    const DialogTemplate* dialog = PropertyPage::from(page.handle)->dialog_template();
    page_cx = std::max(page_cx, dialog->cx);
    page_cy = std::max(page_cy, dialog->cy);
  }
  if (pages_.empty()) {
    page_cx = kDefaultPageWidth;
    page_cy = kDefaultPageHeight;
  }
  const bool apply = !(flags_ & PSH_NOAPPLYNOW);
  bool help = (flags_ & PSH_HASHELP) != 0;
  for (const Page& page : pages_) help = help || (PropertyPage::from(page.handle)->flags() & PSP_HASHELP);
  const short buttons = static_cast<short>(2 + (apply ? 1 : 0) + (help ? 1 : 0));
  const short row_cx = static_cast<short>(buttons * kButtonWidth + (buttons - 1) * kButtonGap);
  const short tab_cx = std::max<short>(static_cast<short>(page_cx + 2 * kPageInsetX), row_cx);
  const short tab_cy = static_cast<short>(page_cy + kPageInsetTop + kPageInsetBottom);
  page_origin_dlu_ = {kMargin + kPageInsetX, kMargin + kPageInsetTop};

  DialogTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
  if (!(flags_ & PSH_NOCONTEXTHELP)) frame.style |= DS_CONTEXTHELP;
  frame.ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  frame.cx = static_cast<short>(tab_cx + 2 * kMargin);
  frame.cy = static_cast<short>(kMargin + tab_cy + kMargin + kButtonHeight + kMargin);
  frame.caption = (flags_ & PSH_PROPTITLE) ? properties_title(caption_) : caption_;
  frame.font = DialogFont::shell();
  frame.controls.push_back(dialog_item(WC_TABCONTROLA, NameOrOrdinal::named(""), static_cast<DWORD>(kTabId),
                                       WS_TABSTOP | WS_GROUP | WS_CLIPSIBLINGS, kMargin, kMargin, tab_cx, tab_cy));
  const short row_y = static_cast<short>(kMargin + tab_cy + kMargin);
  short x = static_cast<short>(frame.cx - kMargin - row_cx);
  auto add_button = [&](const char* label, int id, DWORD style) {
    frame.controls.push_back(dialog_item("Button", NameOrOrdinal::named(label), static_cast<DWORD>(id),
                                         style | WS_TABSTOP, x, row_y, kButtonWidth, kButtonHeight));
    x = static_cast<short>(x + kButtonWidth + kButtonGap);
  };
  add_button(text.ok, IDOK, BS_DEFPUSHBUTTON | WS_GROUP);
  add_button(text.cancel, IDCANCEL, BS_PUSHBUTTON);
  if (apply) add_button(text.apply, kApplyId, BS_PUSHBUTTON | WS_DISABLED);
  if (help) add_button(text.help, IDHELP, BS_PUSHBUTTON);

  DialogTemplateBuffer buffer(frame);
  if (callback_) callback_(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(buffer.get()));
  return CreateDialogIndirectParamA(frame_module(), buffer.get(), owner_, dialog_proc, reinterpret_cast<LPARAM>(this));
}

INT_PTR Sheet::run_modal() {
  // The owner, as a top-level window, is disabled while the sheet runs.
  HWND owner = owner_ ? GetAncestor(owner_, GA_ROOT) : nullptr;
  if (owner && IsWindowEnabled(owner)) {
    disabled_owner_ = owner;
    EnableWindow(owner, FALSE);
  }
  if (!ended_) ShowWindow(hwnd_, SW_SHOWNORMAL);
  bool quit = false;
  MSG msg{};
  while (!ended_ && IsWindow(hwnd_)) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // The quit is for the loop outside this one as well.
      PostQuitMessage(static_cast<int>(msg.wParam));
      quit = true;
      break;
    }
    if (!SendMessageA(hwnd_, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (disabled_owner_) {
    EnableWindow(disabled_owner_, TRUE);
    disabled_owner_ = nullptr;
  }
  const INT_PTR result = ended_ ? result_ : quit ? -1 : saved_ ? 1 : 0;
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  return result;
}

}  // namespace ambrix::comctl

using namespace ambrix;
using namespace ambrix::comctl;

extern "C" {

INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA lppsph) {
  if (!api_enter()) return -1;
  return Sheet::run(lppsph);
}

}  // extern "C"

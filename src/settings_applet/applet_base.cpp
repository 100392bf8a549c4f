/*
 * Wraps the Win32 property sheet in objects: pages, the sheet that holds them, and a static
 * control that paints a bitmap. Each window finds its object through a pointer stored in the
 * window itself, and static callbacks turn messages into virtual calls on that object. A page's
 * pointer travels in its PROPSHEETPAGE, while the sheet's goes through a process-wide variable set
 * around PropertySheetA. The sheet and the picture replace their window's procedure and pass on
 * what they do not handle. Pages are only pointed to, so they must outlive DoModal.
 */
#include "settings_applet/applet_base.h"

#include "process_local.h"

namespace QXE_APPLET_NAMESPACE {

namespace {

// The sheet whose window is being made: its callback has no other way to find it.
ProcessLocal<AppletSheet*> creating_sheet(NULL);

// The colour in the picture resource that BuildBitmap replaces with the menu colour.
const COLORREF kLightGrey = 0xC0C0C0;

}  // namespace

// ---- AppletPage ---------------------------------------------------------------------------------

AppletPage::AppletPage(HINSTANCE module, UINT dialog_id) : module_(module), dialog_id_(dialog_id) {
  ZeroMemory(&page_, sizeof page_);
  page_.dwSize = sizeof page_;
  page_.dwFlags = PSP_DEFAULT;
  page_.hInstance = module;
  page_.pszTemplate = MAKEINTRESOURCEA(dialog_id);
  page_.pfnDlgProc = DialogProc;
  // DialogProc gets the object back from here, so a page must not be moved or copied once
  // constructed.
  page_.lParam = reinterpret_cast<LPARAM>(this);
}

void AppletPage::ExchangeCheck(BOOL save, int id, int* value) {
  // Saving reads the control into the value, otherwise the value sets the control. An
  // indeterminate box is saved as 0.
  if (save) *value = IsDlgButtonChecked(window_, id) == BST_CHECKED ? 1 : 0;
  else CheckDlgButton(window_, id, *value ? BST_CHECKED : BST_UNCHECKED);
}

BOOL AppletPage::ItemVisible(int id) const {
  // Tests the control's own style bit. IsWindowVisible would also count the parents and answer no
  // while the page itself is still hidden, as during OnInitDialog.
  return (GetWindowLongA(Item(id), GWL_STYLE) & WS_VISIBLE) != 0;
}

void ShowStringMessage(HINSTANCE module, UINT text_id, UINT caption_id, UINT style) {
  char text[512];
  char caption[128];
  if (LoadStringA(module, text_id, text, sizeof text) <= 0) text[0] = '\0';
  if (LoadStringA(module, caption_id, caption, sizeof caption) <= 0) caption[0] = '\0';
  MessageBoxA(NULL, text, caption, style);
}

INT_PTR AppletPage::OnNotify(const NMHDR* header) {
  switch (header->code) {
    case PSN_KILLACTIVE:
      // The sheet expects the opposite sense: TRUE in the message result keeps the page active.
      // The TRUE returned below only says that a result has been stored.
      SetWindowLongPtrA(window_, DWLP_MSGRESULT, OnKillActive() ? FALSE : TRUE);
      return TRUE;
    case PSN_APPLY:
      OnOK();
      SetWindowLongPtrA(window_, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK AppletPage::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  AppletPage* page = reinterpret_cast<AppletPage*>(GetWindowLongPtrA(dialog, DWLP_USER));
  // On this message lparam is the page description, whose own lParam holds the object set in the
  // constructor.
  if (message == WM_INITDIALOG) {
    page = reinterpret_cast<AppletPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lparam)->lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    // Set before OnInitDialog, since ExchangeCheck already needs the window there.
    page->window_ = dialog;
    return page->OnInitDialog();
  }
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored yet.
  if (!page) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return page->OnCommand(LOWORD(wparam), HIWORD(wparam));
    case WM_NOTIFY:
      return page->OnNotify(reinterpret_cast<const NMHDR*>(lparam));
    case WM_HELP:
      return page->OnHelp(reinterpret_cast<const HELPINFO*>(lparam));
    case WM_DESTROY:
      // The page object outlives its window; a null handle tells later callers that the window is
      // gone.
      page->window_ = NULL;
      return FALSE;
    default: {
      LRESULT result = 0;
      if (!page->OnMessage(message, wparam, lparam, &result)) return FALSE;
      // A dialog procedure cannot return most results directly: the value goes into DWLP_MSGRESULT
      // and TRUE marks it as valid.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
}

// ---- AppletSheet --------------------------------------------------------------------------------

AppletSheet::AppletSheet(LPCSTR caption, HWND parent, UINT start_page) : parent_(parent), start_page_(start_page) {
  lstrcpynA(caption_, caption ? caption : "", sizeof caption_);
}

void AppletSheet::AddPage(AppletPage* page) {
  // Pages appear in the order they are added. A null page, or one beyond kMaxPages, is ignored.
  if (page && count_ < kMaxPages) pages_[count_++] = page;
}

INT_PTR AppletSheet::DoModal() {
  PROPSHEETPAGEA pages[kMaxPages];
  // PropertySheetA wants the descriptions in one contiguous array, so they are copied; each copy's
  // lParam still points to the original page object.
  for (int i = 0; i < count_; ++i) pages[i] = pages_[i]->Description();
  PROPSHEETHEADERA header;
  ZeroMemory(&header, sizeof header);
  header.dwSize = sizeof header;
  header.dwFlags = flags_ | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  header.hwndParent = parent_;
  // Without pages, pages[0] would be uninitialised.
  header.hInstance = count_ ? pages[0].hInstance : NULL;
  header.pszCaption = caption_;
  header.nPages = static_cast<UINT>(count_);
  header.nStartPage = start_page_;
  header.ppsp = pages;
  header.pfnCallback = SheetCallback;
  *creating_sheet = this;
  const INT_PTR result = PropertySheetA(&header);
  *creating_sheet = NULL;
  window_ = NULL;
  // A positive result becomes IDOK, 0 becomes IDCANCEL and -1 stays -1.
  return result > 0 ? IDOK : result == 0 ? IDCANCEL : -1;
}

int CALLBACK AppletSheet::SheetCallback(HWND window, UINT message, LPARAM) {
  AppletSheet* sheet = *creating_sheet;
  // The callback is also called before the window exists; only PSCB_INITIALIZED brings a usable
  // handle.
  if (message != PSCB_INITIALIZED || !sheet) return 0;
  sheet->window_ = window;
  // Stored before the procedure is swapped, because SheetProc looks for its object here from its
  // first message on.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(sheet));
  sheet->default_proc_ =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SheetProc)));
  sheet->OnCreate();
  sheet->OnInitialized();
  return 0;
}

LRESULT CALLBACK AppletSheet::SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  AppletSheet* sheet = reinterpret_cast<AppletSheet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  LRESULT result = 0;
  // OnMessage sees each message first; what it declines goes to the sheet's original procedure.
  if (sheet && sheet->OnMessage(message, wparam, lparam, &result)) return result;
  WNDPROC default_proc = sheet ? sheet->default_proc_ : NULL;
  if (!default_proc) return DefWindowProcA(window, message, wparam, lparam);
  return CallWindowProcA(default_proc, window, message, wparam, lparam);
}

// ---- PictureStatic ------------------------------------------------------------------------------

PictureStatic::~PictureStatic() {
  if (bitmap_) DeleteObject(bitmap_);
}

BOOL PictureStatic::Attach(HWND control) {
  if (!control) return FALSE;
  control_ = control;
  BuildBitmap();
  // The bitmap and this pointer are in place before the swap, so the first message ControlProc
  // receives can already be a paint.
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  default_proc_ =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
  return TRUE;
}

void PictureStatic::BuildBitmap() {
  // Also called after a change of system colours, so the bitmap made with the old colour is freed
  // first.
  if (bitmap_) DeleteObject(bitmap_);
  COLORMAP map = {kLightGrey, GetSysColor(COLOR_MENU)};
  bitmap_ = CreateMappedBitmap(module_, bitmap_id_, CMB_MASKED, &map, 1);
}

void PictureStatic::Paint(HWND control) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control, &paint);
  if (dc && bitmap_) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap_);
    BITMAP size;
    // Only the left half of the bitmap is drawn: one 64 pixels wide fills 32.
    if (GetObjectA(bitmap_, sizeof size, &size))
      BitBlt(dc, 0, 0, size.bmWidth / 2, size.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap must leave the device context, or a later DeleteObject on it would fail.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  // Needed even when nothing was drawn: BeginPaint and EndPaint validate the area, and without
  // them WM_PAINT would keep coming.
  EndPaint(control, &paint);
}

LRESULT CALLBACK PictureStatic::ControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  PictureStatic* picture = reinterpret_cast<PictureStatic*>(GetWindowLongPtrA(control, GWLP_USERDATA));
  if (!picture) return DefWindowProcA(control, message, wparam, lparam);
  switch (message) {
    case WM_PAINT:
      picture->Paint(control);
      return 0;
    case WM_SYSCOLORCHANGE:
      picture->BuildBitmap();
      InvalidateRect(control, NULL, TRUE);
      // Goes on to the control's original procedure, which must also learn of the new colours.
      break;
    case WM_NCDESTROY:
      // The control goes before the page object: it must not call back into a freed one.
      SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(picture->default_proc_));
      SetWindowLongPtrA(control, GWLP_USERDATA, 0);
      picture->control_ = NULL;
      // The original procedure still gets this last message, so that it can do its own cleanup.
      return CallWindowProcA(picture->default_proc_, control, message, wparam, lparam);
    default:
      break;
  }
  return CallWindowProcA(picture->default_proc_, control, message, wparam, lparam);
}

}  // namespace QXE_APPLET_NAMESPACE

// Making a dialog window and its controls from a DialogTemplate (Dialog::create).
#include <string>

#include "machine/api.h"
#include "user32/builtin_classes.h"
#include "user32/dialog.h"

namespace ambrix::user {

namespace {

// Where a dialog goes, in the coordinates CreateWindowExA wants: its template position is in
// dialog units from the owner's client area (the screen with DS_ABSALIGN or without an owner);
// DS_CENTER centres it on the screen.
RECT dialog_rect(const DialogTemplate& dialog_template, DWORD style, HWND owner) {
  const int cx = Dialog::pixels_x(dialog_template.cx);
  const int cy = Dialog::pixels_y(dialog_template.cy);
  int x = Dialog::pixels_x(dialog_template.x);
  int y = Dialog::pixels_y(dialog_template.y);
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT screen{};
      GetWindowRect(GetDesktopWindow(), &screen);
      x = screen.left + (screen.right - screen.left - cx) / 2;
      y = screen.top + (screen.bottom - screen.top - cy) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      RECT origin{};
      GetWindowRect(owner, &origin);
      x += origin.left;
      y += origin.top;
    }
  }
  return {x, y, x + cx, y + cy};
}

// The class argument of CreateWindowExA for a template's class field, kept alive by `storage`.
LPCSTR class_argument(const NameOrOrdinal& name, const char* fallback, std::string& storage) {
  if (name.empty()) return fallback;
  if (name.is_ordinal) return MAKEINTATOM(name.ordinal);
  storage = name.text;
  return storage.c_str();
}

// A control's title: an ordinal (an icon static's icon) travels as "#id", as FindResource reads it.
std::string control_title(const NameOrOrdinal& text) {
  return text.is_ordinal ? "#" + std::to_string(text.ordinal) : text.text;
}

HWND create_dialog_window(HINSTANCE instance, const DialogTemplate& dialog_template, DWORD style, DWORD ex_style,
                          HWND owner) {
  const RECT rect = dialog_rect(dialog_template, style, owner);
  std::string class_storage;
  LPCSTR class_name = class_argument(dialog_template.window_class, "#32770", class_storage);
  return CreateWindowExA(ex_style, class_name, dialog_template.caption.c_str(), style & ~WS_VISIBLE, rect.left,
                         rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, instance, nullptr);
}

HWND create_control(HINSTANCE instance, HWND dialog, const DialogControl& control) {
  const std::string title = control_title(control.text);
  const int x = Dialog::pixels_x(control.x), y = Dialog::pixels_y(control.y);
  void* data = control.creation_data.empty() ? nullptr : const_cast<BYTE*>(control.creation_data.data());
  return CreateWindowExA(control.ex_style | WS_EX_NOPARENTNOTIFY, control.class_name.c_str(), title.c_str(),
                         control.style | WS_CHILD, x, y, Dialog::pixels_x(control.cx), Dialog::pixels_y(control.cy),
                         dialog, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control.id)), instance, data);
}

// Makes every control; false when one fails and the template does not allow it.
bool create_controls(HINSTANCE instance, HWND dialog, const DialogTemplate& dialog_template, HFONT font) {
  for (const DialogControl& control : dialog_template.controls) {
    HWND hwnd = create_control(instance, dialog, control);
    if (!IsWindow(dialog)) return false;
    if (!hwnd) {
      if (dialog_template.style & DS_NOFAILCREATE) continue;
      return false;
    }
    if (font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return true;
}

// WM_INITDIALOG, and the focus to the first tab stop when the dialog procedure asks for it.
void initialise(HWND hwnd, LPARAM init_param) {
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  const LRESULT wants_focus = SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
  if (!IsWindow(hwnd)) return;
  if (wants_focus) {
    // WM_INITDIALOG may have hidden or disabled controls: the first tab stop is sought again.
    if (HWND focus = GetNextDlgTabItem(hwnd, nullptr, FALSE)) set_dialog_focus(hwnd, focus);
  }
  HWND focus = GetFocus();
  if (Dialog* dialog = Dialog::of(hwnd); dialog && focus && IsChild(hwnd, focus)) dialog->saved_focus = focus;
}

}  // namespace

HWND Dialog::create(HINSTANCE instance, const DialogTemplate& dialog_template, HWND owner, DLGPROC proc,
                    LPARAM init_param, bool modal) {
  builtin_window_manager();
  DWORD style = dialog_template.style;
  DWORD ex_style = dialog_template.ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  if (style & DS_SYSMODAL) ex_style |= WS_EX_TOPMOST;
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    ex_style |= WS_EX_CONTROLPARENT;
  }
  HWND hwnd = create_dialog_window(instance, dialog_template, style, ex_style, owner);
  if (!hwnd) return nullptr;
  Dialog* dialog = Dialog::of(hwnd);
  dialog->modal = modal;
  SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HFONT font = nullptr;
  if ((style & DS_SETFONT) && dialog_template.font) {
    font = current_machine().extension<DialogManager>().font(dialog_template.font->face,
                                                              dialog_template.font->point_size);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  if (!IsWindow(hwnd) || !create_controls(instance, hwnd, dialog_template, font)) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  initialise(hwnd, init_param);
  if (!IsWindow(hwnd)) return nullptr;
  dialog = Dialog::of(hwnd);
  if ((style & WS_VISIBLE) && !dialog->ended) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (style & DS_SETFOREGROUND) SetForegroundWindow(hwnd);
  }
  return hwnd;
}

}  // namespace ambrix::user

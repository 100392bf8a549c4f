// Making a dialog window and its controls from a DialogTemplate (Dialog::create).
#include <strings.h>

#include <string>

#include "machine/api.h"
#include "user32/builtin_classes.h"
#include "user32/dialog.h"

namespace ambrix::user {

namespace {

struct BaseUnits {
  int x;
  int y;
};

// The base units of the template's font: an 8-point dialog font with DS_SETFONT, the system font
// otherwise.
BaseUnits base_units(const DialogTemplate& dialog_template) {
  if ((dialog_template.style & DS_SETFONT) && dialog_template.font) return {6, 13};
  return {8, 16};
}

int to_pixels_x(const BaseUnits& units, int dialog_units) { return Dialog::mul_div(dialog_units, units.x, 4); }
int to_pixels_y(const BaseUnits& units, int dialog_units) { return Dialog::mul_div(dialog_units, units.y, 8); }

// Where a dialog goes, in the coordinates CreateWindowExA wants. The template's position is in
// dialog units from the owner's client area (from the screen with DS_ABSALIGN or without an owner);
// DS_CENTER centres a top-level dialog in the work area instead.
RECT dialog_rect(const DialogTemplate& dialog_template, const BaseUnits& units, DWORD style, HWND owner) {
  const int cx = to_pixels_x(units, dialog_template.cx);
  const int cy = to_pixels_y(units, dialog_template.cy);
  int x = to_pixels_x(units, dialog_template.x);
  int y = to_pixels_y(units, dialog_template.y);
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT work{};
      if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) GetWindowRect(GetDesktopWindow(), &work);
      x = work.left + (work.right - work.left - cx) / 2;
      y = work.top + (work.bottom - work.top - cy) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      RECT origin{};
      GetWindowRect(owner, &origin);
      x += origin.left;
      y += origin.top;
    }
  }
  return {x, y, x + cx, y + cy};
}

// The face of the dialog's font: an extended template with DS_SHELLFONT asks for the shell's dialog
// font, "MS Shell Dlg 2", by naming "MS Shell Dlg".
std::string font_face(const DialogTemplate& dialog_template) {
  const std::string& face = dialog_template.font->face;
  if (dialog_template.extended && (dialog_template.style & DS_SHELLFONT) == DS_SHELLFONT &&
      strcasecmp(face.c_str(), "MS Shell Dlg") == 0)
    return "MS Shell Dlg 2";
  return face;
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

HWND create_dialog_window(HINSTANCE instance, const DialogTemplate& dialog_template, const BaseUnits& units,
                          DWORD style, DWORD ex_style, HWND owner) {
  const RECT rect = dialog_rect(dialog_template, units, style, owner);
  std::string class_storage;
  LPCSTR class_name = class_argument(dialog_template.window_class, "#32770", class_storage);
  return CreateWindowExA(ex_style, class_name, dialog_template.caption.c_str(), style & ~WS_VISIBLE, rect.left,
                         rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, instance, nullptr);
}

HWND create_control(HINSTANCE instance, HWND dialog, const BaseUnits& units, const DialogControl& control) {
  const std::string title = control_title(control.text);
  void* data = control.creation_data.empty() ? nullptr : const_cast<BYTE*>(control.creation_data.data());
  return CreateWindowExA(control.ex_style | WS_EX_NOPARENTNOTIFY, control.class_name.c_str(), title.c_str(),
                         control.style | WS_CHILD, to_pixels_x(units, control.x), to_pixels_y(units, control.y),
                         to_pixels_x(units, control.cx), to_pixels_y(units, control.cy), dialog,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control.id)), instance, data);
}

// Makes every control, each followed by the dialog's font; false when one fails and the template
// does not allow it.
bool create_controls(HINSTANCE instance, HWND dialog, const DialogTemplate& dialog_template, const BaseUnits& units,
                     HFONT font) {
  for (const DialogControl& control : dialog_template.controls) {
    HWND hwnd = create_control(instance, dialog, units, control);
    if (!IsWindow(dialog)) return false;
    if (!hwnd) {
      if (dialog_template.style & DS_NOFAILCREATE) continue;
      return false;
    }
    if (font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return true;
}

// WM_INITDIALOG, and the focus to the first tab stop when the dialog procedure asks for it. A
// hidden DS_CONTROL dialog (a property page being made) leaves the focus where it is.
void initialise(HWND hwnd, DWORD style, LPARAM init_param) {
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  const LRESULT wants_focus = SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
  if (!IsWindow(hwnd)) return;
  if (wants_focus && (!(style & DS_CONTROL) || (style & WS_VISIBLE))) {
    // WM_INITDIALOG may have hidden or disabled controls: the first tab stop is sought again.
    if (HWND focus = GetNextDlgTabItem(hwnd, nullptr, FALSE)) set_dialog_focus(hwnd, focus);
  }
  HWND focus = GetFocus();
  if (Dialog* dialog = Dialog::of(hwnd); dialog && focus && IsChild(hwnd, focus)) dialog->saved_focus = focus;
}

}  // namespace

HWND Dialog::create(HINSTANCE instance, const DialogTemplate& dialog_template, HWND owner, DLGPROC proc,
                    LPARAM init_param, bool modal) {
  DWORD style = dialog_template.style;
  DWORD ex_style = dialog_template.ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  if (style & DS_SYSMODAL) ex_style |= WS_EX_TOPMOST;
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    ex_style |= WS_EX_CONTROLPARENT;
  }
  const BaseUnits units = base_units(dialog_template);
  // A modal dialog's owner is disabled before the dialog exists, so that it never takes input
  // meant for the dialog, WM_INITDIALOG included.
  HWND disabled_owner = modal && owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (disabled_owner && IsWindowEnabled(disabled_owner))
    EnableWindow(disabled_owner, FALSE);
  else
    disabled_owner = nullptr;
  HWND hwnd = create_dialog_window(instance, dialog_template, units, style, ex_style, owner);
  Dialog* dialog = hwnd ? Dialog::of(hwnd) : nullptr;
  if (!dialog) {
    if (disabled_owner) EnableWindow(disabled_owner, TRUE);
    return nullptr;
  }
  dialog->modal = modal;
  dialog->disabled_owner = disabled_owner;
  dialog->base_x = units.x;
  dialog->base_y = units.y;
  // Written straight into the window's bytes: a dialog class of the program's own may have been
  // registered with too few of them for SetWindowLongPtr.
  live_window(hwnd)->extra[DWLP_DLGPROC] = reinterpret_cast<LONG_PTR>(proc);
  HFONT font = nullptr;
  if ((style & DS_SETFONT) && dialog_template.font) {
    font = current_machine().extension<DialogManager>().font(font_face(dialog_template),
                                                              dialog_template.font->point_size);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  if (!IsWindow(hwnd) || !create_controls(instance, hwnd, dialog_template, units, font)) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    if (disabled_owner) EnableWindow(disabled_owner, TRUE);
    return nullptr;
  }
  initialise(hwnd, style, init_param);
  if (!IsWindow(hwnd)) {
    if (disabled_owner) EnableWindow(disabled_owner, TRUE);
    return nullptr;
  }
  dialog = Dialog::of(hwnd);
  if ((style & WS_VISIBLE) && !dialog->ended) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (style & DS_SETFOREGROUND) SetForegroundWindow(hwnd);
  }
  return hwnd;
}

}  // namespace ambrix::user

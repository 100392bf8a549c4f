// Dialog: the dialog manager's state of one dialog window, the making of a dialog from a template,
// and the modal loop that DialogBoxParamA and MessageBoxA share.
//
// A dialog is a window of the class "#32770" (or the template's own class) whose window procedure
// is DefDlgProcA; the dialog procedure and the message result live in its DLGWINDOWEXTRA bytes at
// DWLP_DLGPROC and DWLP_MSGRESULT, as programs expect. Creation follows Windows' order: the dialog
// window (WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE), WM_SETFONT to it (DS_SETFONT),
// each control in template order followed by its WM_SETFONT, WM_INITDIALOG (the focus goes to the
// first tab stop when it answers TRUE), and the dialog is shown when the template says WS_VISIBLE.
//
// Dialog units become pixels through the dialog's base units: those of an 8-point dialog font
// (6 x 13) with DS_SETFONT, those of the system font (8 x 16) without.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "user32/resources.h"
#include "user32/window.h"

namespace ambrix::user {

class Dialog : public WindowState {
 public:
  // The state of a dialog window, made on first use (a program may give its own class DefDlgProcA).
  static Dialog* of(HWND hwnd);
  static const Dialog* of(const Window& window) { return dynamic_cast<const Dialog*>(window.dialog.get()); }

  // Makes the dialog and its controls, sends WM_INITDIALOG and shows it when the template says
  // WS_VISIBLE. Null when the window or, without DS_NOFAILCREATE, a control cannot be made. A
  // modal dialog's owner (its top-level window) is disabled first, when it was enabled.
  static HWND create(HINSTANCE instance, const DialogTemplate& dialog_template, HWND owner, DLGPROC proc,
                     LPARAM init_param, bool modal);
  // Shows the dialog and runs GetMessageA + IsDialogMessageA until EndDialog,
  // sending WM_ENTERIDLE to the owner whenever the queue runs empty (unless DS_NOIDLEMSG). A WM_QUIT
  // ends the loop and is posted again for the loop outside. Enables the owner again, destroys the
  // dialog and returns the EndDialog value.
  static INT_PTR run_modal(HWND hwnd);

  int pixels_x(int dialog_units) const { return mul_div(dialog_units, base_x, 4); }
  int pixels_y(int dialog_units) const { return mul_div(dialog_units, base_y, 8); }
  // MulDiv's rounding: halves away from zero.
  static int mul_div(int value, int numerator, int denominator);

  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  // Pixels per four horizontal and per eight vertical dialog units.
  int base_x = 8;
  int base_y = 16;
  // The owner DialogBoxParamA disabled, enabled again when the dialog ends.
  HWND disabled_owner = nullptr;
  // The control that had the focus when the dialog last lost it.
  HWND saved_focus = nullptr;
  // DM_SETDEFID's id, or 0 for the first BS_DEFPUSHBUTTON control.
  UINT default_id = 0;
};

// Per-machine state of the dialog manager: font handles for dialog fonts, and which threads hold
// the Shift key down (IsDialogMessageA's Shift+Tab).
class DialogManager {
 public:
  static constexpr int kExtensionTag = 0;
  explicit DialogManager(Machine&) {}

  HFONT font(const std::string& face, int point_size);
  std::set<DWORD> shift_held;  // thread ids

 private:
  std::map<std::pair<std::string, int>, HFONT> fonts_;
  uintptr_t next_font_ = 0x0A0A0010;
};

// Focus to a control of a dialog as the dialog manager gives it: an edit's text is selected first.
void set_dialog_focus(HWND dialog, HWND control);
// The dialog's default push button id from DM_GETDEFID, or 0.
UINT default_button_id(HWND dialog);
// The controls Tab walks through, in order: the dialog's children, with the children of a visible,
// enabled WS_EX_CONTROLPARENT child (a nested dialog such as a property page) in its place.
std::vector<Window*> tab_order(const Window& dialog);

}  // namespace ambrix::user

// The dialog manager's procedures: DefDlgProcA, the modal loop, EndDialog and the DialogBox and
// CreateDialog families.
#include "user32/dialog.h"

#include <cstdlib>

#include "machine/api.h"
#include "user32/builtin_classes.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace ambrix::user {

namespace {

// Messages whose answer is the dialog procedure's own return value rather than DWLP_MSGRESULT.
bool answers_directly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case 0x0039:  // WM_COMPAREITEM
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F:  // WM_CHARTOITEM
    case 0x0037:  // WM_QUERYDRAGICON
      return true;
    default: return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
  }
}

Dialog* existing_dialog(HWND hwnd) {
  Window* window = live_window(hwnd);
  return window ? dynamic_cast<Dialog*>(window->dialog.get()) : nullptr;
}

// The first child whose button style makes it the default push button.
UINT default_push_button(const Window& dialog) {
  for (const Window* child : dialog.children)
    if (is_class(*child, "Button") && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return static_cast<UINT>(child->id);
  return 0;
}

// The focus back to the control that had it last, or to the first tab stop. On activation it is
// only put back; when the dialog itself is given the focus it is given as by Tab, selecting an
// edit's text.
void restore_focus(HWND hwnd, bool on_activation) {
  Dialog* dialog = existing_dialog(hwnd);
  HWND focus = dialog ? dialog->saved_focus : nullptr;
  if (!focus || !IsWindow(focus) || !IsChild(hwnd, focus)) focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  if (!focus) return;
  if (on_activation)
    SetFocus(focus);
  else
    set_dialog_focus(hwnd, focus);
}

void save_focus(HWND hwnd) {
  HWND focus = GetFocus();
  if (Dialog* dialog = existing_dialog(hwnd); dialog && focus && IsChild(hwnd, focus)) dialog->saved_focus = focus;
}

// WM_CLOSE: a click of Cancel, unless the dialog has a Cancel button that is disabled.
LRESULT close_as_cancel(HWND hwnd) {
  HWND cancel = GetDlgItem(hwnd, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return 0;
  }
  PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  return 0;
}

bool is_push_button(HWND control, DWORD kind) {
  return control && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & kind);
}

LRESULT set_default_id(HWND hwnd, UINT id) {
  const UINT previous = default_button_id(hwnd);
  Dialog::of(hwnd)->default_id = id;
  // The buttons show which one Enter presses.
  HWND old_button = previous ? GetDlgItem(hwnd, static_cast<int>(previous)) : nullptr;
  HWND new_button = id ? GetDlgItem(hwnd, static_cast<int>(id)) : nullptr;
  if (old_button != new_button && is_push_button(old_button, DLGC_DEFPUSHBUTTON))
    SendMessageA(old_button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (is_push_button(new_button, DLGC_UNDEFPUSHBUTTON)) SendMessageA(new_button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  return TRUE;
}

// WM_NEXTDLGCTL: LOWORD(lParam) set means wParam is the control; else wParam chooses the next or
// the previous tab stop after the focus.
LRESULT next_control(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  HWND target = nullptr;
  if (LOWORD(lparam)) {
    target = reinterpret_cast<HWND>(wparam);
  } else {
    HWND focus = GetFocus();
    if (focus && !IsChild(hwnd, focus)) focus = nullptr;
    target = GetNextDlgTabItem(hwnd, focus, wparam != 0);
  }
  if (target) set_dialog_focus(hwnd, target);
  return 0;
}

// What DefDlgProcA does with a message the dialog procedure left alone.
LRESULT default_processing(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: return close_as_cancel(hwnd);
    case DM_GETDEFID: {
      const UINT id = default_button_id(hwnd);
      return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: return set_default_id(hwnd, static_cast<UINT>(wparam));
    case WM_NEXTDLGCTL: return next_control(hwnd, wparam, lparam);
    case WM_SETFOCUS: restore_focus(hwnd, false); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == 0)  // WA_INACTIVE
        save_focus(hwnd);
      else
        restore_focus(hwnd, true);
      return 0;
    case WM_SHOWWINDOW:
      if (!wparam) save_focus(hwnd);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_INITDIALOG: return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// One message of the modal loop: WM_ENTERIDLE to the owner first when nothing is queued.
bool next_modal_message(HWND hwnd, HWND owner, bool idle_messages, MSG& msg) {
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
  if (idle_messages && owner && IsWindow(owner))
    SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(hwnd));
  const Dialog* dialog = existing_dialog(hwnd);
  if (!dialog || dialog->ended) {
    msg = MSG{nullptr, WM_NULL, 0, 0, 0, {0, 0}};  // nothing to handle: the loop sees the end
    return true;
  }
  return GetMessageA(&msg, nullptr, 0, 0) != -1;
}

}  // namespace

Dialog* Dialog::of(HWND hwnd) {
  Window* window = live_window(hwnd);
  if (!window) return nullptr;
  if (!window->dialog) window->dialog = std::make_unique<Dialog>();
  return dynamic_cast<Dialog*>(window->dialog.get());
}

int Dialog::mul_div(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

INT_PTR Dialog::run_modal(HWND hwnd) {
  Window* window = live_window(hwnd);
  HWND owner = window && window->owner ? window->owner->handle : nullptr;
  const DWORD style = window ? window->style : 0;
  const Dialog* state = existing_dialog(hwnd);
  const HWND disabled_owner = state ? state->disabled_owner : nullptr;
  if (Dialog* dialog = existing_dialog(hwnd); dialog && !dialog->ended) {
    if (!IsWindowVisible(hwnd)) {
      ShowWindow(hwnd, SW_SHOWNORMAL);
      if (style & DS_SETFOREGROUND) SetForegroundWindow(hwnd);
    }
  }
  INT_PTR result = 0;
  for (;;) {
    const Dialog* dialog = existing_dialog(hwnd);
    if (!dialog) {
      // Destroyed without EndDialog: the owner must not stay disabled.
      if (disabled_owner && IsWindow(disabled_owner)) EnableWindow(disabled_owner, TRUE);
      break;
    }
    result = dialog->result;
    if (dialog->ended) break;
    MSG msg{};
    if (!next_modal_message(hwnd, owner, !(style & DS_NOIDLEMSG), msg)) break;
    if (msg.message == WM_QUIT) {
      // The quit is for the loop outside this one as well.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_NULL && !msg.hwnd) continue;
    if (!IsDialogMessageA(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (Dialog* dialog = existing_dialog(hwnd); dialog && dialog->disabled_owner) {
    HWND disabled = dialog->disabled_owner;
    dialog->disabled_owner = nullptr;
    EnableWindow(disabled, TRUE);
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return result;
}

HFONT DialogManager::font(const std::string& face, int point_size) {
  auto& slot = fonts_[{face, point_size}];
  if (!slot) {
    slot = reinterpret_cast<HFONT>(next_font_);
    next_font_ += 4;
  }
  return slot;
}

void set_dialog_focus(HWND dialog, HWND control) {
  if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
  SetFocus(control);
  if (Dialog* state = existing_dialog(dialog); state && IsChild(dialog, control)) state->saved_focus = control;
}

UINT default_button_id(HWND dialog) {
  Window* window = live_window(dialog);
  if (!window) return 0;
  const Dialog* state = Dialog::of(*window);
  if (state && state->default_id) return state->default_id;
  return default_push_button(*window);
}

std::vector<Window*> tab_order(const Window& dialog) {
  std::vector<Window*> controls;
  for (Window* child : dialog.children) {
    if ((child->ex_style & WS_EX_CONTROLPARENT) && child->visible() && child->enabled()) {
      const std::vector<Window*> inner = tab_order(*child);
      controls.insert(controls.end(), inner.begin(), inner.end());
    } else {
      controls.push_back(child);
    }
  }
  return controls;
}

}  // namespace ambrix::user

namespace {

INT_PTR dialog_box(HINSTANCE instance, const DialogTemplate* dialog_template, HWND parent, DLGPROC proc,
                   LPARAM param) {
  if (!dialog_template) return -1;
  HWND hwnd = Dialog::create(instance, *dialog_template, parent, proc, param, true);
  return hwnd ? Dialog::run_modal(hwnd) : -1;
}

}  // namespace

extern "C" {

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = call.manager->window(hDlg);
  if (!window) return 0;
  Dialog::of(hDlg);
  window->extra[DWLP_MSGRESULT] = 0;
  auto proc = reinterpret_cast<DLGPROC>(window->extra[DWLP_DLGPROC]);
  if (proc) {
    const INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
    window = call.manager->window(hDlg);
    if (!window) return answers_directly(Msg) ? handled : 0;
    if (handled) return answers_directly(Msg) ? handled : window->extra[DWLP_MSGRESULT];
  }
  return default_processing(hDlg, Msg, wParam, lParam);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  UserCall call = user_enter();
  if (!call) return -1;
  if (hWndParent && !call.manager->window_for(*call.thread, hWndParent)) return 0;
  return dialog_box(hInstance, find_dialog(hInstance, lpTemplateName), hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  UserCall call = user_enter();
  if (!call) return -1;
  if (hWndParent && !call.manager->window_for(*call.thread, hWndParent)) return 0;
  const std::optional<DialogTemplate> parsed = parse_dialog_template(hDialogTemplate);
  if (!parsed) set_last_error(ERROR_INVALID_PARAMETER);
  return dialog_box(hInstance, parsed ? &*parsed : nullptr, hWndParent, lpDialogFunc, dwInitParam);
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  if (hWndParent && !call.manager->window_for(*call.thread, hWndParent)) return nullptr;
  const DialogTemplate* dialog_template = find_dialog(hInstance, lpTemplateName);
  if (!dialog_template) return nullptr;
  return Dialog::create(hInstance, *dialog_template, hWndParent, lpDialogFunc, dwInitParam, false);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM lpInitParam) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  if (hWndParent && !call.manager->window_for(*call.thread, hWndParent)) return nullptr;
  const std::optional<DialogTemplate> parsed = parse_dialog_template(lpTemplate);
  if (!parsed) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Dialog::create(hInstance, *parsed, hWndParent, lpDialogFunc, lpInitParam, false);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window_for(*call.thread, hDlg);
  if (!window) return FALSE;
  Dialog* dialog = Dialog::of(hDlg);
  dialog->ended = true;
  dialog->result = nResult;
  // The owner comes back before the dialog goes, so that it is the one activated next.
  if (HWND owner = dialog->disabled_owner) {
    dialog->disabled_owner = nullptr;
    EnableWindow(owner, TRUE);
  }
  if (IsWindow(hDlg)) ShowWindow(hDlg, SW_HIDE);
  // A modal loop blocked in GetMessage (EndDialog from another thread, or from a message another
  // thread sent) wakes up to see that it has ended.
  window = call.manager->window(hDlg);
  if (window && (window->thread != call.thread || InSendMessage())) PostMessageA(hDlg, WM_NULL, 0, 0);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window_for(*call.thread, hDlg);
  if (!window) return FALSE;
  const Dialog* dialog = Dialog::of(*window);
  if (!dialog || !lpRect) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpRect = {dialog->pixels_x(lpRect->left), dialog->pixels_y(lpRect->top), dialog->pixels_x(lpRect->right),
             dialog->pixels_y(lpRect->bottom)};
  return TRUE;
}

}  // extern "C"

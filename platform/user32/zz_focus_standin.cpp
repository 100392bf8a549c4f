// Stand-ins for functions other parts of user32 provide (focus and foreground; the indirect dialog
// and the beep of the dialog manager), so that this tree links and runs on its own. Removed when
// the real ones arrive.
#include <windows.h>

#include <map>

#include "machine/api.h"
#include "user32/dialog.h"
#include "user32/resources.h"

using namespace ambrix;

namespace {

class FocusStandIn {
 public:
  static constexpr int kExtensionTag = 0;
  explicit FocusStandIn(Machine&) {}
  std::map<DWORD, HWND> focus;  // by thread id
};

}  // namespace

extern "C" {

HWND WINAPI GetFocus(void) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  auto& focus = self->machine().extension<FocusStandIn>().focus;
  const auto it = focus.find(self->id());
  return it != focus.end() && IsWindow(it->second) ? it->second : nullptr;
}

HWND WINAPI SetFocus(HWND hWnd) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  if (hWnd && !IsWindow(hWnd)) return nullptr;
  if (hWnd && GetWindowThreadProcessId(hWnd, nullptr) != self->id()) return nullptr;
  HWND previous = GetFocus();
  if (previous == hWnd) return previous;
  self->machine().extension<FocusStandIn>().focus[self->id()] = hWnd;
  if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd && IsWindow(hWnd)) SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) { return IsWindow(hWnd); }

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM lpInitParam) {
  if (!api_enter()) return nullptr;
  const std::optional<DialogTemplate> parsed = parse_dialog_template(lpTemplate);
  if (!parsed) return nullptr;
  return user::Dialog::create(hInstance, *parsed, hWndParent, lpDialogFunc, lpInitParam, false);
}

}  // extern "C"

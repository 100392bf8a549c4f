// The functions that reach a dialog's controls by id.
#include <windows.h>

#include <cctype>
#include <climits>
#include <cstdio>

#include "user32/builtin_classes.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

constexpr DWORD kControlIdNotFound = 1421;  // ERROR_CONTROL_ID_NOT_FOUND

// Reads a number the way GetDlgItemInt does: spaces before it are skipped, a minus sign is looked
// for only when signed, and the digits end at the first character that is not one. At least one
// digit, and a value that fits, make a translation.
bool parse_dialog_number(const char* text, bool is_signed, UINT* value) {
  while (*text == ' ') ++text;
  const bool negative = is_signed && *text == '-';
  if (negative) ++text;
  if (!isdigit(static_cast<unsigned char>(*text))) return false;
  unsigned long long magnitude = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*text - '0');
    if (magnitude > UINT_MAX) return false;
  }
  const unsigned long long largest = is_signed ? (negative ? 1ull + INT_MAX : static_cast<unsigned long long>(INT_MAX))
                                               : UINT_MAX;
  if (magnitude > largest) return false;
  *value = negative ? static_cast<UINT>(0u - static_cast<UINT>(magnitude)) : static_cast<UINT>(magnitude);
  return true;
}

}  // namespace

extern "C" {

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* dialog = call.manager->window_for(*call.thread, hDlg);
  if (!dialog) return nullptr;
  for (const Window* child : dialog->children)
    if (static_cast<int>(child->id) == nIDDlgItem) return child->handle;
  set_last_error(kControlIdNotFound);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  return window ? static_cast<int>(window->id) : 0;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(hDlg, nIDDlgItem);
  return control ? SendMessageA(control, Msg, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND control = GetDlgItem(hDlg, nIDDlgItem);
  return control ? SetWindowTextA(control, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  HWND control = GetDlgItem(hDlg, nIDDlgItem);
  if (!control) {
    if (lpString && cchMax > 0) lpString[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, lpString, cchMax));
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  char text[16];
  if (bSigned)
    snprintf(text, sizeof text, "%d", static_cast<int>(uValue));
  else
    snprintf(text, sizeof text, "%u", uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, text);
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  if (lpTranslated) *lpTranslated = FALSE;
  HWND control = GetDlgItem(hDlg, nIDDlgItem);
  if (!control) return 0;
  char text[64];
  if (!GetWindowTextA(control, text, sizeof text)) text[0] = '\0';
  UINT value = 0;
  if (!parse_dialog_number(text, bSigned != FALSE, &value)) return 0;
  if (lpTranslated) *lpTranslated = TRUE;
  return value;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND control = GetDlgItem(hDlg, nIDButton);
  if (!control) return FALSE;
  SendMessageA(control, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND control = GetDlgItem(hDlg, nIDButton);
  return control ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

}  // extern "C"

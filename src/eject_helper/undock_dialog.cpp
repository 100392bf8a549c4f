// The "Undock Computer" dialog and the road from the shell's undock command to an eject request.
#include "eject_helper/dock_information.h"
#include "eject_helper/eject_helper.h"
#include "eject_helper/resource.h"
#include "shared/names.h"

namespace {

typedef BOOLEAN(WINAPI* IsPwrSuspendAllowedFn)(void);

// A 32-bit value of the dock service's parameter key; FALSE when it cannot be read as one.
BOOL ReadParameter(HKEY key, LPCSTR name, DWORD* value) {
  DWORD type = 0;
  DWORD size = sizeof(*value);
  // The size goes in as 4 bytes; a missing value, a longer one or another type makes this FALSE,
  // which the caller takes as switched off.
  return RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof(*value);
}

BOOL IsSleepAfterEjectOn() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QXESRV_PARAMETER_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD warm_undock = 0;
  DWORD mode = 0;
  // Both values must be there: warm undock non-zero and a mode of 1 or 2. A warm undock of 1 with
  // mode 0 or 3 gives FALSE.
  const BOOL on = ReadParameter(key, QXE_VALUE_ENABLE_WARM_UNDOCK, &warm_undock) && warm_undock != 0 &&
                  ReadParameter(key, QXE_VALUE_EJECT_AND_SLEEP_MODE, &mode) && (mode == 1 || mode == 2);
  RegCloseKey(key);
  return on;
}

BOOL IsSuspendAllowed() {
  HMODULE library = LoadLibraryA("PowrProf.dll");
  if (!library) return FALSE;
  IsPwrSuspendAllowedFn allowed =
      reinterpret_cast<IsPwrSuspendAllowedFn>(GetProcAddress(library, "IsPwrSuspendAllowed"));
  // The answer is stored before FreeLibrary, after which the function pointer can no longer be
  // relied on.
  const BOOL result = allowed && allowed() == 1;
  FreeLibrary(library);
  return result;
}

// Brings the dialog to the foreground from a program the user is not typing into: its thread's
// input joins the foreground window's for the moment of the switch.
void ForceForeground(HWND dialog) {
  const DWORD own_thread = GetWindowThreadProcessId(dialog, NULL);
  HWND foreground = GetForegroundWindow();
  const DWORD foreground_thread = foreground ? GetWindowThreadProcessId(foreground, NULL) : 0;
  AttachThreadInput(own_thread, foreground_thread, TRUE);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
  AttachThreadInput(own_thread, foreground_thread, FALSE);
}

void ActivateDialog(HWND dialog, WPARAM focus_eject) {
  SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, NULL, 0);
  ShowWindow(dialog, SW_SHOW);
  ForceForeground(dialog);
  // ShowCentredTopmost posts 1; RunUndockChoice posts 0 for a dialog already open, which leaves
  // out this move of the focus to the eject button.
  if (focus_eject == 1) SetFocus(GetDlgItem(dialog, IDC_EJECT));
}

void OnCommand(HWND dialog, WPARAM wparam) {
  // For a button the high word is the notification, 0 being a click; 1 marks an accelerator key.
  // Other notifications stop here.
  if (HIWORD(wparam) != 0 && HIWORD(wparam) != 1) return;
  switch (LOWORD(wparam)) {
    case IDCANCEL: ShowWindow(dialog, SW_HIDE); break;
    // The dialog stays open after a request; UpdateButton hides it when it finds the dock gone.
    case IDC_EJECT: RequestService(CMD_EJECT); break;
    case IDC_EJECT_SLEEP: RequestService(CMD_EJECT_SLEEP); break;
  }
}

INT_PTR CALLBACK UndockDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  HelperState& s = Helper();
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(dialog, IDC_EJECT, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(s.eject_icon));
      SendDlgItemMessageA(dialog, IDC_EJECT_SLEEP, BM_SETIMAGE, IMAGE_ICON,
                          reinterpret_cast<LPARAM>(s.eject_sleep_icon));
      return FALSE;
    case WM_COMMAND:
      OnCommand(dialog, wparam);
      return TRUE;
    case WM_DESTROY:
      DestroyIcon(s.eject_icon);
      DestroyIcon(s.eject_sleep_icon);
      s.eject_icon = s.eject_sleep_icon = NULL;
      // Makes the message loop and HideUndockDialog stop using the handle.
      s.undock_dialog = NULL;
      return FALSE;
  }
  if (message == s.messages.activate_dialog) {
    ActivateDialog(dialog, wparam);
    return TRUE;
  }
  return FALSE;
}

// Centred on the desktop as the integer halves come out (negative when the desktop is narrower).
void ShowCentredTopmost(HWND dialog) {
  RECT desktop;
  RECT own;
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(dialog, &own);
  // A dialog of 300 by 200 on a desktop of 1024 by 768 goes to x 362 and y 284.
  const int x = ((desktop.right - desktop.left) - (own.right - own.left)) / 2;
  const int y = ((desktop.bottom - desktop.top) - (own.bottom - own.top)) / 2;
  // SWP_NOSIZE makes the two zeros count for nothing. This call does not show the dialog; the
  // message posted next does.
  SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
  PostMessageA(dialog, Helper().messages.activate_dialog, 1, 0);
}

}  // namespace

HWND CreateUndockDialog(HWND owner) {
  return CreateDialogParamA(Helper().instance, MAKEINTRESOURCEA(IDD_UNDOCK), owner, UndockDialogProc, 0);
}

void HideUndockDialog() {
  HWND dialog = Helper().undock_dialog;
  if (dialog && IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
}

// The registry settings are tested first, so PowrProf.dll is not loaded when they already rule the
// choice out.
BOOL IsEjectSleepAvailable() { return IsSleepAfterEjectOn() && IsSuspendAllowed(); }

void RunUndockChoice() {
  HelperState& s = Helper();
  if (!IsDocked()) return;
  HWND dialog = s.undock_dialog;
  if (!dialog || !IsWindow(dialog)) return;
  if (IsWindowVisible(dialog)) {
    PostMessageA(dialog, s.messages.activate_dialog, 0, 0);
    return;
  }
  char name[SERVICE_EVENT_NAME_SIZE];
  ServiceEventName(CMD_EJECT, name);
  // Opened before anything is shown, so that no dialog appears when the service does not listen;
  // three tries, 500 ms apart.
  HANDLE eject = OpenServiceEvent(name, kRequestAttempts, kRetryIntervalMs);
  if (!eject) return;  // the service is not listening
  // Without sleep there is nothing to choose, so the eject request goes out at once on the event
  // already open.
  if (!IsEjectSleepAvailable()) {
    HideUndockDialog();
    SetEvent(eject);
    CloseHandle(eject);
    return;
  }
  // The dialog's buttons make their own request through RequestService, so this handle is not
  // needed any longer.
  CloseHandle(eject);
  ShowCentredTopmost(dialog);
}

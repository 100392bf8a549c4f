// The drive password prompt: a thread of its own shows dialog 101 and hands what the user types to
// the bay's firmware as keyboard scan codes, three tries at most. While it runs the PWD event is
// clear, so that the end of the session and a suspend wait for it.
#include <windows.h>

#include "swapbay/resource.h"
#include "swapbay/swapbay.h"

namespace {

const int kMaxTries = 3;
const int kPasswordLength = SWB_PASSWORD_SIZE - 1;
// MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST
const DWORD kCreateErrorStyle = 0x50040;
// MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST
const DWORD kNoticeStyle = 0x50030;
// A cancelled prompt ends within a few of its steps; one that does not answer is left to end by
// itself rather than hold the client window for ever.
const DWORD kCancelSteps = 100;

const BYTE kStateWaits = 0x99;
const BYTE kStateWaitsAgain = 0x91;

// The dialog's thread takes the foreground from whichever program has it.
void BringToForeground(HWND dialog) {
  HWND foreground = GetForegroundWindow();
  const DWORD own_thread = GetCurrentThreadId();
  const DWORD foreground_thread = foreground ? GetWindowThreadProcessId(foreground, NULL) : 0;
  if (foreground_thread && foreground_thread != own_thread) AttachThreadInput(own_thread, foreground_thread, TRUE);
  SetForegroundWindow(dialog);
  if (foreground_thread && foreground_thread != own_thread) AttachThreadInput(own_thread, foreground_thread, FALSE);
}

void EndPrompt(HWND dialog, PasswordRequest* request, LONG status) {
  request->status = status;
  DestroyWindow(dialog);
}

// OK: a password of one to ten characters ends this try; anything else leaves the dialog open.
void OnOk(HWND dialog, PasswordRequest* request) {
  // Read with room to spare, so that a text longer than the prompt takes is seen as such rather
  // than cut inside a character.
  char text[64];
  const int length = GetDlgItemTextA(dialog, IDC_PASSWORD, text, sizeof text);
  if (length > 0 && length <= kPasswordLength) {
    lstrcpynA(request->password, text, sizeof request->password);
    EndPrompt(dialog, request, SWB_PROMPT_OK);
  }
  SecureZeroMemory(text, sizeof text);
}

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  PasswordRequest* request = reinterpret_cast<PasswordRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_LIMITTEXT, kPasswordLength, 0);
      BringToForeground(dialog);
      return FALSE;
    case WM_COMMAND:
      if (!request) return FALSE;
      if (LOWORD(wparam) == IDOK) OnOk(dialog, request);
      else if (LOWORD(wparam) == IDCANCEL) EndPrompt(dialog, request, SWB_PROMPT_CANCELLED);
      return TRUE;
    case WM_SWB_PWDCANCEL:
      if (request) EndPrompt(dialog, request, SWB_PROMPT_CANCELLED);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return FALSE;
    default:
      return FALSE;
  }
}

// One try: the dialog until it is destroyed. FALSE when it could not be shown.
BOOL ShowPasswordDialog(PasswordRequest* request) {
  HWND dialog = CreateDialogParamA(Swb().instance, MAKEINTRESOURCEA(IDD_PASSWORD), NULL, PasswordDialogProc,
                                   reinterpret_cast<LPARAM>(request));
  if (!dialog) return FALSE;
  request->dialog = dialog;
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    if (IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  request->dialog = NULL;
  return TRUE;
}

DWORD WINAPI PasswordPromptThread(LPVOID parameter) {
  PasswordRequest* request = static_cast<PasswordRequest*>(parameter);
  for (int attempt = 1;; ++attempt) {
    request->status = SWB_PROMPT_CANCELLED;
    // A dialog that cannot be made ends the prompt as cancelled: waiting would keep the PWD event
    // clear and deny every suspend.
    if (!ShowPasswordDialog(request) || request->status != SWB_PROMPT_OK) break;
    const DWORD sent = SendDrivePassword(request->password, request->state_code);
    SecureZeroMemory(request->password, sizeof request->password);
    if (sent == 1) break;
    if (attempt >= kMaxTries) {
      request->status = SWB_PROMPT_CANCELLED;
      SendConsoleMessage(IDS_RETRY_OVER, kNoticeStyle);
      break;
    }
    request->status = SWB_PROMPT_AGAIN;
  }
  PostMessageA(request->notify_window, WM_SWB_PWDDONE, 0, 0);
  HANDLE thread = static_cast<HANDLE>(InterlockedExchangePointer(&request->thread, NULL));
  if (thread) CloseHandle(thread);
  return 0;
}

}  // namespace

BOOL StartPasswordPrompt() {
  SwbState& s = Swb();
  PasswordRequest& request = s.prompt;
  if (request.thread) return FALSE;
  const BYTE state_code = GetDrivePasswordState();
  if (state_code != kStateWaits && state_code != kStateWaitsAgain) return FALSE;
  request.state_code = state_code;
  request.notify_window = s.client_window;
  if (s.password_event) ResetEvent(s.password_event);
  // The thread may end and clear its own field before CreateThread returns here.
  HANDLE thread = CreateThread(NULL, 0, PasswordPromptThread, &request, CREATE_SUSPENDED, NULL);
  if (!thread) {
    if (s.password_event) SetEvent(s.password_event);
    char text[256];
    char caption[128];
    LoadSwbString(IDS_PROMPT_CREATE_ERROR, text, sizeof text);
    LoadSwbString(IDS_TITLE, caption, sizeof caption);
    MessageBoxA(s.client_window, text, caption, kCreateErrorStyle);
    return FALSE;
  }
  request.thread = thread;
  ResumeThread(thread);
  return TRUE;
}

void CancelPasswordPrompt() {
  PasswordRequest& request = Swb().prompt;
  HANDLE thread = request.thread;
  if (!thread) return;
  HANDLE waitable = NULL;
  // The thread closes its own handle as it ends; wait on a copy of it.
  if (!DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &waitable, SYNCHRONIZE, FALSE, 0)) return;
  for (DWORD step = 0; step < kCancelSteps; ++step) {
    HWND dialog = request.dialog;
    if (dialog) SendNotifyMessageA(dialog, WM_SWB_PWDCANCEL, 0, 0);
    if (WaitForSingleObject(waitable, kPromptCancelStepMs) != WAIT_TIMEOUT) break;
  }
  CloseHandle(waitable);
}

BOOL WaitPasswordDone() {
  HANDLE event = Swb().password_event;
  if (!event) return FALSE;
  for (;;) {
    const DWORD waited = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_SENDMESSAGE | QS_ALLPOSTMESSAGE);
    if (waited == WAIT_OBJECT_0) return TRUE;
    if (waited != WAIT_OBJECT_0 + 1) return FALSE;
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Left for the message loop that owns the thread.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return FALSE;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

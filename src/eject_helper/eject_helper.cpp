// The eject helper's entry: the single-instance test, the machine check and the message loop.
#include "eject_helper/eject_helper.h"

#include "process_local.h"
#include "shared/control_driver.h"
#include "shared/names.h"

namespace {

ProcessLocal<HelperState> helper_state;

// The docking service must be switched on in the control driver's firmware. The register session
// is closed again only when this check opened it.
BOOL MachineCheckPasses() {
  HANDLE device = CreateFileA(KORVD_DEVICE, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  DWORD out[6];
  BOOL passes = FALSE;
  if (RegisterCall(device, REGISTER_OPEN, 0, 0, out)) {
    // Taken out of `out` now because the read below overwrites the buffer, and the close depends
    // on it.
    const WORD opened = LOWORD(out[0]);
    if (opened == REGISTER_STATUS_OPENED || opened == REGISTER_STATUS_ALREADY_OPEN) {
      passes = RegisterCall(device, REGISTER_READ, REGISTER_ITEM_DOCKING_SERVICE, 0, out) && out[0] == 1 &&
               LOWORD(out[2]) == 1;
      if (opened == REGISTER_STATUS_OPENED) RegisterCall(device, REGISTER_CLOSE, 0, 0, out);
    }
  }
  CloseHandle(device);
  return passes;
}

void RegisterMessages(HelperMessages& messages) {
  RegisterEjectHelperMessages(&messages);
  messages.activate_dialog = RegisterWindowMessageA(WM_QXEEJ_ACT_DLG_NAME);
  messages.service_control = RegisterWindowMessageA(QXESRV_CTL_MESSAGE);
}

void RunMessageLoop() {
  MSG msg;
  // GetMessageA gives 0 for WM_QUIT and -1 on an error; `> 0` ends the loop on both.
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    // Read afresh for each message, because the dialog's WM_DESTROY sets it to null.
    // IsDialogMessageA gives the modeless dialog its Tab, Enter and Esc keys, and a message it
    // took must not be dispatched again.
    HWND dialog = Helper().undock_dialog;
    if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

HelperState& Helper() { return *helper_state; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (FindWindowA(QXEEJM_CLASS, QXEEJM_WINDOW_TITLE)) return 0;
  if (!MachineCheckPasses()) return 0;
  HelperState& s = Helper();
  ZeroMemory(&s, sizeof(s));
  s.instance = instance;
  s.console_attached = TRUE;
  s.dock_driver = INVALID_HANDLE_VALUE;
  // Messages and descriptor must be ready before CreateMainWindow: WM_CREATE runs inside it and
  // already sends registered messages and creates the session event.
  RegisterMessages(s.messages);
  if (!BuildEveryoneDescriptor(&s.descriptor)) return 0;
  // Manual reset, so that a single SetEvent in OnDestroy reaches all threads that wait on it and
  // stays set.
  s.quit_event = CreateEventA(NULL, TRUE, FALSE, NULL);
  if (!s.quit_event || !CreateMainWindow(instance)) {
    if (s.quit_event) CloseHandle(s.quit_event);
    FreeEveryoneDescriptor(&s.descriptor);
    return 0;
  }
  s.dock_driver = CreateFileA(KORVG_DEVICE, 0, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  // Closing by message lets the loop run OnDestroy, which stops the workers that CreateMainWindow
  // has already started.
  if (s.dock_driver == INVALID_HANDLE_VALUE) PostMessageA(s.main_window, WM_CLOSE, 0, 0);
  RunMessageLoop();
  FreeEveryoneDescriptor(&s.descriptor);
  if (s.dock_driver != INVALID_HANDLE_VALUE) CloseHandle(s.dock_driver);
  CloseHandle(s.quit_event);
  return 0;
}

// The hook library's state and its two hook procedures.
//
// One block of state is shared by every process that maps the library (the hook handles, the
// button status, the helper's window and the registered toolbar); each process has its own module
// handle, log-off pane flag and registered message numbers. The hook procedures run in whatever
// thread the message reaches, usually the shell's, so they never wait for the helper: every
// report is a notification.
#include "menu_hook/menu_hook.h"

#include <commctrl.h>
#include <string.h>

#include "process_local.h"
#include "shared/eject_messages.h"
#include "shared/names.h"

namespace {

struct SharedHookState {
  HHOOK call_window_hook = nullptr;
  HHOOK get_message_hook = nullptr;
  DWORD button_status = UDBTN_HIDDEN;
  HWND receiver = nullptr;
  HWND registered_toolbar = nullptr;
};

struct ProcessHookState : EjectHelperMessages {
  HINSTANCE module = nullptr;
  BOOL logoff_pane_created = FALSE;
};

AMBRIX_SHARED_DATA SharedSection<SharedHookState> shared_state;
ProcessLocal<ProcessHookState> process_state;

// The empty string whose address goes with the work-area broadcast.
const char kEmptySetting[] = "";

constexpr int kStringProbeLength = 260;

// Whether `text` points at a string the hook may read: neither null nor an atom, and readable
// for up to kStringProbeLength characters.
BOOL IsReadableString(LPCSTR text) {
  return text && !IS_INTRESOURCE(text) && !IsBadStringPtrA(text, kStringProbeLength);
}

// The eject helper's window while it exists. A handle is checked by its class as well, so that a
// report never goes to another program's window that happens to reuse a dead helper's handle.
HWND LiveReceiver() {
  HWND receiver = shared_state->receiver;
  if (!receiver || !IsWindow(receiver)) return nullptr;
  char class_name[64];
  if (!GetClassNameA(receiver, class_name, sizeof class_name) || strcmp(class_name, QXEEJM_CLASS) != 0)
    return nullptr;
  return receiver;
}

void Report(UINT message, WPARAM wparam) {
  if (HWND receiver = LiveReceiver()) SendNotifyMessageA(receiver, message, wparam, 0);
}

void BroadcastWorkAreaChange() {
  BroadcastSystemMessageA(BSF_POSTMESSAGE, nullptr, WM_SETTINGCHANGE, SPI_SETWORKAREA,
                          reinterpret_cast<LPARAM>(kEmptySetting));
}

// Shows (status UDBTN_SHOWN) or hides the undock button of the toolbar `toolbar`. The status
// changes first, so the hide request below is not taken for the shell's own.
void SetUndockButton(HWND toolbar, DWORD status) {
  shared_state->button_status = status;
  SendMessageA(toolbar, TB_HIDEBUTTON, SHELL_UNDOCK_BUTTON, status == UDBTN_HIDDEN ? 1 : 0);
  BroadcastWorkAreaChange();
}

BOOL IsLogoffPaneCreation(const CREATESTRUCTA* create) {
  if (!create || !IsReadableString(create->lpszName) || !IsReadableString(create->lpszClass)) return FALSE;
  return create->lpszClass[0] != '\0' && strcmp(create->lpszClass, SHELL_LOGOFF_PANE_CLASS) == 0;
}

void OnSentMessage(const CWPSTRUCT& sent) {
  ProcessHookState& state = *process_state;
  SharedHookState& shared = *shared_state;
  switch (sent.message) {
    case TB_HIDEBUTTON:
      // The shell hiding the button that the helper had shown: let the helper show it again.
      if (sent.wParam == SHELL_UNDOCK_BUTTON && sent.lParam == 1 && shared.button_status == UDBTN_SHOWN)
        Report(state.hook_menu, 1);
      return;
    case TB_GETITEMRECT:
      // The first layout of a new log-off pane: its toolbar is ready for the button.
      if (sent.wParam == 1 && state.logoff_pane_created) {
        Report(state.hook_menu, 1);
        state.logoff_pane_created = FALSE;
      }
      return;
    case WM_CREATE:
      if (IsLogoffPaneCreation(reinterpret_cast<const CREATESTRUCTA*>(sent.lParam))) state.logoff_pane_created = TRUE;
      return;
    case WM_DESTROY:
      // Forgotten even with no helper to tell, so that a later window with the same handle is
      // not taken for the toolbar.
      if (shared.registered_toolbar && sent.hwnd == shared.registered_toolbar) {
        Report(state.toolbar_destroyed, reinterpret_cast<WPARAM>(sent.hwnd));
        shared.registered_toolbar = nullptr;
      }
      return;
  }
  if (sent.message == state.show_button) {
    SetUndockButton(reinterpret_cast<HWND>(sent.lParam), UDBTN_SHOWN);
  } else if (sent.message == state.hide_button) {
    SetUndockButton(reinterpret_cast<HWND>(sent.lParam), UDBTN_HIDDEN);
  } else if (sent.message == state.register_toolbar) {
    shared.registered_toolbar = reinterpret_cast<HWND>(sent.wParam);
  }
}

LRESULT CALLBACK CallWindowHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0) OnSentMessage(*reinterpret_cast<const CWPSTRUCT*>(lparam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL IsTaskbarUndockCommand(const MSG& msg) {
  if (msg.message != WM_COMMAND || msg.wParam != SHELL_UNDOCK_COMMAND || !IsWindow(msg.hwnd)) return FALSE;
  char class_name[64];
  if (!GetClassNameA(msg.hwnd, class_name, sizeof class_name)) return FALSE;
  return lstrcmpiA(class_name, SHELL_TASKBAR_CLASS) == 0;
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0 && IsTaskbarUndockCommand(*reinterpret_cast<const MSG*>(lparam))) {
    // The shell's undock command: the helper offers its own dialog. The message itself goes on
    // to the taskbar unchanged; later hooks do not see it.
    Report(process_state->undock_command, 0);
    return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    process_state->module = instance;
    RegisterEjectHelperMessages(&*process_state);
  }
  return TRUE;
}

extern "C" {

BOOL WINAPI CheckHookHandle(void) {
  return shared_state->call_window_hook && shared_state->get_message_hook ? 1 : 0;
}

BOOL WINAPI QxeHookInst(HWND target, HWND receiver) {
  SharedHookState& shared = *shared_state;
  shared.receiver = receiver;
  const DWORD thread = target ? GetWindowThreadProcessId(target, nullptr) : 0;
  if (shared.call_window_hook || shared.get_message_hook) return 0;
  shared.call_window_hook = SetWindowsHookExA(WH_CALLWNDPROC, CallWindowHook, process_state->module, thread);
  shared.get_message_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, process_state->module, thread);
  if (!shared.call_window_hook || !shared.get_message_hook) return 0;
  // With no target window this goes to the caller's own queue, which wakes its message loop.
  PostMessageA(target, WM_NULL, 0, 0);
  return 1;
}

BOOL WINAPI QxeHookUnInst(void) {
  SharedHookState& shared = *shared_state;
  const BOOL call_removed = UnhookWindowsHookEx(shared.call_window_hook);
  const BOOL get_removed = UnhookWindowsHookEx(shared.get_message_hook);
  shared.call_window_hook = nullptr;
  shared.get_message_hook = nullptr;
  shared.button_status = UDBTN_HIDDEN;
  shared.receiver = nullptr;
  return call_removed && get_removed ? 1 : 0;
}

DWORD WINAPI UndockBtnStatus(void) { return shared_state->button_status; }

}  // extern "C"

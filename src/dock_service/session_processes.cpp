#include "dock_service/session_processes.h"

#include <wtsapi32.h>

#include "dock_service/resource.h"
#include "dock_service/settings.h"
#include "process_local.h"
#include "shared/named_events.h"
#include "shared/names.h"

namespace {

#define PROCESSING_TIMER 0x414E494D
#define PROCESSING_FRAME_MS 125
#define DIALOG_THREAD_GRACE_MS 5000
#define FOREGROUND_PROBE_MS 100
#define MESSAGE_TEXT_CHARS 4096
// wsprintfA stores at most 1024 characters and the NUL, whatever the format and its arguments.
#define WSPRINTF_OUTPUT_CHARS 1025
#define NOTICE_EVENT_NAME_CHARS 128
#define NOTICE_CLOSED 2

// The service's hold on the processing dialog's event, from StartProcessingDialog to
// ReleaseProcessingDialog.
struct ProcessingHold {
  HANDLE event;
  EveryoneDescriptor descriptor;
};
ProcessLocal<ProcessingHold> processing_hold(ProcessingHold{});

// The processing-dialog process's dialog: its window (null until it exists) and animation frame.
struct ProcessingDialog {
  HWND window;
  int kind;
  UINT frame;
};
ProcessLocal<ProcessingDialog> processing_dialog(ProcessingDialog{});

// The notice process's dialog window, null while there is none.
ProcessLocal<HWND> notice_window(static_cast<HWND>(NULL));

struct NoticeKind {
  LPCSTR event_name;
  UINT text_id;
  LPCSTR system_icon;
  DWORD notify_selector;
};

const NoticeKind kNoticeKinds[] = {
    {QXE_NOTIFY_UNDOCK_COMPLETE, IDS_UNDOCK_COMPLETE, IDI_INFORMATION, NOTIFY_UNDOCK_COMPLETE},
    {QXE_NOTIFY_DOCK_WHEN_DC, IDS_DOCKED_ON_BATTERY, IDI_WARNING, NOTIFY_DOCK_WHEN_DC},
};

// What the notice dialog thread needs; allocated by the main thread, freed by the dialog thread.
struct NoticeRecord {
  int kind;
  LPCSTR system_icon;
  UINT text_id;
  HWND* window;
  CHAR event_name[NOTICE_EVENT_NAME_CHARS];
};

HINSTANCE Module() { return GetModuleHandleA(NULL); }

// Closes a session process's dialog: WM_CLOSE to its window (bounded, so a hung dialog thread
// cannot hold the main thread), then up to 5000 ms for the thread before it is terminated.
void CloseDialogThread(HWND window, HANDLE thread) {
  if (window) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, DIALOG_THREAD_GRACE_MS, &ignored);
  }
  if (!thread) return;
  if (WaitForSingleObject(thread, DIALOG_THREAD_GRACE_MS) == WAIT_TIMEOUT) TerminateThread(thread, 0xFFFFFFFF);
  CloseHandle(thread);
}

INT_PTR CALLBACK ProcessingDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  ProcessingDialog& state = processing_dialog.get();
  switch (message) {
    case WM_INITDIALOG: {
      state.window = dialog;
      CHAR text[256];
      if (LoadStringA(Module(), state.kind == PROCESSING_DOCK ? IDS_DOCKING_NOW : IDS_UNDOCKING_NOW, text,
                      sizeof text) > 0)
        SetDlgItemTextA(dialog, IDC_PROCESSING_TEXT, text);
      SetTimer(dialog, PROCESSING_TIMER, PROCESSING_FRAME_MS, NULL);
      state.frame = 0;
      BringToForeground(dialog);
      return TRUE;
    }
    case WM_TIMER: {
      if (wparam != PROCESSING_TIMER) return FALSE;
      HICON icon = LoadIconA(Module(), MAKEINTRESOURCEA(IDI_PROCESSING_FIRST + state.frame));
      HWND control = GetDlgItem(dialog, IDC_PROCESSING_ICON);
      if (control && icon) {
        SendMessageA(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        state.frame = (state.frame + 1) % IDI_PROCESSING_FRAMES;
      }
      return TRUE;
    }
    case WM_CLOSE:
      KillTimer(dialog, PROCESSING_TIMER);
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

DWORD WINAPI ProcessingDialogThread(LPVOID) {
  const INT_PTR result =
      DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_PROCESSING), NULL, ProcessingDialogProc, 0);
  processing_dialog->window = NULL;
  return static_cast<DWORD>(result);
}

INT_PTR CALLBACK NoticeDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      NoticeRecord* record = reinterpret_cast<NoticeRecord*>(lparam);
      *record->window = dialog;
      CHAR text[MESSAGE_TEXT_CHARS + 1];
      if (LoadStringA(Module(), record->text_id, text, sizeof text) > 0)
        SetDlgItemTextA(dialog, IDC_NOTICE_TEXT, text);
      HICON icon = LoadIconA(NULL, record->system_icon);
      if (icon) SendDlgItemMessageA(dialog, IDC_NOTICE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      EnableWindow(GetDlgItem(dialog, IDC_NOTICE_DONT_SHOW), CanWriteSettings());
      BringToForeground(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        EndDialog(dialog, IsDlgButtonChecked(dialog, IDC_NOTICE_DONT_SHOW) == BST_CHECKED ? 0 : 1);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, NOTICE_CLOSED);
      return TRUE;
  }
  return FALSE;
}

// Shows the notice and acts on the answer: 0 turns the notice off (and tells an open settings
// applet), 1 keeps it on, a close (2) changes nothing and leaves the notice event to the service.
DWORD WINAPI NoticeDialogThread(LPVOID parameter) {
  NoticeRecord* record = static_cast<NoticeRecord*>(parameter);
  const INT_PTR result = DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_NOTICE), NULL, NoticeDialogProc,
                                         reinterpret_cast<LPARAM>(record));
  *record->window = NULL;
  if (result != NOTICE_CLOSED) {
    // A dialog that could not be shown (-1) has no answer to store: the Notify value keeps its
    // meaning, and only the wait of the main thread ends.
    if (result == 0 || result == 1) {
      WriteNotifySetting(kNoticeKinds[record->kind].notify_selector, static_cast<DWORD>(result));
      if (result == 0) SignalNamedEvent(QXE_SRV_SETTINGS_EVENT);
    }
    SignalNamedEvent(record->event_name);
  }
  HeapFree(GetProcessHeap(), 0, record);
  return static_cast<DWORD>(result);
}

BOOL NoticeIsEnabled(int kind) {
  return kind == NOTICE_UNDOCK_COMPLETE ? Settings().notify_undock_complete : Settings().notify_dock_when_dc;
}

// Kind 1 speaks of running on battery: it is shown only when the power source is known to be
// the battery.
BOOL RunsOnBattery() {
  SYSTEM_POWER_STATUS status;
  return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
}

HANDLE StartNoticeDialog(int kind) {
  NoticeRecord* record =
      static_cast<NoticeRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NoticeRecord)));
  if (!record) return NULL;
  record->kind = kind;
  record->system_icon = kNoticeKinds[kind].system_icon;
  record->text_id = kNoticeKinds[kind].text_id;
  record->window = &notice_window.get();
  lstrcpynA(record->event_name, kNoticeKinds[kind].event_name, NOTICE_EVENT_NAME_CHARS);
  DWORD id = 0;
  HANDLE thread = CreateThread(NULL, 0, NoticeDialogThread, record, 0, &id);
  if (!thread) HeapFree(GetProcessHeap(), 0, record);
  return thread;
}

}  // namespace

BOOL LaunchInConsoleSession(LPCSTR command_switch) {
  CHAR path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  // The quoted path, a space and the switch; a switch that does not fit is refused.
  CHAR command_line[MAX_PATH + 64];
  if (lstrlenA(command_switch) > static_cast<int>(sizeof command_line) - static_cast<int>(length) - 4) return FALSE;
  wsprintfA(command_line, "\"%s\" %s", path, command_switch);

  HANDLE token = NULL;
  if (!WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &token)) return FALSE;
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof info);
  const BOOL created = CreateProcessAsUserA(token, path, command_line, NULL, NULL, FALSE, DETACHED_PROCESS, NULL,
                                            NULL, &startup, &info);
  if (created) {
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(token);
  return created;
}

BOOL StartProcessingDialog(int kind) {
  if (!IsNamedEventFree(QXE_NOTIFY_DOCK_UNDOCK_PROC)) return FALSE;
  ProcessingHold& hold = processing_hold.get();
  if (hold.event) {
    CloseHandle(hold.event);
    FreeEveryoneDescriptor(&hold.descriptor);
    hold.event = NULL;
  }
  hold.event = CreateGlobalEvent(QXE_NOTIFY_DOCK_UNDOCK_PROC, &hold.descriptor);
  if (!hold.event) return FALSE;
  // A released event can outlive the release while the old dialog process still holds it; the new
  // dialog must not find it signalled.
  ResetEvent(hold.event);
  return LaunchInConsoleSession(kind == PROCESSING_DOCK ? "/CreateDockProc" : "/CreateUndockProc");
}

BOOL ReleaseProcessingDialog() {
  ProcessingHold& hold = processing_hold.get();
  if (!hold.event) return TRUE;
  const BOOL signalled = SetEvent(hold.event);
  CloseHandle(hold.event);
  FreeEveryoneDescriptor(&hold.descriptor);
  hold.event = NULL;
  return signalled;
}

int ShowSessionMessage(UINT text_id, LPCSTR argument, UINT style) {
  HWND control_window = FindWindowA(QXESRV_CLASS, QXESRV_WINDOW_TITLE);
  if (control_window) BringToForeground(control_window);

  CHAR text[MESSAGE_TEXT_CHARS + 1];
  if (LoadStringA(Module(), text_id, text, sizeof text) <= 0) text[0] = '\0';
  // wsprintfA never stores more than WSPRINTF_OUTPUT_CHARS, so the text and a long argument (a
  // device name of up to 1023 characters) cannot overrun this buffer; a longer message is cut at
  // 1024 characters.
  CHAR formatted[MESSAGE_TEXT_CHARS + WSPRINTF_OUTPUT_CHARS];
  LPSTR message = text;
  if (argument) {
    wsprintfA(formatted, text, argument);
    message = formatted;
  }
  CHAR caption[256];
  if (LoadStringA(Module(), IDS_CAPTION, caption, sizeof caption) <= 0) caption[0] = '\0';

  DWORD response = 0;
  if (!WTSSendMessageA(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), caption, lstrlenA(caption),
                       message, lstrlenA(message), style | MB_SYSTEMMODAL | MB_SERVICE_NOTIFICATION, 0, &response,
                       TRUE))
    return IDCANCEL;
  return static_cast<int>(response);
}

namespace {

// Whether the thread of `window` takes its messages now. Once two threads share their input, the
// activation of one waits for the other: joining a thread that waits for the user (the service's
// control thread in its message box) would hold this one until the box is answered.
BOOL IsAnswering(HWND window) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, FOREGROUND_PROBE_MS, &ignored) !=
         0;
}

}  // namespace

BOOL BringToForeground(HWND window) {
  DWORD saved_timeout = 0;
  const BOOL have_timeout = SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved_timeout, 0);
  SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, NULL, 0);
  const HWND foreground = GetForegroundWindow();
  const DWORD window_thread = GetWindowThreadProcessId(window, NULL);
  const DWORD foreground_thread = GetWindowThreadProcessId(foreground, NULL);
  const BOOL attached = window_thread && foreground_thread && window_thread != foreground_thread &&
                        IsAnswering(foreground) && AttachThreadInput(window_thread, foreground_thread, TRUE);
  const BOOL result = SetForegroundWindow(window);
  if (attached) AttachThreadInput(window_thread, foreground_thread, FALSE);
  if (have_timeout)
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(saved_timeout)),
                          0);
  return result;
}

void RunProcessingDialogProcess(int kind) {
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, QXE_NOTIFY_DOCK_UNDOCK_PROC);
  if (!event) return;
  ProcessingDialog& state = processing_dialog.get();
  state.window = NULL;
  state.kind = kind;
  DWORD id = 0;
  HANDLE thread = CreateThread(NULL, 0, ProcessingDialogThread, NULL, 0, &id);
  if (thread) {
    WaitForSingleObject(event, INFINITE);
    CloseDialogThread(state.window, thread);
  }
  CloseHandle(event);
}

void RunNoticeProcess(int kind) {
  if (kind != NOTICE_UNDOCK_COMPLETE && kind != NOTICE_DOCK_WHEN_DC) return;
  const NoticeKind& notice = kNoticeKinds[kind];
  if (!IsNamedEventFree(notice.event_name)) return;  // a notice of this kind is up already
  EveryoneDescriptor descriptor;
  HANDLE event = CreateGlobalEvent(notice.event_name, &descriptor);
  if (!event) return;
  // Left signalled by a notice whose process is still ending: this notice starts unanswered.
  ResetEvent(event);

  notice_window.get() = NULL;
  HANDLE thread = NULL;
  if (!NoticeIsEnabled(kind)) {
    SetEvent(event);
  } else if (kind == NOTICE_DOCK_WHEN_DC && !RunsOnBattery()) {
    // Nothing to say while AC is present; the service ends this process with the event.
  } else {
    thread = StartNoticeDialog(kind);
    if (!thread) SetEvent(event);
  }
  WaitForSingleObject(event, INFINITE);
  CloseDialogThread(notice_window.get(), thread);
  CloseHandle(event);
  FreeEveryoneDescriptor(&descriptor);
}

// The control machinery: the wait event the dock service waits on, and the thread that turns each
// setting of the session's control event into a control request to the main window.
#include <windows.h>

#include "display_keeper/display_keeper.h"
#include "shared/named_events.h"
#include "shared/names.h"

namespace {

#define CONTROL_EVENT_NAME_SIZE 64

void ControlEventName(LPSTR name) { wsprintfA(name, QXE_RZCTL_CONTROL_EVENT_FORMAT, Keeper().session); }

DWORD WINAPI ControlEventThread(LPVOID) {
  KeeperState& s = Keeper();
  CHAR name[CONTROL_EVENT_NAME_SIZE];
  ControlEventName(name);
  EveryoneDescriptor descriptor;
  HANDLE event = CreateGlobalEvent(name, &descriptor);
  if (!event) return 0;
  while (!s.stop) {
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0 || s.stop) break;
    SendMessageA(s.main_window, WM_RZCTL_CONTROL, 0, 0);
    // A setting that came while the request was handled is consumed here.
    ResetEvent(event);
  }
  CloseHandle(event);
  FreeEveryoneDescriptor(&descriptor);
  return 0;
}

// Waits up to `timeout_ms` for `thread` to end while answering what other threads send to this
// one. The control-event thread may be inside its send to the main window at this moment; were
// the sends left unanswered it could not end, and it would have to be terminated while it may
// hold the window system's locks.
BOOL WaitAnsweringSends(HANDLE thread, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    const DWORD remaining = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
    const DWORD waited = MsgWaitForMultipleObjects(1, &thread, FALSE, remaining, QS_SENDMESSAGE);
    if (waited == WAIT_OBJECT_0) return TRUE;
    if (waited != WAIT_OBJECT_0 + 1) return FALSE;
    // Peeking hands the waiting sends to the window procedure; nothing posted is removed.
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
}

}  // namespace

void StartControl() {
  KeeperState& s = Keeper();
  if (s.control_thread || s.wait_event) StopControl();
  s.wait_event = CreateGlobalEvent(QXE_RZCTL_WAIT_EVENT, &s.wait_descriptor);
  // The event may be left from an earlier keeper; the service waits for it to be set anew.
  if (s.wait_event) ResetEvent(s.wait_event);
  s.stop = 0;
  DWORD id = 0;
  s.control_thread = CreateThread(NULL, 0, ControlEventThread, NULL, 0, &id);
}

void StopControl() {
  KeeperState& s = Keeper();
  if (s.control_thread) {
    s.stop = 1;
    CHAR name[CONTROL_EVENT_NAME_SIZE];
    ControlEventName(name);
    BOOL ended = FALSE;
    for (DWORD attempt = 0; attempt < kControlStopAttempts && !ended; ++attempt) {
      SignalNamedEvent(name);
      ended = WaitAnsweringSends(s.control_thread, kControlStopWaitMs);
    }
    if (!ended) TerminateThread(s.control_thread, 0);
    CloseHandle(s.control_thread);
    s.control_thread = NULL;
  }
  if (s.wait_event) {
    SetEvent(s.wait_event);
    CloseHandle(s.wait_event);
    s.wait_event = NULL;
    FreeEveryoneDescriptor(&s.wait_descriptor);
  }
}

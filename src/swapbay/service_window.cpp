// The service window: it owns the global bay events, turns each one a client sets into a control
// message handled on its own thread, and answers the power broadcasts so that the bay drive is
// detached before the machine sleeps.
#include <windows.h>

#include <wtsapi32.h>

#include "swapbay/resource.h"
#include "swapbay/swapbay.h"

namespace {

// Turns events set by other processes into work on the window's thread. RecvComThread waits on the
// named events and passes each one on as the registered control message; MainSrvWndProc hands it
// to OnControlMessage, so settings and device work run one at a time with the power broadcasts.
// OnCreate prepares the descriptor, the password event and the event thread, and OnClose undoes
// the registration and signals the end. The detached_for_sleep flag links the power broadcasts of
// one sleep attempt.
const DWORD kEventCount = 5;
// Paired by position with kEventNames: index 1 is SWB_INSERTED_EVENT and gives 0x0010. The last
// name, the end event, has no code, so a new event must go before it in both tables.
const DWORD kEventCodes[kEventCount - 1] = {SWB_CODE_SETTINGS, SWB_CODE_INSERTED, SWB_CODE_REMOVED,
                                             SWB_CODE_PROMPT_DONE};
const LPCSTR kEventNames[kEventCount] = {SWB_SETTINGS_EVENT, SWB_INSERTED_EVENT, SWB_REMOVED_EVENT,
                                         SWB_PROMPT_DONE_EVENT, SWB_END_EVENT};
// MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST
const DWORD kNoticeStyle = 0x50030;

struct ComThreadRecord {
  HWND window;
  HANDLE events[kEventCount];
};

// Owns the record and its handles from the moment it starts, and frees them on the way out.
DWORD WINAPI RecvComThread(LPVOID parameter) {
  ComThreadRecord* record = static_cast<ComThreadRecord*>(parameter);
  SwbState& s = Swb();
  DWORD failures = 0;
  while (s.com_running) {
    const DWORD waited = WaitForMultipleObjects(kEventCount, record->events, FALSE, INFINITE);
    // Unsigned, so WAIT_FAILED (0xFFFFFFFF) lies beyond both index tests and lands in the failure
    // branches.
    const DWORD index = waited - WAIT_OBJECT_0;
    if (index < kEventCount - 1) {
      // Does not wait for the window, so slow device work there does not keep this thread from its
      // next wait.
      SendNotifyMessageA(record->window, s.ctl_message, kEventCodes[index], 0);
      ResetEvent(record->events[index]);
    } else if (index == kEventCount - 1) {
      s.com_running = FALSE;
    } else if (++failures >= kComWaitFailures) {
      // A wait that keeps failing (an event is missing) must not spin: give up after a few tries.
      s.com_running = FALSE;
    } else {
      // With 10 failures allowed and 1000 ms between them, the thread sleeps nine times and gives
      // up after about nine seconds.
      Sleep(kComWaitRetryMs);
    }
  }
  for (DWORD i = 0; i < kEventCount; ++i)
    if (record->events[i]) CloseHandle(record->events[i]);
  HeapFree(GetProcessHeap(), 0, record);
  return 0;
}

void StartComThread(HWND window) {
  SwbState& s = Swb();
  ComThreadRecord* record =
      static_cast<ComThreadRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ComThreadRecord)));
  if (!record) return;
  record->window = window;
  for (DWORD i = 0; i < kEventCount; ++i) record->events[i] = CreateOrOpenEvent(kEventNames[i], FALSE);
  // Set before the thread exists, because its loop tests the flag first and would end at once.
  s.com_running = TRUE;
  s.com_thread = CreateThread(NULL, 0, RecvComThread, record, 0, NULL);
  // No thread took the record over, so it is still this function's to free.
  if (!s.com_thread) {
    s.com_running = FALSE;
    for (DWORD i = 0; i < kEventCount; ++i)
      if (record->events[i]) CloseHandle(record->events[i]);
    HeapFree(GetProcessHeap(), 0, record);
  }
}

void OnCreate(HWND window) {
  SwbState& s = Swb();
  // From here on ControlHandler can find the window and ask it to close.
  s.service_window = window;
  // Must come before the events below, which CreateOrOpenEvent creates with this descriptor.
  s.has_descriptor = BuildEveryoneDescriptor(&s.descriptor);
  if (!s.has_descriptor) ReportSwbEvent(SWB_EVENT_ERROR, GetLastError(), "QXESWB3(Srv) :[QXESWB31]GetWorldSid   Error ");
  ReadSettings(FALSE);
  // The users' sessions are not the service's own, so notices for all sessions are asked for.
  WTSRegisterSessionNotification(window, NOTIFY_FOR_ALL_SESSIONS);
  s.password_event = CreateOrOpenEvent(SWB_PASSWORD_EVENT, TRUE);
  if (!s.password_event)
    ReportSwbEvent(SWB_EVENT_ERROR, GetLastError(),
                   "QXESWB3(Srv) :[QXESWB31]CreateExclusiveEventHandle Create Error   Error ");
  StartComThread(window);
}

// Ends the message loop through WM_QUIT; the window itself is destroyed by the DefWindowProcA call
// that follows in MainSrvWndProc.
void OnClose(HWND window) {
  SwbState& s = Swb();
  WTSUnRegisterSessionNotification(window);
  SignalSwbEvent(SWB_CODE_END);
  if (s.has_descriptor) FreeEveryoneDescriptor(&s.descriptor);
  s.has_descriptor = FALSE;
  PostQuitMessage(0);
}

void OnControlMessage(WPARAM code) {
  switch (code) {
    case SWB_CODE_SETTINGS:
      ReadSettings(FALSE);
      break;
    case SWB_CODE_INSERTED:
      RepDev();
      break;
    case SWB_CODE_REMOVED:
      DetachSwapbayDevice();
      break;
    case SWB_CODE_PROMPT_DONE:
      // The result is not used: RepDev runs either way.
      PwdHddConnectCheck();
      RepDev();
      break;
    default:
      break;
  }
}

void OnReenumerate() {
  const CONFIGRET result = ReEnumIDEDev();
  if (result != CR_SUCCESS) ReportSwbEvent(SWB_EVENT_WARNING, result, "QXESWB3 :ReEnumIDEDev ");
  SendConsoleMessage(IDS_STOP_DEVICE_FIRST, kNoticeStyle);
}

// Removes the bay's subtree before sleep; FALSE when the system refused.
BOOL DetachForSleep() {
  // The flag is set only after a successful removal, so a refusal leaves nothing for
  // PBT_APMQUERYSUSPENDFAILED to restore.
  if (RemoveBaySubtree() != CR_SUCCESS) return FALSE;
  Swb().detached_for_sleep = TRUE;
  return TRUE;
}

// The answers of the power broadcasts that the service gives itself; FALSE leaves the message to
// default processing.
BOOL OnPower(WPARAM event, LRESULT* answer) {
  SwbState& s = Swb();
  const SwbSettings& settings = s.settings;
  switch (event) {
    case PBT_APMQUERYSUSPEND:
      // Tested before the bay is touched, so a denial for a pending password needs no undoing.
      if (settings.hot_enable && PasswordPending()) {
        *answer = BROADCAST_QUERY_DENY;
        return TRUE;
      }
      // Below, the condition covers the whole "or": no device attached, or one removed
      // successfully, answers TRUE; a refused removal denies the sleep.
      if (!settings.warm_enable || s.detached_for_sleep) return FALSE;
      *answer = !BayDeviceAttached() || DetachForSleep() ? TRUE : BROADCAST_QUERY_DENY;
      return TRUE;
    case PBT_APMQUERYSUSPENDFAILED:
      // The sleep was called off after the bay had been detached, so the tree is enumerated again
      // to bring it back.
      if (settings.warm_enable && s.detached_for_sleep) {
        ReEnumIDEDev();
        s.detached_for_sleep = FALSE;
      }
      return FALSE;
    case PBT_APMSUSPEND:
      // This broadcast cannot be denied as the query can, so the prompt is waited for instead.
      if (settings.hot_enable && PasswordPending()) WaitPasswordDone();
      // Covers a suspend that came without a query. Unlike DetachForSleep, it sets the flag
      // whatever the removal returns.
      if (settings.warm_enable && !s.detached_for_sleep && BayDeviceAttached()) {
        RemoveBaySubtree();
        s.detached_for_sleep = TRUE;
      }
      return FALSE;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
      // Lets the next sleep attempt detach the bay again.
      s.detached_for_sleep = FALSE;
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK MainSrvWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SwbState& s = Swb();
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      break;
    case WM_CLOSE:
      OnClose(window);
      break;
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_CONSOLE_CONNECT || wparam == WTS_SESSION_LOGON) ReadSettings(FALSE);
      break;
    case WM_POWERBROADCAST: {
      LRESULT answer = 0;
      // Returned directly, since default processing would replace a denial with its own answer.
      if (OnPower(wparam, &answer)) return answer;
      break;
    }
    case WM_SWB_REENUM:
      OnReenumerate();
      break;
    default:
      // The number is known only at run time, so it cannot be a case label. If registration failed
      // it is 0, which would match WM_NULL.
      if (message == s.ctl_message && s.ctl_message != 0) OnControlMessage(wparam);
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

// Must succeed before CreateServiceWindow. ServiceWorker calls both, which makes its thread the
// one that runs the window procedure.
BOOL RegisterServiceWindowClass() { return RegisterSwbClass(QXESWB_SERVICE_CLASS, MainSrvWndProc); }

HWND CreateServiceWindow() { return CreateSwbWindow(QXESWB_SERVICE_CLASS, QXESWB_SERVICE_TITLE); }

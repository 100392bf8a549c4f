// Messages: sending, posting, retrieving, waiting and broadcasting.
#include <windows.h>

#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

const HWND kOnlyThreadMessages = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Every top-level window of the caller's session, as HWND_BROADCAST and BroadcastSystemMessage see it.
std::vector<HWND> session_top_level(UserCall& call) {
  std::vector<HWND> handles;
  const DWORD session = call.thread->process().session_id();
  for (Desktop* desktop : call.manager->desktops())
    if (desktop->session_id == session)
      for (Window* window : desktop->top_level) handles.push_back(window->handle);
  return handles;
}

LRESULT send(UserCall& call, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, SendKind kind,
             SENDASYNCPROC callback, ULONG_PTR data, DWORD timeout_ms, bool* timed_out) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND each : session_top_level(call))
      if (Window* window = call.manager->window(each))
        call.manager->send(*call.thread, *window, message, wparam, lparam, kind, callback, data, timeout_ms, nullptr);
    return TRUE;
  }
  Window* window = call.manager->window_for(*call.thread, hwnd);
  if (!window) return 0;
  return call.manager->send(*call.thread, *window, message, wparam, lparam, kind, callback, data, timeout_ms,
                            timed_out);
}

}  // namespace

extern "C" {

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return 0;
  return send(call, hWnd, Msg, wParam, lParam, SendKind::send, nullptr, 0, INFINITE, nullptr);
}

LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                   PDWORD_PTR lpdwResult) {
  UserCall call = user_enter();
  if (!call) return 0;
  if (!call.manager->window_for(*call.thread, hWnd) && hWnd != HWND_BROADCAST) return 0;
  bool timed_out = false;
  const LRESULT result = send(call, hWnd, Msg, wParam, lParam, SendKind::send, nullptr, 0, uTimeout, &timed_out);
  if (timed_out) {
    set_last_error(ERROR_TIMEOUT);
    return 0;
  }
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
  return 1;
}

BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (hWnd != HWND_BROADCAST && !call.manager->window_for(*call.thread, hWnd)) return FALSE;
  send(call, hWnd, Msg, wParam, lParam, SendKind::notify, nullptr, 0, INFINITE, nullptr);
  return TRUE;
}

BOOL WINAPI SendMessageCallbackA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC lpResultCallBack,
                                 ULONG_PTR dwData) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (hWnd != HWND_BROADCAST && !call.manager->window_for(*call.thread, hWnd)) return FALSE;
  send(call, hWnd, Msg, wParam, lParam, SendKind::callback, lpResultCallBack, dwData, INFINITE, nullptr);
  return TRUE;
}

BOOL WINAPI ReplyMessage(LRESULT lResult) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  MessageQueue& queue = call.manager->queue_of(*call.thread);
  if (queue.receiving.empty()) return FALSE;
  SentMessagePtr message = queue.receiving.back();
  if (message->kind != SendKind::send || message->replied) return FALSE;
  message->result = lResult;
  message->replied = true;
  message->reply->set();
  return TRUE;
}

BOOL WINAPI InSendMessage(void) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  MessageQueue& queue = call.manager->queue_of(*call.thread);
  return !queue.receiving.empty() && queue.receiving.back()->kind == SendKind::send;
}

DWORD WINAPI InSendMessageEx(LPVOID lpReserved) {
  UserCall call = user_enter();
  if (!call) return ISMEX_NOSEND;
  MessageQueue& queue = call.manager->queue_of(*call.thread);
  if (queue.receiving.empty()) return ISMEX_NOSEND;
  const SentMessage& message = *queue.receiving.back();
  DWORD flags = message.kind == SendKind::send ? ISMEX_SEND : message.kind == SendKind::notify ? ISMEX_NOTIFY
                                                                                               : ISMEX_CALLBACK;
  if (message.replied) flags |= ISMEX_REPLIED;
  return flags;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (!hWnd) return call.manager->post(nullptr, *call.thread, Msg, wParam, lParam);
  if (hWnd == HWND_BROADCAST) {
    for (HWND each : session_top_level(call))
      if (Window* window = call.manager->window(each)) call.manager->post(window, *window->thread, Msg, wParam, lParam);
    return TRUE;
  }
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return FALSE;
  return call.manager->post(window, *window->thread, Msg, wParam, lParam);
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  // Only a thread that has a message queue can be posted to.
  Thread* thread = call.thread->machine().find_live_thread(idThread);
  if (thread && call.manager->existing_queue(*thread)) return call.manager->post(nullptr, *thread, Msg, wParam, lParam);
  set_last_error(ERROR_INVALID_THREAD_ID);
  return FALSE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  UserCall call = user_enter();
  if (!call) return;
  MessageQueue& queue = call.manager->queue_of(*call.thread);
  queue.quit = true;
  queue.quit_code = nExitCode;
  queue.changed();
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  UserCall call = user_enter();
  if (!call) return -1;
  if (!lpMsg) {
    set_last_error(ERROR_NOACCESS);
    return -1;
  }
  if (hWnd && hWnd != kOnlyThreadMessages && !call.manager->window_for(*call.thread, hWnd)) return -1;
  if (!call.manager->retrieve(*call.thread, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true)) return -1;
  return lpMsg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  UserCall call = user_enter();
  if (!call || !lpMsg) return FALSE;
  return call.manager->retrieve(*call.thread, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false);
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  UserCall call = user_enter();
  if (!call || !lpMsg) return FALSE;
  // Keys already come with their characters from the simulated keyboard: nothing to add.
  return lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  UserCall call = user_enter();
  if (!call || !lpMsg) return 0;
  return call.manager->dispatch(*call.thread, *lpMsg);
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask,
                                         DWORD dwFlags) {
  UserCall call = user_enter();
  if (!call) return WAIT_FAILED;
  if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount && !pHandles)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<ObjectPtr> objects;
  for (DWORD i = 0; i < nCount; ++i) {
    DWORD error = ERROR_SUCCESS;
    ObjectPtr object = object_from_handle(pHandles[i], SYNCHRONIZE, &error);
    if (object && !object->waitable()) error = ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
      set_last_error(error);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  MessageQueue& queue = call.manager->queue_of(*call.thread);
  objects.push_back(queue.shared_from_this());
  queue.wake_mask = dwWakeMask;
  const DWORD result = wait_for_objects(*call.thread, objects, (dwFlags & MWMO_WAITALL) != 0, dwMilliseconds,
                                        "MsgWaitForMultipleObjects");
  if (MessageQueue* still = call.manager->existing_queue(*call.thread)) still->wake_mask = 0;
  return result;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}

BOOL WINAPI WaitMessage(void) {
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) != WAIT_FAILED;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  UserCall call = user_enter();
  if (!call) return 0;
  const DWORD status = call.manager->queue_of(*call.thread).status() & flags;
  return (status << 16) | status;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
  UserCall call = user_enter();
  if (!call) return 0;
  if (!lpString || !*lpString) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return call.manager->register_message(lpString);
}

long WINAPI BroadcastSystemMessageA(DWORD flags, LPDWORD lpInfo, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return -1;
  for (HWND hwnd : session_top_level(call)) {
    Window* window = call.manager->window(hwnd);
    if (!window) continue;
    if ((flags & BSF_IGNORECURRENTTASK) && window->process == &call.thread->process()) continue;
    if (flags & BSF_POSTMESSAGE) {
      call.manager->post(window, *window->thread, Msg, wParam, lParam);
      continue;
    }
    const LRESULT answer = call.manager->send(*call.thread, *window, Msg, wParam, lParam, SendKind::send, nullptr, 0,
                                              INFINITE, nullptr);
    if ((flags & BSF_QUERY) && answer == BROADCAST_QUERY_DENY) return 0;
  }
  return 1;
}

DWORD WINAPI GetMessageTime(void) {
  UserCall call = user_enter();
  if (!call) return 0;
  return call.manager->queue_of(*call.thread).last_message_time;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = nullptr;
  if (hWnd) {
    window = call.manager->window_for(*call.thread, hWnd);
    if (!window) return 0;
    if (window->thread != call.thread) {
      set_last_error(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  return call.manager->set_timer(*call.thread, window, nIDEvent, uElapse, lpTimerFunc);
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = hWnd ? call.manager->window_for(*call.thread, hWnd) : nullptr;
  if (hWnd && !window) return FALSE;
  if (!call.manager->kill_timer(*call.thread, window, uIDEvent)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Thread* target = nullptr;
  if (dwThreadId) {
    target = call.thread->machine().find_live_thread(dwThreadId);
    if (!target) {
      set_last_error(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  DWORD error = ERROR_SUCCESS;
  HHOOK hook = call.manager->set_hook(*call.thread, idHook, lpfn, hmod, target, &error);
  if (!hook) set_last_error(error);
  return hook;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (!call.manager->unhook(hhk)) {
    set_last_error(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return 0;
  return call.manager->call_next_hook(*call.thread, hhk, nCode, wParam, lParam);
}

}  // extern "C"

// Threads and registered waits.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "machine/api.h"
#include "machine/event.h"

using namespace ambrix;

namespace {

// A registered wait: a pool thread of the process waits on the target and calls back.
class WaitRegistration : public KernelObject {
 public:
  ObjectKind kind() const override { return ObjectKind::wait_registration; }
  const char* kind_name() const override { return "WaitRegistration"; }
  GENERIC_MAPPING generic_mapping() const override { return {0, 0, 0, 0}; }

  ObjectPtr target;
  std::shared_ptr<Event> cancel = std::make_shared<Event>(true, false);
  std::shared_ptr<Event> completion;
  // Weak: the pool thread holds its registration, and the machine keeps every thread.
  std::weak_ptr<Thread> pool_thread;
  WAITORTIMERCALLBACK callback = nullptr;
  PVOID context = nullptr;
  DWORD timeout_ms = INFINITE;
  bool once = false;
  bool in_callback = false;
};

DWORD run_registered_wait(const std::shared_ptr<WaitRegistration>& registration) {
  Thread& self = *current_thread();
  for (;;) {
    const DWORD result = wait_for_objects(self, {registration->cancel, registration->target}, false,
                                          registration->timeout_ms, "a registered wait");
    if (result == WAIT_OBJECT_0 || registration->cancel->state()) break;
    registration->in_callback = true;
    registration->callback(registration->context, result == WAIT_TIMEOUT);
    registration->in_callback = false;
    if (registration->once) break;
  }
  if (registration->completion) registration->completion->set();
  return 0;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  if (ambrix::injected_fault("CreateThread", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  if (!lpStartAddress) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadPtr thread = self->machine().create_thread(
      self->process(), [lpStartAddress, lpParameter] { return lpStartAddress(lpParameter); },
      (dwCreationFlags & CREATE_SUSPENDED) != 0);
  if (lpThreadId) *lpThreadId = thread->id();
  set_last_error(ERROR_SUCCESS);
  return insert_handle(thread, THREAD_ALL_ACCESS);
}

void WINAPI ExitThread(DWORD dwExitCode) {
  Thread* self = api_enter();
  if (!self) throw ThreadExit{};
  self->machine().exit_current_thread(dwExitCode);
}

BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto thread = handle_as<Thread>(hThread, ObjectKind::thread, THREAD_TERMINATE);
  if (!thread) return FALSE;
  if (!thread->ended()) {
    char line[96];
    snprintf(line, sizeof line, "TerminateThread t%u code 0x%X", thread->id(), dwExitCode);
    self->machine().trace_event(line);
    self->machine().terminate_thread(*thread, dwExitCode);
  }
  return TRUE;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (!api_enter()) return FALSE;
  auto thread = handle_as<Thread>(hThread, ObjectKind::thread, THREAD_QUERY_INFORMATION);
  if (!thread) return FALSE;
  if (lpExitCode) *lpExitCode = thread->exit_code();
  return TRUE;
}

HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

DWORD WINAPI GetCurrentThreadId(void) {
  Thread* self = current_thread();
  return self ? self->id() : 0;
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
  if (!api_enter()) return FALSE;
  auto thread = handle_as<Thread>(hThread, ObjectKind::thread, THREAD_SET_INFORMATION);
  if (!thread) return FALSE;
  const bool valid = (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
                     nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL;
  if (!valid) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  thread->priority = nPriority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
  if (!api_enter()) return THREAD_PRIORITY_ERROR_RETURN;
  auto thread = handle_as<Thread>(hThread, ObjectKind::thread, THREAD_QUERY_INFORMATION);
  return thread ? thread->priority : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  if (!api_enter()) return static_cast<DWORD>(-1);
  auto thread = handle_as<Thread>(hThread, ObjectKind::thread, THREAD_SUSPEND_RESUME);
  if (!thread) return static_cast<DWORD>(-1);
  const DWORD previous = thread->suspend_count;
  if (previous > 0 && --thread->suspend_count == 0 && thread->state() == ThreadState::runnable) {
    thread->set_state(ThreadState::created);
    thread->machine().scheduler().make_runnable(*thread);
  }
  return previous;
}

DWORD WINAPI SuspendThread(HANDLE hThread) {
  Thread* self = api_enter();
  if (!self) return static_cast<DWORD>(-1);
  auto thread = handle_as<Thread>(hThread, ObjectKind::thread, THREAD_SUSPEND_RESUME);
  if (!thread) return static_cast<DWORD>(-1);
  const DWORD previous = thread->suspend_count++;
  if (previous == 0 && thread->state() == ThreadState::runnable) thread->machine().scheduler().remove_runnable(*thread);
  if (previous == 0 && thread.get() == self) {
    // Suspending oneself takes effect at once: park as runnable but not queued.
    self->set_state(ThreadState::runnable);
    self->calls_since_block = 0;
    self->machine().scheduler().park(*self);
  }
  return previous;
}

BOOL WINAPI RegisterWaitForSingleObject(PHANDLE phNewWaitObject, HANDLE hObject, WAITORTIMERCALLBACK Callback,
                                        PVOID Context, ULONG dwMilliseconds, ULONG dwFlags) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!phNewWaitObject || !Callback) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  ObjectPtr target = object_from_handle(hObject, SYNCHRONIZE, &error);
  if (target && !target->waitable()) error = ERROR_INVALID_HANDLE;
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return FALSE;
  }
  auto registration = std::make_shared<WaitRegistration>();
  registration->target = target;
  registration->callback = Callback;
  registration->context = Context;
  registration->timeout_ms = dwMilliseconds;
  registration->once = (dwFlags & WT_EXECUTEONLYONCE) != 0;
  registration->pool_thread =
      self->machine().create_thread(self->process(), [registration] { return run_registered_wait(registration); }, false);
  *phNewWaitObject = insert_handle(registration, 0);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI UnregisterWaitEx(HANDLE WaitHandle, HANDLE CompletionEvent) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto registration = handle_as<WaitRegistration>(WaitHandle, ObjectKind::wait_registration);
  if (!registration) return FALSE;
  registration->cancel->set();
  self->process().handles().close(WaitHandle);
  const ThreadPtr pool_thread = registration->pool_thread.lock();
  const bool pool_ended = !pool_thread || pool_thread->ended();
  if (CompletionEvent == INVALID_HANDLE_VALUE) {
    if (!pool_ended && pool_thread.get() != self)
      wait_for_objects(*self, {pool_thread}, false, INFINITE, "UnregisterWaitEx");
    return TRUE;
  }
  if (CompletionEvent) {
    auto event = handle_as<Event>(CompletionEvent, ObjectKind::event, EVENT_MODIFY_STATE);
    if (!event) return FALSE;
    if (pool_ended)
      event->set();
    else
      registration->completion = event;
    return TRUE;
  }
  if (registration->in_callback) {
    set_last_error(ERROR_IO_PENDING);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI UnregisterWait(HANDLE WaitHandle) { return UnregisterWaitEx(WaitHandle, nullptr); }

}  // extern "C"

// Events, mutexes, waits and the clock.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "machine/api.h"
#include "machine/event.h"
#include "machine/mutex.h"

using namespace ambrix;

namespace {

void trace_named(const char* what, const ObjectPtr& object) {
  if (object->name().empty()) return;
  current_machine().trace_event(std::string(what) + " \"" + object->full_name() + "\"");
}

void trace_create(const char* function, LPCSTR name, HANDLE handle) {
  if (!name || !*name) return;
  const char* outcome = !handle                                       ? "failed"
                        : GetLastError() == ERROR_ALREADY_EXISTS ? "opened"
                                                                      : "created";
  char line[400];
  snprintf(line, sizeof line, "%s \"%s\" %s (error %u)", function, name, outcome, GetLastError());
  current_machine().trace_event(line);
}

std::shared_ptr<Event> event_from(HANDLE handle) { return handle_as<Event>(handle, ObjectKind::event, EVENT_MODIFY_STATE); }

}  // namespace

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName) {
  if (!api_enter()) return nullptr;
  if (ambrix::injected_fault("CreateEventA", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  HANDLE handle = create_named_object(lpName, ObjectKind::event, lpEventAttributes, EVENT_ALL_ACCESS, [&] {
    return std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE);
  });
  trace_create("CreateEventA", lpName, handle);
  return handle;
}

HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
  if (!api_enter()) return nullptr;
  return open_named_object(lpName, ObjectKind::event, dwDesiredAccess);
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
  if (!api_enter()) return FALSE;
  auto event = event_from(hEvent);
  if (!event) return FALSE;
  trace_named("SetEvent", event);
  event->set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  if (!api_enter()) return FALSE;
  auto event = event_from(hEvent);
  if (!event) return FALSE;
  trace_named("ResetEvent", event);
  event->reset();
  return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE hEvent) {
  if (!api_enter()) return FALSE;
  auto event = event_from(hEvent);
  if (!event) return FALSE;
  trace_named("PulseEvent", event);
  event->pulse();
  return TRUE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  bool created = false;
  HANDLE handle = create_named_object(lpName, ObjectKind::mutex, lpMutexAttributes, MUTANT_ALL_ACCESS, [&] {
    created = true;
    return std::make_shared<Mutex>();
  });
  // Only a mutex this call created can be owned from the start.
  if (handle && created && bInitialOwner) {
    auto mutex = std::static_pointer_cast<Mutex>(object_from_handle(handle));
    mutex->satisfy(*self);
  }
  trace_create("CreateMutexA", lpName, handle);
  return handle;
}

HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
  if (!api_enter()) return nullptr;
  return open_named_object(lpName, ObjectKind::mutex, dwDesiredAccess);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto mutex = handle_as<Mutex>(hMutex, ObjectKind::mutex);
  if (!mutex) return FALSE;
  if (!mutex->release(*self)) {
    set_last_error(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  Thread* self = api_enter();
  if (!self) return WAIT_FAILED;
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<ObjectPtr> objects;
  for (DWORD i = 0; i < nCount; ++i) {
    DWORD error = ERROR_SUCCESS;
    ObjectPtr object = object_from_handle(lpHandles[i], SYNCHRONIZE, &error);
    if (object && !object->waitable()) error = ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
      set_last_error(error);
      return WAIT_FAILED;
    }
    // Waiting for all of a set that names one object twice is refused, as on Windows.
    if (bWaitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      set_last_error(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return wait_for_objects(*self, objects, bWaitAll != FALSE, dwMilliseconds,
                          nCount == 1 ? "WaitForSingleObject" : "WaitForMultipleObjects");
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  Thread* self = api_enter();
  if (!self) return;
  if (dwMilliseconds == 0) {
    self->machine().scheduler().yield(*self);
    return;
  }
  wait_for_objects(*self, {}, false, dwMilliseconds, "Sleep");
}

DWORD WINAPI GetTickCount(void) {
  Thread* self = api_enter();
  if (!self) return 0;
  return static_cast<DWORD>(self->machine().now_ms());
}

}  // extern "C"

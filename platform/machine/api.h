// The entry of every exported Win32 function of the machine.
//
//   Thread* self = api_enter();
//   if (!self) return FALSE;   // the machine is tearing down: calls are no-ops
//
// api_enter counts calls for the livelock bound and, in exploration mode, yields first.
#pragma once

#include <windows.h>

#include <memory>

#include "machine/handle_table.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "machine/thread.h"

namespace ambrix {

Thread* api_enter();
// The calling simulated thread; nullptr for the driver (code outside every simulated thread).
Thread* current_thread();
void set_current_thread(Thread* thread);

inline Process& current_process() { return current_thread()->process(); }
inline Machine& current_machine() { return current_thread()->machine(); }

// True for the driver while a machine is being destroyed: API calls are no-ops then.
bool driver_tearing_down();
// The process whose ProcessLocal data is being destroyed at teardown, if any.
Process* slot_process();

// The heap of the process the caller acts for: the process whose ProcessLocal data is being
// destroyed, else the calling thread's; null for the driver, whose blocks belong to no process.
ProcessHeap* calling_heap();

// Sets the calling thread's last error (nothing when called outside the machine).
void set_last_error(DWORD code);

// Sets the last error and returns what the caller returns on failure: FALSE unless it names
// another type (`fail<SC_HANDLE>(...)` for a null handle, `fail<int>(...)` for a count of 0).
template <class Result = BOOL>
Result fail(DWORD error) {
  set_last_error(error);
  return Result{};
}

// True when the machine injects a fault into this call of the calling simulated thread
// (fault_injector.h): the failure is traced and the last error set to `error`. Never for the
// driver.
bool injected_fault(const char* call, DWORD error);

// Blocks the running thread until one (or all) of `objects` is signalled or `timeout_ms` passes.
// Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or WAIT_TIMEOUT. `reason` shows in
// describe_threads().
DWORD wait_for_objects(Thread& self, const std::vector<ObjectPtr>& objects, bool wait_all, DWORD timeout_ms,
                       const char* reason);

// Looks up a handle of the calling process, including the pseudo-handles of the current process
// and thread. Sets ERROR_INVALID_HANDLE and returns null when it is not open or not of `kind`.
ObjectPtr object_from_handle(HANDLE handle, ACCESS_MASK needed = 0, DWORD* error = nullptr);

// A handle of the calling process as an object of `kind` with `needed` rights: ERROR_INVALID_HANDLE
// when it is not open or of another kind, ERROR_ACCESS_DENIED when the rights are missing.
template <class T>
std::shared_ptr<T> handle_as(HANDLE handle, ObjectKind kind, ACCESS_MASK needed = 0) {
  DWORD error = ERROR_SUCCESS;
  ObjectPtr object = object_from_handle(handle, 0, &error);
  if (object && object->kind() != kind) error = ERROR_INVALID_HANDLE;
  if (object && error == ERROR_SUCCESS && !object_from_handle(handle, needed, &error)) object = nullptr;
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// Creates or opens a named object as the Create* functions do. `make` builds a new object when the
// name is free. On success returns a new handle; sets ERROR_ALREADY_EXISTS when it opened an
// existing object, ERROR_INVALID_HANDLE when the name is held by another kind, ERROR_ACCESS_DENIED
// when the caller may not open it with `all_access`.
HANDLE create_named_object(const char* name, ObjectKind kind, const SECURITY_ATTRIBUTES* sa, ACCESS_MASK all_access,
                           const std::function<ObjectPtr()>& make);
// Opens an existing named object as the Open* functions do (ERROR_FILE_NOT_FOUND when missing).
HANDLE open_named_object(const char* name, ObjectKind kind, ACCESS_MASK desired);
// Inserts an unnamed object into the calling process's handle table with `granted` rights.
HANDLE insert_handle(const ObjectPtr& object, ACCESS_MASK granted);

}  // namespace ambrix

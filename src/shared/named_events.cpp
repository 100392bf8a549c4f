/*
 * Opens an event by name for each operation and asks only for the right that operation needs. A
 * missing event makes setting, resetting and waiting return FALSE, but counts as free in
 * IsNamedEventFree.
 */
#include "shared/named_events.h"

namespace {

BOOL ChangeNamedEvent(LPCSTR name, BOOL set) {
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (!event) return FALSE;
  const BOOL done = set ? SetEvent(event) : ResetEvent(event);
  CloseHandle(event);
  return done;
}

}  // namespace

BOOL SignalNamedEvent(LPCSTR name) { return ChangeNamedEvent(name, TRUE); }

BOOL ResetNamedEvent(LPCSTR name) { return ChangeNamedEvent(name, FALSE); }

BOOL IsNamedEventFree(LPCSTR name) {
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
  if (!event) return TRUE;
  // A timeout of 0 polls without blocking. A manual-reset event, as CreateGlobalEvent makes, keeps
  // its state through this test.
  const BOOL signalled = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return signalled;
}

BOOL WaitNamedEvent(LPCSTR name, DWORD timeout_ms) {
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
  if (!event) return FALSE;
  const BOOL signalled = WaitForSingleObject(event, timeout_ms) == WAIT_OBJECT_0;
  CloseHandle(event);
  return signalled;
}

HANDLE CreateGlobalEvent(LPCSTR name, EveryoneDescriptor* descriptor) {
  if (!BuildEveryoneDescriptor(descriptor)) return NULL;
  HANDLE event = CreateEventA(&descriptor->attributes, TRUE, FALSE, name);
  // An event made earlier by another program refuses the full access a create asks for.
  if (!event) event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
  // Freed here only on failure; after a successful open of an existing event the caller still owns
  // the parts.
  if (!event) FreeEveryoneDescriptor(descriptor);
  return event;
}

// Small routines over named events, used wherever one program touches another's event. None of
// them keeps a handle open except CreateGlobalEvent.
#pragma once

#include <windows.h>

#include "shared/everyone_descriptor.h"

// Opens the event with EVENT_MODIFY_STATE and sets it; 0 when it does not exist or cannot be set.
BOOL SignalNamedEvent(LPCSTR name);

// The same with ResetEvent.
BOOL ResetNamedEvent(LPCSTR name);

// TRUE when the event does not exist or is signalled: nobody is waiting for it to be set.
BOOL IsNamedEventFree(LPCSTR name);

// Waits up to `timeout_ms` for the event; FALSE when it does not exist or stayed unsignalled.
BOOL WaitNamedEvent(LPCSTR name, DWORD timeout_ms);

// Creates the manual-reset, unsignalled event `name` with EveryoneDescriptor, or opens it when it
// exists already. Returns the handle (null on failure); `descriptor` receives the descriptor's parts,
// which the caller frees (FreeEveryoneDescriptor) after closing the handle.
HANDLE CreateGlobalEvent(LPCSTR name, EveryoneDescriptor* descriptor);

#include "dock_service/sequencer.h"

#include "process_local.h"

namespace {
ProcessLocal<DWORD> docked(0);
}

DWORD& Docked() { return docked.get(); }
BOOL DockProcedure() { return FALSE; }
BOOL UndockProcedure() { return FALSE; }
BOOL UndockCleanup() { return FALSE; }
BOOL IsDockedPerLibrary() { return FALSE; }
BOOL IsDockReady() { return FALSE; }
BOOL EjectFromDock() { return FALSE; }
BOOL IsBatteryTooLow() { return FALSE; }
BOOL IsIdle() { return TRUE; }
BOOL StartDockIoThreads() { return FALSE; }
void StopDockIoThreads() {}
DWORD RunWakeCheck() { return 0; }

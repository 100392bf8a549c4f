// The dock/undock sequencer: the dock I/O threads that turn the control driver's dock events into
// WM_QXESRV_DOCKIO, and the three procedures that change the dock state, all run on the control
// thread one at a time.
#pragma once

#include <windows.h>

// Results of the dock and undock steps.
#define PREP_FAILED 0
#define PREP_OK 1
#define PREP_BATTERY_LOW 2
#define PREP_DENIED 3
#define PREP_NOT_DETECTED 4
#define PREP_CANNOT_STOP 5

// This process's dock state: whether the service holds the notebook docked.
BOOL IsServiceDocked();
void SetServiceDocked(BOOL docked);

// Each returns 1 on success, 0 otherwise; failures have been shown to the console user.
BOOL DockProcedure();
BOOL UndockProcedure();
BOOL UndockCleanup();

// GetDockID succeeds with a nonzero id (0 when the dock device list does not exist).
BOOL IsDockedPerLibrary();
// SetDockControl(1) succeeds with state 1.
BOOL IsDockReady();
// SetDockControl(0), DockDevEjectControl and GetVlddStatus, each succeeding.
BOOL EjectFromDock();
// Whether the battery is too low for an eject.
BOOL IsBatteryTooLow();
// No dock operation in progress.
BOOL IsIdle();

// Sets the dock state from the library and starts one thread per driver dock event; 1 when all three
// were created.
BOOL StartDockIoThreads();
void StopDockIoThreads();

// Runs HasWakeEnabledDockDevice on its own thread for at most 60000 ms; nonzero when it found a
// wake-enabled device on the dock, 0 when it did not, failed or ran out of time.
DWORD RunWakeCheck();

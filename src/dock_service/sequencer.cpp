#include "dock_service/sequencer.h"

#include <wtsapi32.h>

#include "dock_service/dock_functions.h"
#include "dock_service/planted_faults.h"
#include "dock_service/port_devices.h"
#include "dock_service/resource.h"
#include "dock_service/sequencer_steps.h"
#include "dock_service/service_control.h"
#include "dock_service/session_processes.h"
#include "dock_service/settings.h"
#include "dock_service/shortcuts.h"
#include "dock_service/wake_check.h"
#include "dock_service/worker_threads.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "process_local.h"
#include "shared/named_events.h"
#include "shared/names.h"

namespace {

const int kDockIoCount = 3;
const DWORD kDockIoEvents[kDockIoCount] = {DOCK_EVENT_PLACED, DOCK_EVENT_EJECT_REQUEST, DOCK_EVENT_LEFT};
const DWORD kKeeperWaitMs = 5000;
const DWORD kWakeCheckLimitMs = 60000;
const DWORD kNoSession = 0xFFFFFFFF;

// How far the undock's device steps got: each step is undone with those before it.
enum UndockReached { UNDOCK_REACHED_PARALLEL, UNDOCK_REACHED_PORTS, UNDOCK_REACHED_PCI };

struct SequencerState {
  BOOL docked;
  HANDLE operation_event;      // "QXESRV3 Dock Event" while a procedure runs
  DockIoRecord* dock_io;       // kDockIoCount records while the dock I/O threads exist
  HANDLE dock_io_threads[kDockIoCount];
};

// The faults planted on this machine (all off at first).
struct PlantedFaults {
  BOOL skip_give_back;
};

ProcessLocal<SequencerState> state;
SharedSection<PlantedFaults> planted;

CDockLibrary* DockLibrary() {
  CDockDevList* list = DockDevList();
  return list ? static_cast<CDockLibrary*>(list) : NULL;
}

// ---------------------------------------------------------------------------------------------
// Dock I/O threads

DWORD WINAPI DockIoThread(LPVOID parameter) {
  DockIoRecord* record = static_cast<DockIoRecord*>(parameter);
  CHAR name[64];
  wsprintfA(name, QXESRV_DOCKIO_EVENT_FORMAT, record->event_id);
  HANDLE event = CreateEventA(NULL, TRUE, FALSE, name);
  if (!event) return 0;
  for (;;) {
    CDockLibrary* library = DockLibrary();
    if (!library) break;
    ResetEvent(event);
    OVERLAPPED overlapped;
    ZeroMemory(&overlapped, sizeof overlapped);
    overlapped.hEvent = event;
    record->result = 0;
    if (library->WaitDockEvent(record, &overlapped) != 0 || record->result == DOCK_IO_ENDED) break;
    SendNotifyMessageA(Service().control_window, WM_QXESRV_DOCKIO, record->result, 0);
  }
  CloseHandle(event);
  return 0;
}

// Closing a record's device handle ends its pending request unanswered.
void CloseDockIoRequests(DockIoRecord* records) {
  for (int i = 0; i < kDockIoCount; ++i) {
    HANDLE device = records[i].device;
    records[i].device = NULL;
    if (device) CloseHandle(device);
  }
}

void CloseDockIoRequestsOf(void* records) { CloseDockIoRequests(static_cast<DockIoRecord*>(records)); }

// ---------------------------------------------------------------------------------------------
// The operation-in-progress event

BOOL BeginOperation() {
  SequencerState& s = state.get();
  if (!s.operation_event) s.operation_event = CreateEventA(NULL, TRUE, FALSE, QXESRV_DOCK_EVENT);
  if (!s.operation_event) return FALSE;
  ResetEvent(s.operation_event);
  return TRUE;
}

void EndOperation() {
  SequencerState& s = state.get();
  if (s.operation_event) {
    SetEvent(s.operation_event);
    CloseHandle(s.operation_event);
    s.operation_event = NULL;
  }
  ReleaseProcessingDialog();
}

// ---------------------------------------------------------------------------------------------
// Undock steps

// Undoes the undock's device steps up to the one reached, newest first: the dock's PCI functions
// come back (found again on the bus and enabled, as when docking) before the port devices, whose
// 1394 controller sits behind the dock bridge. The roll-back writes its own labels into a scratch
// buffer, so the caller's buffer keeps the name of the device that refused.
void GiveDevicesBack(int reached) {
  CHAR scratch[SEQUENCER_MESSAGE_SIZE];
  if (reached >= UNDOCK_REACHED_PCI) {
    ReenumeratePciBus();
    ProcessDockPciDevices(TRUE, scratch, sizeof scratch);
  }
  if (reached >= UNDOCK_REACHED_PORTS) RestorePortDevices(scratch, sizeof scratch);
  ProcessParallelDevices(TRUE, scratch, sizeof scratch);
}

int RolledBack(int reached, int result) {
  if (!planted->skip_give_back) GiveDevicesBack(reached);
  return result;
}

// The PC has left the dock or is to leave it now: release it when it is still on the dock, then
// take the dock's PCI functions out of the tree and publish the undocked state.
int ReleaseFromDock() {
  if (IsDockedPerLibrary() && !EjectFromDock()) {
    // The devices were taken away for a release that did not happen: the PC still sits on the dock,
    // so give them back as after a refused undock.
    GiveDevicesBack(UNDOCK_REACHED_PCI);
    ReenumerateAll();
    return PREP_FAILED;
  }
  if (HasDockPciDevices()) ReenumeratePciBus();
  SetServiceDocked(0);
  PublishDockState();
  return PREP_OK;
}

int RunProcedure(int kind, int (*steps)(LPSTR, int), UINT general_failure) {
  StartProcessingDialog(kind);
  CHAR message[SEQUENCER_MESSAGE_SIZE];
  message[0] = '\0';
  int result = PREP_FAILED;
  if (BeginOperation()) result = steps(message, sizeof message);
  switch (result) {
    case PREP_OK: NotifyConfigChanged(); break;
    case PREP_BATTERY_LOW: ShowSessionMessage(IDS_BATTERY_LOW, NULL, MB_ICONHAND); break;
    case PREP_DENIED: ShowSessionMessage(IDS_EJECT_DENIED_BY, message, MB_ICONHAND); break;
    case PREP_NOT_DETECTED: ShowSessionMessage(IDS_NOT_DETECTED, message, MB_ICONHAND); break;
    case PREP_CANNOT_STOP: ShowSessionMessage(IDS_CANNOT_STOP, message, MB_ICONHAND); break;
    default: ShowSessionMessage(general_failure, NULL, MB_ICONHAND); break;
  }
  EndOperation();
  return result;
}

}  // namespace

BOOL IsServiceDocked() { return state->docked; }

void SetServiceDocked(BOOL docked) { state->docked = docked ? 1 : 0; }

void PlantSkipGiveBack() { planted->skip_give_back = TRUE; }

// ---------------------------------------------------------------------------------------------
// Library questions

BOOL IsDockedPerLibrary() {
  CDockLibrary* library = DockLibrary();
  if (!library) return FALSE;
  DWORD dock_id = 0;
  return library->GetDockID(&dock_id) == 0 && dock_id != 0;
}

BOOL IsDockReady() {
  CDockLibrary* library = DockLibrary();
  if (!library) return FALSE;
  DWORD dock_state = 0;
  return library->SetDockControl(1, &dock_state) == 0 && dock_state == 1;
}

BOOL EjectFromDock() {
  CDockLibrary* library = DockLibrary();
  if (!library) return FALSE;
  DWORD dock_state = 0;
  if (library->SetDockControl(0, &dock_state) != 0 || dock_state != 1) return FALSE;
  if (library->DockDevEjectControl() != 0) return FALSE;
  DWORD status = 0;
  return library->GetVlddStatus(&status) == 0;
}

BOOL IsBatteryTooLow() {
  const DWORD limit_percent = ReadWarningBatteryPercent();
  if (limit_percent == 0) return FALSE;
  SYSTEM_POWER_STATUS power;
  if (!GetSystemPowerStatus(&power)) return FALSE;
  if (power.BatteryFlag == BATTERY_FLAG_NO_BATTERY) return TRUE;
  // 255 (level unknown) lets the eject go on.
  return power.BatteryLifePercent < limit_percent;
}

// A dock operation runs while its event exists and is not signalled.
BOOL IsIdle() { return IsNamedEventFree(QXESRV_DOCK_EVENT); }

// ---------------------------------------------------------------------------------------------
// Dock I/O threads

BOOL StartDockIoThreads() {
  SetServiceDocked(IsDockedPerLibrary() ? 1 : 0);
  SequencerState& s = state.get();
  if (s.dock_io) StopDockIoThreads();
  s.dock_io = static_cast<DockIoRecord*>(LocalAlloc(LPTR, kDockIoCount * sizeof(DockIoRecord)));
  if (!s.dock_io) return FALSE;
  BOOL all = TRUE;
  for (int i = 0; i < kDockIoCount; ++i) {
    s.dock_io[i].event_id = kDockIoEvents[i];
    DWORD thread_id = 0;
    s.dock_io_threads[i] = CreateThread(NULL, 0, DockIoThread, &s.dock_io[i], 0, &thread_id);
    if (!s.dock_io_threads[i]) all = FALSE;
  }
  return all;
}

void StopDockIoThreads() {
  SequencerState& s = state.get();
  if (!s.dock_io) return;
  // A thread that was between two requests when the handles were closed opens a new one: closing
  // again before every wait ends that request too, instead of leaving the thread to be terminated.
  EndWorkerThreads(s.dock_io_threads, kDockIoCount, CloseDockIoRequestsOf, s.dock_io);
  LocalFree(s.dock_io);
  s.dock_io = NULL;
}

// ---------------------------------------------------------------------------------------------
// Steps

int PrepareDock(LPSTR message, int size) {
  if (!ProcessParallelDevices(TRUE, message, size)) return PREP_NOT_DETECTED;
  if (!EjectPortDevices(TRUE, message, size)) return PREP_NOT_DETECTED;
  if (!ProcessDockPciDevices(TRUE, message, size)) return PREP_NOT_DETECTED;
  return PREP_OK;
}

int PrepareUndock(LPSTR message, int size) {
  // A step that fails may have taken some of its devices already: it is undone with those before it.
  if (!ProcessParallelDevices(FALSE, message, size)) return RolledBack(UNDOCK_REACHED_PARALLEL, PREP_DENIED);
  if (!StopPortDevices(message, size)) return RolledBack(UNDOCK_REACHED_PORTS, PREP_DENIED);
  if (!ProcessDockPciDevices(FALSE, message, size)) return RolledBack(UNDOCK_REACHED_PCI, PREP_CANNOT_STOP);
  if (!EjectPortDevices(FALSE, message, size)) return RolledBack(UNDOCK_REACHED_PCI, PREP_CANNOT_STOP);
  return PREP_OK;
}

int DockSteps(LPSTR message, int size) {
  if (!IsDockedPerLibrary() && !IsDockReady()) return PREP_FAILED;
  const BOOL bus_detected = ReenumeratePciBus();
  BuildDockDeviceLists();
  int result = PREP_FAILED;
  if (bus_detected) {
    result = PrepareDock(message, size);
    if (result == PREP_OK) {
      SetServiceDocked(1);
      PublishDockState();
    } else {
      ReenumerateAll();
    }
  }
  FreeDockDeviceLists();
  return result;
}

int UndockSteps(LPSTR message, int size) {
  if (IsBatteryTooLow()) return PREP_BATTERY_LOW;
  BuildDockDeviceLists();
  int result = PrepareUndock(message, size);
  if (result == PREP_OK) {
    result = ReleaseFromDock();
  } else {
    ReenumerateAll();
  }
  FreeDockDeviceLists();
  return result;
}

int CleanupSteps(LPSTR message, int size) {
  BuildDockDeviceLists();
  PrepareUndock(message, size);
  const int result = ReleaseFromDock();
  FreeDockDeviceLists();
  return result;
}

void PublishDockState() {
  UpdateShortcuts(IsServiceDocked());
  const DWORD session = WTSGetActiveConsoleSessionId();
  CHAR name[96];
  if (session != kNoSession) {
    wsprintfA(name, QXE_DOCK_CHANGED_EVENT_FORMAT, session);
    SignalNamedEvent(name);
  }
  wsprintfA(name, QXE_RZCTL_CONTROL_EVENT_FORMAT, session);
  // An answer the keeper gave after an earlier wait ran out must not pass for this one.
  ResetNamedEvent(QXE_RZCTL_WAIT_EVENT);
  SignalNamedEvent(name);
  WaitNamedEvent(QXE_RZCTL_WAIT_EVENT, kKeeperWaitMs);
  ResetNamedEvent(QXE_RZCTL_WAIT_EVENT);
}

// ---------------------------------------------------------------------------------------------
// Procedures

BOOL DockProcedure() { return RunProcedure(PROCESSING_DOCK, DockSteps, IDS_DOCK_FAILED) == PREP_OK; }

BOOL UndockProcedure() { return RunProcedure(PROCESSING_UNDOCK, UndockSteps, IDS_UNDOCK_FAILED) == PREP_OK; }

BOOL UndockCleanup() { return RunProcedure(PROCESSING_UNDOCK, CleanupSteps, IDS_UNDOCK_FAILED) == PREP_OK; }

// ---------------------------------------------------------------------------------------------
// Wake check guard

DWORD RunWakeCheck() {
  DWORD thread_id = 0;
  HANDLE thread = CreateThread(NULL, 0, HasWakeEnabledDockDevice, NULL, 0, &thread_id);
  if (!thread) return 0;
  DWORD found = 0;
  if (WaitForSingleObject(thread, kWakeCheckLimitMs) == WAIT_OBJECT_0) {
    if (!GetExitCodeThread(thread, &found)) found = 0;
  } else {
    TerminateThread(thread, 0);
  }
  CloseHandle(thread);
  return found;
}

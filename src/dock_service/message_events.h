// The message event threads: one thread per named event through which other programs reach the
// control window, and the status record that the service publishes in shared memory.
#pragma once

#include <windows.h>

// The 16-byte record of "Global\QXE3ServiceStatusSharedMemory".
struct ServiceStatusRecord {
  DWORD result;     // 0 success, 19 failed or not docked
  DWORD docked;     // the dock state after the request
  DWORD dock_id;    // as GetDockID wrote it
  DWORD serial_no;  // as GetSerialNo wrote it
};
#define STATUS_RESULT_FAILED 19

// Creates the status memory and the finish event, then the seven threads (ending threads left
// from an earlier start first). 1 when all seven threads were created.
BOOL BeginMessageEventThreads();
// Wakes and ends the threads (terminating those that do not end within 11 s) and releases the
// finish event and the status memory.
void EndMessageEventThreads();

// The mapped status record; null while the memory does not exist.
ServiceStatusRecord* StatusRecord();

// Whether the eject helper's Start-menu undock button is active in the console session.
BOOL IsMenuStatusSet();

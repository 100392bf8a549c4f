// The check whether a device enabled to wake the machine sits on the docking station, asked of WMI.
#pragma once

#include <windows.h>

// A thread routine; its exit code is nonzero when such a device lies on the dock, 0 otherwise or
// on any failure.
DWORD WINAPI HasWakeEnabledDockDevice(LPVOID unused);

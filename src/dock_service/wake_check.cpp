#include "dock_service/wake_check.h"

DWORD WINAPI HasWakeEnabledDockDevice(LPVOID) { return 0; }

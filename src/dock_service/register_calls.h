// The firmware's docking-service switch, read and written through the control driver's register
// calls. The service runs only while the switch is on; it turns the switch on when it finds it off
// and stops, leaving the next start to the firmware's new setting.
#pragma once

#include <windows.h>

// 1 when the switch reads as on; 0 when it is off or the request failed.
BOOL DockingServiceSwitchOn();
// Writes the switch on; a failure goes unnoticed, as the service stops either way.
void TurnDockingServiceSwitchOn();

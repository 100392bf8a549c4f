// The Start-menu shortcuts "Eject PC" and "Eject PC and Sleep" of the common Start menu, which
// run this program with "/Eject" and "/EjectSleep".
#pragma once

#include <windows.h>

// With `state` 1, while the control window is alive, a user is logged on and the eject helper's
// own undock button is not active: re-creates "Eject PC" and creates or deletes "Eject PC and
// Sleep" as the settings allow. Otherwise deletes both. Failures are silent.
void UpdateShortcuts(DWORD state);

// Messages the system itself sends to every top-level window: WM_POWERBROADCAST,
// WM_DEVICECHANGE, WM_DISPLAYCHANGE when the hardware changes while the driver holds the baton.
#pragma once

#include <windows.h>

#include <vector>

namespace ambrix {
class Machine;
}

namespace ambrix::user {

class WindowManager;

// Every top-level window of every desktop of every session: sessions in order, each desktop's
// windows in z-order.
std::vector<HWND> broadcast_targets(WindowManager& manager);

// Queues `message` as a notification (nobody waits for the answers) to every top-level window
// whose thread still runs; returns how many were told.
int notify_top_level_windows(Machine& machine, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ambrix::user

// WM_POWERBROADCAST to every top-level window of every session, as the system sends it before a
// sleep while the thread that asked for it waits: that thread handles nothing sent to it meanwhile,
// and its own windows get the messages through their queue like any other.
//
// A window has about 20 seconds to take a suspend query off its queue; one that does not is
// counted as agreeing, and once it has taken the query it may think as long as it needs. Every
// other event gets 20 seconds in all per window before the system moves on.
#pragma once

#include <windows.h>

namespace ambrix {
class Thread;
}

namespace ambrix::user {

// Sends PBT_APMQUERYSUSPEND with `flags` window by window and stops at the first window that
// answers BROADCAST_QUERY_DENY; returns that window, or nullptr when every window agreed.
HWND query_suspend(Thread& sender, LPARAM flags);

// Sends `event` (lParam 0) to every window.
void send_power_event(Thread& sender, WPARAM event);

}  // namespace ambrix::user

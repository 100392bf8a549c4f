// WM_DEVICECHANGE with DBT_DEVNODES_CHANGED after a change of the device tree: sent, as the system
// sends it, to every top-level window of every desktop of every session, and nobody waits for the
// answers.
#include <dbt.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "user32/window_manager.h"

namespace ambrix {

void broadcast_devnodes_changed(Machine& machine) {
  if (machine.tearing_down()) return;
  using namespace ambrix::user;
  WindowManager& manager = machine.extension<WindowManager>();
  int told = 0;
  std::vector<Desktop*> desktops = manager.desktops();
  std::stable_sort(desktops.begin(), desktops.end(), [](const Desktop* a, const Desktop* b) {
    if (a->session_id != b->session_id) return a->session_id < b->session_id;
    return a->path() < b->path();
  });
  for (Desktop* desktop : desktops)
    for (const Window* window : manager.top_level_windows(*desktop)) {
      if (!window->thread || window->thread->ended()) continue;
      auto sent = std::make_shared<SentMessage>();
      sent->hwnd = window->handle;
      sent->message = WM_DEVICECHANGE;
      sent->wparam = DBT_DEVNODES_CHANGED;
      sent->kind = SendKind::notify;
      MessageQueue& queue = manager.queue_of(*window->thread);
      queue.sent.push_back(sent);
      queue.changed();
      ++told;
    }
  char line[96];
  snprintf(line, sizeof line, "system sends WM_DEVICECHANGE DBT_DEVNODES_CHANGED to %d windows", told);
  machine.trace_event(line);
}

}  // namespace ambrix

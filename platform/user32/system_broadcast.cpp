#include "user32/system_broadcast.h"

#include <algorithm>
#include <memory>

#include "machine/machine.h"
#include "user32/window_manager.h"

namespace ambrix::user {

std::vector<HWND> broadcast_targets(WindowManager& manager) {
  std::vector<Desktop*> desktops = manager.desktops();
  std::stable_sort(desktops.begin(), desktops.end(), [](const Desktop* a, const Desktop* b) {
    if (a->session_id != b->session_id) return a->session_id < b->session_id;
    return a->path() < b->path();
  });
  std::vector<HWND> handles;
  for (const Desktop* desktop : desktops)
    for (const Window* window : manager.top_level_windows(*desktop)) handles.push_back(window->handle);
  return handles;
}

int notify_top_level_windows(Machine& machine, UINT message, WPARAM wparam, LPARAM lparam) {
  if (machine.tearing_down()) return 0;
  WindowManager& manager = machine.extension<WindowManager>();
  int told = 0;
  for (HWND handle : broadcast_targets(manager)) {
    Window* window = manager.window(handle);
    if (!window || !window->thread || window->thread->ended()) continue;
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = handle;
    sent->message = message;
    sent->wparam = wparam;
    sent->lparam = lparam;
    sent->kind = SendKind::notify;
    MessageQueue& queue = manager.queue_of(*window->thread);
    queue.sent.push_back(sent);
    queue.changed();
    ++told;
  }
  return told;
}

}  // namespace ambrix::user

// WM_POWERBROADCAST around sleeps and power status changes, over the window manager's public
// interface: to every top-level window of every desktop of every session, sessions in order, each
// desktop's windows in z-order.
#include "user32/power_broadcast.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "machine/api.h"
#include "machine/power.h"
#include "user32/system_broadcast.h"
#include "user32/window_manager.h"

namespace ambrix::user {

namespace {

// How long a window may leave a power message in its queue, and how long the system waits for
// the answer to anything but a suspend query.
constexpr DWORD kPowerMessageTimeoutMs = 20000;

bool still_queued(WindowManager& manager, Thread& receiver, const SentMessagePtr& sent) {
  MessageQueue* queue = manager.existing_queue(receiver);
  return queue && std::find(queue->sent.begin(), queue->sent.end(), sent) != queue->sent.end();
}

void trace_send(WindowManager& manager, const char* what, const Window& window, WPARAM event) {
  char line[256];
  snprintf(line, sizeof line, "%s WM_POWERBROADCAST %s to %p of p%u t%u", what, power_event_name(event),
           static_cast<void*>(window.handle), window.thread->process().id(), window.thread->id());
  manager.machine().trace_event(line);
}

// Sends one power message as the system does while the thread that asked for the sleep waits in
// the kernel: queued for the window's thread, even when that is the sender itself, and waited for
// without handling anything sent to the sender meanwhile, so that nothing queued on the sender's
// own windows runs inside its call. Waits at most `pickup_ms` until the window's thread takes the
// message, and at most `total_ms` (INFINITE: no limit) in all. Returns false when the window did
// not answer in time; the message is then withdrawn.
bool send_and_wait(WindowManager& manager, Thread& sender, Window& window, WPARAM event, LPARAM lparam,
                   DWORD pickup_ms, DWORD total_ms, LRESULT* result) {
  Thread& receiver = *window.thread;
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = window.handle;
  sent->message = WM_POWERBROADCAST;
  sent->wparam = event;
  sent->lparam = lparam;
  sent->sender = &sender;
  trace_send(manager, "SendMessage", window, event);
  MessageQueue& queue = manager.queue_of(receiver);
  queue.sent.push_back(sent);
  queue.changed();

  const VirtualMs start_ms = manager.machine().now_ms();
  while (!sent->replied) {
    const bool queued = still_queued(manager, receiver, sent);
    const DWORD limit_ms = queued ? std::min(pickup_ms, total_ms) : total_ms;
    DWORD remaining_ms = INFINITE;
    if (limit_ms != INFINITE) {
      const VirtualMs elapsed_ms = manager.machine().now_ms() - start_ms;
      remaining_ms = elapsed_ms >= limit_ms ? 0 : static_cast<DWORD>(limit_ms - elapsed_ms);
    }
    if (remaining_ms == 0) {
      if (MessageQueue* target = manager.existing_queue(receiver)) std::erase(target->sent, sent);
      trace_send(manager, "no answer to", window, event);
      return false;
    }
    // At the end of the pickup time a message the window has taken gets the rest of `total_ms`.
    if (wait_for_objects(sender, {sent->reply}, false, remaining_ms, "WM_POWERBROADCAST") == WAIT_FAILED)
      return false;
  }
  *result = sent->result;
  return true;
}

}  // namespace

HWND query_suspend(Thread& sender, LPARAM flags) {
  WindowManager& manager = sender.machine().extension<WindowManager>();
  for (HWND handle : broadcast_targets(manager)) {
    Window* window = manager.window(handle);
    if (!window || !window->thread) continue;
    LRESULT answer = 0;
    // A window that does not take the query in time is counted as agreeing.
    if (!send_and_wait(manager, sender, *window, PBT_APMQUERYSUSPEND, flags, kPowerMessageTimeoutMs, INFINITE,
                       &answer))
      continue;
    if (answer == BROADCAST_QUERY_DENY) return handle;
  }
  return nullptr;
}

void send_power_event(Thread& sender, WPARAM event) {
  WindowManager& manager = sender.machine().extension<WindowManager>();
  for (HWND handle : broadcast_targets(manager)) {
    Window* window = manager.window(handle);
    if (!window || !window->thread) continue;
    LRESULT ignored = 0;
    send_and_wait(manager, sender, *window, event, 0, kPowerMessageTimeoutMs, kPowerMessageTimeoutMs, &ignored);
  }
}

}  // namespace ambrix::user

namespace ambrix {

void broadcast_power_event_from_system(Machine& machine, WPARAM event) {
  // Sent, as the system sends it, but nobody waits for the answer.
  const int told = user::notify_top_level_windows(machine, WM_POWERBROADCAST, event, 0);
  char line[128];
  snprintf(line, sizeof line, "system sends WM_POWERBROADCAST %s to %d windows", power_event_name(event), told);
  machine.trace_event(line);
}

}  // namespace ambrix

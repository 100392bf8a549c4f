// The window manager's timers: WM_TIMER is made up when nothing else is queued, and at most one
// is pending per timer however long the thread was busy. A tick that finds the last WM_TIMER still
// there schedules no further tick until the thread takes it, so that a busy or hung thread's
// timers cost nothing while they wait, and a long wait with only such timers pending passes at
// once.
#include "machine/api.h"
#include "user32/window_manager.h"

namespace ambrix::user {

namespace {
// Shorter intervals are raised to this, as on Windows.
constexpr UINT kMinimumIntervalMs = 10;
}  // namespace

void WindowManager::arm_timer(Timer& timer) {
  Timer* armed = &timer;
  timer.armed = true;
  timer.deadline = machine_.scheduler().add_deadline(machine_.now_ms() + timer.interval_ms, [this, armed] {
    if (armed->due) {
      armed->armed = false;
      return;
    }
    armed->due = true;
    MessageQueue& queue = queue_of(*armed->thread);
    ++queue.timers_due;
    queue.changed();
    arm_timer(*armed);
  });
}

UINT_PTR WindowManager::set_timer(Thread& thread, Window* window, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  const HWND hwnd = window ? window->handle : nullptr;
  if (!window) id = next_thread_timer_id_++;
  for (auto& timer : timers_) {
    if (timer->hwnd == hwnd && timer->id == id && timer->thread == window_thread_or(thread, window)) {
      machine_.scheduler().cancel_deadline(timer->deadline);
      timer->interval_ms = std::max(elapse_ms, kMinimumIntervalMs);
      timer->proc = proc;
      arm_timer(*timer);
      return window ? 1 : id;
    }
  }
  auto timer = std::make_unique<Timer>();
  timer->hwnd = hwnd;
  timer->thread = window_thread_or(thread, window);
  timer->id = id;
  timer->interval_ms = std::max(elapse_ms, kMinimumIntervalMs);
  timer->proc = proc;
  arm_timer(*timer);
  timers_.push_back(std::move(timer));
  return window ? 1 : id;
}

bool WindowManager::kill_timer(Thread& thread, Window* window, UINT_PTR id) {
  const HWND hwnd = window ? window->handle : nullptr;
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    Timer& timer = **it;
    if (timer.hwnd != hwnd || timer.id != id || timer.thread != &thread) continue;
    machine_.scheduler().cancel_deadline(timer.deadline);
    if (timer.due)
      if (MessageQueue* queue = existing_queue(thread)) --queue->timers_due;
    timers_.erase(it);
    return true;
  }
  return false;
}

bool WindowManager::take_timer(Thread& thread, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
  for (auto& timer : timers_) {
    if (timer->thread != &thread || !timer->due) continue;
    MSG candidate{timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc),
                  static_cast<DWORD>(machine_.now_ms()), {0, 0}};
    if (!matches_filter(candidate, filter, min, max)) continue;
    *msg = candidate;
    if (remove) {
      timer->due = false;
      --queue_of(thread).timers_due;
      if (!timer->armed) arm_timer(*timer);
    }
    return true;
  }
  return false;
}

}  // namespace ambrix::user

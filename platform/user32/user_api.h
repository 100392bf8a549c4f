// Shared entry of the user32 exports: the calling thread and its window manager, with the thread's
// message queue made on first use, as Windows makes it on a thread's first call into user32.
#pragma once

#include "machine/api.h"
#include "user32/window_manager.h"

namespace ambrix::user {

struct UserCall {
  Thread* thread = nullptr;
  WindowManager* manager = nullptr;
  explicit operator bool() const { return thread != nullptr; }
};

inline UserCall user_enter() {
  Thread* thread = api_enter();
  if (!thread) return {};
  WindowManager& manager = thread->machine().extension<WindowManager>();
  manager.queue_of(*thread);
  return {thread, &manager};
}

}  // namespace ambrix::user

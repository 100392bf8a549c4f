#include "machine/object.h"

#include "machine/object_directory.h"
#include "machine/thread.h"
#include "machine/waits.h"

namespace ambrix {

std::string KernelObject::full_name() const {
  if (!directory_) return std::string();
  return directory_->path() + "\\" + name_;
}

void KernelObject::release_handle() {
  if (--handle_count_ > 0) return;
  if (directory_) directory_->remove(*this);
  last_handle_closed();
}

void KernelObject::signalled() {
  // A satisfied wait may consume the signal (auto-reset, mutex), so each waiter is checked against
  // the state left by the one before it, in the order they began waiting.
  const std::vector<Thread*> waiting = waiters_;
  for (Thread* thread : waiting) {
    if (!is_signalled(*thread)) continue;
    DWORD result = WAIT_FAILED;
    if (thread->state() == ThreadState::blocked && try_satisfy_wait(*thread, &result)) finish_wait(*thread, result);
  }
}

}  // namespace ambrix

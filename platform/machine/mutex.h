// Mutex: owned by one thread at a time, recursively. A mutex whose owner ends is abandoned: the
// next wait that acquires it reports WAIT_ABANDONED.
#pragma once

#include "machine/object.h"

namespace ambrix {

class Mutex : public KernelObject {
 public:
  ObjectKind kind() const override { return ObjectKind::mutex; }
  const char* kind_name() const override { return "Mutex"; }
  GENERIC_MAPPING generic_mapping() const override;
  bool waitable() const override { return true; }
  bool is_signalled(const Thread& waiter) const override { return !owner_ || owner_ == &waiter; }
  bool satisfy(Thread& waiter) override;
  void owner_ended(Thread& owner) override;

  Thread* owner() const { return owner_; }
  // False when `thread` does not own the mutex.
  bool release(Thread& thread);

 private:
  Thread* owner_ = nullptr;
  unsigned recursion_ = 0;
  bool abandoned_ = false;
};

}  // namespace ambrix

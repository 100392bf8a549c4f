#include "machine/mutex.h"

#include <algorithm>

#include "machine/thread.h"

namespace ambrix {

GENERIC_MAPPING Mutex::generic_mapping() const {
  return {STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE, STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE,
          MUTANT_ALL_ACCESS};
}

bool Mutex::satisfy(Thread& waiter) {
  if (owner_ == &waiter) {
    ++recursion_;
    return false;
  }
  owner_ = &waiter;
  recursion_ = 1;
  waiter.owned.push_back(shared_from_this());
  const bool was_abandoned = abandoned_;
  abandoned_ = false;
  return was_abandoned;
}

bool Mutex::release(Thread& thread) {
  if (owner_ != &thread) return false;
  if (--recursion_ > 0) return true;
  owner_ = nullptr;
  std::erase_if(thread.owned, [this](const ObjectPtr& object) { return object.get() == this; });
  signalled();
  return true;
}

void Mutex::owner_ended(Thread& owner) {
  if (owner_ != &owner) return;
  owner_ = nullptr;
  recursion_ = 0;
  abandoned_ = true;
  signalled();
}

}  // namespace ambrix

// Event: a manual- or auto-reset event. A satisfied wait on an auto-reset event clears it, so
// exactly one waiter is released per signal.
#pragma once

#include "machine/object.h"

namespace ambrix {

class Event : public KernelObject {
 public:
  Event(bool manual_reset, bool initial_state) : manual_reset_(manual_reset), state_(initial_state) {}

  ObjectKind kind() const override { return ObjectKind::event; }
  const char* kind_name() const override { return "Event"; }
  GENERIC_MAPPING generic_mapping() const override;
  bool waitable() const override { return true; }
  bool is_signalled(const Thread&) const override { return state_; }
  bool satisfy(Thread&) override;

  bool manual_reset() const { return manual_reset_; }
  bool state() const { return state_; }
  void set();
  void reset() { state_ = false; }
  // Releases the current waiters (all, or one for auto-reset) and leaves the event clear.
  void pulse();

 private:
  bool manual_reset_;
  bool state_;
};

}  // namespace ambrix

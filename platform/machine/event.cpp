#include "machine/event.h"

namespace ambrix {

GENERIC_MAPPING Event::generic_mapping() const {
  return {STANDARD_RIGHTS_READ | EVENT_QUERY_STATE, STANDARD_RIGHTS_WRITE | EVENT_MODIFY_STATE,
          STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, EVENT_ALL_ACCESS};
}

bool Event::satisfy(Thread&) {
  if (!manual_reset_) state_ = false;
  return false;
}

void Event::set() {
  state_ = true;
  signalled();
}

void Event::pulse() {
  set();
  state_ = false;
}

}  // namespace ambrix

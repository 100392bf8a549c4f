// The execution context a party of the scheduler runs on: the driver's own stack, or a simulated
// thread's fiber. Kept out of scheduler.h so that only the two files that switch see the library.
#pragma once

#include <boost/context/fiber.hpp>

namespace ambrix {

struct PartyContext {
  // Where the party goes on when it is resumed; empty while it runs (or before a thread's first
  // run has made it).
  boost::context::fiber resume_at;
};

}  // namespace ambrix

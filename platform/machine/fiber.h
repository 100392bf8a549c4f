// The execution context a party of the scheduler runs on: the driver's own stack, or a simulated
// thread's fiber. Kept out of scheduler.h so that only the two files that switch see the library.
#pragma once

#include <cstddef>

#include <boost/context/fiber.hpp>

// Whether AddressSanitizer instruments this build: GCC says so with __SANITIZE_ADDRESS__, clang
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define AMBRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AMBRIX_ADDRESS_SANITIZER 1
#endif
#endif

namespace ambrix {

class Party;

struct PartyContext {
  // Where the party goes on when it is resumed; empty while it runs (or before a thread's first
  // run has made it).
  boost::context::fiber resume_at;
  // For AddressSanitizer: the party's stack (the driver's is learnt when it first switches away)
  // and the fake stack it keeps while switched away.
  const void* stack_bottom = nullptr;
  size_t stack_size = 0;
  void* fake_stack = nullptr;
};

// AddressSanitizer follows the switches between stacks: `leaving` is about to switch to `target`
// (null `leaving`: a fiber that ends), and a party that has just been switched to says so, learning
// where it came from. Nothing without AddressSanitizer.
void sanitizer_leave(PartyContext* leaving, const PartyContext& target);
void sanitizer_arrive(PartyContext* arriving);

}  // namespace ambrix

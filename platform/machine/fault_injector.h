// FaultInjector: makes calls that can fail on a real machine fail, at a seeded rate, so that a run
// shows what the suite does when memory, threads, events, devices or the registry let it down.
//
// Only the programs of the suite meet injected faults (the processes whose program is installed
// as a file, as the suite's setup installs them); Windows' own programs and the maker's tools run
// as they always do. Each injected fault is traced. The faults come from a generator of their own,
// seeded from the machine's seed, so that the same seed fails the same calls of the same run.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/random.h"

namespace ambrix {

class Thread;

class FaultInjector {
 public:
  FaultInjector(std::optional<uint64_t> seed, uint32_t rate_per_million);

  bool active() const { return rate_per_million_ > 0; }
  // Whether this call by `thread` fails.
  bool should_fail(const Thread& thread);
  uint64_t injected() const { return injected_; }

 private:
  Random random_;
  uint32_t rate_per_million_;
  uint64_t injected_ = 0;
};

}  // namespace ambrix

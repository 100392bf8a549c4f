// FaultInjector: makes calls that can fail on a real machine fail, at a seeded rate, so that a run
// shows what the suite does when memory, threads, events, devices or the registry let it down.
//
// Only the programs of the suite meet injected faults (the processes whose program is installed
// as a file, as the suite's setup installs them); Windows' own programs and the maker's tools run
// as they always do. Each injected fault is traced. The faults come from a generator of their own,
// seeded from the machine's seed, so that the same seed fails the same calls of the same run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "machine/random.h"

namespace ambrix {

class Thread;

// One planned failure: the `nth` call (from 1) of `call` by the processes of the program
// `image_name` ("qxeswb32.exe", without regard to case) fails, whatever the rate.
struct PlannedFailure {
  std::string image_name;
  std::string call;  // "CreateEventA"
  uint32_t nth = 1;
};

class FaultInjector {
 public:
  FaultInjector(std::optional<uint64_t> seed, uint32_t rate_per_million, std::vector<PlannedFailure> planned = {});

  bool active() const { return rate_per_million_ > 0 || !planned_.empty(); }
  // Whether this call of `call` by `thread` fails.
  bool should_fail(const Thread& thread, const char* call);
  uint64_t injected() const { return injected_; }

 private:
  bool planned_failure(const Thread& thread, const char* call);

  Random random_;
  uint32_t rate_per_million_;
  std::vector<PlannedFailure> planned_;
  std::map<std::pair<std::string, std::string>, uint32_t> calls_;  // (program, call) -> calls so far
  uint64_t injected_ = 0;
};

}  // namespace ambrix

// Random: the one seeded source of every choice the simulator makes (xoshiro256**, seeded through
// splitmix64), so that a seed replays the same run on any host.
#pragma once

#include <cstdint>

namespace ambrix {

class Random {
 public:
  explicit Random(uint64_t seed);
  uint64_t next();
  // A value in [0, bound), bound > 0.
  uint64_t below(uint64_t bound);

 private:
  uint64_t state_[4];
};

}  // namespace ambrix

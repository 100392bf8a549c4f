#include "machine/fault_injector.h"

#include "machine/process.h"
#include "machine/thread.h"

namespace ambrix {

namespace {
// Keeps the faults' choices apart from the scheduler's, which the same seed also starts.
constexpr uint64_t kFaultStream = 0x9E3779B97F4A7C15ull;
}  // namespace

FaultInjector::FaultInjector(std::optional<uint64_t> seed, uint32_t rate_per_million)
    : random_(seed.value_or(0) ^ kFaultStream), rate_per_million_(rate_per_million) {}

bool FaultInjector::should_fail(const Thread& thread) {
  if (!active() || !thread.process().image().file_backed) return false;
  if (random_.below(1'000'000) >= rate_per_million_) return false;
  ++injected_;
  return true;
}

}  // namespace ambrix

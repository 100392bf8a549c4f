#include "machine/fault_injector.h"

#include <cctype>

#include "machine/process.h"
#include "machine/thread.h"

namespace ambrix {

namespace {
// Keeps the faults' choices apart from the scheduler's, which the same seed also starts.
constexpr uint64_t kFaultStream = 0x9E3779B97F4A7C15ull;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

FaultInjector::FaultInjector(std::optional<uint64_t> seed, uint32_t rate_per_million, std::vector<PlannedFailure> planned)
    : random_(seed.value_or(0) ^ kFaultStream), rate_per_million_(rate_per_million), planned_(std::move(planned)) {
  for (PlannedFailure& failure : planned_) failure.image_name = lower(failure.image_name);
}

bool FaultInjector::should_fail(const Thread& thread, const char* call) {
  if (!active() || !thread.process().image().file_backed) return false;
  const bool fails = planned_failure(thread, call) ||
                     (rate_per_million_ > 0 && random_.below(1'000'000) < rate_per_million_);
  if (fails) ++injected_;
  return fails;
}

bool FaultInjector::planned_failure(const Thread& thread, const char* call) {
  if (planned_.empty()) return false;
  const std::string image = lower(thread.process().image_name());
  const uint32_t count = ++calls_[{image, call}];
  for (const PlannedFailure& failure : planned_)
    if (failure.image_name == image && failure.call == call && failure.nth == count) return true;
  return false;
}

}  // namespace ambrix

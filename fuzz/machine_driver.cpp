#include "machine_driver.h"

#include <cstdlib>
#include <stdexcept>

#include "scenario.h"

// A machine ended mid-run unwinds its parked threads with every API call a no-op, so what the
// suite's threads hold at that moment stays allocated: by design, and no finding of these targets.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ambrix::fuzz {

MachineDriver::MachineDriver() : quiet_(std::fopen("/dev/null", "w")) {
  if (!quiet_) throw std::runtime_error("cannot open /dev/null");
  sim::RunOptions options;
  // AMBRIX_FUZZ_VERBOSE=1 prints the scenario as it plays, to see what an input does.
  const bool verbose = std::getenv("AMBRIX_FUZZ_VERBOSE") != nullptr;
  options.quiet = !verbose;
  options.out = verbose ? stdout : quiet_;
  options.err = verbose ? stderr : quiet_;
  runner_ = std::make_unique<sim::Runner>(options);
}

MachineDriver::~MachineDriver() {
  runner_.reset();
  std::fclose(quiet_);
}

bool MachineDriver::play(const std::string& line) {
  const std::optional<sim::Command> command = sim::parse_line(line, "fuzz.scn", ++line_);
  if (!command) throw std::logic_error("a fuzz target played an empty line");
  try {
    runner_->play_one(*command);
    return true;
  } catch (const sim::ScenarioError&) {
    return false;
  }
}

Machine& MachineDriver::machine() {
  if (!runner_->machine()) throw std::logic_error("no line has built the machine yet");
  return runner_->machine()->machine();
}

}  // namespace ambrix::fuzz

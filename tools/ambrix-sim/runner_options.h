// What a scenario run is given (RunOptions) and how a scenario ends: its exit status, and the
// ScenarioError a command throws to end it. Shared by the Runner (runner.h) and its parts.
#pragma once

#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim_machine.h"

namespace ambrix::sim {

inline constexpr int kExitHeld = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitError = 2;

// A command that ended the scenario; what() is "FILE:LINE: ..." and status() the exit status.
// kind() tells a command that failed (an expectation, an act, a command that cannot be carried
// out) from the machine stopping (a crash, a livelock) and from a broken invariant.
class ScenarioError : public std::runtime_error {
 public:
  enum class Kind { command, machine, invariant };
  ScenarioError(int status, const std::string& text, Kind kind = Kind::command)
      : std::runtime_error(text), status_(status), kind_(kind) {}
  int status() const { return status_; }
  Kind kind() const { return kind_; }

 private:
  int status_;
  Kind kind_;
};

// How a run is scheduled and tested beyond its own commands (the explorer's settings; `run` takes
// them too, so that an explored run plays again).
struct Exploring {
  ScheduleStrategy strategy = ScheduleStrategy::random;  // with a seed
  int depth = 3;                                          // pct's change points
  uint32_t fault_rate_per_million = 0;                    // injected faults; 0: none
  bool invariants = false;                                // check runner_invariants.h
  std::string plant;                                      // a planted fault ("skip-give-back")
};

struct RunOptions {
  MachineDescription machine = default_machine();  // what the scenario's setup starts from
  std::optional<uint64_t> seed;  // overrides the scenario's own `seed`
  Exploring exploring;
  bool quiet = false;
  // Virtual time follows the wall clock: waits take as long as they say, and time spent between
  // commands (at the shell's prompt) passes on the machine too.
  bool realtime = false;
  FILE* out = stdout;  // commands and what the users are shown
  FILE* err = stderr;  // notices about parts that are not available, and errors
  // The trace run_file hands back: the machine's lines, or JSON Lines (one object an event).
  bool trace_jsonl = false;
  // Or the Trace Event format of timeline viewers, with the waits' spans (sim_export.h).
  bool trace_chrome = false;
  // A folder of the host where a picture of each dialog and message box is saved as it appears;
  // empty: none.
  std::string screenshots_dir;
  // Set from outside (the shell's Ctrl-C) to end the current wait early.
  const volatile std::sig_atomic_t* interrupt = nullptr;
};

}  // namespace ambrix::sim

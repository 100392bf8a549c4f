// Runner: plays scenario commands on a simulated notebook.
//
// A Runner is one scenario: the setup commands before the machine is first used (os, language,
// seed, without) shape its MachineConfig; the machine is built at the first command that needs it
// and lives until the Runner is destroyed. Every command is printed as it plays, stamped with
// virtual time, followed by what the users were shown meanwhile (message boxes and dialogs).
//
// Outcomes: a failed expectation, or an act on a window or control that is not there (the Start
// menu's undock button while the shell hides it included), ends the scenario with status 1; a
// command whose part the machine lacks, or that cannot be carried out at all (a setup command after
// the machine started, an unknown user, station, device or display, docking while docked, a drive
// pushed into a full Swapbay), with status 2.
//
// The hardware is the notebook's (SimMachine): `boot` places it on its station before Windows
// starts, the AC adapter is plugged into the stations, and every change of the hardware, whoever
// makes it, is printed at the next look, stamped with the virtual time it happened at.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner_options.h"
#include "scenario.h"
#include "sim_machine.h"

namespace ambrix::sim {

namespace runner {
struct Parts;
}

class Runner {
 public:
  explicit Runner(RunOptions options);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Plays every command; returns the exit status (errors are printed to `err`).
  int play(const std::vector<Command>& commands);
  // Plays one command; throws ScenarioError when it ends the scenario.
  void play_one(const Command& command);
  // Lets `elapsed_ms` pass on a booted machine (the shell's idle time in real time), printing what
  // the users were shown meanwhile.
  void let_time_pass(VirtualMs elapsed_ms);

  // Names a person may want to type next: users, station and device descriptions, window titles.
  std::vector<std::string> completion_names() const;
  // How to play the commands again under the same schedule: the seed, or first in, first out.
  std::string replay_hint(const std::vector<Command>& commands) const;
  // The machine's trace so far (empty before the machine is built), as text or as JSON Lines.
  std::string trace_text() const;
  std::string trace_jsonl() const;
  std::string trace_chrome() const;
  // The machine with its hardware (null before the machine is built).
  SimMachine* machine() const;
  // What ended the scenario early, if anything did.
  const std::optional<ScenarioError>& failure() const { return failure_; }

 private:
  // After each command: a planted fault set in place, the invariants checked.
  void after_command(const Command& command);
  void check_end(const Command& last);

  std::unique_ptr<runner::Parts> parts_;  // runner_parts.h
  std::optional<ScenarioError> failure_;
  bool planted_ = false;
};

// The command line that plays `file` again under this schedule and these checks.
std::string replay_command(const std::string& file, std::optional<uint64_t> seed, const Exploring& exploring);

// Reads and plays one scenario file; returns the exit status. `trace` receives the trace.
int run_file(const std::string& path, const RunOptions& options, std::string* trace);

}  // namespace ambrix::sim

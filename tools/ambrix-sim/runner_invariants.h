// Invariants: what must hold of every run, whatever the scenario says, checked after each command
// (when the machine is quiet) and at the end of the run. A violated invariant fails the run as an
// expectation does (status 1), naming the invariant.
//
//   - A dock operation of the dock service ("QXESRV3 Dock Event" there and not signalled) ends
//     within kOperationLimitMs of virtual time, unless a message box waits for the user.
//   - A service asked to stop has stopped within kStopLimitMs.
//   - Once a dock operation has ended: the dock service does not hold the notebook docked while it
//     is off every station, and, with the notebook on a station, no device of that station that
//     was working before the operation is left disabled or removed (unless a command changed the
//     devices or a fault was injected meanwhile).
//   - A process that has exited leaves nothing behind: no live thread, no open handle, no window
//     (a message box or dialog included), and once its threads have left their stacks no memory
//     (what it kept the machine takes back, and Process::reclaimed() counts).
//
// At the end of the run the machine first gets up to kOperationLimitMs to finish what it is doing.
#pragma once

#include <map>
#include <set>
#include <string>

#include "runner_stage.h"

namespace ambrix::sim::runner {

class Invariants {
 public:
  static constexpr VirtualMs kOperationLimitMs = 120'000;
  static constexpr VirtualMs kStopLimitMs = 60'000;

  explicit Invariants(Stage& stage) : stage_(stage) {}

  // After a command; throws ScenarioError (status 1) when an invariant does not hold.
  void check_quiet(const Command& command);
  // At the end of the run (after its last command, or the command that ended it).
  void check_end(const Command& last);

 private:
  enum class Operation { none, running, waiting_for_user };
  Operation dock_operation() const;
  std::string check_operation_bound();
  std::string check_service_stops();
  std::string check_dock_state();
  std::string check_station_devices();
  std::string check_exited_processes() const;
  void remember_station_devices();
  void fail(const Command& command, const std::string& what) const;

  Stage& stage_;
  std::optional<VirtualMs> operation_seen_ms_;     // since when a dock operation runs
  std::map<std::string, VirtualMs> stop_seen_ms_;  // services seen stopping, since when
  // The devices of the station the notebook sits on that worked while no operation ran, by
  // hardware path, with the station they belong to; and whether an operation ran since.
  std::map<std::string, std::string> station_devices_;
  bool operation_since_ = false;
  int device_changes_seen_ = 0;
  uint64_t faults_at_snapshot_ = 0;  // injected faults when the station's devices were taken
};

// Test only: switches on the dock service's planted fault `name` ("skip-give-back": a refused
// undock leaves the devices it took away as they are), so that a test can show the exploration
// finding it. True once it is set (the machine needs a process to hold it).
bool plant_fault(Stage& stage, const std::string& name);

}  // namespace ambrix::sim::runner

// Battery: the notebook's battery pack, reported to the system as its battery.
//
// The pack holds a charge. It drains while the notebook runs on it (less in standby, not at all
// while hibernated) and charges while the system sees AC power, at the rates of its spec; all
// rates are zero by default, so that the level only moves when the driver sets it. The charge is
// kept exactly on the virtual clock, and the level the system reports (whole percent, rounded
// down) changes at the very moment the charge crosses the next percent. The gauge's run-time
// estimate scales the run time of a full charge by the level.
//
// Build it after the Machine and destroy it before.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "machine/machine.h"
#include "machine/power.h"

namespace ambrix::notebook {

struct BatterySpec {
  bool present = true;
  int percent = 100;
  // Run time of a full charge in seconds; 0 when the gauge cannot estimate run times.
  DWORD full_life_seconds = 3 * 3600;
  int drain_percent_per_hour = 0;          // awake, on battery
  int standby_drain_percent_per_hour = 0;  // in standby, on battery
  int charge_percent_per_hour = 0;         // on AC
};

class Battery {
 public:
  Battery(Machine& machine, const BatterySpec& spec = {});
  ~Battery();
  Battery(const Battery&) = delete;
  Battery& operator=(const Battery&) = delete;

  bool present() const { return present_; }
  // The level in whole percent (0 when no pack is in).
  int level() const { return level_; }
  bool charging() const;

  // Hardware actions.
  void insert(int percent);
  void remove();
  void set_level(int percent);
  // A gauge that cannot be read reports an unknown state and level.
  void set_gauge_readable(bool readable);
  void set_rates(int drain_percent_per_hour, int standby_drain_percent_per_hour, int charge_percent_per_hour);

 private:
  // Percent per hour at the current state: negative while draining.
  int64_t rate_per_hour() const;
  // Brings the charge up to now at the rate that applied since the last settle.
  void settle();
  // After a change of state: settles first, then applies `change`, then reports and schedules.
  template <class F>
  void change(F&& apply);
  void publish();
  void schedule_next_change();
  void on_power_event(const PowerEvent& event);
  void trace(const char* what);

  Machine& machine_;
  Power& power_;
  BatterySpec spec_;
  bool present_;
  bool readable_ = true;
  int64_t charge_ = 0;  // in units of kUnitsPerPercent
  // The level reported: it follows the charge in the direction it moves, a percent at a time.
  int level_ = 0;
  // The rate that has applied since the last settle, in percent per hour.
  int64_t current_rate_ = 0;
  VirtualMs settled_ms_ = 0;
  std::optional<Scheduler::DeadlineId> next_change_;
  int observer_ = 0;
};

}  // namespace ambrix::notebook

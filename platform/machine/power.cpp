#include "machine/power.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "machine/api.h"
#include "machine/machine.h"

namespace ambrix {

namespace {

// Windows' fixed bands of BatteryFlag.
constexpr int kHighAbovePercent = 66;
constexpr int kLowBelowPercent = 33;
constexpr int kCriticalBelowPercent = 5;

constexpr EXECUTION_STATE kExecutionFlags = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT | ES_CONTINUOUS;

bool same_status(const SYSTEM_POWER_STATUS& a, const SYSTEM_POWER_STATUS& b) {
  // The remaining run time moves all the time; windows are told about line, flags and level.
  return a.ACLineStatus == b.ACLineStatus && a.BatteryFlag == b.BatteryFlag &&
         a.BatteryLifePercent == b.BatteryLifePercent;
}

BYTE battery_flag(const BatteryReport& battery) {
  if (!battery.present) return BATTERY_FLAG_NO_BATTERY;
  if (!battery.readable) return BATTERY_FLAG_UNKNOWN;
  BYTE flag = 0;
  if (battery.percent > kHighAbovePercent)
    flag = BATTERY_FLAG_HIGH;
  else if (battery.percent < kCriticalBelowPercent)
    flag = BATTERY_FLAG_CRITICAL;
  else if (battery.percent < kLowBelowPercent)
    flag = BATTERY_FLAG_LOW;
  if (battery.charging) flag |= BATTERY_FLAG_CHARGING;
  return flag;
}

}  // namespace

const char* sleep_kind_name(SleepKind kind) { return kind == SleepKind::standby ? "standby" : "hibernation"; }

const char* wake_source_name(WakeSource source) {
  switch (source) {
    case WakeSource::power_button: return "the power button";
    case WakeSource::device: return "a device";
    case WakeSource::timer: return "a timer";
  }
  return "?";
}

const char* power_event_name(WPARAM event) {
  switch (event) {
    case PBT_APMQUERYSUSPEND: return "PBT_APMQUERYSUSPEND";
    case PBT_APMQUERYSUSPENDFAILED: return "PBT_APMQUERYSUSPENDFAILED";
    case PBT_APMSUSPEND: return "PBT_APMSUSPEND";
    case PBT_APMRESUMECRITICAL: return "PBT_APMRESUMECRITICAL";
    case PBT_APMRESUMESUSPEND: return "PBT_APMRESUMESUSPEND";
    case PBT_APMPOWERSTATUSCHANGE: return "PBT_APMPOWERSTATUSCHANGE";
    case PBT_APMRESUMEAUTOMATIC: return "PBT_APMRESUMEAUTOMATIC";
    default: return "PBT_?";
  }
}

class Power::ChangeScope {
 public:
  explicit ChangeScope(Power& power) : power_(power) { ++power_.change_depth_; }
  ~ChangeScope() {
    if (--power_.change_depth_ == 0) power_.publish_if_changed();
  }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  Power& power_;
};

Power::Power(Machine& machine) : machine_(machine), wake_event_(std::make_shared<Event>(true, false)) {
  published_ = status();
}

// Hardware ---------------------------------------------------------------------------------------

void Power::set_ac_line(AcLine line) {
  if (line == ac_line_) return;
  ChangeScope scope(*this);
  ac_line_ = line;
  notify({PowerEventKind::ac_changed});
}

void Power::set_battery(const BatteryReport& report) {
  assert(report.percent >= 0 && report.percent <= 100 && "a battery level is a percentage");
  if (report == battery_) return;
  ChangeScope scope(*this);
  battery_ = report;
}

SYSTEM_POWER_STATUS Power::status() const {
  SYSTEM_POWER_STATUS status{};
  status.ACLineStatus = static_cast<BYTE>(ac_line_);
  status.BatteryFlag = battery_flag(battery_);
  const bool level_known = battery_.present && battery_.readable;
  status.BatteryLifePercent =
      level_known ? static_cast<BYTE>(std::clamp(battery_.percent, 0, 100)) : BATTERY_PERCENTAGE_UNKNOWN;
  // Run times are estimates of a battery that runs the machine: none on AC.
  const bool on_battery = level_known && ac_line_ == AcLine::offline;
  status.BatteryLifeTime = on_battery && battery_.life_seconds ? *battery_.life_seconds : BATTERY_LIFE_UNKNOWN;
  status.BatteryFullLifeTime =
      on_battery && battery_.full_life_seconds ? *battery_.full_life_seconds : BATTERY_LIFE_UNKNOWN;
  return status;
}

void Power::publish_if_changed() {
  // Asleep nobody can be told; a resume tells what changed meanwhile.
  if (asleep_ || resuming_) return;
  const SYSTEM_POWER_STATUS now = status();
  if (published_ && same_status(*published_, now)) return;
  published_ = now;
  char line[128];
  snprintf(line, sizeof line, "power: status AC %u, battery flag 0x%02X, %u%%", now.ACLineStatus, now.BatteryFlag,
           now.BatteryLifePercent);
  machine_.trace_event(line);
  notify({PowerEventKind::status_changed});
  broadcast_power_event_from_system(machine_, PBT_APMPOWERSTATUSCHANGE);
}

// Policy -----------------------------------------------------------------------------------------

bool Power::allows(SleepKind kind) const {
  return kind == SleepKind::standby ? policy_.suspend_allowed : policy_.hibernate_allowed;
}

// Sleeping and waking ----------------------------------------------------------------------------

bool Power::begin_transition() {
  if (in_transition_ || asleep_ || resuming_) return false;
  in_transition_ = true;
  return true;
}

void Power::finish_transition() {
  if (asleep_) return;  // the caller was ended in its sleep: the wake finishes
  if (resuming_)
    resume_done();
  else
    in_transition_ = false;
}

void Power::sleep(Thread& caller, SleepKind kind, bool critical) {
  assert(!asleep_ && "the machine sleeps once at a time");
  asleep_ = true;
  critical_ = critical;
  sleep_kind_ = kind;
  slept_at_ms_ = machine_.now_ms();
  sleeper_ = std::static_pointer_cast<Thread>(caller.shared_from_this());
  resume_events_.clear();
  wake_event_->reset();
  ++sleep_count_;
  machine_.trace_event(std::string("power: entering ") + sleep_kind_name(kind) + (critical ? " (critical)" : ""));
  notify({PowerEventKind::sleeping, kind});
  machine_.scheduler().set_frozen(true);
  wait_for_objects(caller, {wake_event_}, false, INFINITE, "SetSystemPowerState (asleep)");
}

bool Power::wake(WakeSource source) {
  if (!asleep_) return false;
  // Out of hibernation only the power button and the clock bring the machine back.
  if (sleep_kind_ == SleepKind::hibernate && source == WakeSource::device) return false;
  asleep_ = false;
  resuming_ = true;
  machine_.scheduler().set_frozen(false);
  resumed_automatically_ = source != WakeSource::power_button;
  user_arrived_while_resuming_ = false;
  char line[160];
  snprintf(line, sizeof line, "power: woken by %s after %llu ms of %s", wake_source_name(source),
           static_cast<unsigned long long>(machine_.now_ms() - slept_at_ms_), sleep_kind_name(sleep_kind_));
  machine_.trace_event(line);
  // The hardware catches up with the wake before the status is compared.
  notify({PowerEventKind::woke, sleep_kind_, source});

  // Every resume says so automatically first; then the user's resume, or the critical one for
  // applications that were not told about the suspend; then what changed while asleep.
  resume_events_ = {PBT_APMRESUMEAUTOMATIC};
  if (critical_)
    resume_events_.push_back(PBT_APMRESUMECRITICAL);
  else if (!resumed_automatically_)
    resume_events_.push_back(PBT_APMRESUMESUSPEND);
  const SYSTEM_POWER_STATUS now = status();
  if (!published_ || !same_status(*published_, now)) resume_events_.push_back(PBT_APMPOWERSTATUSCHANGE);
  published_ = now;

  std::shared_ptr<Thread> sleeper = std::move(sleeper_);
  if (sleeper && !sleeper->ended())
    wake_event_->set();
  else
    resume_without_sleeper();
  return true;
}

void Power::resume_without_sleeper() {
  // The thread that asked for the sleep is gone: the system tells the windows itself.
  for (WPARAM event : resume_events_) broadcast_power_event_from_system(machine_, event);
  resume_done();
}

void Power::resume_done() {
  resuming_ = false;
  in_transition_ = false;
  if (user_arrived_while_resuming_) {
    user_arrived_while_resuming_ = false;
    user_activity();
  }
  publish_if_changed();
}

void Power::wake_at(VirtualMs at_ms) {
  machine_.scheduler().add_deadline(at_ms, [this] { wake(WakeSource::timer); });
}

void Power::user_activity() {
  if (!resumed_automatically_ || asleep_) return;
  if (resuming_) {
    user_arrived_while_resuming_ = true;
    return;
  }
  resumed_automatically_ = false;
  machine_.trace_event("power: a user is present after an automatic wake");
  broadcast_power_event_from_system(machine_, PBT_APMRESUMESUSPEND);
}

// Observers --------------------------------------------------------------------------------------

int Power::add_observer(std::function<void(const PowerEvent&)> observer) {
  const int id = next_observer_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void Power::remove_observer(int id) { observers_.erase(id); }

void Power::notify(const PowerEvent& event) {
  // An observer may remove itself (or add others) while being told.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers)
    if (observers_.count(id)) observer(event);
}

// Execution state --------------------------------------------------------------------------------

EXECUTION_STATE Power::set_execution_state(DWORD thread_id, EXECUTION_STATE flags) {
  if (flags & ~kExecutionFlags) return 0;
  auto [it, inserted] = execution_states_.try_emplace(thread_id, ES_CONTINUOUS);
  const EXECUTION_STATE previous = it->second;
  if (flags & ES_CONTINUOUS) it->second = flags;
  return previous;
}

}  // namespace ambrix

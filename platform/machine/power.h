// Power: the machine's power state (its `extension<Power>()`).
//
// It holds what the hardware reports (the AC line and the battery), the power policy (may the
// machine go to standby, may it hibernate), and whether the machine is awake or asleep. The driver
// side (the notebook's battery and AC adapter, the runner, tests) changes the hardware and wakes
// the machine; kernel32's SetSystemPowerState puts it to sleep.
//
// While the machine sleeps no simulated thread runs: the scheduler is frozen, virtual time still
// passes and deadlines still fire, so that waits and timers that fell due during the sleep
// complete after the wake, as time-outs do on XP. The thread that asked for the sleep stays parked
// until the wake; the windows are then told about the resume without anyone waiting for their
// answers (see resume_events()).
//
// Windows are told about power status changes (PBT_APMPOWERSTATUSCHANGE) as soon as the status
// seen by GetSystemPowerStatus changes while the machine is awake; changes made while it sleeps are
// told once, after the resume messages.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "machine/event.h"
#include "machine/scheduler.h"

namespace ambrix {

class Machine;
class Thread;

enum class AcLine : BYTE { offline = AC_LINE_OFFLINE, online = AC_LINE_ONLINE, unknown = AC_LINE_UNKNOWN };

// What the battery reports to the system.
struct BatteryReport {
  bool present = false;
  // A battery whose gauge cannot be read reports neither flags nor level.
  bool readable = true;
  int percent = 100;  // 0..100
  bool charging = false;
  std::optional<DWORD> life_seconds;       // remaining run time; nullopt when unknown
  std::optional<DWORD> full_life_seconds;  // run time at full charge; nullopt when unknown

  bool operator==(const BatteryReport&) const = default;
};

struct PowerPolicy {
  bool suspend_allowed = true;    // the machine supports standby
  bool hibernate_allowed = true;  // the machine supports hibernation and it is switched on
};

enum class SleepKind { standby, hibernate };

// What ends a sleep. Only the power button means that a user is present.
enum class WakeSource { power_button, device, timer };

enum class PowerEventKind {
  ac_changed,      // the AC line changed (hardware), before windows are told
  status_changed,  // the status of GetSystemPowerStatus changed and windows are being told
  sleeping,        // the machine goes to sleep now
  woke,            // the machine woke
};

struct PowerEvent {
  PowerEventKind kind;
  SleepKind sleep_kind = SleepKind::standby;
  WakeSource wake_source = WakeSource::power_button;
};

const char* sleep_kind_name(SleepKind kind);
const char* wake_source_name(WakeSource source);
const char* power_event_name(WPARAM event);  // "PBT_APMSUSPEND"

class Power {
 public:
  static constexpr int kExtensionTag = 0;
  explicit Power(Machine& machine);

  // Hardware (driver side) ---------------------------------------------------------------------
  AcLine ac_line() const { return ac_line_; }
  void set_ac_line(AcLine line);
  const BatteryReport& battery() const { return battery_; }
  void set_battery(const BatteryReport& report);
  // What GetSystemPowerStatus reports for the current hardware.
  SYSTEM_POWER_STATUS status() const;

  // Policy (driver side) -----------------------------------------------------------------------
  const PowerPolicy& policy() const { return policy_; }
  void set_policy(const PowerPolicy& policy) { policy_ = policy; }
  bool allows(SleepKind kind) const;

  // Sleeping and waking --------------------------------------------------------------------------
  bool asleep() const { return asleep_; }
  SleepKind sleep_kind() const { return sleep_kind_; }
  // Wakes the sleeping machine. False when it is awake, or when `source` cannot wake it from this
  // state (a device cannot wake a hibernated machine).
  bool wake(WakeSource source);
  // An alarm that wakes the machine at `at_ms` if it sleeps then.
  void wake_at(VirtualMs at_ms);
  // Input at the console. After a wake without a user, this makes the resume a user's resume
  // (PBT_APMRESUMESUSPEND follows).
  void user_activity();
  // IsSystemResumeAutomatic: the last wake had no user and none has shown up since.
  bool resumed_automatically() const { return resumed_automatically_; }
  // How many times the machine has slept.
  int sleep_count() const { return sleep_count_; }

  // Observers (driver side): hardware changes, status changes, sleeps and wakes. The id removes
  // the observer again.
  int add_observer(std::function<void(const PowerEvent&)> observer);
  void remove_observer(int id);

  // The sleep transition (SetSystemPowerState's side) ------------------------------------------
  // One transition at a time: begin_transition() fails while another one runs or the machine has
  // not finished resuming. The caller ends it with finish_transition() however it leaves (also
  // when its thread is ended meanwhile).
  bool begin_transition();
  void finish_transition();
  // Puts the machine to sleep and parks `caller` until the wake. `critical`: the applications were
  // not told (a forced suspend).
  void sleep(Thread& caller, SleepKind kind, bool critical);
  // After the wake: the PBT_ events the windows get, in order, from the thread that slept.
  const std::vector<WPARAM>& resume_events() const { return resume_events_; }

  // SetThreadExecutionState, per thread.
  EXECUTION_STATE set_execution_state(DWORD thread_id, EXECUTION_STATE flags);

 private:
  // Groups hardware changes, so that windows are told once per change of the status.
  class ChangeScope;
  void publish_if_changed();
  void notify(const PowerEvent& event);
  void resume_without_sleeper();
  // The windows have been told about the resume: status changes are told directly again.
  void resume_done();

  Machine& machine_;
  AcLine ac_line_ = AcLine::online;
  BatteryReport battery_;
  PowerPolicy policy_;
  std::optional<SYSTEM_POWER_STATUS> published_;
  int change_depth_ = 0;

  bool asleep_ = false;
  bool resuming_ = false;
  bool in_transition_ = false;
  bool critical_ = false;
  SleepKind sleep_kind_ = SleepKind::standby;
  VirtualMs slept_at_ms_ = 0;
  std::shared_ptr<Thread> sleeper_;
  std::shared_ptr<Event> wake_event_;
  std::vector<WPARAM> resume_events_;
  bool resumed_automatically_ = false;
  bool user_arrived_while_resuming_ = false;
  int sleep_count_ = 0;

  std::map<int, std::function<void(const PowerEvent&)>> observers_;
  int next_observer_ = 1;
  std::map<DWORD, EXECUTION_STATE> execution_states_;
};

// The window layer's half of power events: WM_POWERBROADCAST with `event` to every top-level window
// of every session, from the system (nobody waits for the answers). Defined by user32.
void broadcast_power_event_from_system(Machine& machine, WPARAM event);

}  // namespace ambrix

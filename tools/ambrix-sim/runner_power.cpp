// The runner's power part: the AC adapter, the battery, the power policy, and the power manager's
// requests to stand by or hibernate (which the applications may refuse) and the power button that
// wakes the machine; its sleeps and wakes are reported with the hardware's news.
#include <cstring>

#include "hardware/ac_adapter.h"
#include "hardware/battery.h"
#include "runner_lookup.h"
#include "runner_parts.h"

namespace ambrix::sim::runner {

namespace {

// The system's power manager asking to sleep, as the sleep button or the Start menu's Stand By
// makes it ask: the applications are asked first and may refuse.
constexpr const char* kPowerProgram = "C:\\Program Files\\Outside\\power-button.exe";

int power_button_main(LPSTR command_line) {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  const BOOL standby = !(command_line && strstr(command_line, "/hibernate"));
  return SetSystemPowerState(standby, FALSE) ? 0 : static_cast<int>(GetLastError());
}

void register_power_program(Machine& m) {
  if (m.find_image(kPowerProgram)) return;
  Image image;
  image.path = kPowerProgram;
  image.win_main = [](HINSTANCE, LPSTR command_line, int) { return power_button_main(command_line); };
  m.register_image(std::move(image));
}

std::string refusal(DWORD code) {
  if (code == ERROR_NOT_SUPPORTED) return "the power policy does not allow it";
  if (code == ERROR_BUSY) return "another power transition is under way";
  return "an application refused (error " + std::to_string(code) + ")";
}

}  // namespace

void PowerButton::watch() {
  stage_.machine->extension<Power>().add_observer([this](const PowerEvent& event) {
    const VirtualMs now = stage_.machine->now_ms();
    if (event.kind == PowerEventKind::sleeping)
      screen_.news(now, event.sleep_kind == SleepKind::standby ? "the machine goes to standby"
                                                               : "the machine hibernates");
    if (event.kind == PowerEventKind::woke)
      screen_.news(now, std::string("the machine wakes (") + wake_source_name(event.wake_source) + ")");
  });
}

void PowerButton::ac(const Command&, const AcPower& args) {
  Machine& m = stage_.need_machine();
  notebook::AcAdapter& ac = stage_.sim->notebook().ac();
  if (args.plugged) ac.plug();
  else ac.unplug();
  stage_.print(stage_.stamp(m.now_ms()) + "   the AC adapter is " + (ac.plugged() ? "plugged in" : "unplugged") + "; " +
               ac_text(stage_.sim->notebook()));
  m.settle();
}

void PowerButton::battery(const Command&, const BatteryLevel& args) {
  Machine& m = stage_.need_machine();
  notebook::Battery& battery = stage_.sim->battery();
  if (args.state == BatteryState::none) {
    battery.remove();
  } else if (args.state == BatteryState::unknown) {
    if (!battery.present()) battery.insert(battery.level());
    battery.set_gauge_readable(false);
  } else {
    if (!battery.present()) battery.insert(args.percent);
    battery.set_gauge_readable(true);
    battery.set_level(args.percent);
  }
  m.settle();
}

void PowerButton::policy(const Command&, const PowerSetting& args) {
  Power& power = stage_.need_machine().extension<Power>();
  PowerPolicy policy = power.policy();
  (args.hibernate ? policy.hibernate_allowed : policy.suspend_allowed) = args.allowed;
  power.set_policy(policy);
}

void PowerButton::suspend(const Command& c) { sleep(c, false); }

void PowerButton::hibernate(const Command& c) { sleep(c, true); }

// The power manager asks the applications, then the machine sleeps unless one refused or the
// policy does not allow it.
void PowerButton::sleep(const Command& c, bool hibernate) {
  Machine& m = stage_.need_running(c);
  Power& power = m.extension<Power>();
  if (power.asleep()) error(c, "the machine is asleep already");
  register_power_program(m);
  ProcessStart start;
  start.command_line = std::string("\"") + kPowerProgram + "\"" + (hibernate ? " /hibernate" : "");
  const ProcessStartResult result = m.start_process(start);
  if (!result.process) error(c, "the power manager could not start: error " + std::to_string(result.error));
  const ProcessPtr process = result.process;
  screen_.run_watching(m, [&] { return power.asleep() || process->exited(); }, kRequestLimitMs);
  if (power.asleep()) return;
  const DWORD code = process->exited() ? process->exit_code() : ERROR_BUSY;
  stage_.print("              the machine stays awake: " + refusal(code));
}

void PowerButton::resume(const Command& c) {
  Machine& m = stage_.need_running(c);
  if (!m.extension<Power>().wake(WakeSource::power_button)) error(c, "the machine is not asleep");
  m.settle();
}

}  // namespace ambrix::sim::runner

// The notebook's battery and AC adapter: what the system sees of them, the charge moving on the
// virtual clock, and a drain during standby seen by a window at resume.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../platform/support/machine_fixture.h"
#include "hardware/ac_adapter.h"
#include "hardware/battery.h"
#include "machine/power.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::Power;
using ambrix::PowerEvent;
using ambrix::PowerEventKind;
using ambrix::ProcessPtr;
using ambrix::WakeSource;
using ambrix::notebook::AcAdapter;
using ambrix::notebook::Battery;
using ambrix::notebook::BatterySpec;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;

namespace {

constexpr ambrix::VirtualMs kMinuteMs = 60 * 1000;
constexpr ambrix::VirtualMs kHourMs = 60 * kMinuteMs;

struct Status {
  int ac, flag, percent;
  DWORD life;
  bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Status& s) {
  return out << "AC " << s.ac << " flag " << s.flag << " " << s.percent << "% life " << s.life;
}

Status status_of(Machine& machine) {
  const SYSTEM_POWER_STATUS status = machine.extension<Power>().status();
  return {status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent, status.BatteryLifeTime};
}

// The events a window saw and the level it read at each status change.
std::vector<WPARAM> events;
std::vector<int> percent_at_change;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_POWERBROADCAST) return DefWindowProcA(hwnd, message, wparam, lparam);
  events.push_back(wparam);
  if (wparam == PBT_APMPOWERSTATUSCHANGE) {
    SYSTEM_POWER_STATUS status{};
    GetSystemPowerStatus(&status);
    percent_at_change.push_back(status.BatteryLifePercent);
  }
  return TRUE;
}

void window_program() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = recording_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "Recorder";
  RegisterClassA(&window_class);
  CreateWindowExA(0, "Recorder", "Recorder", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

void sleep_program(BOOL suspend) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
  CloseHandle(token);
  EXPECT_TRUE(SetSystemPowerState(suspend, FALSE));
}

}  // namespace

TEST(NotebookPower, BatteryAndAdapterDriveThePowerStatus) {
  XpMachine machine;
  AcAdapter adapter(machine, true);
  BatterySpec spec;
  spec.percent = 70;
  Battery battery(machine, spec);
  const DWORD unknown = BATTERY_LIFE_UNKNOWN;

  struct Step {
    const char* what;
    std::function<void()> act;
    Status expected;
  } steps[] = {
      {"on AC, charging", [] {}, {1, 9, 70, unknown}},
      {"unplugged: run time of 70% of three hours", [&] { adapter.unplug(); }, {0, 1, 70, 7560}},
      {"low", [&] { battery.set_level(20); }, {0, 2, 20, 2160}},
      {"critical", [&] { battery.set_level(4); }, {0, 4, 4, 432}},
      {"plugged in while critical", [&] { adapter.plug(); }, {1, 12, 4, unknown}},
      {"pack pulled out", [&] { battery.remove(); }, {1, 128, 255, unknown}},
      {"a full pack on AC does not charge", [&] { battery.insert(100); }, {1, 1, 100, unknown}},
      {"gauge unreadable", [&] { battery.set_gauge_readable(false); }, {1, 255, 255, unknown}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(step.expected, status_of(machine)) << step.what;
  }
  EXPECT_TRUE(machine.trace().contains("hardware: AC adapter unplugged"));
  EXPECT_TRUE(machine.trace().contains("hardware: battery removed"));

  // Programs see the same through the Win32 call.
  battery.set_gauge_readable(true);
  adapter.unplug();
  run_program(machine, [] {
    SYSTEM_POWER_STATUS status{};
    ASSERT_TRUE(GetSystemPowerStatus(&status));
    EXPECT_EQ(AC_LINE_OFFLINE, status.ACLineStatus);
    EXPECT_EQ(BATTERY_FLAG_HIGH, status.BatteryFlag);
    EXPECT_EQ(100, status.BatteryLifePercent);
    EXPECT_EQ(3u * 3600, status.BatteryFullLifeTime);
  });
}

TEST(NotebookPower, TheChargeMovesOnTheVirtualClock) {
  XpMachine machine;
  AcAdapter adapter(machine, false);
  BatterySpec spec;
  spec.percent = 50;
  spec.drain_percent_per_hour = 10;
  spec.charge_percent_per_hour = 60;
  Battery battery(machine, spec);
  int changes = 0;
  machine.extension<Power>().add_observer([&](const PowerEvent& event) {
    if (event.kind == PowerEventKind::status_changed) ++changes;
  });

  // A percent of a 10%-per-hour drain takes six minutes.
  machine.run_for(6 * kMinuteMs - 1);
  EXPECT_EQ(50, battery.level());
  machine.run_for(1);
  EXPECT_EQ(49, battery.level());
  machine.run_for(54 * kMinuteMs);
  EXPECT_EQ(40, battery.level());
  EXPECT_EQ(10, changes) << "the system hears of every percent";
  EXPECT_FALSE(battery.charging());

  // Plugged in halfway through a percent: the level shown does not go back up before the charge
  // has passed the next whole percent (39.5% to 41% at 60% an hour: a minute and a half).
  machine.run_for(3 * kMinuteMs);
  adapter.plug();
  EXPECT_TRUE(battery.charging());
  EXPECT_EQ(40, battery.level());
  machine.run_for(kMinuteMs * 3 / 2 - 1);
  EXPECT_EQ(40, battery.level());
  machine.run_for(1);
  EXPECT_EQ(41, battery.level());

  // Charging stops when full, and then nothing more is scheduled.
  battery.set_level(99);
  machine.run_for(kMinuteMs);
  EXPECT_EQ(100, battery.level());
  EXPECT_FALSE(battery.charging());
  EXPECT_EQ(BATTERY_FLAG_HIGH, status_of(machine).flag);
  EXPECT_FALSE(machine.scheduler().next_deadline().has_value());
}

TEST(NotebookPower, ADrainInStandbyIsSeenAtResume) {
  struct Case {
    const char* what;
    BOOL suspend;
    int level_after_an_hour;
    std::vector<WPARAM> expected;
  } cases[] = {
      {"standby drains", TRUE, 74,
       {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND, PBT_APMPOWERSTATUSCHANGE}},
      {"hibernation does not", FALSE, 80,
       {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}},
  };
  for (const Case& c : cases) {
    events.clear();
    percent_at_change.clear();
    XpMachine machine;
    AcAdapter adapter(machine, false);
    BatterySpec spec;
    spec.percent = 80;
    spec.drain_percent_per_hour = 0;
    spec.standby_drain_percent_per_hour = 6;
    Battery battery(machine, spec);
    start_program(machine, register_program(machine, window_program));
    machine.settle();
    ProcessPtr sleeper = start_program(machine, register_program(machine, [&] { sleep_program(c.suspend); }));
    Power& power = machine.extension<Power>();
    ASSERT_TRUE(machine.run_until([&] { return power.asleep(); }, kHourMs)) << c.what;
    machine.run_for(kHourMs);
    EXPECT_TRUE(events.size() == 2) << c.what << ": nothing reaches a sleeping machine";
    power.wake(WakeSource::power_button);
    ASSERT_TRUE(machine.run_until([&] { return sleeper->exited(); }, kHourMs)) << c.what;
    EXPECT_EQ(c.level_after_an_hour, battery.level()) << c.what;
    EXPECT_EQ(c.expected, events) << c.what;
    if (c.suspend) {
      EXPECT_EQ(std::vector<int>{74}, percent_at_change) << c.what;
    }
  }
}

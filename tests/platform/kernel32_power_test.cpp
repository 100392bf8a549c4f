// Power: GetSystemPowerStatus over the machine's battery and AC line; SetSystemPowerState with its
// privilege, policy and WM_POWERBROADCAST sequences across processes and sessions; sleeping with
// the machine frozen while virtual time passes; the power policy library present or missing.
#include <gtest/gtest.h>
#include <powrprof.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "machine/api.h"
#include "machine/power.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::AcLine;
using ambrix::BatteryReport;
using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::Power;
using ambrix::PowerPolicy;
using ambrix::ProcessPtr;
using ambrix::SleepKind;
using ambrix::WakeSource;
using ambrix::testing::ProgramOptions;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;

namespace {

constexpr ambrix::VirtualMs kHourMs = 3600ull * 1000;

struct Seen {
  std::string window;
  WPARAM event;
  LPARAM lparam;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.window << ' ' << ambrix::power_event_name(seen.event) << " lParam " << seen.lparam;
}

// What the recording windows saw; the baton makes plain globals safe to share between processes.
std::vector<Seen> seen;
std::map<HWND, std::string> labels;
std::set<std::string> denying;          // windows that answer the suspend query with a refusal
std::vector<BYTE> percent_at_change;    // the level GetSystemPowerStatus gave at each status change

LRESULT CALLBACK power_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_POWERBROADCAST) return DefWindowProcA(hwnd, message, wparam, lparam);
  const std::string& label = labels[hwnd];
  seen.push_back({label, wparam, lparam});
  if (wparam == PBT_APMQUERYSUSPEND && denying.count(label)) return BROADCAST_QUERY_DENY;
  if (wparam == PBT_APMPOWERSTATUSCHANGE) {
    SYSTEM_POWER_STATUS status{};
    EXPECT_TRUE(GetSystemPowerStatus(&status));
    percent_at_change.push_back(status.BatteryLifePercent);
  }
  return TRUE;
}

// A program with one top-level window named `label` that handles its messages until the machine
// goes away.
std::function<void()> window_program(const std::string& label) {
  return [label] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = power_proc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "PowerRecorder";
    ASSERT_NE(0, RegisterClassA(&window_class));
    HWND hwnd = CreateWindowExA(0, "PowerRecorder", label.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, hwnd);
    labels[hwnd] = label;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  };
}

// Enables SeShutdownPrivilege in the caller's token as a program does; false when it cannot.
bool enable_shutdown_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  EXPECT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(token);
  return error == ERROR_SUCCESS;
}

void expect_seen(const std::vector<Seen>& expected, const std::string& what) {
  ASSERT_EQ(expected.size(), seen.size()) << what << ": " << ::testing::PrintToString(seen);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], seen[i]) << what << ": message " << i;
  seen.clear();
}

class Kernel32PowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    labels.clear();
    denying.clear();
    percent_at_change.clear();
  }

  Power& power() { return machine->extension<Power>(); }

  // Starts a window program and lets it make its window.
  void add_window(const std::string& label, DWORD session_id = 0, const std::string& account = {}) {
    ProgramOptions options;
    options.session_id = session_id;
    options.account = account;
    ASSERT_TRUE(start_program(*machine, register_program(*machine, window_program(label)), options));
    machine->settle();
  }

  // Starts a program that enables the shutdown privilege and calls SetSystemPowerState.
  ProcessPtr start_sleeper(BOOL suspend, BOOL force, const std::string& account = {}) {
    ProgramOptions options;
    options.account = account;
    return start_program(*machine, register_program(*machine, [this, suspend, force] {
                           enable_shutdown_privilege();
                           tick_before = GetTickCount();
                           SetLastError(0xdeadbeef);
                           result = SetSystemPowerState(suspend, force);
                           error = GetLastError();
                           tick_after = GetTickCount();
                         }), options);
  }

  // The virtual time of the first trace line that contains `needle`.
  ambrix::VirtualMs traced_at(const std::string& needle) {
    for (const std::string& line : machine->trace().lines())
      if (line.find(needle) != std::string::npos) return std::stoull(line);
    ADD_FAILURE() << "not traced: " << needle;
    return 0;
  }

  bool run_until_asleep() {
    return machine->run_until([this] { return power().asleep(); }, 5 * 60 * 1000);
  }

  std::unique_ptr<XpMachine> machine = std::make_unique<XpMachine>();
  BOOL result = -1;
  DWORD error = 0;
  DWORD tick_before = 0;
  DWORD tick_after = 0;
};

}  // namespace

TEST_F(Kernel32PowerTest, GetSystemPowerStatusReportsBatteryAndAc) {
  struct Case {
    const char* what;
    AcLine ac;
    BatteryReport battery;
    BYTE ac_status, flag, percent;
    DWORD life, full_life;
  };
  const DWORD unknown = BATTERY_LIFE_UNKNOWN;
  auto pack = [](int percent, bool charging = false) {
    BatteryReport battery;
    battery.present = true;
    battery.percent = percent;
    battery.charging = charging;
    battery.life_seconds = static_cast<DWORD>(percent * 100);
    battery.full_life_seconds = 10000;
    return battery;
  };
  BatteryReport unreadable = pack(50);
  unreadable.readable = false;
  BatteryReport no_estimate = pack(50);
  no_estimate.life_seconds.reset();
  no_estimate.full_life_seconds.reset();
  const Case cases[] = {
      {"no battery on AC", AcLine::online, BatteryReport{}, 1, 128, 255, unknown, unknown},
      {"no battery, line unknown", AcLine::unknown, BatteryReport{}, 255, 128, 255, unknown, unknown},
      {"full on battery", AcLine::offline, pack(100), 0, 1, 100, 10000, 10000},
      {"67% is high", AcLine::offline, pack(67), 0, 1, 67, 6700, 10000},
      {"66% is neither", AcLine::offline, pack(66), 0, 0, 66, 6600, 10000},
      {"33% is neither", AcLine::offline, pack(33), 0, 0, 33, 3300, 10000},
      {"32% is low", AcLine::offline, pack(32), 0, 2, 32, 3200, 10000},
      {"5% is low", AcLine::offline, pack(5), 0, 2, 5, 500, 10000},
      {"4% is critical", AcLine::offline, pack(4), 0, 4, 4, 400, 10000},
      {"empty is critical", AcLine::offline, pack(0), 0, 4, 0, 0, 10000},
      {"charging on AC: no run time", AcLine::online, pack(80, true), 1, 9, 80, unknown, unknown},
      {"charging while low", AcLine::online, pack(20, true), 1, 10, 20, unknown, unknown},
      {"full on AC", AcLine::online, pack(100), 1, 1, 100, unknown, unknown},
      {"gauge unreadable", AcLine::offline, unreadable, 0, 255, 255, unknown, unknown},
      {"no run-time estimate", AcLine::offline, no_estimate, 0, 0, 50, unknown, unknown},
  };
  run_program(*machine, [&] {
    for (const Case& c : cases) {
      power().set_ac_line(c.ac);
      power().set_battery(c.battery);
      SYSTEM_POWER_STATUS status;
      memset(&status, 0xcc, sizeof status);
      SetLastError(0xdeadbeef);
      ASSERT_TRUE(GetSystemPowerStatus(&status)) << c.what;
      EXPECT_EQ(c.ac_status, status.ACLineStatus) << c.what;
      EXPECT_EQ(c.flag, status.BatteryFlag) << c.what;
      EXPECT_EQ(c.percent, status.BatteryLifePercent) << c.what;
      EXPECT_EQ(0, status.Reserved1) << c.what;
      EXPECT_EQ(c.life, status.BatteryLifeTime) << c.what;
      EXPECT_EQ(c.full_life, status.BatteryFullLifeTime) << c.what;
      EXPECT_EQ(0xdeadbeefu, GetLastError()) << c.what;
    }
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetSystemPowerStatus(nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  });
}

TEST_F(Kernel32PowerTest, StatusChangesAreSentToEveryTopLevelWindowOnce) {
  add_window("A", 0);
  add_window("B", 1, "Bob");
  BatteryReport battery;
  battery.present = true;
  battery.percent = 80;
  battery.charging = true;
  power().set_battery(battery);
  machine->settle();
  expect_seen({{"A", PBT_APMPOWERSTATUSCHANGE, 0}, {"B", PBT_APMPOWERSTATUSCHANGE, 0}}, "battery inserted");

  // Only what GetSystemPowerStatus shows of line, flags and level counts: a new run-time
  // estimate, or setting what is already there, tells nobody.
  battery.life_seconds = 5000;
  power().set_battery(battery);
  power().set_ac_line(AcLine::online);
  machine->settle();
  expect_seen({}, "no visible change");

  power().set_ac_line(AcLine::offline);
  machine->settle();
  expect_seen({{"A", PBT_APMPOWERSTATUSCHANGE, 0}, {"B", PBT_APMPOWERSTATUSCHANGE, 0}}, "AC unplugged");
  EXPECT_EQ((std::vector<BYTE>{80, 80, 80, 80}), percent_at_change);
}

TEST_F(Kernel32PowerTest, OneWindowsRefusalCancelsTheSuspend) {
  // Session 0's window is asked first; the query stops at the first refusal, and every window
  // hears that the suspend failed.
  struct Case {
    const char* denier;
    std::vector<Seen> expected;
  } cases[] = {
      {"B",
       {{"A", PBT_APMQUERYSUSPEND, 1},
        {"B", PBT_APMQUERYSUSPEND, 1},
        {"A", PBT_APMQUERYSUSPENDFAILED, 0},
        {"B", PBT_APMQUERYSUSPENDFAILED, 0}}},
      {"A",
       {{"A", PBT_APMQUERYSUSPEND, 1}, {"A", PBT_APMQUERYSUSPENDFAILED, 0}, {"B", PBT_APMQUERYSUSPENDFAILED, 0}}},
  };
  for (const Case& c : cases) {
    SetUp();
    machine = std::make_unique<XpMachine>();
    denying = {c.denier};
    add_window("A", 0, "Alice");
    add_window("B", 1, "Bob");
    ProcessPtr sleeper = start_sleeper(TRUE, FALSE);
    ASSERT_TRUE(machine->run_until([&] { return sleeper->exited(); }, kHourMs)) << c.denier;
    expect_seen(c.expected, std::string(c.denier) + " denies");
    EXPECT_FALSE(result) << c.denier;
    EXPECT_EQ(static_cast<DWORD>(ERROR_REQUEST_REFUSED), error) << c.denier;
    EXPECT_EQ(0, power().sleep_count()) << c.denier;
    EXPECT_TRUE(machine->trace().contains("refused the suspend")) << c.denier;
  }
}

TEST_F(Kernel32PowerTest, SuspendFreezesTheMachineUntilTheWake) {
  add_window("A", 0);
  add_window("B", 1, "Bob");
  // A thread that notes the clock every second.
  std::vector<DWORD> ticks;
  start_program(*machine, register_program(*machine, [&ticks] {
                  for (;;) {
                    ticks.push_back(GetTickCount());
                    Sleep(1000);
                  }
                }));
  machine->run_for(2500);
  ProcessPtr sleeper = start_sleeper(TRUE, FALSE);
  ASSERT_TRUE(run_until_asleep());
  const ambrix::VirtualMs slept_at = machine->now_ms();
  expect_seen({{"A", PBT_APMQUERYSUSPEND, 1},
               {"B", PBT_APMQUERYSUSPEND, 1},
               {"A", PBT_APMSUSPEND, 0},
               {"B", PBT_APMSUSPEND, 0}},
              "going to sleep");
  const size_t ticks_at_sleep = ticks.size();

  machine->run_for(kHourMs);
  EXPECT_EQ(ticks_at_sleep, ticks.size()) << "no thread runs while the machine sleeps";
  EXPECT_FALSE(sleeper->exited());
  EXPECT_TRUE(power().asleep());
  EXPECT_EQ(SleepKind::standby, power().sleep_kind());
  expect_seen({}, "asleep");

  ASSERT_TRUE(power().wake(WakeSource::power_button));
  const ambrix::VirtualMs woke_at = machine->now_ms();
  ASSERT_TRUE(machine->run_until([&] { return sleeper->exited(); }, kHourMs));
  // The resume is told without waiting for anyone: each window hears it in order as it comes to
  // its queue.
  expect_seen({{"A", PBT_APMRESUMEAUTOMATIC, 0},
               {"A", PBT_APMRESUMESUSPEND, 0},
               {"B", PBT_APMRESUMEAUTOMATIC, 0},
               {"B", PBT_APMRESUMESUSPEND, 0}},
              "resuming");
  EXPECT_TRUE(result);
  EXPECT_GE(tick_after - tick_before, kHourMs) << "the tick count includes the sleep";

  // The second that fell due during the sleep ends after the wake.
  machine->run_for(10);
  ASSERT_GT(ticks.size(), ticks_at_sleep);
  EXPECT_EQ(woke_at, ticks[ticks_at_sleep]);
  EXPECT_EQ(slept_at, traced_at("power: entering standby"));
  EXPECT_EQ(woke_at, traced_at("power: woken by the power button after 3600000 ms of standby"));
}

TEST_F(Kernel32PowerTest, ResumeMessagesFollowTheKindOfSleepAndWake) {
  struct Case {
    const char* what;
    BOOL suspend;
    BOOL force;
    WakeSource source;
    std::vector<WPARAM> expected;
    bool automatic;
  } cases[] = {
      {"standby, power button", TRUE, FALSE, WakeSource::power_button,
       {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, false},
      {"forced standby: nobody asked or told", TRUE, TRUE, WakeSource::power_button,
       {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMECRITICAL}, false},
      {"standby, woken by a device", TRUE, FALSE, WakeSource::device,
       {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC}, true},
      {"hibernation, woken by a timer", FALSE, FALSE, WakeSource::timer,
       {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC}, true},
  };
  for (const Case& c : cases) {
    SetUp();
    machine = std::make_unique<XpMachine>();
    add_window("A");
    ProcessPtr sleeper = start_sleeper(c.suspend, c.force);
    ASSERT_TRUE(run_until_asleep()) << c.what;
    EXPECT_EQ(c.suspend ? SleepKind::standby : SleepKind::hibernate, power().sleep_kind()) << c.what;
    if (c.source == WakeSource::timer)
      power().wake_at(machine->now_ms() + 60000);
    else
      EXPECT_TRUE(power().wake(c.source)) << c.what;
    ASSERT_TRUE(machine->run_until([&] { return sleeper->exited(); }, kHourMs)) << c.what;
    EXPECT_TRUE(result) << c.what;
    std::vector<WPARAM> events;
    for (const Seen& each : seen) events.push_back(each.event);
    EXPECT_EQ(c.expected, events) << c.what;
    seen.clear();
    EXPECT_EQ(c.automatic, power().resumed_automatically()) << c.what;
    run_program(*machine, [&] { EXPECT_EQ(c.automatic ? TRUE : FALSE, IsSystemResumeAutomatic()) << c.what; });

    // A user who shows up after an automatic wake makes it a user's resume.
    power().user_activity();
    machine->settle();
    if (c.automatic)
      expect_seen({{"A", PBT_APMRESUMESUSPEND, 0}}, c.what);
    else
      expect_seen({}, c.what);
    EXPECT_FALSE(power().resumed_automatically()) << c.what;
  }
}

TEST_F(Kernel32PowerTest, ADeviceCannotWakeAHibernatedMachine) {
  add_window("A");
  ProcessPtr sleeper = start_sleeper(FALSE, FALSE);
  ASSERT_TRUE(run_until_asleep());
  EXPECT_FALSE(power().wake(WakeSource::device));
  machine->run_for(kHourMs);
  EXPECT_TRUE(power().asleep());
  EXPECT_TRUE(power().wake(WakeSource::power_button));
  EXPECT_FALSE(power().wake(WakeSource::power_button)) << "already awake";
  ASSERT_TRUE(machine->run_until([&] { return sleeper->exited(); }, kHourMs));
  EXPECT_TRUE(result);
}

TEST_F(Kernel32PowerTest, ABatteryChangeWhileAsleepIsSeenAtResume) {
  add_window("A");
  BatteryReport battery;
  battery.present = true;
  battery.percent = 80;
  power().set_ac_line(AcLine::offline);
  power().set_battery(battery);
  machine->settle();
  seen.clear();
  percent_at_change.clear();

  ProcessPtr sleeper = start_sleeper(TRUE, FALSE);
  ASSERT_TRUE(run_until_asleep());
  seen.clear();
  machine->run_for(kHourMs / 2);
  battery.percent = 40;
  power().set_battery(battery);
  power().set_ac_line(AcLine::online);
  machine->run_for(kHourMs / 2);
  EXPECT_TRUE(seen.empty()) << "nobody is told while the machine sleeps";

  power().wake(WakeSource::power_button);
  ASSERT_TRUE(machine->run_until([&] { return sleeper->exited(); }, kHourMs));
  expect_seen({{"A", PBT_APMRESUMEAUTOMATIC, 0}, {"A", PBT_APMRESUMESUSPEND, 0}, {"A", PBT_APMPOWERSTATUSCHANGE, 0}},
              "resume after a change");
  EXPECT_EQ(std::vector<BYTE>{40}, percent_at_change);

  // Back to telling changes as they come.
  power().set_ac_line(AcLine::offline);
  machine->settle();
  expect_seen({{"A", PBT_APMPOWERSTATUSCHANGE, 0}}, "awake again");
}

TEST_F(Kernel32PowerTest, TheShutdownPrivilegeMustBeEnabled) {
  struct Case {
    const char* account;
    bool enable;
    bool can_enable;
  } cases[] = {
      {"Bob", true, false},     // a standard user does not hold it
      {"Alice", false, false},  // an administrator holds it, disabled
      {"", false, false},       // so does LocalSystem
  };
  add_window("A");
  for (const Case& c : cases) {
    ProgramOptions options;
    options.account = c.account;
    run_program(*machine,
                [&] {
                  if (c.enable) {
                    EXPECT_EQ(c.can_enable, enable_shutdown_privilege()) << c.account;
                  }
                  for (BOOL suspend : {TRUE, FALSE}) {
                    SetLastError(0xdeadbeef);
                    EXPECT_FALSE(SetSystemPowerState(suspend, FALSE)) << c.account;
                    EXPECT_EQ(static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD), GetLastError()) << c.account;
                  }
                },
                options);
  }
  machine->settle();
  expect_seen({}, "refused callers ask nobody");
  EXPECT_EQ(0, power().sleep_count());
}

TEST_F(Kernel32PowerTest, ThePolicyDecidesWhatSleepIsPossible) {
  struct Case {
    const char* what;
    PowerPolicy policy;
    BOOL suspend_ok, hibernate_ok;
  } cases[] = {
      {"both", {true, true}, TRUE, TRUE},
      {"hibernation switched off", {true, false}, TRUE, FALSE},
      {"no standby", {false, true}, FALSE, TRUE},
  };
  add_window("A");
  for (const Case& c : cases) {
    power().set_policy(c.policy);
    run_program(*machine, [&] {
      EXPECT_EQ(c.suspend_ok, IsPwrSuspendAllowed()) << c.what;
      EXPECT_EQ(c.hibernate_ok, IsPwrHibernateAllowed()) << c.what;
      ASSERT_TRUE(enable_shutdown_privilege());
      if (!c.hibernate_ok) {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetSystemPowerState(FALSE, FALSE)) << c.what;
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError()) << c.what;
      }
      if (!c.suspend_ok) {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetSystemPowerState(TRUE, TRUE)) << c.what;
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError()) << c.what;
      }
    });
  }
  machine->settle();
  expect_seen({}, "a sleep the policy forbids asks nobody");
  EXPECT_EQ(0, power().sleep_count());
}

TEST_F(Kernel32PowerTest, AWindowThatDoesNotTakeTheQueryCountsAsAgreeing) {
  // The window's thread never handles messages.
  start_program(*machine, register_program(*machine, [] {
                  WNDCLASSA window_class{};
                  window_class.lpfnWndProc = power_proc;
                  window_class.hInstance = GetModuleHandleA(nullptr);
                  window_class.lpszClassName = "PowerRecorder";
                  RegisterClassA(&window_class);
                  labels[CreateWindowExA(0, "PowerRecorder", "Busy", 0, 0, 0, 10, 10, nullptr, nullptr,
                                         GetModuleHandleA(nullptr), nullptr)] = "Busy";
                  Sleep(INFINITE);
                }));
  machine->settle();
  ProcessPtr sleeper = start_sleeper(TRUE, FALSE);
  const ambrix::VirtualMs asked_at = machine->now_ms();
  ASSERT_TRUE(run_until_asleep());
  // 20 seconds for the query, 20 more for the suspend notice.
  EXPECT_EQ(asked_at + 40000, machine->now_ms());
  power().wake(WakeSource::power_button);
  ASSERT_TRUE(machine->run_until([&] { return sleeper->exited(); }, kHourMs));
  EXPECT_TRUE(result);
  EXPECT_TRUE(seen.empty());
}

// The caller waits as in the kernel: its own window is asked through its queue like any other, so
// it cannot answer (20 s for the query, 20 for the suspend notice, and it agrees), and a message
// sent to it while it waits runs only after the call, never inside it.
TEST_F(Kernel32PowerTest, TheCallersOwnWindowIsAskedThroughItsQueueAndNothingRunsInsideTheCall) {
  static std::vector<std::string> order;
  order.clear();
  static HWND own = nullptr;
  ProcessPtr caller = start_program(*machine, register_program(*machine, [this] {
                        WNDCLASSA window_class{};
                        window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
                          if (message == WM_USER) order.push_back("request handled");
                          return power_proc(hwnd, message, wparam, lparam);
                        };
                        window_class.hInstance = GetModuleHandleA(nullptr);
                        window_class.lpszClassName = "PowerCaller";
                        RegisterClassA(&window_class);
                        own = CreateWindowExA(0, "PowerCaller", "Own", 0, 0, 0, 10, 10, nullptr, nullptr,
                                              GetModuleHandleA(nullptr), nullptr);
                        labels[own] = "Own";
                        enable_shutdown_privilege();
                        // Another thread queues a request on this window while the call waits.
                        CreateThread(
                            nullptr, 0,
                            [](LPVOID) -> DWORD {
                              Sleep(1000);
                              SendNotifyMessageA(own, WM_USER, 0, 0);
                              return 0;
                            },
                            nullptr, 0, nullptr);
                        result = SetSystemPowerState(TRUE, FALSE);
                        order.push_back("call returned");
                        MSG msg;
                        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                      }));
  const ambrix::VirtualMs asked_at = machine->now_ms();
  ASSERT_TRUE(run_until_asleep());
  EXPECT_EQ(asked_at + 40000, machine->now_ms());
  expect_seen({}, "the own window was not called during the query");
  power().wake(WakeSource::power_button);
  ASSERT_TRUE(machine->run_until([&] { return caller->exited(); }, kHourMs));
  EXPECT_TRUE(result);
  EXPECT_EQ((std::vector<std::string>{"call returned", "request handled"}), order);
  // The resume reaches it once it takes its messages again; the withdrawn query never does.
  expect_seen({{"Own", PBT_APMRESUMEAUTOMATIC, 0}, {"Own", PBT_APMRESUMESUSPEND, 0}}, "after the call");
}

TEST_F(Kernel32PowerTest, TheSleepEndsWellWhenItsCallerWasEnded) {
  add_window("A");
  ProcessPtr sleeper = start_sleeper(TRUE, FALSE);
  ASSERT_TRUE(run_until_asleep());
  seen.clear();
  machine->terminate_process(*sleeper, 1);
  EXPECT_TRUE(power().asleep());
  power().wake(WakeSource::power_button);
  machine->settle();
  expect_seen({{"A", PBT_APMRESUMEAUTOMATIC, 0}, {"A", PBT_APMRESUMESUSPEND, 0}}, "told by the system");

  // The machine can sleep again.
  ProcessPtr again = start_sleeper(TRUE, TRUE);
  ASSERT_TRUE(run_until_asleep());
  EXPECT_EQ(2, power().sleep_count());
}

TEST_F(Kernel32PowerTest, PowrProfIsAnImageTheMachineMayLack) {
  struct Case {
    const char* what;
    std::vector<std::string> missing;
    const char* name;
  } cases[] = {
      {"present", {}, "powrprof.dll"},
      {"present, other case, no extension", {}, "PowrProf"},
      {"left out", {"PowrProf.dll"}, "powrprof.dll"},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.missing_system_dlls = c.missing;
    XpMachine machine(config);
    machine.extension<Power>().set_policy({true, false});
    run_program(machine, [&] {
      SetLastError(0xdeadbeef);
      HMODULE library = LoadLibraryA(c.name);
      if (!c.missing.empty()) {
        EXPECT_EQ(nullptr, library) << c.what;
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError()) << c.what;
        return;
      }
      ASSERT_NE(nullptr, library) << c.what;
      using Query = BOOLEAN(WINAPI*)();
      auto suspend = reinterpret_cast<Query>(GetProcAddress(library, "IsPwrSuspendAllowed"));
      auto hibernate = reinterpret_cast<Query>(GetProcAddress(library, "IsPwrHibernateAllowed"));
      ASSERT_TRUE(suspend && hibernate) << c.what;
      EXPECT_EQ(TRUE, suspend()) << c.what;
      EXPECT_EQ(FALSE, hibernate()) << c.what;
      EXPECT_EQ(nullptr, GetProcAddress(library, "SetSuspendState")) << c.what;
      EXPECT_TRUE(FreeLibrary(library)) << c.what;
    });
  }
}

TEST_F(Kernel32PowerTest, SetThreadExecutionStateKeepsTheContinuousState) {
  run_program(*machine, [] {
    EXPECT_EQ(ES_CONTINUOUS, SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    EXPECT_EQ(ES_CONTINUOUS | ES_SYSTEM_REQUIRED, SetThreadExecutionState(ES_DISPLAY_REQUIRED));
    EXPECT_EQ(ES_CONTINUOUS | ES_SYSTEM_REQUIRED, SetThreadExecutionState(ES_CONTINUOUS));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, SetThreadExecutionState(0x40));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  });
}

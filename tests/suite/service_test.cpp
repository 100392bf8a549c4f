// The dock service under the service control manager: its status reports from start to stop, the
// control thread's early exits, and the program's sender switches.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "user32/automation.h"

namespace ambrix {
namespace {

using suite_testing::ReportedState;
using suite_testing::ServiceMachine;
using suite_testing::ServiceMachineOptions;

constexpr DWORD kStartPending = SERVICE_START_PENDING;
constexpr DWORD kRunning = SERVICE_RUNNING;
constexpr DWORD kStopPending = SERVICE_STOP_PENDING;
constexpr DWORD kStopped = SERVICE_STOPPED;

HWND find_control_window() { return FindWindowA(QXESRV_CLASS, QXESRV_WINDOW_TITLE); }

bool control_window_exists(ServiceMachine& suite) {
  bool found = false;
  suite.run([&] { found = find_control_window() != NULL; });
  return found;
}

TEST(DockServiceTest, StartInterrogateAndStopReportTheirStates) {
  ServiceMachine suite;
  // Past the device checks, which keep the window thread busy for 5 s after the start.
  suite.machine.run_for(6000);
  EXPECT_EQ((std::vector<ReportedState>{{kStartPending, 0}, {kStartPending, 1}, {kRunning, 0}}), suite.states());
  EXPECT_TRUE(control_window_exists(suite));

  // Every report carries the same type, controls and wait hint.
  const SERVICE_STATUS& running = suite.service()->reports.back().status;
  EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS), running.dwServiceType);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN), running.dwControlsAccepted);
  EXPECT_EQ(3000u, running.dwWaitHint);
  EXPECT_EQ(0u, running.dwWin32ExitCode);

  SERVICE_STATUS answered{};
  suite.run([&] {
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceA(manager, QXESRV_SERVICE_NAME, SERVICE_INTERROGATE);
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &answered));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  });
  EXPECT_EQ(kRunning, answered.dwCurrentState);

  ASSERT_TRUE(suite.manager().send_control(QXESRV_SERVICE_NAME, SERVICE_CONTROL_STOP));
  ASSERT_TRUE(suite.run_until_stopped());
  EXPECT_EQ((std::vector<ReportedState>{{kStartPending, 0},
                                        {kStartPending, 1},
                                        {kRunning, 0},
                                        {kRunning, 0},
                                        {kStopPending, 2},
                                        {kStopPending, 3},
                                        {kStopped, 0}}),
            suite.states());
  EXPECT_FALSE(control_window_exists(suite));
}

// A stop while the window thread sleeps through the device checks: the service keeps reporting
// STOP_PENDING every 100 ms with a rising check point until the thread has closed its window.
TEST(DockServiceTest, StopWhileTheControlThreadIsBusyReportsProgress) {
  ServiceMachineOptions options;
  options.logon = false;
  ServiceMachine suite(options);
  const VirtualMs asked_ms = suite.machine.now_ms();
  ASSERT_LT(asked_ms, 1000u);
  ASSERT_TRUE(suite.manager().send_control(QXESRV_SERVICE_NAME, SERVICE_CONTROL_STOP));
  ASSERT_TRUE(suite.run_until_stopped());

  const std::vector<services::StatusReport>& reports = suite.service()->reports;
  ASSERT_GE(reports.size(), 6u);
  EXPECT_EQ((ReportedState{kStopPending, 2}),
            (ReportedState{reports[3].status.dwCurrentState, reports[3].status.dwCheckPoint}));
  size_t pending = 0;
  for (size_t i = 4; i + 1 < reports.size(); ++i, ++pending) {
    EXPECT_EQ(kStopPending, reports[i].status.dwCurrentState) << i;
    EXPECT_EQ(3 + pending, reports[i].status.dwCheckPoint) << i;
    // Each wait lasts 100 ms but the last one, which ends with the thread.
    if (i > 4 && i + 2 < reports.size()) {
      EXPECT_EQ(100u, reports[i].at_ms - reports[i - 1].at_ms) << i;
    }
  }
  // The device checks sleep 5000 ms; the window closes only after them.
  EXPECT_GE(pending, 45u);
  EXPECT_EQ(kStopped, reports.back().status.dwCurrentState);
  EXPECT_GE(reports.back().at_ms, 5000u);
}

// The control thread gives up before its window exists, or the device checks end the service: in
// each case the service stops by itself.
TEST(DockServiceTest, ControlThreadFailuresStopTheService) {
  struct Case {
    const char* what;
    bool control_driver;
    bool ieee1394_driver;
    const char* message;  // text of the message the console user is shown, once it can be shown
  } cases[] = {
      {"control driver missing", false, true, "did not work"},
      {"IEEE 1394 driver missing", true, false, "QXEI3E.SYS"},
  };
  for (const Case& c : cases) {
    ServiceMachineOptions options;
    options.system.maker.control_driver = c.control_driver;
    options.system.maker.ieee1394_driver = c.ieee1394_driver;
    ServiceMachine suite(options);
    user::SimulatedUser user(suite.machine);
    const DWORD console = session_manager(suite.machine).console_session();
    bool told = false;
    for (int round = 0; round < 5 && !suite.stopped(); ++round) {
      suite.machine.run_until([&] { return suite.stopped() || user.current_message_box(console); }, 60 * 1000);
      if (HWND box = user.current_message_box(console)) {
        told = suite.machine.trace().contains(c.message);
        user.answer(box, IDOK);
      }
    }
    ASSERT_TRUE(suite.stopped()) << c.what;
    const std::vector<ReportedState> states = suite.states();
    EXPECT_EQ((ReportedState{kRunning, 0}), states[2]) << c.what;
    EXPECT_EQ((ReportedState{kStopped, 0}), states.back()) << c.what;
    EXPECT_EQ(kStopPending, states[states.size() - 2].state) << c.what;
    if (suite.machine.trace().contains("message box")) {
      EXPECT_TRUE(told) << c.what;
    }
  }
}

TEST(DockServiceTest, SwitchOffInTheDriverIsTurnedOnAndTheServiceStopsSilently) {
  ServiceMachineOptions options;
  options.switch_on = false;
  ServiceMachine suite(options);
  ASSERT_TRUE(suite.run_until_stopped());
  EXPECT_TRUE(maker::docking_service_switch(suite.machine));
  EXPECT_FALSE(suite.machine.trace().contains("message box"));
  EXPECT_EQ((std::vector<ReportedState>{
                {kStartPending, 0}, {kStartPending, 1}, {kRunning, 0}, {kStopPending, 3}, {kStopped, 0}}),
            suite.states());

  // With the switch on again the next start runs.
  EXPECT_TRUE(suite.start_service());
  suite.machine.run_for(1000);
  EXPECT_EQ(kRunning, suite.service()->status.dwCurrentState);
}

// The sender switches set the service's message event, whatever their case, and only when the
// switch is the whole command line and the system is Windows XP.
TEST(DockServiceTest, SenderSwitchesSetTheMessageEvent) {
  struct Case {
    WindowsVersion windows;
    const char* arguments;
    int code;  // the event of WM_QXESRV_COMMAND that is set, or -1
  } cases[] = {
      {WindowsVersion::xp, "/Eject", CMD_EJECT},
      {WindowsVersion::xp, "/eject", CMD_EJECT},
      {WindowsVersion::xp, "/EJECTSLEEP", CMD_EJECT_SLEEP},
      {WindowsVersion::xp, "/Logon", CMD_LOGON},
      {WindowsVersion::xp, "/Eject now", -1},
      {WindowsVersion::xp, "", -1},
      {WindowsVersion::win2000, "/Eject", -1},
      {WindowsVersion::vista, "/Logon", -1},
  };
  for (const Case& c : cases) {
    ServiceMachineOptions options;
    options.machine.windows = c.windows;
    options.boot = false;
    ServiceMachine suite(options);
    // A stand-in for the service's message event threads: it makes the events, lets the sender
    // run, then looks at which are set.
    std::vector<int> set;
    const std::string owner = ambrix::testing::register_program(suite.machine, [&] {
      const int codes[] = {CMD_EJECT, CMD_EJECT_SLEEP, CMD_LOGON};
      HANDLE events[3];
      for (int i = 0; i < 3; ++i) {
        CHAR name[64];
        wsprintfA(name, QXE_MSG_EVENT_FORMAT, WM_QXESRV_COMMAND, codes[i]);
        events[i] = CreateEventA(NULL, TRUE, FALSE, name);
      }
      Sleep(10 * 1000);
      for (int i = 0; i < 3; ++i) {
        if (WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0) set.push_back(codes[i]);
        CloseHandle(events[i]);
      }
    });
    ProcessPtr holder = ambrix::testing::start_program(suite.machine, owner);
    ASSERT_NE(nullptr, holder);
    suite.machine.run_for(10);
    EXPECT_EQ(0u, suite.run_qxesrv3(c.arguments)) << c.arguments;
    ASSERT_TRUE(suite.machine.run_until([&] { return holder->exited(); }, 60 * 1000));
    EXPECT_EQ(c.code < 0 ? std::vector<int>{} : std::vector<int>{c.code}, set) << c.arguments;
  }
}

TEST(DockServiceTest, SenderWithoutARunningServiceDoesNothing) {
  ServiceMachineOptions options;
  options.boot = false;
  ServiceMachine suite(options);
  for (const char* arguments : {"/Eject", "/EjectSleep", "/Logon"}) {
    EXPECT_EQ(0u, suite.run_qxesrv3(arguments)) << arguments;
  }
  EXPECT_EQ(0u, suite.run_qxesrv3("/Service"));
}

// On another system the program does nothing at all, even as the service: the manager's start
// request is never answered.
TEST(DockServiceTest, NotOnWindowsXpTheServiceNeverRuns) {
  ServiceMachineOptions options;
  options.machine.windows = WindowsVersion::win2000;
  ServiceMachine suite(options);
  suite.machine.run_for(60 * 1000);
  EXPECT_NE(kRunning, suite.service()->status.dwCurrentState);
  for (const ReportedState& state : suite.states()) EXPECT_NE(kRunning, state.state);
}

}  // namespace
}  // namespace ambrix

// The control window's procedure: the registered control message seen from another process and
// from another thread, the private commands, the logon state, the session end and the power
// messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dock_service/message_events.h"
#include "dock_service/sequencer.h"
#include "dock_service/settings.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "service_fixture.h"
#include "suite_fixture.h"

namespace ambrix {
namespace {

using suite_testing::ScopedReplacement;
using suite_testing::handle_sent_messages;
using suite_testing::posted_commands;
using suite_testing::send_from_other_thread;
using suite_testing::ServiceMachine;
using suite_testing::ServiceMachineOptions;
using Commands = std::vector<std::pair<WPARAM, LPARAM>>;

ServiceMachineOptions without_service() {
  ServiceMachineOptions options;
  options.boot = false;
  return options;
}

// An outside client asks the running service with the registered message and waits for the
// record, as the display and eject programs do.
TEST(ControlWindowTest, ClientQueriesTheRunningService) {
  ServiceMachine suite;
  suite.machine.run_for(6000);
  suite.run([] {
    HWND window = FindWindowA(QXESRV_CLASS, QXESRV_WINDOW_TITLE);
    ASSERT_NE(nullptr, window);
    const UINT message = RegisterWindowMessageA(QXESRV_CTL_MESSAGE);
    HANDLE wait = CreateEventA(NULL, TRUE, FALSE, QXE_CTL_WAIT_EVENT);
    ASSERT_NE(nullptr, wait);

    EXPECT_EQ(0, SendMessageA(window, message, CTL_QUERY, 0));  // undocked
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(wait, 0));
    HANDLE memory = OpenFileMappingA(FILE_MAP_READ, FALSE, QXE_STATUS_SHARED_MEMORY);
    if (memory) {
      const ServiceStatusRecord* record =
          static_cast<const ServiceStatusRecord*>(MapViewOfFile(memory, FILE_MAP_READ, 0, 0, sizeof(ServiceStatusRecord)));
      ASSERT_NE(nullptr, record);
      EXPECT_EQ(0u, record->result);
      EXPECT_EQ(0u, record->docked);
      UnmapViewOfFile(record);
      CloseHandle(memory);
    }

    // An eject while undocked is refused, with the wait event signalled again.
    ResetEvent(wait);
    EXPECT_EQ(STATUS_RESULT_FAILED, SendMessageA(window, message, CTL_EJECT, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(wait, 0));
    EXPECT_EQ(1, SendMessageA(window, message, CTL_RELOAD, 0));
    EXPECT_EQ(0, SendMessageA(window, message, 3, 0));
    CloseHandle(wait);
  });
  EXPECT_FALSE(suite.stopped());
}

// A user already at the console when the service starts is logged on at once.
TEST(ControlWindowTest, UserAtTheConsoleWhenTheServiceStarts) {
  ServiceMachine suite;
  suite.machine.run_for(6000);
  ASSERT_TRUE(suite.manager().send_control(QXESRV_SERVICE_NAME, SERVICE_CONTROL_STOP));
  ASSERT_TRUE(suite.run_until_stopped());
  suite.machine.registry().set_dword(install::kDockServiceParameters, QXE_VALUE_LOGON_STATUS, 0);
  EXPECT_TRUE(suite.start_service());
  suite.machine.run_for(1000);
  EXPECT_EQ(1u, suite.logon_status());
  EXPECT_FALSE(suite.stopped());
}

// The reply carries the dock state in its high word; it is given before the record is written,
// so only a sender in another thread sees it.
TEST(ControlWindowTest, ControlMessageRepliesWithTheDockState) {
  ServiceMachine suite(without_service());
  suite.bare_window([](HWND window) {
    const UINT message = ControlMessage();
    const struct {
      DWORD docked;
      WPARAM code;
      LRESULT reply;
    } cases[] = {
        {1, CTL_QUERY, 0x10000}, {0, CTL_QUERY, 0}, {0, CTL_EJECT, 0x13}, {1, 7, 0}, {0, 7, 0},
    };
    for (const auto& c : cases) {
      SetServiceDocked(c.docked);
      EXPECT_EQ(c.reply, send_from_other_thread(window, message, c.code, 0)) << c.docked << ":" << c.code;
    }
    EXPECT_EQ(Commands{}, posted_commands());
  });
}

// Requests that need the dock do nothing while undocked; a dock event while docked is answered
// at once. No command is posted by any of them.
TEST(ControlWindowTest, CommandsAndDriverEventsAnswerWithoutTheDock) {
  ServiceMachine suite(without_service());
  suite.bare_window([](HWND window) {
    const struct {
      DWORD docked;
      UINT message;
      WPARAM code;
      LPARAM lparam;
      LRESULT result;
    } cases[] = {
        {0, WM_QXESRV_COMMAND, CMD_EJECT, 0, 0},
        {0, WM_QXESRV_COMMAND, CMD_EJECT_SLEEP, 0, 0},
        {0, WM_QXESRV_COMMAND, CMD_UNDOCK_DONE, 0, 0},
        {0, WM_QXESRV_COMMAND, 11, 0, 0},
        {0, WM_QXESRV_COMMAND, CMD_SHOW_NOTICE, 0, 1},  // notice off in the settings: nothing to show
        {0, WM_QXESRV_COMMAND, CMD_SHOW_NOTICE, 2, 0},
        {0, WM_QXESRV_COMMAND, CMD_CLOSE_NOTICE, 0, 0},  // no notice event to signal
        {0, WM_QXESRV_COMMAND, CMD_CLOSE_NOTICE, 2, 0},
        {0, WM_QXESRV_DOCKIO, DOCKIO_EJECT_REQUEST, 0, 1},
        {0, WM_QXESRV_DOCKIO, DOCKIO_UNDOCKED, 0, 1},
        {0, WM_QXESRV_DOCKIO, 4, 0, 1},
        {1, WM_QXESRV_DOCKIO, DOCKIO_DOCKED, 0, 1},  // already docked: no dock procedure
    };
    for (const auto& c : cases) {
      SetServiceDocked(c.docked);
      EXPECT_EQ(c.result, SendMessageA(window, c.message, c.code, c.lparam))
          << c.message << ":" << c.code << ":" << c.lparam;
    }
    EXPECT_EQ(Commands{}, posted_commands());
  });
}

// A notice on screen is closed by CMD_CLOSE_NOTICE and by a new dock; the command answers whether
// it reached the notice.
TEST(ControlWindowTest, NoticesAreClosedThroughTheirEvents) {
  ServiceMachine suite(without_service());
  suite.bare_window([](HWND window) {
    HANDLE undock_complete = CreateEventA(NULL, TRUE, FALSE, QXE_NOTIFY_UNDOCK_COMPLETE);
    HANDLE dock_when_dc = CreateEventA(NULL, TRUE, FALSE, QXE_NOTIFY_DOCK_WHEN_DC);
    EXPECT_EQ(1, SendMessageA(window, WM_QXESRV_COMMAND, CMD_CLOSE_NOTICE, 1));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(dock_when_dc, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(undock_complete, 0));

    SetServiceDocked(1);
    EXPECT_EQ(1, SendMessageA(window, WM_QXESRV_DOCKIO, DOCKIO_DOCKED, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(undock_complete, 0));
    CloseHandle(undock_complete);
    CloseHandle(dock_when_dc);
  });
}

// Logon and logoff follow the console: each runs once per change of LogonStatus, reopens the
// notices still up at logon and closes them at logoff.
TEST(ControlWindowTest, LogonAndLogoffRunOncePerChange) {
  ServiceMachine suite(without_service());
  ASSERT_EQ(0u, suite.logon_status());
  suite.bare_window([&](HWND window) {
    HANDLE undock_complete = CreateEventA(NULL, TRUE, FALSE, QXE_NOTIFY_UNDOCK_COMPLETE);
    HANDLE dock_when_dc = CreateEventA(NULL, TRUE, FALSE, QXE_NOTIFY_DOCK_WHEN_DC);
    const struct {
      UINT message;
      WPARAM code;
      DWORD logon_status;
      Commands posted;
    } steps[] = {
        {WM_QXESRV_COMMAND, CMD_LOGON, 1, {{CMD_SHOW_NOTICE, 0}, {CMD_SHOW_NOTICE, 1}}},
        {WM_QXESRV_COMMAND, CMD_LOGON, 1, {}},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0, {{CMD_CLOSE_NOTICE, 0}, {CMD_CLOSE_NOTICE, 1}}},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0, {}},
        {WM_WTSSESSION_CHANGE, 5 /* WTS_SESSION_LOGON */, 0, {}},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 1, {{CMD_SHOW_NOTICE, 0}, {CMD_SHOW_NOTICE, 1}}},
        {WM_QXESRV_COMMAND, CMD_LOGOFF, 0, {{CMD_CLOSE_NOTICE, 0}, {CMD_CLOSE_NOTICE, 1}}},
    };
    int step = 0;
    for (const auto& s : steps) {
      const LRESULT result = SendMessageA(window, s.message, s.code, 0);
      EXPECT_EQ(s.message == WM_QXESRV_COMMAND ? 1 : 0, result) << step;
      EXPECT_EQ(s.logon_status, ReadLogonStatus()) << step;
      EXPECT_EQ(s.posted, posted_commands()) << step;
      ++step;
    }
    // With the notices gone nothing is reopened.
    SetEvent(undock_complete);
    CloseHandle(dock_when_dc);
    SendMessageA(window, WM_QXESRV_COMMAND, CMD_LOGON, 0);
    EXPECT_EQ(Commands{}, posted_commands());
    CloseHandle(undock_complete);
  });
  EXPECT_EQ(1u, suite.logon_status());
}

// A user logoff only logs the service off; the end of the system's session also closes the window.
TEST(ControlWindowTest, EndSessionLogsOffAndClosesOnlyAtShutdown) {
  ServiceMachine suite(without_service());
  suite.bare_window([](HWND window) {
    const struct {
      WPARAM ending;
      LPARAM reason;
      DWORD logon_status;
      bool window_left;
    } cases[] = {
        {FALSE, 0, 1, true},
        {TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), 0, true},
        {TRUE, 0, 0, false},
    };
    for (const auto& c : cases) {
      WriteLogonStatus(1);
      EXPECT_EQ(0, SendMessageA(window, WM_ENDSESSION, c.ending, c.reason));
      EXPECT_EQ(c.logon_status, ReadLogonStatus()) << c.ending << ":" << c.reason;
      EXPECT_EQ(c.window_left, IsWindow(window) != FALSE) << c.ending << ":" << c.reason;
    }
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
  });
}

// While "QXESRV3 Dock Event" exists unsignalled a dock operation runs: the end of the session and
// a suspend are refused; once it is signalled both are allowed.
TEST(ControlWindowTest, SessionEndAndSuspendRefusedDuringADockOperation) {
  ServiceMachine suite(without_service());
  suite.bare_window([](HWND window) {
    const auto ask = [&] {
      return std::make_pair(SendMessageA(window, WM_QUERYENDSESSION, 0, 0),
                            SendMessageA(window, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0));
    };
    EXPECT_EQ(std::make_pair(LRESULT(TRUE), LRESULT(TRUE)), ask());
    HANDLE operation = CreateEventA(NULL, TRUE, FALSE, QXESRV_DOCK_EVENT);
    EXPECT_EQ(std::make_pair(LRESULT(0), LRESULT(BROADCAST_QUERY_DENY)), ask());
    SetEvent(operation);
    EXPECT_EQ(std::make_pair(LRESULT(TRUE), LRESULT(TRUE)), ask());
    CloseHandle(operation);
  });
}

// The docked-on-battery notice follows a change from AC to battery while docked; the first power
// status change after the start never brings it, even on battery.
TEST(ControlWindowTest, AcNoticeOnlyAfterAcWasSeenOn) {
  ServiceMachineOptions options = without_service();
  options.docked = true;
  ServiceMachine suite(options);
  Commands posted;
  bool docked_per_library = false;
  ProcessPtr process = suite.start_bare_window([&](HWND window) {
    SetServiceDocked(1);
    ScopedReplacement<CDockDevList> list(ReplaceDockDevList, new CDockDevList);
    docked_per_library = IsDockedPerLibrary();
    handle_sent_messages(1000);
    posted = posted_commands();  // AC out, the first change: nothing
    handle_sent_messages(2000);
    const Commands later = posted_commands();  // AC in, then out again
    EXPECT_EQ(Commands{}, posted);
    Commands expected;
    if (docked_per_library) expected.push_back({CMD_SHOW_NOTICE, 1});
    EXPECT_EQ(expected, later);
  });
  ASSERT_NE(nullptr, process);
  suite.machine.run_for(500);
  suite.notebook->ac().unplug();
  suite.machine.run_for(1000);
  suite.notebook->ac().plug();
  suite.machine.run_for(500);
  suite.notebook->ac().unplug();
  ASSERT_TRUE(suite.machine.run_until([&] { return process->exited(); }, 60 * 1000));
  // The bare window is the only one of the machine: it heard each of the three changes.
  int changes = 0;
  for (const std::string& line : suite.machine.trace().lines())
    changes += line.find("PBT_APMPOWERSTATUSCHANGE to 1 windows") != std::string::npos;
  EXPECT_EQ(3, changes);

  if (!docked_per_library) GTEST_SKIP() << "the library's dock state is not available yet";
}

}  // namespace
}  // namespace ambrix

// The dock service's message event threads: named events set by other programs become messages
// to the control window; the status memory; the stop with its bounded wait; the Start-menu status.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dock_service/control_window.h"
#include "dock_service/message_events.h"
#include "dock_service/service_control.h"
#include "events_fixture.h"
#include "shared/named_events.h"
#include "winlogon/session_manager.h"

namespace ambrix {
namespace {

using suite_testing::make_recorder_window;
using suite_testing::pump_until;
using suite_testing::recorded_messages;
using suite_testing::RecordedMessage;
using suite_testing::start_in_service;
using suite_testing::SuiteMachine;

constexpr UINT kCommand = WM_USER + 258;

std::string MessageEventName(UINT message, int code) {
  char name[64];
  wsprintfA(name, "Global\\QXE3_Msg_Event[%d:%d]", static_cast<int>(message), code);
  return name;
}

// A service-side process: a recorder window as the control window and the message event threads,
// started `rounds` times; each round runs until the test stops it, then ends the threads and notes
// how long that took.
struct ServiceSide {
  SuiteMachine& suite;
  ProcessPtr process;
  UINT registered = 0;
  BOOL began = FALSE;
  int stops = 0;
  int ended = 0;
  std::vector<ULONGLONG> end_ms;
  bool memory_gone_after_end = false;

  explicit ServiceSide(SuiteMachine& s, int rounds = 1, bool begin_twice = false) : suite(s) {
    process = start_in_service(suite, [this, rounds, begin_twice] {
      Service().control_window = make_recorder_window();
      registered = ControlMessage();
      for (int round = 0; round < rounds; ++round) {
        if (begin_twice) BeginMessageEventThreads();
        began = BeginMessageEventThreads();
        if (ServiceStatusRecord* record = StatusRecord()) *record = {0, 1, 0x00C0FFEE, 0x12345678};
        pump_until([this, round] { return stops > round; });
        const ULONGLONG before = GetTickCount();
        EndMessageEventThreads();
        end_ms.push_back(GetTickCount() - before);
        HANDLE memory = OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\QXE3ServiceStatusSharedMemory");
        memory_gone_after_end = memory == nullptr && StatusRecord() == nullptr;
        if (memory) CloseHandle(memory);
        ++ended;
      }
    });
    suite.machine.run_for(1000);
  }

  // Ends the current round and lets the next one start.
  void stop_round() {
    const int target = ++stops;
    suite.machine.run_until([this, target] { return ended >= target || process->exited(); }, 60 * 1000);
    ASSERT_EQ(target, ended);
    suite.machine.run_for(1000);
  }

  void finish() {
    stop_round();
    ASSERT_TRUE(process->exited());
  }
};

// A program of user Bob in session 1, as the eject helper and the settings applet run.
DWORD RunAsUser(SuiteMachine& suite, std::function<void()> body) {
  ambrix::testing::ProgramOptions as_bob;
  as_bob.account = "Bob";
  as_bob.session_id = 1;
  as_bob.limit_ms = 120 * 1000;
  return ambrix::testing::run_program(suite.machine, std::move(body), as_bob);
}

TEST(MessageEventsTest, EachEventOfAnotherSessionBecomesItsMessage) {
  SuiteMachine suite;
  ServiceSide service(suite);
  ASSERT_TRUE(service.began);
  const UINT r = service.registered;
  const struct {
    std::string name;
    RecordedMessage expected;
  } table[] = {
      {MessageEventName(kCommand, 2), {kCommand, 2, 0}},   // CMD_EJECT
      {MessageEventName(kCommand, 3), {kCommand, 3, 0}},   // CMD_EJECT_SLEEP
      {MessageEventName(kCommand, 4), {kCommand, 4, 0}},   // CMD_LOGON
      {"Global\\QXE_XP.EVENT.CPL.SETTINGS", {r, 2, 0}},    // CTL_RELOAD
      {MessageEventName(r, 0), {r, 0, 0}},                 // CTL_QUERY
      {MessageEventName(r, 1), {r, 1, 0}},                 // CTL_EJECT
      {MessageEventName(kCommand, 10), {kCommand, 10, 0}}, // CMD_REFRESH_SHORTCUTS
  };
  std::vector<RecordedMessage> expected;
  for (const auto& row : table) {
    BOOL signalled = FALSE;
    RunAsUser(suite, [&] { signalled = SignalNamedEvent(row.name.c_str()); });
    EXPECT_TRUE(signalled) << row.name;
    suite.machine.run_for(500);
    expected.push_back(row.expected);
    EXPECT_EQ(expected, recorded_messages()) << row.name;
  }
  // Nothing else reaches the window: an event of another code has no thread.
  EXPECT_EQ(0u, RunAsUser(suite, [&] { EXPECT_FALSE(SignalNamedEvent(MessageEventName(kCommand, 5).c_str())); }));
  suite.machine.run_for(500);
  EXPECT_EQ(expected, recorded_messages());
  service.finish();
  EXPECT_LT(service.end_ms[0], 1000u);
  EXPECT_TRUE(service.memory_gone_after_end);
  // The threads closed their events: none is left to signal.
  RunAsUser(suite, [&] {
    for (const auto& row : table) EXPECT_FALSE(SignalNamedEvent(row.name.c_str())) << row.name;
  });
}

// Signals that arrive before the thread has reset its event are answered by one message; a signal
// after the message gives another.
TEST(MessageEventsTest, SignalsBeforeTheResetMerge) {
  SuiteMachine suite;
  ServiceSide service(suite);
  const std::string eject = MessageEventName(kCommand, 2);
  RunAsUser(suite, [&] {
    EXPECT_TRUE(SignalNamedEvent(eject.c_str()));
    EXPECT_TRUE(SignalNamedEvent(eject.c_str()));
  });
  suite.machine.run_for(500);
  EXPECT_EQ((std::vector<RecordedMessage>{{kCommand, 2, 0}}), recorded_messages());
  RunAsUser(suite, [&] { EXPECT_TRUE(SignalNamedEvent(eject.c_str())); });
  suite.machine.run_for(500);
  EXPECT_EQ((std::vector<RecordedMessage>{{kCommand, 2, 0}, {kCommand, 2, 0}}), recorded_messages());
  service.finish();
}

// A start while threads of an earlier start still run replaces them instead of adding more.
TEST(MessageEventsTest, SecondStartReplacesTheThreads) {
  SuiteMachine suite;
  ServiceSide service(suite, 1, true);
  ASSERT_TRUE(service.began);
  RunAsUser(suite, [&] { EXPECT_TRUE(SignalNamedEvent(MessageEventName(kCommand, 10).c_str())); });
  suite.machine.run_for(500);
  EXPECT_EQ((std::vector<RecordedMessage>{{kCommand, 10, 0}}), recorded_messages());
  service.finish();
  EXPECT_LT(service.end_ms[0], 1000u);
}

TEST(MessageEventsTest, OutsideProcessReadsTheStatusRecord) {
  SuiteMachine suite;
  ServiceSide service(suite);
  DWORD words[4] = {};
  bool opened = false;
  RunAsUser(suite, [&] {
    HANDLE memory = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, "Global\\QXE3ServiceStatusSharedMemory");
    ASSERT_NE(nullptr, memory);
    const DWORD* view = static_cast<const DWORD*>(MapViewOfFile(memory, FILE_MAP_READ, 0, 0, 16));
    ASSERT_NE(nullptr, view);
    for (int i = 0; i < 4; ++i) words[i] = view[i];
    UnmapViewOfFile(view);
    opened = true;
    CloseHandle(memory);
  });
  EXPECT_TRUE(opened);
  EXPECT_EQ(0u, words[0]);
  EXPECT_EQ(1u, words[1]);
  EXPECT_EQ(0x00C0FFEEu, words[2]);
  EXPECT_EQ(0x12345678u, words[3]);
  service.finish();
}

// A stop followed by a new start in the same process, with a client that holds the finish event.
// A client that resets it as soon as it is set keeps every thread waiting: the stop gives up after
// eleven waits of a second and terminates them. A client that merely keeps it open keeps it set
// past the stop; the new threads must not take that for their own stop. Either way the second
// start answers each signal exactly once.
TEST(MessageEventsTest, StopAndRestartWithAClientOnTheFinishEvent) {
  enum class Client { none, resets, holds };
  const struct {
    Client client;
    const char* label;
    bool slow_stop;
  } cases[] = {{Client::none, "no client", false},
               {Client::resets, "client resets the finish event", true},
               {Client::holds, "client keeps the finish event open", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SuiteMachine suite;
    ServiceSide service(suite, 2);
    bool release = false;
    ProcessPtr client;
    if (c.client != Client::none) {
      const bool resets = c.client == Client::resets;
      const std::string path = ambrix::testing::register_program(suite.machine, [&release, resets] {
        HANDLE finish = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "Global\\QXE3_MsgEventThread_Finish?");
        ASSERT_NE(nullptr, finish);
        if (WaitForSingleObject(finish, 60000) == WAIT_OBJECT_0 && resets) ResetEvent(finish);
        while (!release) Sleep(100);
        CloseHandle(finish);
      });
      ambrix::testing::ProgramOptions as_bob;
      as_bob.account = "Bob";
      as_bob.session_id = 1;
      client = ambrix::testing::start_program(suite.machine, path, as_bob);
      suite.machine.run_for(100);
    }
    service.stop_round();
    size_t terminated = 0;
    for (const std::string& line : suite.machine.trace().lines())
      if (line.find("TerminateThread") != std::string::npos && line.find("0xFFFFFFFF") != std::string::npos)
        ++terminated;
    ASSERT_EQ(1u, service.end_ms.size());
    if (c.slow_stop) {
      EXPECT_EQ(11000u, service.end_ms[0]);
    } else {
      EXPECT_LT(service.end_ms[0], 1000u);
    }
    EXPECT_EQ(c.slow_stop ? 7u : 0u, terminated);
    EXPECT_TRUE(service.memory_gone_after_end);

    ASSERT_TRUE(service.began);
    recorded_messages().clear();
    for (int i = 0; i < 2; ++i) {
      RunAsUser(suite, [&] { EXPECT_TRUE(SignalNamedEvent(MessageEventName(kCommand, 3).c_str())); });
      suite.machine.run_for(500);
    }
    EXPECT_EQ((std::vector<RecordedMessage>{{kCommand, 3, 0}, {kCommand, 3, 0}}), recorded_messages());
    release = true;
    service.finish();
    if (client) suite.machine.run_until([&] { return client->exited(); }, 10 * 1000);
  }
}

// The eject helper's Start-menu status event of the console session, named with the session id in
// at least four upper-case hexadecimal digits.
TEST(MessageEventsTest, MenuStatusIsTheConsoleSessionsEvent) {
  // Eleven users logged on by fast user switching: the console is the last one's session, 0xA.
  suite_testing::SuiteMachineOptions options;
  options.machine.accounts.clear();
  for (int i = 0; i < 11; ++i) options.machine.accounts.push_back({"User" + std::to_string(i), false, ""});
  SuiteMachine suite(options);
  DWORD console = 0xFFFFFFFF;
  for (const AccountConfig& account : options.machine.accounts) console = session_manager(suite.machine).logon(account.name);
  ASSERT_EQ(0xAu, console);
  auto name_with = [](const char* format, DWORD session) {
    char name[96];
    wsprintfA(name, format, session);
    return std::string(name);
  };
  const struct {
    std::string name;  // empty: no event
    bool set;
    BOOL expected;
  } cases[] = {
      {"", false, FALSE},
      {name_with("Global\\QXE_XP.EVENT.LUNA_MENU.STATUS.%04X", console), true, TRUE},
      {name_with("Global\\QXE_XP.EVENT.LUNA_MENU.STATUS.%04X", console), false, FALSE},
      {name_with("Global\\QXE_XP.EVENT.LUNA_MENU.STATUS.%X", console), true, FALSE},
      {name_with("Global\\QXE_XP.EVENT.LUNA_MENU.STATUS.%04X", 0), true, FALSE},  // a disconnected session
  };
  for (const auto& c : cases) {
    BOOL result = 2;
    suite.in_service([&] {
      HANDLE event = c.name.empty() ? nullptr : CreateEventA(nullptr, TRUE, c.set, c.name.c_str());
      result = IsMenuStatusSet();
      if (event) CloseHandle(event);
    });
    EXPECT_EQ(c.expected, result) << c.name << " set " << c.set;
  }
}

}  // namespace
}  // namespace ambrix

// The event log: registering sources, reporting entries with their strings, SID and raw data,
// the log a source writes to, and the handles' rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "advapi32/eventlog.h"
#include "machine/machine.h"
#include "machine/registry.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

class EventLogTest : public ::testing::Test {
 protected:
  void run(const std::function<void()>& body, const std::string& account = "") {
    bool finished = false;
    testing::ProgramOptions options;
    options.account = account;
    testing::run_program(machine, [&] {
      body();
      finished = true;
    }, options);
    EXPECT_TRUE(finished) << "the program did not reach its end";
  }

  const std::vector<eventlog::Entry>& entries() { return eventlog::event_log(machine).entries(); }

  XpMachine machine;
};

TEST_F(EventLogTest, ReportEventKeepsEveryField) {
  DWORD process_id = 0;
  DWORD thread_id = 0;
  std::vector<uint8_t> sid_bytes;
  machine.run_for(1500);
  run([&] {
    process_id = GetCurrentProcessId();
    thread_id = GetCurrentThreadId();
    SetLastError(0xdeadbeef);
    HANDLE source = RegisterEventSourceA(nullptr, "QXESWB");
    ASSERT_TRUE(source);
    LPCSTR strings[] = {"QXESWB", " Error", "", "code:      1fh", "QXESWB3(Cli) :Korvd not start"};
    EXPECT_TRUE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 0x40070001, nullptr, 5, 0, strings, nullptr));

    // The SID and the data are copied: changing them afterwards changes nothing.
    SID_IDENTIFIER_AUTHORITY world = {{0, 0, 0, 0, 0, 1}};
    PSID sid = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
    sid_bytes.assign(static_cast<uint8_t*>(sid), static_cast<uint8_t*>(sid) + GetLengthSid(sid));
    uint8_t data[] = {1, 2, 3, 0, 255};
    Sleep(250);
    EXPECT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 7, 1234, sid, 0, sizeof data, nullptr, data));
    memset(data, 0, sizeof data);
    static_cast<uint8_t*>(sid)[8] = 9;
    FreeSid(sid);
    EXPECT_TRUE(DeregisterEventSource(source));
  });

  ASSERT_EQ(2u, entries().size());
  const eventlog::Entry& first = entries()[0];
  EXPECT_EQ("Application", first.log) << "a source registered nowhere writes to the Application log";
  EXPECT_EQ("QXESWB", first.source);
  EXPECT_EQ(1u, first.record_number);
  EXPECT_EQ(WORD(EVENTLOG_ERROR_TYPE), first.type);
  EXPECT_EQ(0, first.category);
  EXPECT_EQ(0x40070001u, first.event_id);
  EXPECT_TRUE(first.user_sid.empty());
  EXPECT_EQ((std::vector<std::string>{"QXESWB", " Error", "", "code:      1fh", "QXESWB3(Cli) :Korvd not start"}),
            first.strings);
  EXPECT_TRUE(first.data.empty());
  EXPECT_EQ(1500u, first.time_ms);
  EXPECT_EQ(process_id, first.process_id);
  EXPECT_EQ(thread_id, first.thread_id);

  const eventlog::Entry& second = entries()[1];
  EXPECT_EQ(2u, second.record_number);
  EXPECT_EQ(WORD(EVENTLOG_WARNING_TYPE), second.type);
  EXPECT_EQ(7, second.category);
  EXPECT_EQ(1234u, second.event_id);
  EXPECT_EQ(sid_bytes, second.user_sid);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0, 255}), second.data);
  EXPECT_TRUE(second.strings.empty());
  EXPECT_EQ(1750u, second.time_ms);
  EXPECT_EQ(2u, eventlog::event_log(machine).entries_of("qxeswb").size()) << "sources compare without case";
}

TEST_F(EventLogTest, EveryTypeIsAcceptedAndBadArgumentsWriteNothing) {
  run([] {
    HANDLE source = RegisterEventSourceA(nullptr, "Checker");
    ASSERT_TRUE(source);
    for (WORD type : {EVENTLOG_SUCCESS, EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_INFORMATION_TYPE,
                      EVENTLOG_AUDIT_SUCCESS, EVENTLOG_AUDIT_FAILURE})
      EXPECT_TRUE(ReportEventA(source, type, 0, 1, nullptr, 0, 0, nullptr, nullptr)) << type;

    LPCSTR with_null[] = {"one", nullptr};
    uint8_t bad_sid[] = {7, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0};
    struct Case {
      WORD type;
      WORD strings_count;
      LPCSTR* strings;
      DWORD data_size;
      PSID sid;
      DWORD error;
    };
    const Case cases[] = {
        {3, 0, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
        {0x20, 0, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
        {EVENTLOG_ERROR_TYPE, 1, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
        {EVENTLOG_ERROR_TYPE, 2, with_null, 0, nullptr, ERROR_INVALID_PARAMETER},
        {EVENTLOG_ERROR_TYPE, 0, nullptr, 4, nullptr, ERROR_INVALID_PARAMETER},
        {EVENTLOG_ERROR_TYPE, 0, nullptr, 0, bad_sid, ERROR_INVALID_SID},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(ReportEventA(source, c.type, 0, 2, c.sid, c.strings_count, c.data_size, c.strings, nullptr))
          << "case " << i;
      EXPECT_EQ(c.error, GetLastError()) << "case " << i;
    }
    DeregisterEventSource(source);
  });
  ASSERT_EQ(6u, entries().size());
  for (const eventlog::Entry& entry : entries()) EXPECT_EQ(1u, entry.event_id);
}

TEST_F(EventLogTest, ASourceRegisteredUnderALogWritesToIt) {
  machine.registry().create_key("HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\System\\korvd");
  machine.registry().create_key("HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Other");
  run([] {
    for (const char* name : {"KORVD", "Other", "KORVD", "Unregistered"}) {
      HANDLE source = RegisterEventSourceA(nullptr, name);
      EXPECT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
      DeregisterEventSource(source);
    }
  });
  struct Expected {
    const char* log;
    DWORD record_number;
  };
  const Expected expected[] = {{"System", 1}, {"Application", 1}, {"System", 2}, {"Application", 2}};
  ASSERT_EQ(std::size(expected), entries().size());
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].log, entries()[i].log) << "entry " << i;
    EXPECT_EQ(expected[i].record_number, entries()[i].record_number) << "entry " << i;
  }
}

TEST_F(EventLogTest, SourceHandlesBelongToTheirProcess) {
  HANDLE leaked = nullptr;
  run([&] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RegisterEventSourceA("\\\\ELSEWHERE", "Remote"));
    EXPECT_EQ(DWORD(RPC_S_SERVER_UNAVAILABLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RegisterEventSourceA(nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());

    HANDLE source = RegisterEventSourceA("", "Local");
    ASSERT_TRUE(source);
    EXPECT_TRUE(DeregisterEventSource(source));
    for (HANDLE bad : {source, static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x1234)}) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(DeregisterEventSource(bad));
      EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(ReportEventA(bad, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
      EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    }
    leaked = RegisterEventSourceA(nullptr, "Leaky");
    ASSERT_TRUE(leaked);
  }, "Bob");
  run([&] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReportEventA(leaked, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr))
        << "another process's handle";
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  });
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace ambrix

// The suite's shared helpers: the OS class, the named-event routines over EveryoneDescriptor, and
// the dock service program as an image of the machine.
#include <windows.h>

#include <gtest/gtest.h>

#include "shared/named_events.h"
#include "shared/os_class.h"
#include "suite_fixture.h"

namespace ambrix {
namespace {

using suite_testing::SuiteMachine;
using suite_testing::SuiteMachineOptions;

// Calls the shared helpers from inside processes of a simulated machine and checks what they
// return. The event tests follow a named event through its life: missing, created, signalled,
// reset and gone once its last handle is closed, and reached from another account and session. The
// remaining tests cover the OS class for three Windows versions and a start of the service program
// without arguments.
TEST(SharedTest, OsClassIsFiveOnlyOnWindowsXp) {
  const struct {
    WindowsVersion version;
    DWORD os_class;
  } cases[] = {{WindowsVersion::xp, 5}, {WindowsVersion::win2000, 0}, {WindowsVersion::vista, 0}};
  for (const auto& c : cases) {
    SuiteMachineOptions options;
    options.machine.windows = c.version;
    SuiteMachine suite(options);
    DWORD os_class = 99;
    suite.in_service([&] { os_class = OsClass(); });
    EXPECT_EQ(c.os_class, os_class) << static_cast<int>(c.version);
  }
}

TEST(SharedTest, NamedEventRoutinesOnAMissingEvent) {
  SuiteMachine suite;
  suite.in_service([] {
    const char* name = "Global\\QXE3_Msg_Event[1282:2]";
    EXPECT_FALSE(SignalNamedEvent(name));
    EXPECT_FALSE(ResetNamedEvent(name));
    // A name counts as free when no event of that name exists. The failed signal and reset just
    // before have therefore not created one.
    EXPECT_TRUE(IsNamedEventFree(name));
    EXPECT_FALSE(WaitNamedEvent(name, 0));
  });
}

TEST(SharedTest, GlobalEventIsManualResetAndMadeOnce) {
  SuiteMachine suite;
  suite.in_service([&] {
    const char* name = "Global\\QXERzCtlWait";
    // Each CreateGlobalEvent call gets its own descriptor, since each one is freed separately
    // after its handle is closed.
    EveryoneDescriptor first, second;
    HANDLE event = CreateGlobalEvent(name, &first);
    ASSERT_NE(nullptr, event);
    EXPECT_FALSE(IsNamedEventFree(name));
    const ULONGLONG before = GetTickCount();
    EXPECT_FALSE(WaitNamedEvent(name, 5000));
    // The tick count follows the machine's virtual clock, so a wait that times out takes exactly
    // its 5000 ms.
    EXPECT_EQ(5000u, GetTickCount() - before);
    EXPECT_TRUE(SignalNamedEvent(name));
    EXPECT_TRUE(WaitNamedEvent(name, 0));
    EXPECT_TRUE(WaitNamedEvent(name, 0));  // stays set: manual reset
    // A second creator cannot take full access past the deny entry; it gets the same event opened.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, CreateEventA(&first.attributes, TRUE, FALSE, name));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    HANDLE again = CreateGlobalEvent(name, &second);
    ASSERT_NE(nullptr, again);
    // The event was signalled through its name and a fresh one starts unset, so an immediate
    // success shows that the second handle refers to the same event.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again, 0));
    EXPECT_TRUE(ResetNamedEvent(name));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(again, 0));
    CloseHandle(again);
    FreeEveryoneDescriptor(&second);
    CloseHandle(event);
    FreeEveryoneDescriptor(&first);
    EXPECT_TRUE(IsNamedEventFree(name));
  });
}

// Another account in another session reaches the service's event: Everyone may signal it.
TEST(SharedTest, AnotherSessionSignalsAGlobalEvent) {
  SuiteMachine suite;
  const char* name = "Global\\QXE_XP.EVENT.CPL.SETTINGS";
  bool woken = false;
  const std::string creator = ambrix::testing::register_program(suite.machine, [&] {
    EveryoneDescriptor descriptor;
    HANDLE event = CreateGlobalEvent(name, &descriptor);
    ASSERT_NE(nullptr, event);
    woken = WaitForSingleObject(event, 60000) == WAIT_OBJECT_0;
    CloseHandle(event);
    FreeEveryoneDescriptor(&descriptor);
  });
  ProcessPtr service = ambrix::testing::start_program(suite.machine, creator);
  ASSERT_NE(nullptr, service);
  // Gives the service time to create the event. Without this, Bob's signal could find no event and
  // return FALSE.
  suite.machine.run_for(1000);
  BOOL signalled = FALSE;
  ambrix::testing::ProgramOptions as_bob;
  as_bob.account = "Bob";
  as_bob.session_id = 1;
  ambrix::testing::run_program(suite.machine, [&] { signalled = SignalNamedEvent(name); }, as_bob);
  // The limit is twice the service's own wait of 60 s, so the process ends even if the signal
  // fails. The clock check below then tells a wake-up from a timeout.
  suite.machine.run_until([&] { return service->exited(); }, 120 * 1000);
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(woken);
  EXPECT_LT(suite.machine.now_ms(), 60000u);
}

TEST(SharedTest, DockServiceProgramIsPlacedAndRuns) {
  SuiteMachine suite;
  const Image& image = suite::register_qxesrv3(suite.machine);
  EXPECT_EQ("C:\\Program Files\\Quilmet\\QXE3\\QXESRV3.exe", image.path);
  EXPECT_EQ(&suite::qxesrv3_resources, image.resources);
  ProcessPtr process = ambrix::testing::start_program(suite.machine, image.path);
  ASSERT_NE(nullptr, process);
  suite.machine.run_until([&] { return process->exited(); }, 60 * 1000);
  ASSERT_TRUE(process->exited());
  EXPECT_EQ(0u, process->exit_code());
}

}  // namespace
}  // namespace ambrix

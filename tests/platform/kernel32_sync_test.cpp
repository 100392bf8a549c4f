// Events, mutexes, waits and named objects, checked against Windows' results and error codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::WindowsVersion;
using ambrix::testing::run_program;

namespace {

// The descriptor global objects of the suite carry: deny Everyone WRITE_DAC | WRITE_OWNER, allow
// Everyone GENERIC_ALL.
struct EveryoneAttributes {
  PSID sid = nullptr;
  PACL acl = nullptr;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  EveryoneAttributes() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
    const DWORD size = 2 * GetLengthSid(sid) + 32;
    acl = static_cast<PACL>(LocalAlloc(LPTR, size));
    InitializeAcl(acl, size, ACL_REVISION);
    AddAccessDeniedAce(acl, ACL_REVISION, WRITE_DAC | WRITE_OWNER, sid);
    AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid);
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    attributes = {sizeof attributes, &descriptor, FALSE};
  }
  ~EveryoneAttributes() {
    LocalFree(acl);
    FreeSid(sid);
  }
};

DWORD waiter_thread(LPVOID parameter) { return WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE); }

}  // namespace

TEST(Kernel32Events, ManualAndAutoResetRelease) {
  XpMachine machine;
  run_program(machine, [] {
    struct Case {
      BOOL manual;
      DWORD released_of_three;
      DWORD state_after;  // WaitForSingleObject(event, 0) after the release
    } cases[] = {{TRUE, 3, WAIT_OBJECT_0}, {FALSE, 1, WAIT_TIMEOUT}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.manual ? "manual reset" : "auto reset");
      HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
      HANDLE threads[3];
      for (auto& thread : threads) thread = CreateThread(nullptr, 0, waiter_thread, event, 0, nullptr);
      Sleep(10);
      SetEvent(event);
      Sleep(10);
      DWORD released = 0;
      for (HANDLE thread : threads) released += WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
      EXPECT_EQ(c.released_of_three, released);
      EXPECT_EQ(c.state_after, WaitForSingleObject(event, 0));
      ResetEvent(event);
      for (HANDLE thread : threads) TerminateThread(thread, 0);
      for (HANDLE thread : threads) CloseHandle(thread);
      CloseHandle(event);
    }
  });
}

TEST(Kernel32Events, PulseReleasesCurrentWaitersAndClears) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, waiter_thread, event, 0, nullptr);
    Sleep(1);
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 100));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(thread);
    CloseHandle(event);
  });
}

TEST(Kernel32Events, BadHandlesAndRights) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Global\\Rights");
    HANDLE sync_only = OpenEventA(SYNCHRONIZE, FALSE, "Global\\Rights");
    HANDLE modify_only = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Global\\Rights");
    struct Case {
      const char* what;
      BOOL result;
      DWORD error;
    } cases[] = {
        {"SetEvent on a closed handle", SetEvent(reinterpret_cast<HANDLE>(0x7770)), ERROR_INVALID_HANDLE},
        {"SetEvent on a mutex", SetEvent(mutex), ERROR_INVALID_HANDLE},
        {"SetEvent without EVENT_MODIFY_STATE", SetEvent(sync_only), ERROR_ACCESS_DENIED},
        {"ResetEvent with EVENT_MODIFY_STATE", ResetEvent(modify_only), 0xdeadbeef},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.result, c.error == 0xdeadbeef ? TRUE : FALSE);
    }
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(modify_only, 0));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(reinterpret_cast<HANDLE>(0x7770), 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x7770)));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    for (HANDLE handle : {mutex, event, sync_only, modify_only}) EXPECT_TRUE(CloseHandle(handle));
  });
}

TEST(Kernel32Waits, MultipleObjectsAnyAndAll) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE events[3];
    for (auto& event : events) event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Case {
      std::vector<int> signalled;
      BOOL wait_all;
      DWORD expected;
    } cases[] = {
        {{}, FALSE, WAIT_TIMEOUT},           {{1}, FALSE, WAIT_OBJECT_0 + 1}, {{1, 2}, FALSE, WAIT_OBJECT_0 + 1},
        {{0, 2}, FALSE, WAIT_OBJECT_0},      {{0, 2}, TRUE, WAIT_TIMEOUT},    {{0, 1, 2}, TRUE, WAIT_OBJECT_0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      for (HANDLE event : events) ResetEvent(event);
      for (int index : cases[i].signalled) SetEvent(events[index]);
      EXPECT_EQ(cases[i].expected, WaitForMultipleObjects(3, events, cases[i].wait_all, 50)) << "case " << i;
    }
    HANDLE twice[2] = {events[0], events[0]};
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, events, FALSE, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    for (HANDLE event : events) CloseHandle(event);
  });
}

TEST(Kernel32Waits, WaitAllTakesNothingUntilEverythingIsSignalled) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[2] = {mutex, event};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, TRUE, 10));
    // The mutex was not taken by the failed wait-all: another thread can still acquire it.
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID mutex) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }, mutex, 0,
        nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(WAIT_OBJECT_0, code);
    CloseHandle(thread);
    CloseHandle(event);
    CloseHandle(mutex);
  });
}

TEST(Kernel32Waits, TimeOutsCostNoWallTime) {
  XpMachine machine;
  const auto started = std::chrono::steady_clock::now();
  run_program(machine, [] {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const DWORD before = GetTickCount();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 60000));
    EXPECT_EQ(60000u, GetTickCount() - before);
    // A retry loop of 180 attempts 2000 ms apart: six virtual minutes.
    int attempts = 0;
    while (attempts < 180 && WaitForSingleObject(event, 0) == WAIT_TIMEOUT) {
      ++attempts;
      Sleep(2000);
    }
    EXPECT_EQ(180, attempts);
    EXPECT_EQ(60000u + 360000u, GetTickCount() - before);
    CloseHandle(event);
  });
  EXPECT_EQ(420000u, machine.now_ms());
  // Seven virtual minutes in a few milliseconds; the bound leaves room for a loaded build machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(Kernel32Mutexes, OwnershipRecursionAndAbandonment) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // recursion
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());

    // A thread that ends while owning the mutex abandons it; the next owner is told so, once.
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID mutex) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }, mutex, 0,
        nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 0));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
    EXPECT_TRUE(ReleaseMutex(mutex));

    // The waiter wakes when the owner releases, not before.
    WaitForSingleObject(mutex, 0);
    thread = CreateThread(nullptr, 0, waiter_thread, mutex, 0, nullptr);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 100));
    ReleaseMutex(mutex);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 100));
    CloseHandle(thread);
    CloseHandle(mutex);
  });
}

TEST(Kernel32Mutexes, SecondCreateIsNotOwnedAndSaysItExists) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE first = CreateMutexA(nullptr, FALSE, "Single");
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          HANDLE second = CreateMutexA(nullptr, TRUE, "Single");
          const DWORD error = GetLastError();
          CloseHandle(second);
          return error;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD error = 0;
    GetExitCodeThread(thread, &error);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, error);
    // Had the second create taken ownership, its thread's exit would have abandoned the mutex.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
    CloseHandle(thread);
    CloseHandle(first);
  });
}

TEST(Kernel32NamedObjects, CreateOpenAndKinds) {
  XpMachine machine;
  run_program(machine, [] {
    SetLastError(0xdeadbeef);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Global\\Named");
    EXPECT_EQ(0u, GetLastError());
    HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "Global\\Named");
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    struct Case {
      const char* what;
      HANDLE handle;
      DWORD error;
    } cases[] = {
        {"missing name", OpenEventA(SYNCHRONIZE, FALSE, "Global\\Missing"), ERROR_FILE_NOT_FOUND},
        {"mutex over an event", CreateMutexA(nullptr, FALSE, "Global\\Named"), ERROR_INVALID_HANDLE},
        {"open a mutex that is an event", OpenMutexA(SYNCHRONIZE, FALSE, "Global\\Named"), ERROR_INVALID_HANDLE},
        {"names are case-sensitive", OpenEventA(SYNCHRONIZE, FALSE, "Global\\NAMED"), ERROR_FILE_NOT_FOUND},
        {"unknown prefix", CreateEventA(nullptr, TRUE, FALSE, "Other\\Named"), ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(nullptr, c.handle);
    }
    // Error codes are checked one at a time: each call overwrites the last one.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, "Global\\Missing"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, FALSE, "Global\\Named"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, CreateEventA(nullptr, TRUE, FALSE, "Other\\Named"));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    CloseHandle(again);
    CloseHandle(event);
    // The name goes with the last handle.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, "Global\\Named"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  });
}

// Before Vista, session 0 shares the global namespace; other sessions have their own local one.
TEST(Kernel32NamedObjects, SessionsAndGlobalNames) {
  struct Case {
    WindowsVersion windows;
    DWORD creator_session;
    const char* created;
    DWORD opener_session;
    const char* opened;
    bool found;
  } cases[] = {
      {WindowsVersion::xp, 0, "Local\\A", 0, "Global\\A", true},
      {WindowsVersion::xp, 0, "A", 1, "Global\\A", true},
      {WindowsVersion::xp, 1, "A", 1, "Local\\A", true},
      {WindowsVersion::xp, 1, "A", 2, "A", false},
      {WindowsVersion::xp, 1, "A", 0, "A", false},
      {WindowsVersion::xp, 2, "Global\\A", 1, "Global\\A", true},
      {WindowsVersion::vista, 0, "A", 1, "Global\\A", false},
      {WindowsVersion::vista, 0, "Global\\A", 1, "Global\\A", true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    MachineConfig config;
    config.windows = c.windows;
    XpMachine machine(config);
    auto creator = ambrix::testing::start_program(
        machine, ambrix::testing::register_program(machine, [&] {
          CreateEventA(nullptr, TRUE, FALSE, c.created);
          Sleep(INFINITE);
        }),
        {.session_id = c.creator_session});
    bool found = false;
    run_program(
        machine, [&] { found = OpenEventA(SYNCHRONIZE, FALSE, c.opened) != nullptr; }, {.session_id = c.opener_session});
    EXPECT_EQ(c.found, found) << "case " << i;
  }
}

// The pair that the suite's global objects rely on: nobody can create such an object a second time,
// everybody can open it to signal and wait.
TEST(Kernel32NamedObjects, EveryoneDescriptorDeniesSecondCreateButAllowsOpen) {
  struct Case {
    const char* account;
    DWORD session;
  } openers[] = {{"", 0}, {"Alice", 0}, {"Bob", 1}};
  for (const auto& opener : openers) {
    SCOPED_TRACE(opener.account);
    XpMachine machine;
    ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, [] {
                             EveryoneAttributes everyone;
                             CreateEventA(&everyone.attributes, TRUE, FALSE, "Global\\Guarded");
                             CreateMutexA(&everyone.attributes, FALSE, "Global\\GuardedMutex");
                             CreateEventA(&everyone.attributes, TRUE, FALSE, "Global\\Guarded");
                             EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError()) << "even for the creator";
                             Sleep(INFINITE);
                           }));
    run_program(
        machine,
        [] {
          EveryoneAttributes everyone;
          SetLastError(0xdeadbeef);
          EXPECT_EQ(nullptr, CreateEventA(&everyone.attributes, TRUE, FALSE, "Global\\Guarded"));
          EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
          SetLastError(0xdeadbeef);
          EXPECT_EQ(nullptr, CreateMutexA(nullptr, FALSE, "Global\\GuardedMutex"));
          EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
          HANDLE event = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, "Global\\Guarded");
          ASSERT_NE(nullptr, event);
          EXPECT_TRUE(SetEvent(event));
          EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
          SetLastError(0xdeadbeef);
          EXPECT_EQ(nullptr, OpenEventA(WRITE_OWNER, FALSE, "Global\\Guarded"));
          EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
          CloseHandle(event);
        },
        {.account = opener.account, .session_id = opener.session});
  }
}

// Objects made without a descriptor get the creator's default DACL: a service's event is out of a
// standard user's reach, an administrator may open it.
TEST(Kernel32NamedObjects, DefaultSecurityKeepsUsersOut) {
  XpMachine machine;
  ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, [] {
                           CreateEventA(nullptr, TRUE, FALSE, "Global\\ServiceOnly");
                           Sleep(INFINITE);
                         }));
  struct Case {
    const char* account;
    bool opens;
  } cases[] = {{"Bob", false}, {"Alice", true}};
  for (const auto& c : cases) {
    run_program(
        machine,
        [&] {
          SetLastError(0xdeadbeef);
          HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "Global\\ServiceOnly");
          EXPECT_EQ(c.opens, event != nullptr) << c.account;
          if (event) {
            CloseHandle(event);
          } else {
            EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
          }
        },
        {.account = c.account});
  }
}

// Access tokens: opening a process's token, looking up and adjusting privileges, and the user name,
// run in processes of each kind of account.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "machine/api.h"
#include "machine/security.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace {

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

void in_process(const std::string& account, const std::function<void()>& body) {
  XpMachine machine;
  ambrix::testing::ProgramOptions options;
  options.account = account;
  EXPECT_EQ(0u, run_program(machine, body, options)) << account;
}

bool shutdown_enabled() { return ambrix::token_privilege_enabled(ambrix::current_process().token(), SE_SHUTDOWN_NAME); }

LUID shutdown_luid() {
  LUID luid{};
  EXPECT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &luid));
  return luid;
}

TOKEN_PRIVILEGES one_privilege(LUID luid, DWORD attributes) {
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid = luid;
  privileges.Privileges[0].Attributes = attributes;
  return privileges;
}

HANDLE open_own_token(DWORD access) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
  return token;
}

TEST(Advapi32Token, OpenProcessTokenOfTheCurrentProcess) {
  in_process("Bob", [] {
    HANDLE token = nullptr;
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_NE(nullptr, token);
    EXPECT_TRUE(CloseHandle(token));

    SetLastError(0xdeadbeef);
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x7770), TOKEN_QUERY, &token));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  });
}

TEST(Advapi32Token, LookupPrivilegeValueKnowsWindowsValues) {
  in_process("Bob", [] {
    const struct {
      const char* name;
      DWORD value;
    } cases[] = {{SE_SHUTDOWN_NAME, 19},      {SE_TCB_NAME, 7},           {SE_DEBUG_NAME, 20},
                 {SE_LOAD_DRIVER_NAME, 10},   {SE_REMOTE_SHUTDOWN_NAME, 24}, {"SeUndockPrivilege", 25}};
    for (size_t i = 0; i < std::size(cases); ++i) {
      LUID luid{0xFFFF, -1};
      SetLastError(0xdeadbeef);
      EXPECT_TRUE(LookupPrivilegeValueA(nullptr, cases[i].name, &luid)) << "case " << i;
      EXPECT_EQ(cases[i].value, luid.LowPart) << "case " << i;
      EXPECT_EQ(0, luid.HighPart) << "case " << i;
    }
    LUID luid{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeMadeUpPrivilege", &luid));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE), GetLastError());
  });
}

TEST(Advapi32Token, EnablingShutdownDependsOnTheAccount) {
  const struct {
    const char* account;
    DWORD error;
    bool enabled;
  } cases[] = {
      {"", ERROR_SUCCESS, true},  // LocalSystem
      {"Alice", ERROR_SUCCESS, true},
      {"Bob", ERROR_NOT_ALL_ASSIGNED, false},
  };
  for (const auto& c : cases) {
    in_process(c.account, [&] {
      EXPECT_FALSE(shutdown_enabled()) << c.account;
      HANDLE token = open_own_token(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
      TOKEN_PRIVILEGES privileges = one_privilege(shutdown_luid(), SE_PRIVILEGE_ENABLED);
      SetLastError(0xdeadbeef);
      EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) << c.account;
      EXPECT_EQ(c.error, GetLastError()) << c.account;
      EXPECT_EQ(c.enabled, shutdown_enabled()) << c.account;
      CloseHandle(token);
    });
  }
}

TEST(Advapi32Token, AdjustingNeedsTokenAdjustPrivileges) {
  in_process("Alice", [] {
    HANDLE token = open_own_token(TOKEN_QUERY);
    TOKEN_PRIVILEGES privileges = one_privilege(shutdown_luid(), SE_PRIVILEGE_ENABLED);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(shutdown_enabled());
    CloseHandle(token);

    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AdjustTokenPrivileges(GetCurrentProcess(), FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  });
}

TEST(Advapi32Token, AdjustingThroughOneHandleChangesTheProcess) {
  in_process("Alice", [] {
    HANDLE first = open_own_token(TOKEN_ADJUST_PRIVILEGES);
    HANDLE second = open_own_token(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    TOKEN_PRIVILEGES enable = one_privilege(shutdown_luid(), SE_PRIVILEGE_ENABLED);
    ASSERT_TRUE(AdjustTokenPrivileges(first, FALSE, &enable, 0, nullptr, nullptr));
    CloseHandle(first);
    EXPECT_TRUE(shutdown_enabled());

    // The other handle sees the enabled state as the previous one.
    TOKEN_PRIVILEGES disable = one_privilege(shutdown_luid(), 0);
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    ASSERT_TRUE(AdjustTokenPrivileges(second, FALSE, &disable, sizeof(previous), &previous, &length));
    EXPECT_EQ(1u, previous.PrivilegeCount);
    EXPECT_EQ(19u, previous.Privileges[0].Luid.LowPart);
    EXPECT_EQ(static_cast<DWORD>(SE_PRIVILEGE_ENABLED), previous.Privileges[0].Attributes);
    EXPECT_EQ(static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES)), length);
    EXPECT_FALSE(shutdown_enabled());
    CloseHandle(second);
  });
}

TEST(Advapi32Token, PreviousStateListsOnlyWhatChanged) {
  in_process("", [] {
    HANDLE token = open_own_token(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    LUID tcb{};
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_TCB_NAME, &tcb));
    // Enabling the already enabled SeTcbPrivilege changes nothing; enabling shutdown does.
    struct {
      DWORD count;
      LUID_AND_ATTRIBUTES entries[2];
    } request = {2, {{tcb, SE_PRIVILEGE_ENABLED}, {shutdown_luid(), SE_PRIVILEGE_ENABLED}}};
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&request), sizeof(previous),
                                      &previous, &length));
    EXPECT_EQ(1u, previous.PrivilegeCount);
    EXPECT_EQ(19u, previous.Privileges[0].Luid.LowPart);
    EXPECT_EQ(0u, previous.Privileges[0].Attributes);
    EXPECT_TRUE(shutdown_enabled());
    CloseHandle(token);
  });
}

TEST(Advapi32Token, ShortPreviousStateBufferChangesNothing) {
  in_process("Alice", [] {
    HANDLE token = open_own_token(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    TOKEN_PRIVILEGES enable = one_privilege(shutdown_luid(), SE_PRIVILEGE_ENABLED);
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &enable, sizeof(DWORD), &previous, &length));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES)), length);
    EXPECT_FALSE(shutdown_enabled());
    CloseHandle(token);
  });
}

TEST(Advapi32Token, DisableAllPrivileges) {
  in_process("", [] {
    HANDLE token = open_own_token(TOKEN_ADJUST_PRIVILEGES);
    TOKEN_PRIVILEGES enable = one_privilege(shutdown_luid(), SE_PRIVILEGE_ENABLED);
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr));
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_FALSE(shutdown_enabled());
    EXPECT_FALSE(ambrix::token_privilege_enabled(ambrix::current_process().token(), SE_TCB_NAME));
    CloseHandle(token);
  });
}

TEST(Advapi32Token, GetUserNameNamesTheAccount) {
  const struct {
    const char* account;
    const char* name;
  } cases[] = {{"", "SYSTEM"}, {"Alice", "Alice"}, {"Bob", "Bob"}};
  for (const auto& c : cases) {
    in_process(c.account, [&] {
      char name[64];
      DWORD size = sizeof(name);
      SetLastError(0xdeadbeef);
      EXPECT_TRUE(GetUserNameA(name, &size)) << c.account;
      EXPECT_STREQ(c.name, name);
      EXPECT_EQ(std::strlen(c.name) + 1, size) << c.account;
    });
  }
}

TEST(Advapi32Token, GetUserNameReportsTheSizeItNeeds) {
  in_process("Alice", [] {
    const struct {
      bool buffer;
      DWORD size;
      BOOL result;
    } cases[] = {{true, 5, FALSE}, {false, 64, FALSE}, {true, 0, FALSE}, {true, 6, TRUE}};
    for (size_t i = 0; i < std::size(cases); ++i) {
      char name[8] = "xxxxxxx";
      DWORD size = cases[i].size;
      SetLastError(0xdeadbeef);
      EXPECT_EQ(cases[i].result, GetUserNameA(cases[i].buffer ? name : nullptr, &size)) << "case " << i;
      EXPECT_EQ(6u, size) << "case " << i;
      if (cases[i].result) {
        EXPECT_STREQ("Alice", name) << "case " << i;
      } else {
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError()) << "case " << i;
      }
    }
  });
}

}  // namespace

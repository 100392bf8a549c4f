// wtsapi32 and starting processes as users: the console session, the user's token and who may
// have it, CreateProcessAsUserA into another session, CreateProcessWithLogonW, WTSSendMessageA
// answered, timed out and not waited for, session information, and the DLL image.
#include <gtest/gtest.h>
#include <windows.h>
#include <wtsapi32.h>

#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "utf.h"
#include "user32/automation.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessPtr;
using ambrix::testing::ProgramOptions;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;
using ambrix::user::SimulatedUser;

namespace {

ProgramOptions as(const std::string& account, DWORD session = 0) {
  ProgramOptions options;
  options.account = account;
  options.session_id = session;
  return options;
}

// The account the calling program runs as.
std::string user_name() {
  char user[64] = {};
  DWORD size = sizeof user;
  GetUserNameA(user, &size);
  return user;
}

// Alice in session 0, then Bob by fast user switching in session 1, which has the console.
void alice_then_bob(Machine& machine) {
  ambrix::SessionManager& sessions = ambrix::session_manager(machine);
  ASSERT_EQ(0u, sessions.logon("Alice"));
  ASSERT_EQ(1u, sessions.logon("Bob"));
}

TEST(Wtsapi32, QueryUserTokenIsForLocalSystemAndLoggedOnSessions) {
  XpMachine machine;
  ASSERT_EQ(0u, ambrix::session_manager(machine).logon("Alice"));
  const struct {
    const char* caller;
    ULONG session;
    DWORD error;  // ERROR_SUCCESS: a token
  } cases[] = {
      {"", 0, ERROR_SUCCESS},
      {"Alice", 0, ERROR_PRIVILEGE_NOT_HELD},  // an administrator is not part of the system
      {"Bob", 0, ERROR_PRIVILEGE_NOT_HELD},
      {"", 3, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    static DWORD error;
    static HANDLE token;
    static ULONG session;
    session = c.session;
    run_program(machine, [] {
      token = nullptr;
      const BOOL ok = WTSQueryUserToken(session, &token);
      error = ok ? ERROR_SUCCESS : GetLastError();
      EXPECT_EQ(ok != FALSE, token != nullptr);
    }, as(c.caller));
    EXPECT_EQ(c.error, error) << (*c.caller ? c.caller : "LocalSystem") << " asking for session " << c.session;
  }
  ambrix::session_manager(machine).logoff(0);
  static DWORD error;
  run_program(machine, [] {
    HANDLE token = nullptr;
    EXPECT_FALSE(WTSQueryUserToken(0, &token));
    error = GetLastError();
  });
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), error) << "nobody is logged on in session 0 any more";
}

LRESULT CALLBACK plain_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A program that shows a window titled by its command line and waits.
std::string window_program(Machine& machine) {
  ambrix::Image image;
  image.path = "C:\\test\\windowed.exe";
  image.win_main = [](HINSTANCE, LPSTR line, int) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = plain_proc;
    window_class.lpszClassName = "Plain";
    RegisterClassA(&window_class);
    CreateWindowExA(0, "Plain", line, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Sleep(INFINITE);
    return 0;
  };
  return machine.register_image(std::move(image)).path;
}

TEST(Wtsapi32, CreateProcessAsUserRunsInTheTokensSessionAndSeesItsDesktopOnly) {
  XpMachine machine;
  alice_then_bob(machine);
  const std::string windowed = window_program(machine);
  for (const auto& [account, session] : {std::pair{"Alice", 0u}, std::pair{"Bob", 1u}}) {
    ambrix::ProcessStart start;
    start.command_line = "\"" + windowed + "\" " + account + "Window";
    start.account = machine.find_account(account);
    start.session_id = session;
    ASSERT_TRUE(machine.start_process(start).process);
  }
  machine.run_for(10);

  // The child looks for both windows and reports what it is.
  static std::string child_saw;
  ambrix::Image child;
  child.path = "C:\\test\\child.exe";
  child.win_main = [](HINSTANCE, LPSTR line, int) {
    child_saw = std::string(line) + " " + user_name();
    child_saw += FindWindowA("Plain", "BobWindow") ? " sees Bob's" : " misses Bob's";
    child_saw += FindWindowA("Plain", "AliceWindow") ? " sees Alice's" : " misses Alice's";
    return 0;
  };
  machine.register_image(std::move(child));

  static DWORD child_id;
  run_program(machine, [] {
    // As a service launches a program in the console session.
    HANDLE token = nullptr;
    ASSERT_TRUE(WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &token));
    STARTUPINFOA startup{};
    PROCESS_INFORMATION info{};
    char line[] = "\"C:\\test\\child.exe\" /switch";
    ASSERT_TRUE(CreateProcessAsUserA(token, "C:\\test\\child.exe", line, nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                     nullptr, nullptr, &startup, &info));
    child_id = info.dwProcessId;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 5000));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(token);
  });
  ambrix::Process* process = machine.find_process(child_id);
  ASSERT_TRUE(process);
  EXPECT_EQ(1u, process->session_id());
  EXPECT_EQ("/switch Bob sees Bob's misses Alice's", child_saw);

  // Without the privileges, even an administrator's own token cannot be assigned.
  static DWORD error;
  run_program(machine, [] {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
    STARTUPINFOA startup{};
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessAsUserA(token, "C:\\test\\child.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &info));
    error = GetLastError();
  }, as("Alice"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD), error);
}

TEST(Wtsapi32, CreateProcessWithLogon) {
  XpMachine machine;
  alice_then_bob(machine);
  static std::string who;
  ambrix::Image child;
  child.path = "C:\\test\\who.exe";
  child.win_main = [](HINSTANCE, LPSTR, int) {
    who = user_name();
    return 0;
  };
  machine.register_image(std::move(child));
  const struct {
    DWORD flags;
    const char16_t* password;
    DWORD error;
    const char* runs_as;
  } cases[] = {
      {LOGON_NETCREDENTIALS_ONLY, u"wrong", ERROR_SUCCESS, "Bob"},  // the caller's identity stays
      {LOGON_WITH_PROFILE, u"", ERROR_SUCCESS, "Alice"},
      {LOGON_WITH_PROFILE, u"wrong", ERROR_LOGON_FAILURE, ""},
  };
  for (const auto& c : cases) {
    static DWORD flags, error, child_id;
    static const char16_t* password;
    flags = c.flags;
    password = c.password;
    who.clear();
    run_program(machine, [] {
      STARTUPINFOW startup{};
      PROCESS_INFORMATION info{};
      const BOOL ok = CreateProcessWithLogonW(u"Alice", u".", password, flags, u"C:\\test\\who.exe", nullptr, 0,
                                              nullptr, nullptr, &startup, &info);
      error = ok ? ERROR_SUCCESS : GetLastError();
      child_id = ok ? info.dwProcessId : 0;
      if (ok) WaitForSingleObject(info.hProcess, 5000);
    }, as("Bob", 1));
    EXPECT_EQ(c.error, error) << c.flags;
    EXPECT_EQ(c.runs_as, who) << c.flags;
    if (child_id) {
      EXPECT_EQ(1u, machine.find_process(child_id)->session_id()) << "the caller's session";
    }
  }
}

// The W strings reach the machine in its ANSI code page, UTF-8: a Japanese user with a password
// outside the basic plane logs on, and a program in a Japanese folder gets its command line whole.
TEST(Wtsapi32, CreateProcessWithLogonKeepsCharactersOutsideAscii) {
  Machine machine;
  alice_then_bob(machine);
  machine.add_account({"田中", false, "鍵🔑"});
  static std::string who, line;
  ambrix::Image child;
  child.path = "C:\\テスト\\誰.exe";
  child.win_main = [](HINSTANCE, LPSTR command_line, int) {
    who = user_name();
    line = command_line;
    return 0;
  };
  machine.register_image(std::move(child));
  const struct {
    const char16_t* user;
    const char16_t* password;
    DWORD error;
  } cases[] = {
      {u"田中", u"鍵🔑", ERROR_SUCCESS},
      {u"田中", u"鍵?", ERROR_LOGON_FAILURE},  // not the same password once '?' stands for a character
      {u"??", u"鍵🔑", ERROR_LOGON_FAILURE},
  };
  for (const auto& c : cases) {
    static const char16_t* user;
    static const char16_t* password;
    static DWORD error;
    user = c.user;
    password = c.password;
    who.clear();
    line.clear();
    run_program(machine, [] {
      STARTUPINFOW startup{};
      PROCESS_INFORMATION info{};
      char16_t command_line[] = u"\"C:\\テスト\\誰.exe\" 資料🗂";
      const BOOL ok = CreateProcessWithLogonW(user, u".", password, LOGON_WITH_PROFILE, u"C:\\テスト\\誰.exe",
                                              command_line, 0, nullptr, nullptr, &startup, &info);
      error = ok ? ERROR_SUCCESS : GetLastError();
      if (ok) WaitForSingleObject(info.hProcess, 5000);
    }, as("Bob", 1));
    const std::string name = ambrix::text::utf16_to_utf8(c.user) + "/" + ambrix::text::utf16_to_utf8(c.password);
    EXPECT_EQ(c.error, error) << name;
    EXPECT_EQ(c.error == ERROR_SUCCESS ? "田中" : "", who) << name;
    EXPECT_EQ(c.error == ERROR_SUCCESS ? "資料🗂" : "", line) << name;
  }
}

TEST(Wtsapi32, SendMessageWaitsTimesOutOrReturnsAtOnce) {
  XpMachine machine;
  SimulatedUser user(machine);
  static DWORD response = 0, error = 0, waited = 0;
  static BOOL ok = FALSE;
  static DWORD session, timeout;
  static BOOL wait;
  auto send = [&](DWORD to, DWORD seconds, BOOL waiting) {
    session = to;
    timeout = seconds;
    wait = waiting;
    response = 0;
    return start_program(machine, register_program(machine, [] {
      char title[] = "Dock";
      char text[] = "Undock now?";
      const DWORD started = GetTickCount();
      ok = WTSSendMessageA(WTS_CURRENT_SERVER_HANDLE, session, title, sizeof title - 1, text, sizeof text - 1,
                           MB_YESNO | MB_SYSTEMMODAL | MB_SERVICE_NOTIFICATION, timeout, &response, wait);
      error = ok ? 0 : GetLastError();
      waited = GetTickCount() - started;
    }));
  };

  // Nobody is logged on yet: there is nobody to ask.
  ProcessPtr early = send(0, 0, TRUE);
  ASSERT_TRUE(machine.run_until([&] { return early->exited(); }, 1000));
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<DWORD>(ERROR_CTX_WINSTATION_NOT_FOUND), error);

  alice_then_bob(machine);
  ProcessPtr asking = send(1, 0, TRUE);
  machine.run_for(60000);
  EXPECT_FALSE(asking->exited()) << "the caller waits for the answer";
  const HWND box = user.current_message_box(1);
  ASSERT_TRUE(box);
  EXPECT_EQ("Dock", user.window(box).title);
  EXPECT_EQ(nullptr, user.current_message_box(0)) << "only Bob's session shows it";
  user.answer(box, "No");
  ASSERT_TRUE(machine.run_until([&] { return asking->exited(); }, 1000));
  EXPECT_TRUE(ok);
  EXPECT_EQ(static_cast<DWORD>(IDNO), response);

  ProcessPtr timed = send(1, 5, TRUE);
  ASSERT_TRUE(machine.run_until([&] { return timed->exited(); }, 10000));
  EXPECT_TRUE(ok);
  EXPECT_EQ(static_cast<DWORD>(IDTIMEOUT), response);
  EXPECT_EQ(5000u, waited);

  ProcessPtr async = send(0, 0, FALSE);
  ASSERT_TRUE(machine.run_until([&] { return async->exited(); }, 1000));
  EXPECT_EQ(static_cast<DWORD>(IDASYNC), response);
  EXPECT_EQ(0u, waited);
  const HWND later = user.current_message_box(0);
  ASSERT_TRUE(later) << "Alice's disconnected session holds the box until she answers";
  user.answer(later, IDYES);

  ProcessPtr nowhere = send(7, 0, TRUE);
  ASSERT_TRUE(machine.run_until([&] { return nowhere->exited(); }, 1000));
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<DWORD>(ERROR_CTX_WINSTATION_NOT_FOUND), error);
}

TEST(Wtsapi32, SessionInformationAndConsole) {
  XpMachine machine;
  alice_then_bob(machine);
  static std::vector<std::string> seen;
  seen.clear();
  run_program(machine, [] {
    seen.push_back("console " + std::to_string(WTSGetActiveConsoleSessionId()));
    for (DWORD session : {0u, 1u, 2u}) {
      LPSTR name = nullptr;
      LPSTR state = nullptr;
      DWORD bytes = 0;
      if (!WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name, &bytes)) {
        seen.push_back(std::to_string(session) + " error " + std::to_string(GetLastError()));
        continue;
      }
      EXPECT_EQ(strlen(name) + 1, bytes);
      ASSERT_TRUE(WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, session, WTSConnectState, &state, &bytes));
      EXPECT_EQ(sizeof(WTS_CONNECTSTATE_CLASS), bytes);
      seen.push_back(std::to_string(session) + " " + name + " state " +
                     std::to_string(*reinterpret_cast<WTS_CONNECTSTATE_CLASS*>(state)));
      WTSFreeMemory(name);
      WTSFreeMemory(state);
    }
  });
  EXPECT_EQ((std::vector<std::string>{"console 1", "0 Alice state 4", "1 Bob state 0", "2 error 2"}), seen);
}

TEST(Wtsapi32, RegistrationErrors) {
  XpMachine machine;
  static HWND foreign = nullptr;
  static std::vector<DWORD> results;
  results.clear();
  // A window of another process.
  start_program(machine, register_program(machine, [] {
    foreign = CreateWindowExA(0, "Static", "other", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    Sleep(INFINITE);
  }));
  machine.run_for(10);
  run_program(machine, [] {
    HWND own = CreateWindowExA(0, "Static", "own", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    auto outcome = [](BOOL ok) { results.push_back(ok ? 0 : GetLastError()); };
    outcome(WTSRegisterSessionNotification(own, 2));
    outcome(WTSRegisterSessionNotification(foreign, NOTIFY_FOR_THIS_SESSION));
    outcome(WTSRegisterSessionNotification(nullptr, NOTIFY_FOR_THIS_SESSION));
    outcome(WTSRegisterSessionNotification(own, NOTIFY_FOR_THIS_SESSION));
    outcome(WTSRegisterSessionNotification(own, NOTIFY_FOR_ALL_SESSIONS));  // changes the flags
    outcome(WTSUnRegisterSessionNotification(own));
    outcome(WTSUnRegisterSessionNotification(own));
  });
  EXPECT_EQ((std::vector<DWORD>{ERROR_INVALID_PARAMETER, ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_WINDOW_HANDLE, 0,
                                0, 0, ERROR_INVALID_PARAMETER}),
            results);
}

TEST(Wtsapi32, TheDllIsAnImageOfTheMachine) {
  XpMachine machine;
  static bool found = false;
  run_program(machine, [] {
    HMODULE module = LoadLibraryA("wtsapi32.dll");
    ASSERT_TRUE(module);
    auto console = reinterpret_cast<DWORD(WINAPI*)()>(GetProcAddress(module, "WTSGetActiveConsoleSessionId"));
    found = console && console() == 0 && GetProcAddress(module, "WTSSendMessageA") &&
            GetProcAddress(module, "WTSRegisterSessionNotification");
    FreeLibrary(module);
  });
  EXPECT_TRUE(found);
}

}  // namespace

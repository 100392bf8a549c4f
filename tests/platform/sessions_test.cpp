// Sessions and the console: the input desktop through logon, lock and fast user switching; the
// order of WM_WTSSESSION_CHANGE for this-session and all-session registrations; logoff's end-session
// messages, refusals and hung windows; the programs a logon starts; shutdown's order.
#include <gtest/gtest.h>
#include <windows.h>
#include <wtsapi32.h>

#include <ostream>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/registry.h"
#include "support/machine_fixture.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

using ambrix::kNoSession;
using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessPtr;
using ambrix::SessionManager;
using ambrix::testing::ProgramOptions;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;

namespace {

SessionManager& sessions(Machine& machine) { return ambrix::session_manager(machine); }

// What OpenInputDesktop + GetUserObjectInformationA(UOI_NAME) show a program, or "error N".
std::string input_desktop_seen(Machine& machine, const std::string& account, DWORD session,
                               const std::string& desktop = "WinSta0\\Default") {
  static std::string seen;
  seen = "not run";
  const std::string path = register_program(machine, [] {
    HDESK input = OpenInputDesktop(0, FALSE, READ_CONTROL);
    if (!input) {
      seen = "error " + std::to_string(GetLastError());
      return;
    }
    char name[260] = {};
    DWORD needed = 0;
    seen = GetUserObjectInformationA(input, UOI_NAME, name, sizeof name, &needed) ? name : "no name";
    EXPECT_EQ(seen.size() + 1, needed);
    EXPECT_TRUE(CloseDesktop(input));
  });
  ambrix::ProcessStart start;
  start.command_line = "\"" + path + "\"";
  start.account = account.empty() ? nullptr : machine.find_account(account);
  start.session_id = session;
  start.desktop = desktop;
  ProcessPtr process = machine.start_process(start).process;
  machine.run_until([&] { return process->exited(); }, 1000);
  return seen;
}

TEST(Sessions, InputDesktopThroughLogonLockAndSwitching) {
  XpMachine machine;
  struct Check {
    const char* account;
    DWORD session;
    const char* desktop;
    std::string expected;
  };
  const std::string denied = "error " + std::to_string(ERROR_ACCESS_DENIED);
  const std::vector<std::pair<std::function<void()>, std::vector<Check>>> steps = {
      {[] {},
       {{"", 0, "WinSta0\\Default", "Winlogon"},
        {"", 0, "Service-0x0-3e7$\\Default", "error " + std::to_string(ERROR_INVALID_FUNCTION)}}},
      {[&] { EXPECT_EQ(0u, sessions(machine).logon("Alice")); },
       {{"", 0, "WinSta0\\Default", "Default"}, {"Alice", 0, "WinSta0\\Default", "Default"}}},
      {[&] { EXPECT_TRUE(sessions(machine).lock(0)); },
       {{"", 0, "WinSta0\\Default", "Winlogon"}, {"Alice", 0, "WinSta0\\Default", denied}}},
      {[&] { EXPECT_TRUE(sessions(machine).unlock(0)); }, {{"Alice", 0, "WinSta0\\Default", "Default"}}},
      // Bob by fast user switching: Alice's disconnected session keeps the desktop it will show.
      {[&] { EXPECT_EQ(1u, sessions(machine).logon("Bob")); },
       {{"Bob", 1, "WinSta0\\Default", "Default"}, {"Alice", 0, "WinSta0\\Default", "Default"}}},
      // Bob logs off: the console returns to session 0's welcome screen until Alice comes back.
      {[&] { EXPECT_TRUE(sessions(machine).logoff(1).ended); },
       {{"", 0, "WinSta0\\Default", "Winlogon"}}},
      {[&] { EXPECT_EQ(0u, sessions(machine).switch_user("Alice")); },
       {{"Alice", 0, "WinSta0\\Default", "Default"}}},
      {[&] { EXPECT_TRUE(sessions(machine).logoff(0).ended); }, {{"", 0, "WinSta0\\Default", "Winlogon"}}},
  };
  int step = 0;
  for (const auto& [act, checks] : steps) {
    act();
    for (const Check& check : checks)
      EXPECT_EQ(check.expected, input_desktop_seen(machine, check.account, check.session, check.desktop))
          << "step " << step << ", " << (*check.account ? check.account : "LocalSystem") << " in session "
          << check.session << " on " << check.desktop;
    ++step;
  }
}

// Session notifications as the windows saw them.
struct Heard {
  char who;
  WPARAM code;
  LPARAM session;
  DWORD console;  // WTSGetActiveConsoleSessionId() while handling it
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> heard;

void PrintTo(const Heard& h, std::ostream* out) {
  *out << h.who << " code " << h.code << " session " << h.session << " console " << h.console;
}

LRESULT CALLBACK listener_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_WTSSESSION_CHANGE) {
    char text[8] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    heard.push_back({text[0], wparam, lparam, WTSGetActiveConsoleSessionId()});
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A program whose window (titled `who`) registers with `flags` and pumps messages for ever.
std::string listener(Machine& machine, char who, DWORD flags) {
  return register_program(machine, [who, flags] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = listener_proc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "Listener";
    RegisterClassA(&window_class);
    const char title[2] = {who, 0};
    HWND hwnd = CreateWindowExA(0, "Listener", title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(WTSRegisterSessionNotification(hwnd, flags));
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
}

ProcessPtr start_listener(Machine& machine, char who, DWORD flags, const std::string& account, DWORD session) {
  ProgramOptions options;
  options.account = account;
  options.session_id = session;
  ProcessPtr process = start_program(machine, listener(machine, who, flags), options);
  machine.run_for(10);
  return process;
}

void expect_heard(const std::vector<Heard>& expected, const char* what) {
  ASSERT_EQ(expected.size(), heard.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i], heard[i]) << what << ": notification " << i;
  heard.clear();
}

TEST(Sessions, NotificationsReachRegisteredWindowsInOrder) {
  XpMachine machine;
  heard.clear();
  SessionManager& manager = sessions(machine);
  // S: a LocalSystem program of session 0 that hears of every session.
  start_listener(machine, 'S', NOTIFY_FOR_ALL_SESSIONS, "", 0);
  manager.logon("Alice");
  machine.run_for(10);
  expect_heard({{'S', WTS_SESSION_LOGON, 0, 0}}, "Alice logs on at the free console");

  // A: Alice's program, hearing of session 0 only.
  ProcessPtr alice = start_listener(machine, 'A', NOTIFY_FOR_THIS_SESSION, "Alice", 0);
  manager.lock(0);
  machine.run_for(10);
  manager.unlock(0);
  machine.run_for(10);
  expect_heard({{'S', WTS_SESSION_LOCK, 0, 0}, {'A', WTS_SESSION_LOCK, 0, 0}, {'S', WTS_SESSION_UNLOCK, 0, 0},
                {'A', WTS_SESSION_UNLOCK, 0, 0}},
               "lock and unlock");

  // Fast user switching: while the disconnection is handled the console has no session.
  EXPECT_EQ(1u, manager.logon("Bob"));
  machine.run_for(10);
  expect_heard({{'S', WTS_CONSOLE_DISCONNECT, 0, kNoSession}, {'A', WTS_CONSOLE_DISCONNECT, 0, kNoSession},
                {'S', WTS_CONSOLE_CONNECT, 1, 1}, {'S', WTS_SESSION_LOGON, 1, 1}},
               "Bob logs on by fast user switching");

  ProcessPtr bob = start_listener(machine, 'B', NOTIFY_FOR_THIS_SESSION, "Bob", 1);
  EXPECT_EQ(0u, manager.switch_user("Alice"));
  machine.run_for(10);
  expect_heard({{'S', WTS_CONSOLE_DISCONNECT, 1, kNoSession}, {'B', WTS_CONSOLE_DISCONNECT, 1, kNoSession},
                {'S', WTS_CONSOLE_CONNECT, 0, 0}, {'A', WTS_CONSOLE_CONNECT, 0, 0}},
               "back to Alice");

  // A registration dies with its window.
  machine.terminate_process(*alice, 0);
  EXPECT_TRUE(manager.logoff(1).ended);
  EXPECT_TRUE(bob->exited()) << "Bob's programs end with his session";
  manager.lock(0);
  machine.run_for(10);
  expect_heard({{'S', WTS_SESSION_LOGOFF, 1, 0}, {'S', WTS_SESSION_LOCK, 0, 0}},
               "Bob's disconnected session logs off, then Alice locks");

  // Bob again, and this time he logs off at the console, which returns to session 0.
  EXPECT_EQ(1u, manager.logon("Bob"));
  machine.run_for(10);
  expect_heard({{'S', WTS_CONSOLE_DISCONNECT, 0, kNoSession}, {'S', WTS_CONSOLE_CONNECT, 1, 1},
                {'S', WTS_SESSION_LOGON, 1, 1}},
               "Bob logs on again");
  EXPECT_TRUE(manager.logoff(1).ended);
  machine.run_for(10);
  // The logoff and the disconnection are raised together; the console has no session until the
  // windows have handled both.
  expect_heard({{'S', WTS_SESSION_LOGOFF, 1, kNoSession}, {'S', WTS_CONSOLE_DISCONNECT, 1, kNoSession},
                {'S', WTS_CONSOLE_CONNECT, 0, 0}},
               "Bob logs off at the console");
  EXPECT_EQ(16u, manager.events().size()) << "every event is recorded, heard or not";
}

// End-session messages as the windows saw them.
struct EndMessage {
  char who;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const EndMessage&) const = default;
};
std::vector<EndMessage> end_messages;

void PrintTo(const EndMessage& m, std::ostream* out) {
  *out << m.who << (m.message == WM_ENDSESSION ? " WM_ENDSESSION(" : " WM_QUERYENDSESSION(") << m.wparam << ", 0x"
       << std::hex << m.lparam << std::dec << ")";
}
std::vector<std::string> timeline;
LRESULT query_answer = TRUE;
char answering = 'A';  // the window whose query answer is query_answer; the others agree

LRESULT CALLBACK ending_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION) {
    char text[8] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    end_messages.push_back({text[0], message, wparam, lparam});
    timeline.push_back(std::string(text) + (message == WM_ENDSESSION ? " WM_ENDSESSION" : " WM_QUERYENDSESSION"));
    if (message == WM_QUERYENDSESSION && text[0] == answering) return query_answer;
    return message == WM_QUERYENDSESSION ? TRUE : 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A program with a top-level window titled `who`; with `hung` it never takes a message again.
std::string ending_program(Machine& machine, char who, bool hung = false) {
  return register_program(machine, [who, hung] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = ending_proc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "Ending";
    RegisterClassA(&window_class);
    const char title[2] = {who, 0};
    CreateWindowExA(0, "Ending", title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (hung) Sleep(INFINITE);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
}

TEST(Sessions, LogoffAsksEndsTheUsersProcessesAndSparesServices) {
  enum Answer { agree, refuse, hang };
  const struct {
    Answer answer;
    bool ended;
    std::vector<EndMessage> expected;
  } cases[] = {
      // Process by process, in the z-order of their windows (the newest on top).
      {agree, true,
       {{'S', WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF}, {'S', WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF},
        {'A', WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF}, {'A', WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF}}},
      {refuse, false,
       {{'S', WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF}, {'S', WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF},
        {'A', WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF}}},
      // A hung window cannot answer: after 5 seconds it counts as agreeing and its process ends.
      {hang, true, {{'S', WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF}, {'S', WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF}}},
  };
  for (const auto& c : cases) {
    XpMachine machine;
    end_messages.clear();
    query_answer = c.answer == refuse ? FALSE : TRUE;
    SessionManager& manager = sessions(machine);
    manager.logon("Alice");
    ProgramOptions as_alice;
    as_alice.account = "Alice";
    ProcessPtr alice = start_program(machine, ending_program(machine, 'A', c.answer == hang), as_alice);
    machine.run_for(10);
    // A LocalSystem program with a window on session 0's desktop, as an interactive service.
    ProcessPtr service = start_program(machine, ending_program(machine, 'S'));
    // Alice's program without windows.
    ProcessPtr quiet = start_program(machine, register_program(machine, [] { Sleep(INFINITE); }), as_alice);
    machine.run_for(10);

    const auto before = machine.now_ms();
    const ambrix::EndSessionOutcome outcome = manager.logoff(0);
    EXPECT_EQ(c.ended, outcome.ended) << c.answer;
    ASSERT_EQ(c.expected.size(), end_messages.size()) << c.answer;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(c.expected[i], end_messages[i]) << c.answer << " " << i;
    EXPECT_EQ(c.ended, alice->exited()) << c.answer;
    EXPECT_EQ(c.ended, quiet->exited()) << c.answer;
    EXPECT_FALSE(service->exited()) << "a LocalSystem program outlives the logoff";
    EXPECT_EQ(c.ended ? nullptr : machine.find_account("Alice"), manager.find(0)->user) << c.answer;
    if (c.answer == hang) {
      EXPECT_GE(machine.now_ms() - before, 5000u);
    }
    if (c.answer == refuse) {
      EXPECT_EQ(0u, outcome.ended_processes.size());
    }
  }
}

TEST(Sessions, LogonStartsTheShellAndRunPrograms) {
  XpMachine machine;
  static std::vector<std::string> started;
  started.clear();
  for (const char* name : {"myshell.exe", "machine_run.exe", "user_run.exe"}) {
    ambrix::Image image;
    image.path = std::string("C:\\WINDOWS\\") + name;
    image.win_main = [name](HINSTANCE, LPSTR line, int) {
      char user[64] = {};
      DWORD size = sizeof user;
      GetUserNameA(user, &size);
      started.push_back(std::string(name) + " " + line + " as " + user);
      return 0;
    };
    machine.register_image(std::move(image));
  }
  ambrix::RegistryStore& registry = machine.registry();
  registry.set_string("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", "myshell.exe");
  registry.set_string("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool", "machine_run.exe /tray");
  registry.set_string("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Gone", "missing.exe");
  registry.add_user_hive(machine.find_account("Bob")->sid);
  registry.set_string("HKEY_USERS\\" + machine.find_account("Bob")->sid.text() +
                          "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                      "Mine", "user_run.exe");
  sessions(machine).logon("Alice");
  machine.run_for(100);
  EXPECT_EQ((std::vector<std::string>{"myshell.exe  as Alice", "machine_run.exe /tray as Alice"}), started);
  started.clear();
  sessions(machine).logon("Bob");
  machine.run_for(100);
  EXPECT_EQ((std::vector<std::string>{"myshell.exe  as Bob", "machine_run.exe /tray as Bob", "user_run.exe  as Bob"}),
            started);
}

// The shutdown service: accepts SERVICE_CONTROL_SHUTDOWN and notes it in the timeline.
SERVICE_STATUS_HANDLE shutdown_service_handle = nullptr;
HANDLE shutdown_service_stop = nullptr;

void report_state(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  SetServiceStatus(shutdown_service_handle, &status);
}

DWORD WINAPI shutdown_handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_SHUTDOWN || control == SERVICE_CONTROL_STOP) {
    timeline.push_back(control == SERVICE_CONTROL_SHUTDOWN ? "service SHUTDOWN" : "service STOP");
    SetEvent(shutdown_service_stop);
  }
  return NO_ERROR;
}

void WINAPI shutdown_service_main(DWORD, LPSTR* argv) {
  shutdown_service_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  shutdown_service_handle = RegisterServiceCtrlHandlerExA(argv[0], shutdown_handler, nullptr);
  report_state(SERVICE_RUNNING);
  WaitForSingleObject(shutdown_service_stop, INFINITE);
  report_state(SERVICE_STOPPED);
}

TEST(Sessions, ShutdownEndsSessionsThenServicesThenTurnsOff) {
  XpMachine machine;
  timeline.clear();
  end_messages.clear();
  query_answer = TRUE;
  ambrix::Image image;
  image.path = "C:\\svc\\shutsvc.exe";
  image.win_main = [](HINSTANCE, LPSTR, int) {
    char name[] = "ShutSvc";
    SERVICE_TABLE_ENTRYA table[] = {{name, shutdown_service_main}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherA(table);
    return 0;
  };
  machine.register_image(std::move(image));
  ambrix::services::ServiceConfig config;
  config.name = "ShutSvc";
  config.start_type = SERVICE_AUTO_START;
  config.image_path = "C:\\svc\\shutsvc.exe";
  ambrix::services::ServiceControlManager& scm = ambrix::services::manager_of(machine);
  ASSERT_TRUE(scm.add_service(config));
  scm.boot();
  machine.run_for(100);
  SessionManager& manager = sessions(machine);
  manager.logon("Alice");
  manager.logon("Bob");
  ProgramOptions as_alice, as_bob;
  as_alice.account = "Alice";
  as_bob.account = "Bob";
  as_bob.session_id = 1;
  ProcessPtr alice = start_program(machine, ending_program(machine, 'A'), as_alice);
  ProcessPtr bob = start_program(machine, ending_program(machine, 'B'), as_bob);
  machine.run_for(10);

  const ambrix::SystemShutdownOutcome outcome = manager.shutdown();
  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ((std::vector<std::string>{"A WM_QUERYENDSESSION", "A WM_ENDSESSION", "B WM_QUERYENDSESSION",
                                      "B WM_ENDSESSION", "service SHUTDOWN"}),
            timeline);
  for (const EndMessage& m : end_messages) EXPECT_EQ(0, m.lparam) << "a shutdown, not a logoff";
  EXPECT_EQ(std::vector<std::string>{"ShutSvc"}, outcome.services_asked);
  EXPECT_TRUE(manager.powered_off());
  EXPECT_EQ(kNoSession, manager.console_session());
  for (ambrix::Process* process : machine.processes()) EXPECT_TRUE(process->exited()) << process->image_name();
  EXPECT_EQ(kNoSession, manager.logon("Alice")) << "nobody logs on to a machine that is off";
}

// Alice logged on at the console, with a program whose window is titled "A".
ProcessPtr alice_with_a_window(Machine& machine) {
  sessions(machine).logon("Alice");
  ProgramOptions as_alice;
  as_alice.account = "Alice";
  ProcessPtr alice = start_program(machine, ending_program(machine, 'A'), as_alice);
  machine.run_for(10);
  return alice;
}

TEST(Sessions, ARefusalCancelsTheShutdown) {
  XpMachine machine;
  end_messages.clear();
  timeline.clear();
  query_answer = FALSE;
  SessionManager& manager = sessions(machine);
  ProcessPtr alice = alice_with_a_window(machine);
  const ambrix::SystemShutdownOutcome outcome = manager.shutdown();
  EXPECT_FALSE(outcome.completed);
  EXPECT_TRUE(outcome.refused_by);
  EXPECT_FALSE(manager.powered_off());
  EXPECT_FALSE(alice->exited());
  EXPECT_EQ(0u, manager.console_session());
  query_answer = TRUE;
}

}  // namespace

TEST(Sessions, ASessionOtherThanZeroGoesWithItsLastUser) {
  XpMachine machine;
  SessionManager& manager = sessions(machine);
  manager.logon("Alice");
  const DWORD bob = manager.switch_user("Bob");
  ASSERT_EQ(1u, bob);
  // A program the system started in Bob's session, as its csrss showing a box would be.
  ProgramOptions in_bobs_session;
  in_bobs_session.session_id = bob;
  ProcessPtr system_there = start_program(machine, register_program(machine, [] { Sleep(INFINITE); }), in_bobs_session);
  ProcessPtr system_in_zero = start_program(machine, register_program(machine, [] { Sleep(INFINITE); }));
  machine.run_for(10);
  ASSERT_TRUE(manager.logoff(bob).ended);
  machine.run_for(10);
  EXPECT_TRUE(system_there->exited()) << "nothing outlives session 1";
  EXPECT_FALSE(system_in_zero->exited()) << "session 0 stays, with the services";
  EXPECT_EQ(nullptr, manager.find(bob));
}

// A LocalSystem program's window on session 0's desktop (an interactive service's) cannot hold up
// a user's logoff, but its refusal in the shutdown's system phase keeps Windows on: the users are
// logged off by then, and the services are not told to shut down.
TEST(Sessions, AServiceWindowCanRefuseTheShutdownButNotALogoff) {
  for (const bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "logoff");
    XpMachine machine;
    end_messages.clear();
    timeline.clear();
    answering = 'S';
    query_answer = FALSE;
    SessionManager& manager = sessions(machine);
    ProcessPtr alice = alice_with_a_window(machine);
    ProcessPtr service = start_program(machine, ending_program(machine, 'S'));
    machine.run_for(10);
    if (shutdown) {
      const ambrix::SystemShutdownOutcome outcome = manager.shutdown();
      EXPECT_FALSE(outcome.completed);
      EXPECT_TRUE(outcome.refused_by);
      EXPECT_FALSE(manager.powered_off());
      EXPECT_TRUE(outcome.services_asked.empty());
      EXPECT_EQ((std::vector<std::string>{"A WM_QUERYENDSESSION", "A WM_ENDSESSION", "S WM_QUERYENDSESSION"}),
                timeline);
    } else {
      EXPECT_TRUE(manager.logoff(0).ended);
      EXPECT_EQ((std::vector<std::string>{"S WM_QUERYENDSESSION", "S WM_ENDSESSION", "A WM_QUERYENDSESSION",
                                          "A WM_ENDSESSION"}),
                timeline);
    }
    EXPECT_TRUE(alice->exited());
    EXPECT_EQ(nullptr, manager.find(0)->user);
    EXPECT_FALSE(service->exited());
  }
  answering = 'A';
  query_answer = TRUE;
}

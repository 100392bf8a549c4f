// The service control manager: services started by the manager and their dispatchers, status
// reports, controls and their refusals, time-outs, access rights, deletion, shared processes,
// boot and shutdown, and kernel-driver services.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "advapi32/eventlog.h"
#include "advapi32/service_manager.h"
#include "machine/machine.h"
#include "machine/registry.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using services::ServiceConfig;
using services::ServicePtr;

// What a test service does, set by the test before it starts, and what it saw.
struct ServiceState {
  // Sent in each report. ServiceTest::install overwrites it with the configured type, less the
  // interactive flag.
  DWORD type = SERVICE_WIN32_OWN_PROCESS;
  // Reported in every state except START_PENDING, where report() sends 0.
  DWORD accepts = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  DWORD fail_code = 0;      // report STOPPED with this exit code instead of RUNNING
  DWORD specific_code = 0;  // ... and this service-specific code
  int stop_steps = 0;       // STOP_PENDING reports, 100 ms apart, after the handler's
  bool hold_start = false;  // stay START_PENDING until the event "Release<name>" is set
  // The handler then answers NO_ERROR to a shutdown but reports nothing, so the service stays
  // RUNNING.
  bool ignore_shutdown = false;
  DWORD handler_sleep_ms = 0;  // how long user-defined controls take
  DWORD crash_after_ms = 0;    // ExitProcess this long after reporting RUNNING
  // Runs on the service's main thread, after START_PENDING has been reported and before RUNNING or
  // the failure, with `handle` already valid.
  std::function<void(ServiceState&)> on_start;

  // A copy of what the service main received: the service name first, then the arguments given to
  // StartServiceA.
  std::vector<std::string> argv;
  DWORD main_thread = 0;
  std::vector<DWORD> controls;
  // Parallel to `controls`: the thread on which the handler ran for the control at the same index.
  std::vector<DWORD> control_threads;
  SERVICE_STATUS_HANDLE handle = nullptr;
  // What report() last sent. The handler repeats it when interrogated.
  SERVICE_STATUS last{};
  // Manual-reset event that carries the stop request from the handler's thread to the service
  // main.
  HANDLE stop = nullptr;
};

// What one service process saw around its dispatcher call, filled in by the win_main that
// service_program creates. `returned` stays false while the dispatcher is blocked, and also if the
// process ends inside the call.
struct DispatcherRun {
  DWORD thread = 0;
  std::string command_line;
  bool returned = false;
  BOOL result = FALSE;
  DWORD error = 0;
};

// The states of the current test's services, by name, and its dispatchers, by process id. Service
// mains and handlers are plain functions; the baton makes the shared maps safe.
std::map<std::string, ServiceState>* g_states = nullptr;
// Keyed by process id, so a service started twice leaves two entries.
std::map<DWORD, DispatcherRun>* g_dispatchers = nullptr;

// Sends a status built from the service's settings and keeps a copy in `last`, which the handler
// repeats on SERVICE_CONTROL_INTERROGATE. Both the service main and the handler use it, so the
// manager's report history shows their calls in the order they happened.
void report(ServiceState& state, DWORD current_state, DWORD check_point, DWORD exit_code = 0, DWORD specific = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = state.type;
  status.dwCurrentState = current_state;
  status.dwControlsAccepted = current_state == SERVICE_START_PENDING ? 0 : state.accepts;
  status.dwWin32ExitCode = exit_code;
  status.dwServiceSpecificExitCode = specific;
  status.dwCheckPoint = check_point;
  status.dwWaitHint = 3000;
  // Stored before the call, so `last` already holds the new status when the manager acts on it.
  state.last = status;
  EXPECT_TRUE(SetServiceStatus(state.handle, &status));
}

// Records each control and its thread, then answers. A stop only reports STOP_PENDING and sets the
// event; test_service_main does the rest, so the controller gets its reply while the stop is still
// going on. `context` is the ServiceState passed at registration.
DWORD WINAPI test_handler(DWORD control, DWORD, LPVOID, LPVOID context) {
  ServiceState& state = *static_cast<ServiceState*>(context);
  state.controls.push_back(control);
  state.control_threads.push_back(GetCurrentThreadId());
  switch (control) {
    case SERVICE_CONTROL_SHUTDOWN:
      if (state.ignore_shutdown) return NO_ERROR;
      [[fallthrough]];
    case SERVICE_CONTROL_STOP:
      // The report must precede SetEvent. Once the event is set the service main may report check
      // point 2 or STOPPED, and a late check point 1 would then follow them in the history.
      report(state, SERVICE_STOP_PENDING, 1);
      SetEvent(state.stop);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      // Bypasses report() because nothing has changed; the manager still records it as one more
      // report.
      SetServiceStatus(state.handle, &state.last);
      return NO_ERROR;
  }
  // Reached by each control without a case above, which includes the user-defined ones from 128 to
  // 255.
  if (state.handler_sleep_ms) Sleep(state.handler_sleep_ms);
  return NO_ERROR;
}

// The one service main behind each test service; argv[0] picks the ServiceState that steers it. It
// registers the handler, reports START_PENDING, runs on_start, optionally waits for release, then
// either fails with STOPPED or reports RUNNING. From there it crashes or waits for the stop event
// and reports its way to STOPPED.
void WINAPI test_service_main(DWORD argc, LPSTR* argv) {
  ServiceState& state = g_states->at(argv[0]);
  state.argv.assign(argv, argv + argc);
  state.main_thread = GetCurrentThreadId();
  // Has to exist before the handler is registered, because the handler sets it. Being
  // manual-reset, it stays set if the stop arrives before the wait below begins.
  state.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  state.handle = RegisterServiceCtrlHandlerExA(argv[0], test_handler, &state);
  if (!state.handle) return;
  report(state, SERVICE_START_PENDING, 0);
  if (state.on_start) state.on_start(state);
  // CreateEventA opens an event that already has this name, so the service and the controller
  // share one object. The wait gives up after ten minutes.
  if (state.hold_start)
    WaitForSingleObject(CreateEventA(nullptr, TRUE, FALSE, ("Release" + state.argv[0]).c_str()), 600000);
  if (state.fail_code) {
    report(state, SERVICE_STOPPED, 0, state.fail_code, state.specific_code);
    return;
  }
  report(state, SERVICE_RUNNING, 0);
  if (state.crash_after_ms) {
    Sleep(state.crash_after_ms);
    // Ends the process without reporting STOPPED, so the manager has to notice the loss by itself.
    ExitProcess(7);
  }
  WaitForSingleObject(state.stop, INFINITE);
  for (int i = 0; i < state.stop_steps; ++i) {
    Sleep(100);
    // Continues from the handler's check point 1: with stop_steps = 4 the reports carry 2, 3, 4
    // and 5.
    report(state, SERVICE_STOP_PENDING, 2 + static_cast<DWORD>(i));
  }
  report(state, SERVICE_STOPPED, 0);
}

// Controller helpers, for code running in a simulated process.
SC_HANDLE open_service(const char* name, DWORD access = SERVICE_ALL_ACCESS) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  EXPECT_TRUE(manager);
  SC_HANDLE service = OpenServiceA(manager, name, access);
  // Callers read GetLastError() after a failed open, so this close has to leave the last error as
  // OpenServiceA set it. The service handle does not depend on the manager handle staying open.
  CloseServiceHandle(manager);
  return service;
}

// If the query fails, the failure is recorded and a zeroed status comes back, whose state 0
// matches no real service state.
SERVICE_STATUS query(SC_HANDLE service) {
  SERVICE_STATUS status{};
  EXPECT_TRUE(QueryServiceStatus(service, &status));
  return status;
}

// Polls every 10 ms until the service is in `state`, at most `limit_ms`.
bool wait_for_state(SC_HANDLE service, DWORD state, DWORD limit_ms = 60000) {
  // Counts the time slept, not the clock. The limit is inclusive, so a limit of 0 still polls
  // once.
  for (DWORD waited = 0; waited <= limit_ms; waited += 10) {
    if (query(service).dwCurrentState == state) return true;
    Sleep(10);
  }
  return false;
}

bool stop_service(const char* name) {
  SC_HANDLE service = open_service(name);
  SERVICE_STATUS status{};
  // Each step runs only if the one before succeeded, so a failed open or a refused stop gives
  // false without waiting.
  const bool stopped = service && ControlService(service, SERVICE_CONTROL_STOP, &status) &&
                       wait_for_state(service, SERVICE_STOPPED);
  CloseServiceHandle(service);
  return stopped;
}

// The two fields expect_reports compares for one entry of a service's report history.
struct ExpectedReport {
  DWORD state;
  DWORD check_point;
};

// Gives each test its own machine, service states and dispatcher records. A test installs services
// whose programs come from service_program or plain_program, adjusts their ServiceState, drives
// them from control() as a simulated program, and then checks the manager, the registry, the event
// log and the recorded state from outside.
class ServiceTest : public ::testing::Test {
 protected:
  // Service mains and win_main bodies have no access to the fixture, so they reach this test's
  // maps through the globals.
  ServiceTest() {
    g_states = &states;
    g_dispatchers = &dispatchers;
  }

  services::ServiceControlManager& scm() { return services::manager_of(machine); }

  // Registers a service program whose dispatcher table names `names`; returns its path.
  std::string service_program(const std::string& file, const std::vector<std::string>& names) {
    // The image is run later, once per start of a service using it, so the lambda captures `names`
    // by value. Its table holds one entry per name, all pointing at test_service_main.
    Image image;
    image.path = "C:\\svc\\" + file;
    image.win_main = [names](HINSTANCE, LPSTR line, int) {
      // The reference stays valid while other processes add their own entries, because std::map
      // does not move its elements.
      DispatcherRun& run = (*g_dispatchers)[GetCurrentProcessId()];
      run.thread = GetCurrentThreadId();
      run.command_line = line;
      // Table entries need writable strings, and the captured names are const. The copies live in
      // this frame until the dispatcher has returned.
      std::vector<std::string> copies = names;
      std::vector<SERVICE_TABLE_ENTRYA> table;
      for (std::string& name : copies) table.push_back({name.data(), test_service_main});
      // The dispatcher finds the end of the table by this null entry.
      table.push_back({nullptr, nullptr});
      // Blocks this thread, on which the handlers then run, until the services in the process have
      // stopped. It fails at once if the manager did not start the process.
      run.result = StartServiceCtrlDispatcherA(table.data());
      // Read right after the call, before anything else can change the last error.
      run.error = GetLastError();
      run.returned = true;
      return 0;
    };
    return machine.register_image(std::move(image)).path;
  }

  // A program that is no service: it runs `body` and returns.
  std::string plain_program(const std::string& file, std::function<void()> body) {
    Image image;
    image.path = "C:\\svc\\" + file;
    image.win_main = [body](HINSTANCE, LPSTR, int) {
      body();
      return 0;
    };
    return machine.register_image(std::move(image)).path;
  }

  // Adds the service to the manager and prepares its ServiceState. Of the state only `type` is
  // written, so other settings may be made before or after. The returned path of a registered
  // program can be extended with arguments before it is passed in.
  ServicePtr install(const std::string& name, const std::string& image_path, DWORD type = SERVICE_WIN32_OWN_PROCESS,
                     DWORD start_type = SERVICE_DEMAND_START) {
    ServiceConfig config;
    config.name = name;
    config.type = type;
    config.start_type = start_type;
    config.image_path = image_path;
    // Drivers run without an account, so the default one must not be stored for them.
    if (services::is_driver(type)) config.account.clear();
    // Creates the entry that test_service_main looks up with at(), which throws for a name it does
    // not know. The interactive flag belongs to the configuration and is left out of the reported
    // type.
    states[name].type = type & ~SERVICE_INTERACTIVE_PROCESS;
    ServicePtr service = scm().add_service(config);
    EXPECT_TRUE(service) << name;
    return service;
  }

  // Runs `body` as a program of `account` (empty: LocalSystem) until it ends.
  void control(const std::function<void()>& body, const std::string& account = "") {
    // A failed ASSERT leaves only `body`, so this still becomes true. It stays false if the
    // program hits the limit or ends before the body returns.
    bool finished = false;
    testing::ProgramOptions options;
    options.account = account;
    // Ten minutes, well beyond the 30-second time-outs and the 40-second handler that the bodies
    // sit through.
    options.limit_ms = 10 * 60 * 1000;
    testing::run_program(machine, [&] {
      body();
      finished = true;
    }, options);
    EXPECT_TRUE(finished) << "the controller did not reach its end";
  }

  // Compares the whole history, so a missing or an extra report fails as well. The ASSERT on the
  // size guards the indexing below, but it returns only from this helper and the calling test goes
  // on.
  void expect_reports(const std::string& name, const std::vector<ExpectedReport>& expected) {
    ServicePtr service = scm().find(name);
    ASSERT_TRUE(service) << name;
    ASSERT_EQ(expected.size(), service->reports.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].state, service->reports[i].status.dwCurrentState) << name << ": report " << i;
      EXPECT_EQ(expected[i].check_point, service->reports[i].status.dwCheckPoint) << name << ": report " << i;
    }
  }

  // Matches the image path without arguments, as returned by service_program or plain_program, and
  // yields the first hit or null. Processes that have ended can still be found, which the tests
  // use to read exit codes.
  Process* process_of(const std::string& image_path) {
    for (Process* process : machine.processes())
      if (process->image().path == image_path) return process;
    return nullptr;
  }

  std::vector<eventlog::Entry> system_log() { return eventlog::event_log(machine).entries_in(eventlog::kSystemLog); }

  // Members are destroyed in reverse order, so the machine goes first. Services still running at
  // that moment hold references into these maps, which must therefore stay declared before it.
  std::map<std::string, ServiceState> states;
  std::map<DWORD, DispatcherRun> dispatchers;
  XpMachine machine;
};

TEST_F(ServiceTest, StartRunsServiceMainOnANewThreadAndStopEndsTheDispatcher) {
  const std::string path = service_program("one.exe", {"One"});
  // What follows the path becomes the process's command line; it is not passed to the service
  // main.
  install("One", path + " /Service");
  ServiceState& one = states["One"];
  // One step after the handler's report adds check point 2 to the history expected below.
  one.stop_steps = 1;
  control([] {
    SC_HANDLE service = open_service("One");
    ASSERT_TRUE(service);
    LPCSTR arguments[] = {"alpha", "beta"};
    SetLastError(0xdeadbeef);
    ASSERT_TRUE(StartServiceA(service, 2, arguments));
    // The service main reaches RUNNING without waiting for anything, so the controller already
    // sees it when StartServiceA returns.
    EXPECT_EQ(DWORD(SERVICE_RUNNING), query(service).dwCurrentState);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_ALREADY_RUNNING), GetLastError());

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The reply carries the status after the handler has run, which reported check point 1 before
    // it set the stop event.
    EXPECT_EQ(DWORD(SERVICE_STOP_PENDING), status.dwCurrentState);
    EXPECT_EQ(1u, status.dwCheckPoint);
    EXPECT_TRUE(wait_for_state(service, SERVICE_STOPPED));
    EXPECT_TRUE(CloseServiceHandle(service));
  });

  // The arguments given to StartServiceA follow the service name, while "/Service" appears only in
  // the command line.
  EXPECT_EQ((std::vector<std::string>{"One", "alpha", "beta"}), one.argv);
  ASSERT_EQ(1u, dispatchers.size());
  // The process id is the key, and is used below to find the process after its service has
  // stopped.
  const auto& [process_id, run] = *dispatchers.begin();
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(run.result);
  EXPECT_EQ("/Service", run.command_line);
  EXPECT_NE(run.thread, one.main_thread) << "ServiceMain runs on a thread of its own";
  EXPECT_EQ(std::vector<DWORD>{SERVICE_CONTROL_STOP}, one.controls);
  EXPECT_EQ(std::vector<DWORD>{run.thread}, one.control_threads) << "controls arrive on the dispatcher's thread";
  expect_reports("One", {{SERVICE_START_PENDING, 0},
                         {SERVICE_RUNNING, 0},
                         {SERVICE_STOP_PENDING, 1},
                         {SERVICE_STOP_PENDING, 2},
                         {SERVICE_STOPPED, 0}});

  Process* process = machine.find_process(process_id);
  ASSERT_TRUE(process);
  // The controller ends as soon as it sees STOPPED, perhaps before the service process has
  // finished, so the machine gets up to another second.
  EXPECT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
  EXPECT_EQ(0u, process->session_id());
  EXPECT_EQ(&machine.system_account(), process->token().account);
  // 3e7 is the logon session of LocalSystem, which names the window station.
  EXPECT_EQ("Service-0x0-3e7$\\Default", process->desktop) << "a non-interactive service has a station of its own";
}

TEST_F(ServiceTest, AServiceThatFailsDuringStartStopsWithItsExitCode) {
  // The exit code a service reports selects the logged event: an ordinary Win32 code gives 7023
  // with that code as text, and ERROR_SERVICE_SPECIFIC_ERROR gives 7024 with the specific code.
  // The upper bits 0xC0000000 mark the event as an error.
  struct Case {
    DWORD win32_code;
    DWORD specific_code;
    DWORD event_id;
    const char* event_code_text;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 0, 0xC0000000 | 7023, "2"},
      {ERROR_SERVICE_SPECIFIC_ERROR, 42, 0xC0000000 | 7024, "42"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    // Each case has a service and a program of its own, so the report history checked below starts
    // empty.
    const std::string name = "Failing" + std::to_string(i);
    install(name, service_program("failing" + std::to_string(i) + ".exe", {name}));
    states[name].fail_code = cases[i].win32_code;
    states[name].specific_code = cases[i].specific_code;
    control([&] {
      SC_HANDLE service = open_service(name.c_str());
      ASSERT_TRUE(service);
      EXPECT_TRUE(StartServiceA(service, 0, nullptr)) << "the failure comes later, from the service";
      ASSERT_TRUE(wait_for_state(service, SERVICE_STOPPED));
      const SERVICE_STATUS status = query(service);
      EXPECT_EQ(cases[i].win32_code, status.dwWin32ExitCode);
      EXPECT_EQ(cases[i].specific_code, status.dwServiceSpecificExitCode);
      CloseServiceHandle(service);
    });
    // RUNNING is absent because test_service_main returns straight after reporting its failure.
    expect_reports(name, {{SERVICE_START_PENDING, 0}, {SERVICE_STOPPED, 0}});
    // The newest entry belongs to this case, as both cases share one log.
    const eventlog::Entry entry = system_log().back();
    EXPECT_EQ("Service Control Manager", entry.source);
    EXPECT_EQ(cases[i].event_id, entry.event_id);
    EXPECT_EQ((std::vector<std::string>{name, cases[i].event_code_text}), entry.strings);
  }
  // A service that fails is still an orderly stop for its dispatcher, so the call returns TRUE.
  for (const auto& [id, run] : dispatchers) EXPECT_TRUE(run.returned && run.result) << "p" << id;
}

TEST_F(ServiceTest, InterrogateRepeatsTheLastStatus) {
  install("Asked", service_program("asked.exe", {"Asked"}));
  control([] {
    SC_HANDLE service = open_service("Asked");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    SERVICE_STATUS status{};
    SetLastError(0xdeadbeef);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(DWORD(SERVICE_RUNNING), status.dwCurrentState);
    EXPECT_EQ(DWORD(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN), status.dwControlsAccepted);

    // A handle with the status right alone can read the status but not interrogate, because
    // interrogation needs a right of its own.
    SC_HANDLE query_only = open_service("Asked", SERVICE_QUERY_STATUS);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ControlService(query_only, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    CloseServiceHandle(query_only);
    CloseServiceHandle(service);
  });
  // Only one control arrived: the refused one was turned away before it reached the handler.
  EXPECT_EQ(std::vector<DWORD>{SERVICE_CONTROL_INTERROGATE}, states["Asked"].controls);
  // The second RUNNING is the handler repeating its last status.
  expect_reports("Asked", {{SERVICE_START_PENDING, 0}, {SERVICE_RUNNING, 0}, {SERVICE_RUNNING, 0}});
  // A second controller program can stop the service, which outlives the program that started it.
  control([] { EXPECT_TRUE(stop_service("Asked")); });
}

TEST_F(ServiceTest, StopPendingCheckPointsRiseWhileASlowStopGoesOn) {
  install("Slow", service_program("slow.exe", {"Slow"}));
  states["Slow"].stop_steps = 4;
  std::vector<DWORD> seen;
  control([&] {
    SC_HANDLE service = open_service("Slow");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // Samples at the same 100 ms step at which the service reports, so each check point is seen
    // once.
    for (status = query(service); status.dwCurrentState == SERVICE_STOP_PENDING; status = query(service)) {
      seen.push_back(status.dwCheckPoint);
      Sleep(100);
    }
    EXPECT_EQ(DWORD(SERVICE_STOPPED), status.dwCurrentState);
    CloseServiceHandle(service);
  });
  // The last check point and SERVICE_STOPPED come together, after the fourth step.
  EXPECT_EQ((std::vector<DWORD>{1, 2, 3, 4}), seen) << "the controller sees each check point as it rises";
  // Eight reports: START_PENDING, RUNNING, STOP_PENDING with check points 1 to 5, and STOPPED.
  // Entries 2 to 6 are the pending ones, so the loop over 3 to 6 measures the gap before each of
  // check points 2 to 5.
  const ServicePtr slow = scm().find("Slow");
  ASSERT_EQ(8u, slow->reports.size());
  for (size_t i = 3; i < 7; ++i)
    EXPECT_EQ(100u, slow->reports[i].at_ms - slow->reports[i - 1].at_ms) << "report " << i;
}

TEST_F(ServiceTest, AProgramThatDoesNotConnectTimesOutAndIsEnded) {
  // Tells apart the ways a start can miss the 30-second limit for connecting: still alive at the
  // limit, gone before it, or late but in time. The first kind is tried both asleep and blocked on
  // an event that is never set, since the manager must be able to end either.
  struct Case {
    const char* name;
    std::function<void()> body;
    bool connects;
    DWORD wait_ms;          // until StartServiceA returns
    bool ended_by_manager;  // rather than by itself
  };
  const std::vector<Case> cases = {
      {"Sleeper", [] { Sleep(10 * 60 * 1000); }, false, 30000, true},
      {"Waiter", [] { WaitForSingleObject(CreateEventA(nullptr, TRUE, FALSE, nullptr), INFINITE); }, false, 30000,
       true},
      {"Quitter", [] {}, false, 0, false},
      {"Late",
       [] {
         // Ten seconds short of the limit, so the start succeeds, only later.
         Sleep(20000);
         SERVICE_TABLE_ENTRYA table[] = {{const_cast<LPSTR>("Late"), test_service_main}, {nullptr, nullptr}};
         StartServiceCtrlDispatcherA(table);
       },
       true, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = plain_program(std::string(c.name) + ".exe", c.body);
    install(c.name, path);
    // The log grows from case to case, so this marks where the entries of the current one begin.
    const size_t entries_before = system_log().size();
    control([&] {
      SC_HANDLE service = open_service(c.name);
      const DWORD started_ms = GetTickCount();
      SetLastError(0xdeadbeef);
      const BOOL started = StartServiceA(service, 0, nullptr);
      // Exact: the wait ends at the limit, at the connection after 20000 ms, or at once when the
      // process is already gone.
      EXPECT_EQ(c.wait_ms, GetTickCount() - started_ms);
      EXPECT_EQ(c.connects, started != FALSE);
      if (c.connects) {
        EXPECT_TRUE(stop_service(c.name));
      } else {
        // A program that quits without connecting gives the same error as one that runs out of
        // time.
        EXPECT_EQ(DWORD(ERROR_SERVICE_REQUEST_TIMEOUT), GetLastError());
        EXPECT_EQ(DWORD(SERVICE_STOPPED), query(service).dwCurrentState);
      }
      CloseServiceHandle(service);
    });
    Process* process = process_of(path);
    ASSERT_TRUE(process);
    EXPECT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
    // Only a process that the manager ended has the time-out as its exit code and the pair of log
    // entries checked below.
    if (!c.ended_by_manager) continue;
    EXPECT_EQ(DWORD(ERROR_SERVICE_REQUEST_TIMEOUT), process->exit_code()) << "the manager ends the process";
    EXPECT_EQ(DWORD(ERROR_SERVICE_REQUEST_TIMEOUT), scm().find(c.name)->status.dwWin32ExitCode);
    const std::vector<eventlog::Entry> log = system_log();
    // First the time-out, 7009, then the failed start that results from it, 7000.
    ASSERT_EQ(entries_before + 2, log.size());
    EXPECT_EQ(0xC0000000 | 7009, log[entries_before].event_id);
    EXPECT_EQ(0xC0000000 | 7000, log[entries_before + 1].event_id);
  }
}

TEST_F(ServiceTest, AnAutomaticServiceThatDoesNotConnectIsEndedAfterThePipeTimeout) {
  const std::string path = plain_program("mute.exe", [] { Sleep(INFINITE); });
  install("Mute", path, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  // Starts the service without waiting for it to connect, so the time-out is observed from outside
  // by running the machine.
  scm().boot();
  Process* process = process_of(path);
  ASSERT_TRUE(process);
  // One millisecond short of 30 seconds, then one more: together they fix the exact moment at
  // which the process is ended.
  machine.run_for(29999);
  EXPECT_FALSE(process->exited());
  EXPECT_EQ(DWORD(SERVICE_START_PENDING), scm().find("Mute")->status.dwCurrentState);
  machine.run_for(1);
  EXPECT_TRUE(process->exited());
  EXPECT_EQ(DWORD(SERVICE_STOPPED), scm().find("Mute")->status.dwCurrentState);
  EXPECT_EQ(DWORD(ERROR_SERVICE_REQUEST_TIMEOUT), scm().find("Mute")->status.dwWin32ExitCode);
}

TEST_F(ServiceTest, TheMachineCanGoAwayWhileAStartAndAServiceAreUnderWay) {
  // The program never connects, so a start of this service stays under way for 30 seconds.
  install("Pending", plain_program("pending.exe", [] { Sleep(INFINITE); }));
  install("Running", service_program("running.exe", {"Running"}), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  scm().boot();
  bool returned = false;
  // Started without waiting for its end, unlike control(), because this program is meant to be
  // stuck in StartServiceA when the test finishes.
  ProcessPtr controller = testing::start_program(machine, testing::register_program(machine, [&] {
    SC_HANDLE service = open_service("Pending");
    StartServiceA(service, 0, nullptr);
    returned = true;
  }));
  // Far less than the connection time-out, so the call is still blocked. What matters comes after
  // the last check, when the fixture destroys the machine with both processes alive.
  machine.run_for(1000);
  EXPECT_FALSE(returned);
  EXPECT_EQ(DWORD(SERVICE_RUNNING), scm().find("Running")->status.dwCurrentState);
}

TEST_F(ServiceTest, ServiceFunctionsFailOutsideAServiceProcess) {
  control([] {
    // The table is well formed, so the refusal can only come from the process not having been
    // started by the manager. The cast is there because the entry type wants a non-const string.
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<LPSTR>("Nobody"), test_service_main}, {nullptr, nullptr}};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(StartServiceCtrlDispatcherA(table));
    EXPECT_EQ(DWORD(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RegisterServiceCtrlHandlerExA("Nobody", test_handler, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_IN_EXE), GetLastError());
    // A valid status, which leaves the handle as the only thing to object to.
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 0, 0, 0, 0, 0};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(0x1234), &status));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  });
}

TEST_F(ServiceTest, SetServiceStatusRejectsInvalidStatuses) {
  install("Strict", service_program("strict.exe", {"Strict"}));
  std::vector<DWORD> errors;
  // Runs between START_PENDING and RUNNING, when the service holds a valid handle. The errors are
  // collected here and compared after the controller has ended.
  states["Strict"].on_start = [&](ServiceState& state) {
    // Each row has one fault: state 0 and state 8 lie outside the range 1 to 7, a driver type does
    // not fit this service, and type 0 names none.
    const SERVICE_STATUS invalid[] = {
        {SERVICE_WIN32_OWN_PROCESS, 0, 0, 0, 0, 0, 0},
        {SERVICE_WIN32_OWN_PROCESS, SERVICE_PAUSED + 1, 0, 0, 0, 0, 0},
        {SERVICE_KERNEL_DRIVER, SERVICE_RUNNING, 0, 0, 0, 0, 0},
        {0, SERVICE_RUNNING, 0, 0, 0, 0, 0},
    };
    for (SERVICE_STATUS status : invalid) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(SetServiceStatus(state.handle, &status));
      errors.push_back(GetLastError());
    }
  };
  control([] {
    SC_HANDLE service = open_service("Strict");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    CloseServiceHandle(service);
    EXPECT_TRUE(stop_service("Strict"));
  });
  EXPECT_EQ(std::vector<DWORD>(4, ERROR_INVALID_DATA), errors);
  // The four rejected statuses leave no trace in the history.
  expect_reports("Strict", {{SERVICE_START_PENDING, 0},
                            {SERVICE_RUNNING, 0},
                            {SERVICE_STOP_PENDING, 1},
                            {SERVICE_STOPPED, 0}});
}

TEST_F(ServiceTest, ControlsTheServiceDoesNotTakeAreRefused) {
  install("Picky", service_program("picky.exe", {"Picky"}));
  states["Picky"].accepts = SERVICE_ACCEPT_STOP;
  // `status_filled` separates two kinds of refusal. A number that programs may not send fails as a
  // bad parameter and leaves the caller's buffer alone; a permitted control that the service does
  // not accept fails with the current status filled in.
  struct Case {
    DWORD control;
    DWORD error;  // NO_ERROR: delivered
    bool status_filled;
  };
  // User-defined controls run from 128 to 255: both ends are delivered, and 127 and 256 just
  // outside them are refused.
  const Case cases[] = {
      {SERVICE_CONTROL_SHUTDOWN, ERROR_INVALID_PARAMETER, false},
      {SERVICE_CONTROL_PAUSE, ERROR_INVALID_SERVICE_CONTROL, true},
      {SERVICE_CONTROL_CONTINUE, ERROR_INVALID_SERVICE_CONTROL, true},
      {SERVICE_CONTROL_PARAMCHANGE, ERROR_INVALID_SERVICE_CONTROL, true},
      {SERVICE_CONTROL_SESSIONCHANGE, ERROR_INVALID_PARAMETER, false},
      {0, ERROR_INVALID_PARAMETER, false},
      {127, ERROR_INVALID_PARAMETER, false},
      {256, ERROR_INVALID_PARAMETER, false},
      {128, NO_ERROR, true},
      {255, NO_ERROR, true},
  };
  control([&] {
    SC_HANDLE service = open_service("Picky");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SERVICE_STATUS status{};
      // A state that no service can have, so an untouched buffer is told apart from one filled
      // with RUNNING.
      status.dwCurrentState = 0xdeadbeef;
      SetLastError(0xdeadbeef);
      const BOOL delivered = ControlService(service, cases[i].control, &status);
      EXPECT_EQ(cases[i].error == NO_ERROR, delivered != FALSE) << "case " << i;
      if (!delivered) {
        EXPECT_EQ(cases[i].error, GetLastError()) << "case " << i;
      }
      EXPECT_EQ(cases[i].status_filled ? DWORD(SERVICE_RUNNING) : 0xdeadbeef, status.dwCurrentState) << "case " << i;
    }
    // A handle without the control's right.
    SC_HANDLE query_only = open_service("Picky", SERVICE_QUERY_STATUS | SERVICE_INTERROGATE);
    for (DWORD control : {DWORD(SERVICE_CONTROL_STOP), DWORD(200)}) {
      SERVICE_STATUS status{};
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(ControlService(query_only, control, &status));
      EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError()) << "control " << control;
    }
    // A handler that does not return in time.
    g_states->at("Picky").handler_sleep_ms = 40000;
    SERVICE_STATUS status{};
    const DWORD before_ms = GetTickCount();
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ControlService(service, 129, &status));
    EXPECT_EQ(DWORD(ERROR_SERVICE_REQUEST_TIMEOUT), GetLastError());
    EXPECT_EQ(30000u, GetTickCount() - before_ms);
    // The handler still has 10 of its 40 seconds to go when the call gives up. Waiting them out
    // frees the dispatcher's thread for the stop below.
    Sleep(10000);
    CloseServiceHandle(query_only);
    CloseServiceHandle(service);
  });
  // The refused controls are missing, while 129 is present: it was delivered, and only the reply
  // came too late.
  EXPECT_EQ((std::vector<DWORD>{128, 255, 129}), states["Picky"].controls);
  control([] {
    EXPECT_TRUE(stop_service("Picky"));
    SC_HANDLE service = open_service("Picky");
    SERVICE_STATUS status{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_ACTIVE), GetLastError());
    // A control sent to a stopped service fails but still fills in the status.
    EXPECT_EQ(DWORD(SERVICE_STOPPED), status.dwCurrentState);
    CloseServiceHandle(service);
  });
}

TEST_F(ServiceTest, ControlsArriveOnlyWhenTheServiceIsNeitherStartingNorStopping) {
  install("Deaf", service_program("deaf.exe", {"Deaf"}));
  install("Starting", service_program("starting.exe", {"Starting"}));
  // With nothing accepted even a stop is refused, so this service keeps running until the machine
  // goes away.
  states["Deaf"].accepts = 0;
  states["Starting"].hold_start = true;
  control([&] {
    SC_HANDLE deaf = open_service("Deaf");
    ASSERT_TRUE(StartServiceA(deaf, 0, nullptr));
    SERVICE_STATUS status{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ControlService(deaf, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(DWORD(ERROR_INVALID_SERVICE_CONTROL), GetLastError());
    EXPECT_EQ(DWORD(SERVICE_RUNNING), status.dwCurrentState);

    // The service opens the event by the same name in test_service_main and stays START_PENDING
    // until it is set.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "ReleaseStarting");
    SC_HANDLE starting = open_service("Starting");
    // Returns successfully although the service has not reached RUNNING; the start counts as made
    // once the service main is under way.
    ASSERT_TRUE(StartServiceA(starting, 0, nullptr));
    // Even an interrogation, which needs no entry in the accepted controls, is refused while the
    // service is starting.
    for (DWORD control : {DWORD(SERVICE_CONTROL_STOP), DWORD(SERVICE_CONTROL_INTERROGATE), DWORD(200)}) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(ControlService(starting, control, &status)) << "control " << control;
      EXPECT_EQ(DWORD(ERROR_SERVICE_CANNOT_ACCEPT_CTRL), GetLastError()) << "control " << control;
      EXPECT_EQ(DWORD(SERVICE_START_PENDING), status.dwCurrentState);
    }
    SetEvent(release);
    ASSERT_TRUE(wait_for_state(starting, SERVICE_RUNNING));
    EXPECT_TRUE(ControlService(starting, SERVICE_CONTROL_STOP, &status));
    EXPECT_TRUE(wait_for_state(starting, SERVICE_STOPPED));
    CloseServiceHandle(starting);
    CloseServiceHandle(deaf);
  });
  EXPECT_TRUE(states["Deaf"].controls.empty());
  // The stop sent after the release is the only control that got through; those refused during the
  // start were not queued.
  EXPECT_EQ(std::vector<DWORD>{SERVICE_CONTROL_STOP}, states["Starting"].controls);
}

TEST_F(ServiceTest, AccessRightsFollowTheCallersAccount) {
  install("Guarded", service_program("guarded.exe", {"Guarded"}));
  // An empty account means LocalSystem, as in control(). Bob may connect and read but not create
  // services, and a request that contains one right he lacks is refused as a whole.
  struct Case {
    const char* account;
    DWORD access;
    bool granted;
  };
  const Case cases[] = {
      {"Bob", SC_MANAGER_CONNECT, true},
      {"Bob", SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS, true},
      {"Bob", GENERIC_READ, true},
      {"Bob", SC_MANAGER_CREATE_SERVICE, false},
      {"Bob", SC_MANAGER_ALL_ACCESS, false},
      {"Alice", SC_MANAGER_ALL_ACCESS, true},
      {"", SC_MANAGER_ALL_ACCESS, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The account is fixed when a program starts, so each case runs a program of its own.
    control([&] {
      SetLastError(0xdeadbeef);
      SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, cases[i].access);
      EXPECT_EQ(cases[i].granted, manager != nullptr) << "case " << i;
      if (!manager) {
        EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError()) << "case " << i;
      }
      CloseServiceHandle(manager);
    }, cases[i].account);
  }

  control([] {
    // Opened with the one right Bob is sure to get, so CreateServiceA fails for lack of the create
    // right on this handle.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateServiceA(manager, "Mine", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\svc\\mine.exe", nullptr, nullptr,
                                nullptr, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    for (DWORD denied : {DWORD(SERVICE_START), DWORD(SERVICE_STOP), DWORD(DELETE), DWORD(SERVICE_ALL_ACCESS)}) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(OpenServiceA(manager, "Guarded", denied)) << denied;
      EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError()) << denied;
    }
    // Asks for whatever the account may have, so the open succeeds where SERVICE_ALL_ACCESS did
    // not. The calls below show what the handle includes: reading the status, but neither starting
    // nor deleting.
    SC_HANDLE service = OpenServiceA(manager, "Guarded", MAXIMUM_ALLOWED);
    ASSERT_TRUE(service);
    EXPECT_EQ(DWORD(SERVICE_STOPPED), query(service).dwCurrentState);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }, "Bob");
  EXPECT_TRUE(scm().find("Guarded")->stopped());
}

TEST_F(ServiceTest, HandlesBelongToTheProcessThatOpenedThem) {
  install("Owned", service_program("owned.exe", {"Owned"}));
  // Carries a handle value out of the first program, to be tried again in a second one.
  SC_HANDLE leaked = nullptr;
  control([&] {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "Owned", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(service);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(OpenServiceA(service, "Owned", SERVICE_ALL_ACCESS)) << "a service handle is no manager handle";
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    // The null buffer is not what is reported: the kind of the handle is checked first.
    EXPECT_FALSE(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(manager), nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(OpenServiceA(manager, "Nobody", SERVICE_ALL_ACCESS));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
    SC_HANDLE other_case = OpenServiceA(manager, "oWNED", SERVICE_QUERY_STATUS);
    EXPECT_TRUE(other_case) << "names compare without case";
    EXPECT_TRUE(CloseServiceHandle(other_case));
    SetLastError(0xdeadbeef);
    // The first close made the value invalid, so closing again is an error and not a silent
    // success.
    EXPECT_FALSE(CloseServiceHandle(other_case));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    // Left open on purpose, so the count checked below drops to 0 only if the end of the process
    // closes it.
    leaked = service;
    CloseServiceHandle(manager);
  });
  EXPECT_EQ(0, scm().find("Owned")->open_handles) << "the process's handles closed when it ended";
  control([&] {
    SetLastError(0xdeadbeef);
    // The number is the same, but it names nothing in this second process.
    EXPECT_FALSE(StartServiceA(leaked, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  });
}

TEST_F(ServiceTest, ADeletedServiceGoesAwayOnceStoppedAndUnreferenced) {
  install("Doomed", service_program("doomed.exe", {"Doomed"}));
  const std::string key = services::service_key("Doomed");
  SC_HANDLE kept = nullptr;
  control([&] {
    SC_HANDLE service = open_service("Doomed");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    // On a running service this only marks it for deletion. The mark then blocks a second
    // deletion, a new start, and the creation of a service with the same name.
    EXPECT_TRUE(DeleteService(service));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SetLastError(0xdeadbeef);
    // The name differs only in case and is still taken, and the error names the pending deletion
    // rather than an existing service.
    EXPECT_FALSE(CreateServiceA(manager, "DOOMED", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\svc\\doomed.exe", nullptr, nullptr,
                                nullptr, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    CloseServiceHandle(manager);
    // A second handle, which will be the last reference to the service.
    kept = open_service("Doomed", SERVICE_QUERY_STATUS);
    EXPECT_TRUE(kept) << "a service marked for deletion can still be opened";

    // Opens and closes a handle of its own, so afterwards `service` and `kept` are the ones left.
    EXPECT_TRUE(stop_service("Doomed"));
    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_EQ(DWORD(SERVICE_STOPPED), query(kept).dwCurrentState) << "still there while a handle is open";
    // Stopped already, the service loses its last handle here, and this close removes it.
    EXPECT_TRUE(CloseServiceHandle(kept));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(open_service("Doomed"));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
  });
  // Both the manager's record and the registry key must be gone.
  EXPECT_FALSE(scm().find("Doomed"));
  EXPECT_FALSE(machine.registry().key_exists(key));
}

TEST_F(ServiceTest, DeletionWaitsForTheServiceToStopAndForEveryHandle) {
  install("Marked", service_program("marked.exe", {"Marked"}));
  const std::string key = services::service_key("Marked");
  control([] {
    SC_HANDLE service = open_service("Marked");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    EXPECT_TRUE(DeleteService(service));
    // The reverse of the test before: the last handle closes first, while the service still runs,
    // so the deletion has to wait for the stop.
    EXPECT_TRUE(CloseServiceHandle(service));
  });
  EXPECT_TRUE(scm().find("Marked")) << "still running";
  // The mark is written to the registry, where a manager finds it when it starts, as
  // BootStartsDriversAndAutomaticServicesFromTheRegistry shows.
  EXPECT_EQ(1u, machine.registry().get_dword(key, "DeleteFlag").value_or(0));
  control([] {
    // A service that is marked can still be opened and controlled, which is the only way left to
    // stop it.
    SC_HANDLE service = open_service("Marked");
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(wait_for_state(service, SERVICE_STOPPED));
    // The service has stopped by now, so this close completes the deletion.
    CloseServiceHandle(service);
  });
  EXPECT_FALSE(scm().find("Marked"));
  EXPECT_FALSE(machine.registry().key_exists(key));
}

TEST_F(ServiceTest, TwoServicesShareAProcessAndItsDispatcherReturnsAfterBothStop) {
  const std::string path = service_program("shared.exe", {"Alpha", "Beta"});
  install("Alpha", path, SERVICE_WIN32_SHARE_PROCESS);
  install("Beta", path, SERVICE_WIN32_SHARE_PROCESS);
  // Configured to use the same program, whose dispatcher table lists only Alpha and Beta.
  install("Gamma", path, SERVICE_WIN32_SHARE_PROCESS);
  DWORD stray_error = 0;
  // Runs inside the shared process, and so tries to register a handler there for a service its
  // table does not contain.
  states["Alpha"].on_start = [&](ServiceState&) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RegisterServiceCtrlHandlerExA("Gamma", test_handler, nullptr));
    stray_error = GetLastError();
  };
  // The extended query is needed because the plain SERVICE_STATUS has no process id.
  auto process_id = [](SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                     sizeof status, &needed));
    return status.dwProcessId;
  };
  control([&] {
    SC_HANDLE alpha = open_service("Alpha");
    SC_HANDLE beta = open_service("Beta");
    ASSERT_TRUE(StartServiceA(alpha, 0, nullptr));
    ASSERT_TRUE(StartServiceA(beta, 0, nullptr));
    EXPECT_NE(0u, process_id(alpha));
    EXPECT_EQ(process_id(alpha), process_id(beta));

    SC_HANDLE gamma = open_service("Gamma");
    SetLastError(0xdeadbeef);
    // The process is already running and connected, so the manager asks it for Gamma and learns
    // that there is no entry.
    EXPECT_FALSE(StartServiceA(gamma, 0, nullptr)) << "the program has no entry for it";
    EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_IN_EXE), GetLastError());
    EXPECT_EQ(DWORD(SERVICE_STOPPED), query(gamma).dwCurrentState);

    EXPECT_TRUE(stop_service("Alpha"));
    CloseServiceHandle(alpha);
    CloseServiceHandle(beta);
    CloseServiceHandle(gamma);
  });
  EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_IN_EXE), stray_error);
  // One record for two started services: the second start reused the process of the first.
  ASSERT_EQ(1u, dispatchers.size());
  // A reference, so the checks after Beta's stop see what the dispatcher wrote in the meantime.
  const DispatcherRun& run = dispatchers.begin()->second;
  EXPECT_FALSE(run.returned) << "Beta still runs";
  EXPECT_EQ(DWORD(SERVICE_RUNNING), scm().find("Beta")->status.dwCurrentState);
  control([] { EXPECT_TRUE(stop_service("Beta")); });
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(run.result);
}

TEST_F(ServiceTest, AServiceWhoseProcessEndsStopsWithProcessAborted) {
  install("Fragile", service_program("fragile.exe", {"Fragile"}));
  // The process calls ExitProcess half a second after RUNNING, without a STOPPED report.
  states["Fragile"].crash_after_ms = 500;
  control([] {
    SC_HANDLE service = open_service("Fragile");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    ASSERT_TRUE(wait_for_state(service, SERVICE_STOPPED));
    // The manager supplies this code itself; the process's own exit code, 7, does not appear here.
    EXPECT_EQ(DWORD(ERROR_PROCESS_ABORTED), query(service).dwWin32ExitCode);
    // Cleared before the second start, or the new process would end the same way.
    g_states->at("Fragile").crash_after_ms = 0;
    EXPECT_TRUE(StartServiceA(service, 0, nullptr)) << "it can be started again";
    EXPECT_EQ(DWORD(SERVICE_RUNNING), query(service).dwCurrentState);
    CloseServiceHandle(service);
    EXPECT_TRUE(stop_service("Fragile"));
  });
  const std::vector<eventlog::Entry> log = system_log();
  // Only the crash is logged: the restart and the orderly stop at the end add nothing.
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0xC0000000 | 7034, log[0].event_id);
  // The second string counts how often the service has ended unexpectedly.
  EXPECT_EQ((std::vector<std::string>{"Fragile", "1"}), log[0].strings);
  EXPECT_EQ(2u, dispatchers.size()) << "each start ran a new process";
}

TEST_F(ServiceTest, BootStartsDriversAndAutomaticServicesFromTheRegistry) {
  const std::string path = service_program("seeded.exe", {"Seeded"});
  RegistryStore& registry = machine.registry();
  // Writes the registry values directly instead of going through the manager, the way services
  // exist before it first runs.
  auto seed = [&](const std::string& name, DWORD type, DWORD start, const std::string& image) {
    const std::string key = services::service_key(name);
    registry.set_dword(key, "Type", type);
    registry.set_dword(key, "Start", start);
    registry.set_dword(key, "ErrorControl", SERVICE_ERROR_NORMAL);
    registry.set_string(key, "ImagePath", image, REG_EXPAND_SZ);
  };
  seed("Seeded", SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START, path + " /Service");
  seed("Manual", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, path);
  seed("KORVG", SERVICE_KERNEL_DRIVER, SERVICE_SYSTEM_START, "System32\\DRIVERS\\korvg.sys");
  seed("Lazy", SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, "System32\\DRIVERS\\lazy.sys");
  seed("Gone", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, path);
  // Has to be written before the first use of scm() below, as the manager clears marked services
  // when it starts.
  registry.set_dword(services::service_key("Gone"), "DeleteFlag", 1);
  // Nothing was installed through install(), so this also creates the entry that test_service_main
  // looks up.
  states["Seeded"].type = SERVICE_WIN32_OWN_PROCESS;

  // The first use of the manager: it reads the seeded keys here, before boot() has started
  // anything.
  EXPECT_FALSE(scm().driver_running("KORVG"));
  EXPECT_FALSE(scm().find("Gone")) << "a service marked for deletion is deleted when the manager starts";
  EXPECT_FALSE(registry.key_exists(services::service_key("Gone")));
  // Starts system-start drivers and automatic services, and leaves those with demand start alone.
  scm().boot();
  EXPECT_TRUE(scm().driver_running("KORVG"));
  EXPECT_FALSE(scm().driver_running("Lazy"));
  EXPECT_FALSE(scm().driver_running("Seeded")) << "a Win32 service is no driver";
  // The driver was running as soon as boot() returned, but a service process needs the machine to
  // run on before it reports RUNNING.
  ASSERT_TRUE(machine.run_until([&] { return scm().find("Seeded")->status.dwCurrentState == SERVICE_RUNNING; }, 1000));
  EXPECT_TRUE(scm().find("Manual")->stopped());

  Process* process = process_of(path);
  ASSERT_TRUE(process);
  EXPECT_EQ(path + " /Service", process->command_line);
  EXPECT_EQ(0u, process->session_id());
  EXPECT_EQ(&machine.system_account(), process->token().account);
  EXPECT_EQ("WinSta0\\Default", process->desktop) << "an interactive service shares the console's station";
  // A start at boot passes no arguments, so only the name arrives; "/Service" stays in the command
  // line.
  EXPECT_EQ((std::vector<std::string>{"Seeded"}), states["Seeded"].argv);
}

TEST_F(ServiceTest, ServicesWrittenAfterTheManagerFirstRanJoinAtBoot) {
  const std::string path = service_program("late.exe", {"Late"});
  states["Late"].type = SERVICE_WIN32_OWN_PROCESS;
  // This lookup matters for its side effect: it makes the manager read the registry while the
  // service is still missing.
  EXPECT_FALSE(scm().find("Late"));  // the manager has read its database
  const std::string key = services::service_key("Late");
  machine.registry().set_dword(key, "Type", SERVICE_WIN32_OWN_PROCESS);
  machine.registry().set_dword(key, "Start", SERVICE_AUTO_START);
  machine.registry().set_string(key, "ImagePath", path, REG_EXPAND_SZ);
  // Has to read the registry again, or the keys written above would go unnoticed.
  scm().boot();
  ASSERT_TRUE(scm().find("Late"));
  EXPECT_TRUE(machine.run_until([&] { return scm().find("Late")->status.dwCurrentState == SERVICE_RUNNING; }, 1000));
}

TEST_F(ServiceTest, ShutdownAsksTheServicesThatTakeItAndWaitsBoundedly) {
  // Each service plays one part: Deaf does not accept shutdown, Keeper takes about 300 ms to stop,
  // Stubborn accepts the control but ignores it, and Later is still stopped when shutdown begins.
  install("Deaf", service_program("deaf.exe", {"Deaf"}), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  install("Keeper", service_program("keeper.exe", {"Keeper"}), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  install("Stubborn", service_program("stubborn.exe", {"Stubborn"}), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  install("Later", service_program("later.exe", {"Later"}));
  states["Deaf"].accepts = SERVICE_ACCEPT_STOP;
  states["Keeper"].stop_steps = 3;
  states["Stubborn"].ignore_shutdown = true;
  scm().boot();
  // A service that is not RUNNING takes no controls, so shutdown must not begin until all three
  // are up.
  ASSERT_TRUE(machine.run_until(
      [&] {
        for (const char* name : {"Deaf", "Keeper", "Stubborn"})
          if (scm().find(name)->status.dwCurrentState != SERVICE_RUNNING) return false;
        return true;
      },
      1000));

  // Sends the control to the services that accept it, then waits until they have stopped or the
  // limit is reached. Keeper is done after about 300 ms; Stubborn alone makes the wait last the
  // full 20000 ms.
  const services::ShutdownOutcome outcome = scm().shutdown();
  EXPECT_EQ((std::vector<std::string>{"Keeper", "Stubborn"}), outcome.asked);
  EXPECT_EQ(std::vector<std::string>{"Stubborn"}, outcome.still_running);
  EXPECT_EQ(20000u, outcome.waited_ms) << "XP waits WaitToKillServiceTimeout for services that do not stop";
  EXPECT_EQ(std::vector<DWORD>{SERVICE_CONTROL_SHUTDOWN}, states["Keeper"].controls);
  EXPECT_EQ(std::vector<DWORD>{SERVICE_CONTROL_SHUTDOWN}, states["Stubborn"].controls);
  // A service that does not accept shutdown is neither asked nor listed as still running, though
  // it does keep running.
  EXPECT_TRUE(states["Deaf"].controls.empty());
  EXPECT_TRUE(scm().find("Keeper")->stopped());
  EXPECT_EQ(DWORD(SERVICE_RUNNING), scm().find("Deaf")->status.dwCurrentState);
  // The records are keyed by process id, so Keeper's is found by thread: its handler ran on the
  // thread of its dispatcher.
  for (const auto& [id, run] : dispatchers) {
    if (states["Keeper"].control_threads.front() == run.thread) {
      EXPECT_TRUE(run.returned);
    }
  }

  control([] {
    SC_HANDLE later = open_service("Later");
    SetLastError(0xdeadbeef);
    // Once shutdown has begun the manager refuses new starts.
    EXPECT_FALSE(StartServiceA(later, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SHUTDOWN_IN_PROGRESS), GetLastError());
    CloseServiceHandle(later);
  });
}

TEST_F(ServiceTest, AKernelDriverRunsAtOnceWithoutAProcess) {
  // The list also keeps processes that have ended, so a later difference counts each process
  // started in between.
  const size_t processes_before = machine.processes().size();
  control([] {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE driver = CreateServiceA(manager, "QXEI3E", "QXEI3E", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                      SERVICE_SYSTEM_START, SERVICE_ERROR_NORMAL,
                                      "C:\\WINDOWS\\system32\\drivers\\qxei3e.sys", nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
    ASSERT_TRUE(driver);
    SetLastError(0xdeadbeef);
    // Same name in another case, which the manager treats as the same service.
    EXPECT_FALSE(CreateServiceA(manager, "qxei3e", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                SERVICE_SYSTEM_START, SERVICE_ERROR_NORMAL, "C:\\x.sys", nullptr, nullptr, nullptr,
                                nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_EXISTS), GetLastError());
    // Creating a system-start driver does not start it; that start type takes effect at boot.
    EXPECT_EQ(DWORD(SERVICE_STOPPED), query(driver).dwCurrentState);

    ASSERT_TRUE(StartServiceA(driver, 0, nullptr));
    SERVICE_STATUS status = query(driver);
    // There is no process to wait for, so the driver is RUNNING as soon as the start returns.
    EXPECT_EQ(DWORD(SERVICE_RUNNING), status.dwCurrentState);
    EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), status.dwServiceType);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(StartServiceA(driver, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_ALREADY_RUNNING), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ControlService(driver, 200, &status));
    EXPECT_EQ(DWORD(ERROR_INVALID_SERVICE_CONTROL), GetLastError());

    ASSERT_TRUE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    // A driver stops within the call, without passing through STOP_PENDING.
    EXPECT_EQ(DWORD(SERVICE_STOPPED), status.dwCurrentState);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_ACTIVE), GetLastError());
    // Started again and left so, to show that a driver keeps running after the program that
    // started it has ended.
    EXPECT_TRUE(StartServiceA(driver, 0, nullptr));
    CloseServiceHandle(driver);
    CloseServiceHandle(manager);
  });
  EXPECT_TRUE(scm().driver_running("QXEI3E"));
  EXPECT_EQ(processes_before + 1, machine.processes().size()) << "only the controller ran";
  const std::string key = services::service_key("QXEI3E");
  EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), machine.registry().get_dword(key, "Type"));
  EXPECT_EQ(DWORD(SERVICE_SYSTEM_START), machine.registry().get_dword(key, "Start"));
  EXPECT_EQ("C:\\WINDOWS\\system32\\drivers\\qxei3e.sys", machine.registry().get_string(key, "ImagePath"));
  // ObjectName holds the account, and a driver has none.
  EXPECT_FALSE(machine.registry().get_value(key, "ObjectName"));
}

TEST_F(ServiceTest, CreateServiceChecksItsArgumentsAndStoresTheConfiguration) {
  // Each row breaks one rule and gives the error expected for it. The last three clash with the
  // service created first: by name in another case, by display name, and by a display name equal
  // to that service's name.
  struct Case {
    const char* name;
    const char* display_name;
    DWORD type;
    DWORD start_type;
    const char* path;
    const char* account;
    DWORD error;
  };
  // One character more than the 256 a service name may have.
  const std::string long_name(257, 'x');
  const Case cases[] = {
      {"", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr, ERROR_INVALID_NAME},
      {"a/b", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr, ERROR_INVALID_NAME},
      {"a\\b", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr, ERROR_INVALID_NAME},
      {long_name.c_str(), nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr,
       ERROR_INVALID_NAME},
      {"T", nullptr, SERVICE_WIN32_OWN_PROCESS | SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, "C:\\a.exe", nullptr,
       ERROR_INVALID_PARAMETER},
      {"T", nullptr, SERVICE_KERNEL_DRIVER | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START, "C:\\a.sys", nullptr,
       ERROR_INVALID_PARAMETER},
      {"T", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_SYSTEM_START, "C:\\a.exe", nullptr, ERROR_INVALID_PARAMETER},
      {"T", nullptr, SERVICE_WIN32_OWN_PROCESS, 5, "C:\\a.exe", nullptr, ERROR_INVALID_PARAMETER},
      {"T", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"T", nullptr, SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe",
       ".\\Alice", ERROR_INVALID_PARAMETER},
      {"T", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", ".\\Nobody",
       ERROR_INVALID_SERVICE_ACCOUNT},
      {"EXISTING", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr,
       ERROR_SERVICE_EXISTS},
      {"T", "Existing Service", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr,
       ERROR_DUPLICATE_SERVICE_NAME},
      {"T", "existing", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "C:\\a.exe", nullptr,
       ERROR_DUPLICATE_SERVICE_NAME},
  };
  control([&] {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Created before the loop because the last rows need something to clash with. Its unusual
    // settings are read back below, first through the API and then from the registry.
    SC_HANDLE existing = CreateServiceA(manager, "Existing", "Existing Service", SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                                        SERVICE_ERROR_SEVERE, "C:\\svc\\existing.exe /Service", "Base", nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(existing);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(CreateServiceA(manager, c.name, c.display_name, SERVICE_ALL_ACCESS, c.type, c.start_type,
                                  SERVICE_ERROR_NORMAL, c.path, nullptr, nullptr, nullptr, c.account, nullptr))
          << "case " << i;
      EXPECT_EQ(c.error, GetLastError()) << "case " << i;
    }

    DWORD needed = 0;
    SetLastError(0xdeadbeef);
    // A call without a buffer fails but reports the size needed, which the second call then uses.
    EXPECT_FALSE(QueryServiceConfigA(existing, nullptr, 0, &needed));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // More than the struct alone, because the strings its pointers refer to are placed in the same
    // buffer.
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGA));
    std::vector<uint8_t> buffer(needed);
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(existing, config, needed, &needed));
    EXPECT_EQ(DWORD(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS), config->dwServiceType);
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), config->dwStartType);
    EXPECT_EQ(DWORD(SERVICE_ERROR_SEVERE), config->dwErrorControl);
    EXPECT_STREQ("C:\\svc\\existing.exe /Service", config->lpBinaryPathName);
    EXPECT_STREQ("Base", config->lpLoadOrderGroup);
    // No dependencies were given, and the query returns an empty string for them, not null.
    EXPECT_STREQ("", config->lpDependencies);
    // No account was given, and the manager fills in LocalSystem.
    EXPECT_STREQ("LocalSystem", config->lpServiceStartName);
    EXPECT_STREQ("Existing Service", config->lpDisplayName);
    CloseServiceHandle(existing);
    CloseServiceHandle(manager);
  });
  RegistryStore& registry = machine.registry();
  const std::string key = services::service_key("Existing");
  // SERVICE_WIN32_OWN_PROCESS, 0x10, with SERVICE_INTERACTIVE_PROCESS, 0x100: the stored type
  // keeps the flag.
  EXPECT_EQ(DWORD(0x110), registry.get_dword(key, "Type"));
  EXPECT_EQ(DWORD(SERVICE_AUTO_START), registry.get_dword(key, "Start"));
  EXPECT_EQ(DWORD(SERVICE_ERROR_SEVERE), registry.get_dword(key, "ErrorControl"));
  EXPECT_EQ("C:\\svc\\existing.exe /Service", registry.get_string(key, "ImagePath"));
  EXPECT_EQ(DWORD(REG_EXPAND_SZ), registry.get_value(key, "ImagePath")->type);
  EXPECT_EQ("Existing Service", registry.get_string(key, "DisplayName"));
  EXPECT_EQ("LocalSystem", registry.get_string(key, "ObjectName"));
  // Most of the refused rows used this name, so a key here would mean that one of them wrote to
  // the registry before failing.
  EXPECT_FALSE(registry.key_exists(services::service_key("T")));
}

}  // namespace
}  // namespace ambrix

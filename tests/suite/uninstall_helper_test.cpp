// RMVKIT, the uninstall helper, called the way the product's setup program calls it: the maker's
// setup program loads it and calls its exports while Alice, logged on at the console, answers the
// message boxes. What it leaves is read from the service control manager, the registry and the
// boxes it showed.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/filesystem.h"
#include "machine/registry.h"
#include "maker/device_removal_tool.h"
#include "maker/maker.h"
#include "maker/product.h"
#include "maker/setup_program.h"
#include "suite/rmvkit.h"
#include "suite_install.h"
#include "suite_fixture.h"
#include "user32/automation.h"
#include "user32/msgbox.h"
#include "winlogon/session_manager.h"

namespace ambrix {
namespace {

// Drives the setup program inside a simulated notebook and compares its exit code, message boxes
// and leftovers with tables of expected results. SetupDesk owns one machine per case: call() turns
// export names and arguments into a command line, and run() starts the process, advances the
// virtual clock and presses OK on what appears. The test services run as simulated processes and
// find their settings in the global map test_services, which add_service() must fill before it
// starts one. The first tests call the helper's exports one by one; the later ones install and
// remove the whole product and compare what product_left() finds.
constexpr const char* kHelperPath = notebook::kUninstallHelperPath;
constexpr const char* kSetupFile = "C:\\Setup\\setup.exe";
// Lies in the folder of kSetupFile, because the tests expect the helper to look for the list
// beside the file named after "-c". Move the two together.
constexpr const char* kServiceList = "C:\\Setup\\service.ini";
// product_left() reports notebook::kInstallationKey while kWholeProduct lists this constant, so
// the two texts have to stay equal.
constexpr const char* kInstallationKey = "HKLM\\SOFTWARE\\Quilmet\\QXE3";
constexpr const char* kInstallerPath = "C:\\Program Files\\Quilmet\\QXE3\\qxeinst.dll";
constexpr const char* kSuiteFolderPath = "C:\\Program Files\\Quilmet\\QXE3";
constexpr const char* kServicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services";
// A reserved value of stop_ms, not a delay: test_service_main() checks for it before it sleeps.
constexpr DWORD kNeverStops = 0xFFFFFFFF;
constexpr DWORD kRemovalStopped = 0xFFFFFFFF;  // -1 as the setup program's exit code

const std::string kRemovalFailed = "Uninstalling \"QUILMET Ambrix 3\" has failed.";
// Each \\\" in the source is a backslash followed by a quote in the text, and both characters are
// expected in the box. The blank before the line break is part of the text too, since boxes are
// compared exactly.
const std::string kMultipleUsers =
    "If there are multiple users logging on to the system, \\\"QUILMET Ambrix 3\\\" cannot be uninstalled. \n"
    "To uninstall \\\"QUILMET Ambrix 3\\\", log off all other users first and then log on to the system with a "
    "single user that has an administrative privilege.";

// A Win32 service of the test: it reports stop-pending when asked to stop and stops that many
// milliseconds later (kNeverStops: it stays stop-pending).
struct TestService {
  DWORD stop_ms = 0;
  // Filled in by test_service_main(); report() needs it, so nothing may be reported before the
  // handler is registered.
  SERVICE_STATUS_HANDLE handle = nullptr;
  // Manual-reset event that carries the stop request from the control handler to the waiting
  // service thread.
  HANDLE stop = nullptr;
};
// Keyed by service name. A map keeps its elements in place when others are added, so the reference
// held by a service thread and the pointer given to its handler stay valid. Entries are not
// erased; add_service() overwrites them when a later case reuses a name.
std::map<std::string, TestService> test_services;

void report(const TestService& service, DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop is accepted in the running state alone, so the service control manager has no reason to
  // deliver a second stop while the first is pending.
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWaitHint = 1000;
  SetServiceStatus(service.handle, &status);
}

DWORD WINAPI test_handler(DWORD control, DWORD, LPVOID, LPVOID context) {
  TestService& service = *static_cast<TestService*>(context);
  if (control != SERVICE_CONTROL_STOP) return ERROR_CALL_NOT_IMPLEMENTED;
  // Reported before the event is set. In the other order, a service with stop_ms 0 could already
  // have reported SERVICE_STOPPED, and this late report would turn it back to stop-pending.
  report(service, SERVICE_STOP_PENDING);
  SetEvent(service.stop);
  return NO_ERROR;
}

void WINAPI test_service_main(DWORD, LPSTR* argv) {
  // The first argument of a service's main function is its name. at() throws for a name without an
  // entry, which is why a service added without stop_ms must not be started.
  TestService& service = test_services.at(argv[0]);
  // Created before the handler is registered, since a stop request may arrive as soon as the
  // service reports that it runs and the handler sets this event.
  service.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  service.handle = RegisterServiceCtrlHandlerExA(argv[0], test_handler, &service);
  report(service, SERVICE_RUNNING);
  WaitForSingleObject(service.stop, INFINITE);
  // Waits on a fresh event that nothing else has a handle to, so the thread never goes on and the
  // last reported state stays SERVICE_STOP_PENDING.
  if (service.stop_ms == kNeverStops) WaitForSingleObject(CreateEventA(nullptr, TRUE, FALSE, nullptr), INFINITE);
  Sleep(service.stop_ms);
  report(service, SERVICE_STOPPED);
}

struct Outcome {
  // The exit code. It is 0xDEAD if the process is still running when run() gives up, and stays 0
  // if the process could not be started.
  DWORD result = 0;
  std::vector<std::string> boxes;  // the texts, in the order shown
  VirtualMs took_ms = 0;           // from the start to the first box or, without one, to the end
};

// A notebook with the maker's setup program and installer library, the helper, and Alice at the
// console.
class SetupDesk {
 public:
  // The language has to be in the options before the machine is built, so a static function
  // prepares them in the initializer list, when no member exists yet.
  explicit SetupDesk(UiLanguage language = UiLanguage::en) : suite(in_language(language)) {
    install::lay_setup_media(suite.machine);
    // This file is there before any "/install", so a test that expects nothing to be written has
    // to compare with a snapshot and not with an empty list.
    suite.machine.files().write_file(kInstallerPath, "MZ");
    // run() starts programs under this account and looks for their boxes in session 0. A test that
    // works as another user has to start and watch the process itself.
    session_manager(suite.machine).logon("Alice");
  }

  services::ServiceControlManager& manager() { return suite.machine.extension<services::ServiceControlManager>(); }
  bool installed(const std::string& name) { return manager().find(name) != nullptr; }

  // A running test service when `stop_ms` is given, else a stopped one.
  void add_service(const std::string& name, std::optional<DWORD> stop_ms = std::nullopt) {
    // The service program does nothing but connect to the service control manager; the behaviour
    // under test is in test_service_main(), which looks up its settings by name.
    Image image;
    image.path = "C:\\svc\\" + name + ".exe";
    image.win_main = [name](HINSTANCE, LPSTR, int) {
      // The service table wants a writable string, and the captured one is const here. The copy
      // lives as long as the dispatcher call, which returns only when the service has ended.
      std::string copy = name;
      SERVICE_TABLE_ENTRYA table[] = {{copy.data(), test_service_main}, {nullptr, nullptr}};
      return StartServiceCtrlDispatcherA(table) ? 0 : 1;
    };
    services::ServiceConfig config;
    config.name = name;
    config.image_path = suite.machine.register_image(std::move(image)).path;
    // A failed ASSERT leaves this function but not the test that called it, so the test goes on
    // without the service.
    ASSERT_TRUE(manager().add_service(config)) << name;
    if (!stop_ms) return;
    // Written before the start, because the service thread reads it first thing. The whole entry
    // is replaced, which also drops the handles of an earlier case that used the same name.
    test_services[name] = TestService{*stop_ms};
    // The start is requested from a process inside the machine, as the service functions act for
    // the simulated process that calls them. Its exit code is checked here, the start itself
    // inside the body.
    ASSERT_EQ(0u, testing::run_program(suite.machine, [name] {
      SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
      SC_HANDLE service = OpenServiceA(scm, name.c_str(), SERVICE_START);
      EXPECT_TRUE(StartServiceA(service, 0, nullptr)) << name;
      CloseServiceHandle(service);
      CloseServiceHandle(scm);
    }));
    // StartService returns before the service has reported that it runs. These 100 virtual
    // milliseconds let its thread register the handler and report.
    suite.machine.run_for(100);
    ASSERT_EQ(DWORD(SERVICE_RUNNING), manager().find(name)->status.dwCurrentState) << name;
  }

  // Runs the setup program with this command line after its own program name and answers every
  // box with OK.
  Outcome run(const std::string& arguments) {
    ProcessStart start;
    start.command_line = "\"" + std::string(notebook::kSetupProgramPath) + "\" " + arguments;
    start.account = suite.machine.find_account("Alice");
    ProcessPtr process = suite.machine.start_process(start).process;
    Outcome outcome;
    if (!process) return outcome;
    // Virtual time, so the half-minute and one-hour waits cost little real time and the measured
    // durations can be compared closely.
    const VirtualMs started_ms = suite.machine.now_ms();
    // The bound ends the loop for a program that keeps showing boxes. After ten answers the result
    // is 0xDEAD unless the process has exited by then.
    for (int box = 0; box < 10; ++box) {
      // Wakes on whichever comes first, the exit or a box, and gives up after one virtual hour.
      suite.machine.run_until([&] { return process->exited() || user.current_message_box(0); }, 3600 * 1000);
      // Taken again only while no box has been recorded, so it freezes at the first one. For a
      // service that never stops it gives the 30 seconds of polling, whatever the later boxes
      // take.
      if (outcome.boxes.empty()) outcome.took_ms = suite.machine.now_ms() - started_ms;
      const HWND shown = user.current_message_box(0);
      // No box means that the process has exited or the hour has passed; the exit check after the
      // loop tells which.
      if (!shown) break;
      outcome.boxes.push_back(user::message_box_record(suite.machine, shown)->text);
      user.answer(shown, IDOK);
    }
    outcome.result = process->exited() ? process->exit_code() : 0xDEAD;
    return outcome;
  }

  // The calls, by the setup program's own rules, with the setup file named after "-c".
  Outcome call(const std::vector<std::string>& calls) {
    // The built line starts with the quoted program path, which run() adds itself, so everything
    // up to the first quote followed by a blank is cut. From "P" /dll X, for example, /dll X is
    // left.
    const std::string line = notebook::setup_command_line(calls, kSetupFile, kHelperPath);
    return run(line.substr(line.find("\" ") + 2));
  }

  static suite_testing::SuiteMachineOptions in_language(UiLanguage language) {
    suite_testing::SuiteMachineOptions options;
    options.machine.language = language;
    return options;
  }

  // Declared before the simulated user, whose initializer takes a reference to this machine;
  // members are built in the order of declaration.
  suite_testing::SuiteMachine suite;
  user::SimulatedUser user{suite.machine};
};

// The leading 2 is expected when the list file is absent or has no content. Where the section
// exists but is empty, or a key has no value, the text starts with 0 instead, and the table spells
// it out.
std::string list_failure(const std::string& details) {
  return "2 The list of services could not be read.\n\n" + details;
}

// An export's name followed by its argument, here the setup folder with its closing backslash.
// UninstInitialize gets no such argument and takes the folder from "-c".
const std::vector<std::string> kUninstallService = {"UninstallService", "C:\\Setup\\"};

// Removal is not undone when a later entry fails. With z=Gamma, a=Nobody, m=Alpha, Gamma is
// deleted, Nobody cannot be opened and Alpha is not reached, so Alpha and Beta are left.
TEST(UninstallHelperTest, ServiceListIsReadInFileOrderAndStopsAtTheFirstFailure) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no "service.ini"
    std::vector<std::string> boxes;
    std::vector<std::string> left;  // of the services Alpha, Beta and Gamma
  } cases[] = {
      {"no file", std::nullopt, {list_failure(kServiceList), kRemovalFailed}, {"Alpha", "Beta", "Gamma"}},
      {"empty file", "", {list_failure(kServiceList), kRemovalFailed}, {"Alpha", "Beta", "Gamma"}},
      {"empty section",
       "[Services]\n",
       {"0 The list of services could not be read.\n\n" + std::string(kServiceList), kRemovalFailed},
       {"Alpha", "Beta", "Gamma"}},
      {"key without value",
       "[Services]\nfirst=Beta\nsecond=\nthird=Gamma\n",
       {"0 The list of services could not be read.\n\n" + std::string(kServiceList) + "\n\nsecond", kRemovalFailed},
       {"Alpha", "Gamma"}},
      {"unknown service in the middle",
       "[Services]\nz=Gamma\na=Nobody\nm=Alpha\n",
       {"The service could not be opened.\n\nNobody", kRemovalFailed},
       {"Alpha", "Beta"}},
      {"all of them", "; the suite's services\n[Services]\nS1=Beta\nS2=Alpha\nS3=Gamma\n", {}, {}},
  };
  for (const Case& c : cases) {
    SetupDesk setup;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) setup.add_service(name);
    if (c.file) setup.suite.machine.files().write_file(kServiceList, *c.file);
    const Outcome outcome = setup.call(kUninstallService);
    // In this table a box always means a failure, so the expected exit code follows from whether
    // the case lists any.
    EXPECT_EQ(c.boxes.empty() ? 0u : kRemovalStopped, outcome.result) << c.what;
    EXPECT_EQ(c.boxes, outcome.boxes) << c.what;
    // Collected in the fixed order Alpha, Beta, Gamma, so the expected lists have to use that
    // order too, whatever the order in the file.
    std::vector<std::string> left;
    for (const char* name : {"Alpha", "Beta", "Gamma"})
      if (setup.installed(name)) left.push_back(name);
    EXPECT_EQ(c.left, left) << c.what;
  }
}

TEST(UninstallHelperTest, RemovalFollowsTheFileOrder) {
  SetupDesk setup;
  for (const char* name : {"Alpha", "Beta", "Gamma"}) setup.add_service(name);
  // Sorting by key or by service name would both give Alpha, Beta, Gamma; reading the file from
  // top to bottom is what gives Gamma, Alpha, Beta.
  setup.suite.machine.files().write_file(kServiceList, "[Services]\nz=Gamma\na=Alpha\nm=Beta\n");
  ASSERT_EQ(0u, setup.call(kUninstallService).result);
  const std::string trace = setup.suite.machine.trace().text();
  const size_t gamma = trace.find("service Gamma deleted");
  const size_t alpha = trace.find("service Alpha deleted");
  const size_t beta = trace.find("service Beta deleted");
  // Checking the last position is enough. npos is the largest size_t, so a missing Gamma or Alpha
  // makes one of the comparisons below fail, while a missing Beta would satisfy the second one.
  ASSERT_NE(std::string::npos, beta);
  EXPECT_LT(gamma, alpha);
  EXPECT_LT(alpha, beta);
}

// A stopped service is deleted at once; a stopping one is asked every second, for half a minute.
TEST(UninstallHelperTest, StoppingServicesArePolledEverySecondUpToABound) {
  struct Case {
    const char* what;
    std::optional<DWORD> stop_ms;
    // The expected time rounded up to the next poll: a service that needs 2500 ms is still pending
    // at 1 and 2 seconds and found stopped at 3, hence 3000. Even one that stops at once is
    // noticed at the first poll, after 1000.
    VirtualMs took_ms;
    std::vector<std::string> boxes;
  } cases[] = {
      {"not running", std::nullopt, 0, {}},
      {"stops at once", 0, 1000, {}},
      {"stops after 2.5 s", 2500, 3000, {}},
      {"stays stop-pending", kNeverStops, 30'000, {"The service did not stop.\n\nWorker", kRemovalFailed}},
  };
  for (const Case& c : cases) {
    SetupDesk setup;
    setup.add_service("Worker", c.stop_ms);
    setup.suite.machine.files().write_file(kServiceList, "[Services]\nService1=Worker\n");
    const Outcome outcome = setup.call(kUninstallService);
    EXPECT_EQ(c.boxes, outcome.boxes) << c.what;
    // The service must be gone exactly in the cases without a box; one that stays stop-pending is
    // not deleted.
    EXPECT_EQ(c.boxes.empty(), !setup.installed("Worker")) << c.what;
    EXPECT_GE(outcome.took_ms, c.took_ms) << c.what;
    // The margin of 500 ms is shorter than the polling interval, so one poll too many fails the
    // test.
    EXPECT_LT(outcome.took_ms, c.took_ms + 500) << c.what;
  }
}

// The setup folder is the folder of the file after "-c": quoted or not, with or without the
// closing quote. Without "-c" the list is looked for by its bare name.
TEST(UninstallHelperTest, SetupFolderComesFromTheHostCommandLine) {
  struct Case {
    const char* tail;
    // The path that the failure box is expected to name.
    const char* list;
  } cases[] = {
      {"-c\"C:\\Setup\\setup.exe\"", kServiceList},
      {"-cC:\\Setup\\setup.exe", kServiceList},
      {"-c\"C:\\Setup\\setup.exe", kServiceList},
      {"-c\"C:\\Program Files\\Setup Disk\\data\\setup.exe\"", "C:\\Program Files\\Setup Disk\\data\\service.ini"},
      {"-c\"C:\\セットアップ\\setup.exe\"", "C:\\セットアップ\\service.ini"},
      {"-csetup.exe", "service.ini"},
      {"", "service.ini"},
  };
  for (const Case& c : cases) {
    // No list file is written in any of these cases. The failure is wanted, because its text shows
    // the path that the helper worked out.
    SetupDesk setup;
    // Uses run() with a hand-written line, since call() always passes kSetupFile and could not
    // produce the odd forms of "-c".
    const Outcome outcome = setup.run("/dll \"" + std::string(kHelperPath) + "\" UninstInitialize " + c.tail);
    EXPECT_EQ(kRemovalStopped, outcome.result) << c.tail;
    EXPECT_EQ((std::vector<std::string>{list_failure(c.list), kRemovalFailed}), outcome.boxes) << c.tail;
  }
}

// The refusal in each language of the string table; the text keeps its backslashes.
TEST(UninstallHelperTest, AnotherLoggedOnUserStopsTheRemovalBeforeAnyService) {
  struct Case {
    UiLanguage language;
    std::string text;
  } cases[] = {
      {UiLanguage::en, kMultipleUsers},
      {UiLanguage::ja,
       "複数のユーザーがシステムにログオンしている場合、\\\"QUILMET Ambrix 3\\\" はアンインストールできません。\n"
       "\\\"QUILMET Ambrix 3\\\" をアンインストールするには、ほかのユーザーをすべてログオフしてから、"
       "管理者権限を持つユーザー 1 人だけでシステムにログオンしてください。"},
      {UiLanguage::zh,
       "如果有多个用户登录到系统，将无法卸载 \\\"QUILMET Ambrix 3\\\"。\n要卸载 \\\"QUILMET Ambrix 3\\\"，"
       "请先注销所有其他用户，然后仅以一个具有管理员权限的用户登录到系统。"},
  };
  for (const Case& c : cases) {
    SetupDesk setup(c.language);
    // Not running, so without the refusal it would be deleted at once, and the check that it is
    // still installed would fail.
    setup.add_service("Alpha");
    setup.suite.machine.files().write_file(kServiceList, "[Services]\nS1=Alpha\n");
    // A second logon beside Alice's, made before the setup program starts.
    session_manager(setup.suite.machine).logon("Bob");
    const Outcome outcome = setup.call({"UninstInitialize"});
    EXPECT_EQ(kRemovalStopped, outcome.result) << c.text;
    // Exactly one box: unlike a failure in the service list, the refusal is not followed by
    // kRemovalFailed.
    EXPECT_EQ(std::vector<std::string>{c.text}, outcome.boxes);
    EXPECT_TRUE(setup.installed("Alpha")) << c.text;
    const user::MessageBoxRecord& box = user::message_boxes(setup.suite.machine).back();
    // The caption is a single blank, not an empty string.
    EXPECT_EQ(" ", box.caption) << c.text;
    EXPECT_EQ(static_cast<UINT>(MB_OK), box.style) << c.text;
  }
}

// After the services, an installation with the dock-mode parts closes the suite's windows, loses
// the IEEE 1394 support driver and, unless it is an upgrade, the display profile keeper's key, and
// has the dock control switched off.
TEST(UninstallHelperTest, DockModePartsAreRemovedAfterTheServices) {
  struct Case {
    const char* what;
    bool dock_mode;
    bool upgrade;
    // Stands for four things that go or stay together: the open removal tool, the driver's
    // service, its registry key and the dock control.
    bool parts_left;
    // Kept apart from parts_left because an upgrade removes the parts but keeps the profiles.
    bool profiles_left;
    const char* image_path;  // the installer library's, in the installation key
    std::vector<std::string> boxes;
  } cases[] = {
      {"without dock mode", false, false, true, true, kInstallerPath, {}},
      {"dock mode", true, false, false, false, kInstallerPath, {}},
      {"dock mode, upgrade", true, true, false, true, kInstallerPath, {}},
      {"dock mode, default path", true, false, false, false, nullptr, {"Uninstaller unable to get a registry value."}},
  };
  // A key below the keeper's own, with a value in it, so the removal has to take the whole branch
  // and not just an empty key.
  const std::string profiles = "HKLM\\SOFTWARE\\QUILMET\\QXERzCtl\\Undocked";
  const std::string driver_key = std::string(kServicesKey) + "\\QXEI3E";
  for (const Case& c : cases) {
    SetupDesk setup;
    RegistryStore& registry = setup.suite.machine.registry();
    // The two flags are set by writing a value and left unset by writing none; a false flag is not
    // stored as 0.
    if (c.dock_mode) registry.set_dword(kInstallationKey, "QXEDockMode", 1);
    if (c.upgrade) registry.set_dword(kInstallationKey, "InstallUpGrade", 1);
    // With nullptr the value is missing. The helper is then expected to show a box and still
    // finish the removal with result 0, so this box is a notice and not a stop.
    if (c.image_path) registry.set_string(kInstallationKey, "ImagePath", c.image_path);
    registry.set_dword(profiles, "Width", 1024);
    // Switched on beforehand, so that a later "off" can come only from the removal.
    setup.suite.notebook->set_dock_control(true);
    ProcessStart tool;
    tool.command_line = "\"" + std::string(notebook::kDeviceRemovalToolPath) + "\"";
    tool.account = setup.suite.machine.find_account("Alice");
    // Left running to give the removal a window to close; whether its process has exited shows if
    // that happened.
    ProcessPtr removal_tool = setup.suite.machine.start_process(tool).process;
    ASSERT_TRUE(removal_tool);
    setup.add_service("Alpha");
    setup.suite.machine.files().write_file(kServiceList, "[Services]\nS1=Alpha\n");
    // The notebook has this driver from the start. Without this check, a machine that lacked it
    // would pass the "removed" cases for the wrong reason.
    ASSERT_TRUE(setup.installed("QXEI3E"));

    const Outcome outcome = setup.call({"UninstInitialize"});
    EXPECT_EQ(0u, outcome.result) << c.what;
    EXPECT_EQ(c.boxes, outcome.boxes) << c.what;
    EXPECT_FALSE(setup.installed("Alpha")) << c.what;
    EXPECT_EQ(c.parts_left, !removal_tool->exited()) << c.what;
    EXPECT_EQ(c.parts_left, setup.installed("QXEI3E")) << c.what;
    EXPECT_EQ(c.parts_left, registry.key_exists(driver_key)) << c.what;
    EXPECT_EQ(c.parts_left, setup.suite.notebook->dock_control()) << c.what;
    EXPECT_EQ(c.profiles_left, registry.key_exists(profiles)) << c.what;
  }
}

// The calls of a case run one after another in a single setup process, whose exit code is the
// result of the last. Loading or starting twice and unloading a missing driver count as success,
// so the expected result is 1 there too.
TEST(UninstallHelperTest, DriverServicesAreCreatedStartedAndRemoved) {
  const std::string driver = "C:\\WINDOWS\\System32\\DRIVERS\\QXETEST.sys";
  const std::vector<std::string> load = {"LoadDeviceDriver", "QXETEST", driver};
  const std::vector<std::string> load_and_start = {"LoadAndStartDeviceDriver", "QXETEST", driver};
  const std::vector<std::string> unload = {"UnloadDeviceDriver", "QXETEST"};
  // Takes the first list by value, so appending the second does not change the shared lists that
  // other cases reuse.
  auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  auto twice = [&](const std::vector<std::string>& calls) { return then(calls, calls); };
  struct Case {
    const char* what;
    std::vector<std::string> calls;
    DWORD result;  // of the last call
    std::optional<DWORD> state;  // nullopt: no such service
  } cases[] = {
      {"load", load, 1, SERVICE_STOPPED},
      {"load again", twice(load), 1, SERVICE_STOPPED},
      {"load and start", load_and_start, 1, SERVICE_RUNNING},
      {"start a loaded one", then(load, load_and_start), 1, SERVICE_RUNNING},
      {"start a running one", twice(load_and_start), 1, SERVICE_RUNNING},
      {"a name the manager refuses", {"LoadAndStartDeviceDriver", "QXE\\TEST", driver}, 0, std::nullopt},
      {"unload a running one", then(load_and_start, unload), 1, std::nullopt},
      {"unload a missing one", unload, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SetupDesk setup;
    EXPECT_EQ(c.result, setup.call(c.calls).result) << c.what;
    // Looks for QXETEST in each case. The refused name contains a backslash, which Windows does
    // not allow in a service name, so nothing is found for it.
    const services::ServicePtr service = setup.manager().find("QXETEST");
    // Stops the test on a mismatch, because the checks below read through the pointer.
    ASSERT_EQ(c.state.has_value(), service != nullptr) << c.what;
    if (!service) continue;
    EXPECT_EQ(*c.state, service->status.dwCurrentState) << c.what;
    EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), service->config.type) << c.what;
    // System start is expected even for a driver that the helper started itself; the start type is
    // configuration and says nothing about the current state.
    EXPECT_EQ(DWORD(SERVICE_SYSTEM_START), service->config.start_type) << c.what;
    EXPECT_EQ(driver, service->config.image_path) << c.what;
    EXPECT_EQ("QXETEST", service->config.display_name) << c.what;
  }
}

// The program runs as the caller, with the command line as given; one that does not exist gives 0.
TEST(UninstallHelperTest, StartedModuleRunsAsTheCaller) {
  // Static, so the program's body can write it without a capture; the simulated process shares
  // memory with the test.
  static std::string seen;
  SetupDesk setup;
  const std::string tool = testing::register_program(setup.suite.machine, [] {
    char user[64] = "";
    DWORD size = sizeof user;
    GetUserNameA(user, &size);
    seen = std::string(GetCommandLineA()) + " by " + user;
  });
  // Cleared so that the text can come only from the run below.
  seen.clear();
  EXPECT_EQ(1u, setup.call({"QXEStartModule", tool + " /quiet"}).result);
  // call() waits for the setup process, not for the program that it started, so that program gets
  // a virtual second to run.
  setup.suite.machine.run_for(1000);
  EXPECT_EQ(tool + " /quiet by Alice", seen);
  EXPECT_EQ(0u, setup.call({"QXEStartModule", "C:\\missing\\tool.exe"}).result);
}

// ---- the whole product: the setup program installs and removes it ----------------------------

const std::string kSetupTail = "-c\"C:\\Setup\\setup.exe\"";

// What of the product a machine holds, by name, for comparing before and after.
std::vector<std::string> product_left(SetupDesk& desk) {
  // The order of the result is part of the check: files, folder, services, run entries, registry
  // keys, then the applet value. Tests compare the whole list with kWholeProduct.
  Machine& m = desk.suite.machine;
  std::vector<std::string> left;
  for (const notebook::ProductFile& file : notebook::product_files())
    if (m.files().exists(notebook::installed_path(file))) left.push_back(file.name);
  // Listed separately from the files, so that a folder left behind empty is noticed.
  if (m.files().exists(notebook::kProductFolder)) left.push_back("folder");
  for (const char* service : {"QXESRV", "QXESWB"})
    if (desk.installed(service)) left.push_back(service);
  for (const notebook::RunEntry& entry : notebook::run_entries())
    if (m.registry().get_string(notebook::kRunKey, entry.value)) left.push_back(std::string("run ") + entry.value);
  for (const char* key : {notebook::kInstallationKey, notebook::kSwapbayEventSource, notebook::kDisplayKeeperKey})
    if (m.registry().key_exists(key)) left.push_back(key);
  if (m.registry().get_string(notebook::kControlPanelDontLoad, "qxeprpj.cpl")) left.push_back("don't load");
  return left;
}

// Has to follow the order in which product_left() collects, including the order of product_files()
// and run_entries(). A new file or entry of the product belongs at the matching place here.
const std::vector<std::string> kWholeProduct = {
    "qxeinst.dll", "QXESRV3.exe", "QXEEJMD.dll", "QXEEJME.exe", "QXERzCtl.exe", "qxeswb32.exe", "qxeprop.cpl",
    "qxeprpj.cpl", "QXESRV.HLP", "folder", "QXESRV", "QXESWB", "run QXESRV3", "run QXEEJME", "run QXERzCtl",
    "run qxeswb32", kInstallationKey, "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\QXESWB",
    "HKLM\\SOFTWARE\\Quilmet\\QXERzCtl", "don't load"};

TEST(ProductSetupTest, InstallsEverythingAndStartsTheServices) {
  SetupDesk desk;
  const Outcome installed = desk.run("/install " + kSetupTail);
  EXPECT_EQ(0u, installed.result);
  EXPECT_EQ(std::vector<std::string>{}, installed.boxes);
  EXPECT_EQ(kWholeProduct, product_left(desk));
  RegistryStore& registry = desk.suite.machine.registry();
  EXPECT_EQ(kInstallerPath, registry.get_string(kInstallationKey, "ImagePath").value_or(""));
  // Presence is what counts for both values, as in the helper's own test; what they hold is not
  // looked at.
  EXPECT_TRUE(registry.get_value(kInstallationKey, "QXEDockMode"));
  EXPECT_FALSE(registry.get_value(kInstallationKey, "InstallUpGrade"));
  // Setup writes the list that the helper reads at removal, so the services are later removed in
  // this order.
  EXPECT_EQ("[Services]\r\nService1=QXESRV\r\nService2=QXESWB\r\n",
            desk.suite.machine.files().read_file(kServiceList).value_or(""));
  for (const char* service : {"QXESRV", "QXESWB"})
    EXPECT_EQ(DWORD(SERVICE_RUNNING), desk.manager().find(service)->status.dwCurrentState) << service;
  EXPECT_TRUE(maker::docking_service_switch(desk.suite.machine));
  // Users write profiles below the store; only administrators and the system own the store.
  const RegistryKeyPtr store = registry.find(registry.local_machine(), "SOFTWARE\\Quilmet\\QXERzCtl\\Profiles");
  // Together with the size check below, this stops the test before a missing key or a shorter list
  // is accessed.
  ASSERT_TRUE(store);
  ASSERT_EQ(3u, store->security.dacl.size());
  EXPECT_EQ(Sid::world(), store->security.dacl[2].sid);
  // Everyone may read, set values and create subkeys, but the mask has no right to delete the key
  // or to change its permissions or owner.
  EXPECT_EQ(DWORD(KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY), store->security.dacl[2].mask);
  EXPECT_NE(store->security, registry.find(registry.local_machine(), "SOFTWARE\\Quilmet\\QXERzCtl")->security)
      << "the keys above the store keep what they inherit";
}

TEST(ProductSetupTest, FeaturesLeftOutAreNeitherCopiedNorListed) {
  struct Case {
    const char* options;
    const char* service_list;
    bool dock_mode;
    bool upgrade;
    // Names as product_left() gives them, so one feature left out can show up as a file, a service
    // and a run entry.
    std::vector<std::string> absent;
  } cases[] = {
      {"/without swapbay", "[Services]\r\nService1=QXESRV\r\n", true, false, {"qxeswb32.exe", "QXESWB", "run qxeswb32"}},
      {"/without dock-service /without settings-applet", "[Services]\r\nService1=QXESWB\r\n", false, false,
       {"QXESRV3.exe", "qxeprop.cpl", "QXESRV", "run QXESRV3", "don't load"}},
      {"/upgrade", "[Services]\r\nService1=QXESRV\r\nService2=QXESWB\r\n", true, true, {}},
  };
  for (const Case& c : cases) {
    SetupDesk desk;
    EXPECT_EQ(0u, desk.run(std::string("/install ") + c.options + " " + kSetupTail).result) << c.options;
    const std::vector<std::string> left = product_left(desk);
    for (const std::string& name : c.absent)
      EXPECT_EQ(left.end(), std::find(left.begin(), left.end(), name)) << c.options << ": " << name;
    // The numbers count the services that were installed: without the dock service, QXESWB becomes
    // Service1 and leaves no gap.
    EXPECT_EQ(c.service_list, desk.suite.machine.files().read_file(kServiceList).value_or("")) << c.options;
    EXPECT_EQ(c.dock_mode, desk.suite.machine.registry().get_value(kInstallationKey, "QXEDockMode").has_value())
        << c.options;
    EXPECT_EQ(c.upgrade, desk.suite.machine.registry().get_value(kInstallationKey, "InstallUpGrade").has_value())
        << c.options;
  }
}

TEST(ProductSetupTest, OnlyAnAdministratorInstalls) {
  SetupDesk desk;
  // Not empty even on a machine without the product, because SetupDesk writes the installer
  // library's file.
  const std::vector<std::string> before = product_left(desk);
  // Bob gets a session of his own while Alice stays logged on in hers.
  session_manager(desk.suite.machine).switch_user("Bob");
  desk.suite.machine.settle();
  // run() would start the program as Alice and watch session 0, so Bob's process is started and
  // followed by hand in his session.
  ProcessStart start;
  start.command_line = notebook::setup_command_line({"/install"});
  start.account = desk.suite.machine.find_account("Bob");
  start.session_id = session_manager(desk.suite.machine).session_of("Bob");
  ProcessPtr setup = desk.suite.machine.start_process(start).process;
  ASSERT_TRUE(setup);
  desk.suite.machine.run_until([&] { return desk.user.current_message_box(start.session_id) != nullptr; }, 10'000);
  const HWND box = desk.user.current_message_box(start.session_id);
  ASSERT_TRUE(box);
  EXPECT_EQ("To install QUILMET Ambrix 3, log on as a user who is an administrator.",
            user::message_box_record(desk.suite.machine, box)->text);
  // The program waits for the answer, so without it the exit below would not come.
  desk.user.answer(box, IDOK);
  desk.suite.machine.run_until([&] { return setup->exited(); }, 10'000);
  EXPECT_EQ(kRemovalStopped, setup->exit_code());
  EXPECT_EQ(before, product_left(desk)) << "nothing is written";
}

TEST(ProductSetupTest, RemovalTakesEverythingAwayUnlessAnotherUserIsLoggedOn) {
  struct Case {
    const char* what;
    const char* options;
    // Also the expected state of the dock control and of the dock service's program: both survive
    // exactly when the removal is refused.
    bool bob_logged_on;
    DWORD result;
    std::vector<std::string> left;
  } cases[] = {
      {"a removal", "", false, 0, {}},
      {"a removal for an upgrade", "/upgrade ", false, 0, {"HKLM\\SOFTWARE\\Quilmet\\QXERzCtl"}},
      {"Bob logged on too", "", true, kRemovalStopped, kWholeProduct},
  };
  for (const Case& c : cases) {
    SetupDesk desk;
    ASSERT_EQ(0u, desk.run("/install " + kSetupTail).result) << c.what;
    desk.suite.notebook->set_dock_control(true);
    if (c.bob_logged_on) {
      // Switching to Bob and back leaves him logged on in the background, with Alice at the
      // console again, where run() expects the boxes.
      session_manager(desk.suite.machine).switch_user("Bob");
      session_manager(desk.suite.machine).switch_user("Alice");
      desk.suite.machine.settle();
    }
    // The tail is appended directly, so a non-empty option has to end with a blank, as "/upgrade "
    // does.
    const Outcome removed = desk.run(std::string("/remove ") + c.options + kSetupTail);
    EXPECT_EQ(c.result, removed.result) << c.what;
    // The refusal comes before anything is touched, so the whole product is expected. An upgrade
    // keeps the display keeper's key and nothing else.
    EXPECT_EQ(c.left, product_left(desk)) << c.what;
    EXPECT_EQ(c.bob_logged_on, desk.suite.notebook->dock_control()) << c.what << ": dock control";
    EXPECT_EQ(c.bob_logged_on, desk.suite.machine.resolve_image("QXESRV3.exe", kSuiteFolderPath, nullptr) != nullptr)
        << c.what << ": the program is gone with its file";
  }
}

TEST(ProductSetupTest, AFileInUseStaysAndAsksForARestart) {
  SetupDesk desk;
  ASSERT_EQ(0u, desk.run("/install " + kSetupTail).result);
  // A program of the product that nothing closes: the applet, opened by hand and left open.
  ProcessStart start;
  // The open applet keeps its file loaded, and a loaded file cannot be deleted.
  start.command_line = "rundll32.exe shell32.dll,Control_RunDLL qxeprop.cpl";
  start.account = desk.suite.machine.find_account("Alice");
  ASSERT_TRUE(desk.suite.machine.start_process(start).process);
  desk.suite.machine.settle();
  const Outcome removed = desk.run("/remove " + kSetupTail);
  // Windows' ERROR_SUCCESS_REBOOT_REQUIRED: the removal succeeded but needs a restart to finish.
  EXPECT_EQ(3010u, removed.result);
  // One locked file does not hold up the rest. The product folder goes as well, because the applet
  // lies in system32.
  EXPECT_EQ((std::vector<std::string>{"qxeprop.cpl"}), product_left(desk));
  EXPECT_TRUE(desk.suite.machine.trace().contains(
      "setup: cannot delete C:\\WINDOWS\\system32\\qxeprop.cpl, error 5: it stays until a restart"));
}

}  // namespace
}  // namespace ambrix

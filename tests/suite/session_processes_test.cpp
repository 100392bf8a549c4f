// The dock service's session processes as the console user meets them: starting a copy of the
// program as that user, the processing dialog and its animation, the two notices and what their
// answers write and signal, and message boxes sent into the console session.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dock_service/resource.h"
#include "dock_service/session_processes.h"
#include "dock_service/settings.h"
#include "machine/event.h"
#include "machine/registry.h"
#include "shared/named_events.h"
#include "shared/names.h"
#include "suite_fixture.h"
#include "user32/automation.h"
#include "user32/msgbox.h"
#include "winlogon/session_manager.h"

namespace ambrix {
namespace {

using suite_testing::SuiteMachine;
using suite_testing::SuiteMachineOptions;
using user::SimulatedUser;

// Each test builds a Desk, which holds a simulated machine and the person at its console, and
// starts either the registered QXESRV3.exe or a small host program whose body calls the service's
// functions directly. The tests advance the machine's virtual clock with run_until or run_for,
// then look at dialogs, registry values and events from outside. Host bodies hand results back
// through static variables, read once the process has ended. A host whose body starts a session
// process runs that same body again in the new process, so it tells its two roles apart by the
// arguments.
constexpr const char* kParameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QXESRV\\Parameter";
constexpr const char* kCaption = "QUILMET Ambrix";
constexpr VirtualMs kPatience = 60'000;

// A notebook with the dock service installed, both notices on, and a person at the console.
class Desk {
 public:
  explicit Desk(const SuiteMachineOptions& options = {}) : suite(options), user(suite.machine) {
    program = suite::register_qxesrv3(suite.machine).path;
    set_notify(QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, 1);
    set_notify(QXE_VALUE_NOTIFY_DOCK_WHEN_DC, 1);
  }

  void set_notify(const char* value, DWORD setting) { suite.machine.registry().set_dword(kParameters, value, setting); }
  std::optional<RegistryValue> notify(const char* value) { return suite.machine.registry().get_value(kParameters, value); }

  // QXESRV3.exe started with `command_switch` as `account` in `session`, the way the service's
  // launch starts it.
  ProcessPtr start(const std::string& command_switch, const char* account = "Alice", DWORD session = 0) {
    // The path is quoted because it contains spaces; start("/CreateDockProc") gives the quoted
    // path of QXESRV3.exe, a space and the switch. The process is returned without being waited
    // for.
    ProcessStart start;
    start.command_line = "\"" + program + "\" " + command_switch;
    start.account = suite.machine.find_account(account);
    start.session_id = session;
    return suite.machine.start_process(start).process;
  }

  // A program with the dock service's resources whose main thread runs `body` with its arguments
  // (empty when started without any), as the service process or a session process.
  std::string register_program(std::function<void(const std::string&)> body) {
    Image image;
    // The counter gives every host of a Desk its own file name, dockhost1.exe, then dockhost2.exe,
    // so a later host does not take the place of an earlier one and a test can pick out its
    // processes by image path.
    image.path = "C:\\Program Files\\Quilmet\\QXE3\\dockhost" + std::to_string(++programs_) + ".exe";
    image.win_main = [body](HINSTANCE, LPSTR arguments, int) {
      body(arguments);
      return 0;
    };
    // Dialogs and strings are loaded from the running program's resources, so a host needs the
    // same ones as the real service program to show them.
    image.resources = &suite::qxesrv3_resources;
    return suite.machine.register_image(std::move(image)).path;
  }
  // Runs `body` as a LocalSystem process of session 0 without waiting for it.
  ProcessPtr start_service(std::function<void()> body) {
    return ambrix::testing::start_program(suite.machine, register_program([body](const std::string&) { body(); }));
  }
  // Runs `body` as a LocalSystem process of session 0 to its end.
  void run_service(std::function<void()> body) {
    ProcessPtr process = start_service(std::move(body));
    // ASSERT_TRUE leaves this helper and not the calling test, so a body that does not end within
    // the limit is recorded as a failure while the test goes on.
    ASSERT_TRUE(suite.machine.run_until([&] { return process->exited(); }, kPatience));
  }

  // The dialog captioned "QUILMET Ambrix" that appears in `session`, or null.
  HWND wait_dialog(DWORD session = 0) {
    // The result of the wait is dropped and the window looked up again, so a timeout becomes a
    // null handle that the caller can assert on.
    suite.machine.run_until([&] { return user.has_window(session, kCaption); }, kPatience);
    return user.has_window(session, kCaption) ? user.find_window(session, kCaption) : nullptr;
  }
  // Returns false when the limit passes first. The tests use it both ways: a short limit proves a
  // prompt end, and an expected false proves that the process is still waiting.
  bool ends(const ProcessPtr& process, VirtualMs limit_ms = kPatience) {
    return suite.machine.run_until([&] { return process->exited(); }, limit_ms);
  }

  // A global event as the object manager holds it (null when nobody has it open).
  std::shared_ptr<Event> event(const std::string& name) {
    auto [directory, bare] = suite.machine.resolve_object_name(name, 0);
    // The cast gives null both when the name is not found and when it belongs to an object that is
    // not an event.
    return std::dynamic_pointer_cast<Event>(directory->find(bare));
  }
  // Keeps a global event open, as the settings applet does with its settings event.
  void hold_event(const char* name) {
    start_service([name] {
      EveryoneDescriptor descriptor;
      HANDLE event = CreateGlobalEvent(name, &descriptor);
      // A day of virtual time outlasts every test here, so the handle stays open and the event
      // exists until the machine goes away.
      Sleep(24 * 3600 * 1000);
      CloseHandle(event);
      FreeEveryoneDescriptor(&descriptor);
    });
    // Waits until the event can be found by name. A notice started earlier could try to signal an
    // event that does not exist yet.
    suite.machine.run_until([&] { return event(name) != nullptr; }, kPatience);
  }
  // What the service does to end a notice or the processing dialog from outside.
  void signal(const char* name) {
    // The signalling process has ended when this returns, but the result of SignalNamedEvent is
    // dropped: tests judge the signal by what it does to the waiting process.
    run_service([name] { SignalNamedEvent(name); });
  }

  // The order of these members matters: user is built from suite.machine, so suite must be
  // declared first. It is then also destroyed last.
  SuiteMachine suite;
  SimulatedUser user;
  std::string program;

 private:
  int programs_ = 0;
};

// Keeps what follows the first colon, so an identity ending in ":#203" gives "#203". Without a
// colon, find returns npos, npos + 1 wraps to 0 and the whole string comes back.
std::string icon_id(const std::string& identity) { return identity.substr(identity.find(':') + 1); }

TEST(SessionProcessesTest, LaunchStartsThisProgramAsTheConsoleUser) {
  Desk desk;
  static BOOL launched;
  const std::string host = desk.register_program([](const std::string& arguments) {
    // Started without arguments the host is the service and launches. The copy it launches arrives
    // here with "/CreateDockProc", does nothing and ends, so it cannot launch further copies.
    if (arguments.empty()) launched = LaunchInConsoleSession("/CreateDockProc");
  });
  auto launch = [&] {
    // -1 counts as true, so the EXPECT_FALSE of the first launch also fails if the body did not
    // run at all.
    launched = -1;
    ProcessPtr service = ambrix::testing::start_program(desk.suite.machine, host);
    EXPECT_TRUE(desk.ends(service));
  };
  auto children = [&] {
    std::vector<Process*> found;
    for (Process* process : desk.suite.machine.processes())
      if (process->image().path == host && process->command_line != "\"" + host + "\"") found.push_back(process);
    return found;
  };

  launch();
  EXPECT_FALSE(launched) << "nobody is logged on at the console";
  EXPECT_TRUE(children().empty());

  // Alice keeps session 0; Bob's session 1 has the console.
  SessionManager& sessions = session_manager(desk.suite.machine);
  ASSERT_EQ(0u, sessions.logon("Alice"));
  ASSERT_EQ(1u, sessions.logon("Bob"));
  launch();
  EXPECT_TRUE(launched);
  const std::vector<Process*> started = children();
  ASSERT_EQ(1u, started.size());
  EXPECT_EQ("\"" + host + "\" /CreateDockProc", started[0]->command_line);
  // The service itself runs in session 0, where Alice is logged on too. Session 1 and Bob's
  // account therefore show that the launch goes by the console and not by the caller's own
  // session.
  EXPECT_EQ(1u, started[0]->session_id());
  ASSERT_TRUE(started[0]->token().account);
  EXPECT_EQ("Bob", started[0]->token().account->name);
}

TEST(SessionProcessesTest, ProcessingDialogAnimatesUntilTheServiceReleasesIt) {
  Desk desk;
  ASSERT_EQ(0u, session_manager(desk.suite.machine).logon("Alice"));
  static BOOL nothing_held, started, second, released;
  const std::string host = desk.register_program([](const std::string& arguments) {
    if (arguments == "/CreateUndockProc") {
      ReloadSettings();
      RunProcessingDialogProcess(PROCESSING_UNDOCK);
      return;
    }
    // Releasing when no dialog was started counts as success, which is checked before the first
    // start.
    nothing_held = ReleaseProcessingDialog();
    started = StartProcessingDialog(PROCESSING_UNDOCK);
    // Keeps the dialog up for 10 s. The ten icon changes watched below take about 10 x 125 = 1250
    // ms, so they are over well before the release.
    Sleep(10'000);
    second = StartProcessingDialog(PROCESSING_DOCK);
    released = ReleaseProcessingDialog();
  });
  ProcessPtr service = ambrix::testing::start_program(desk.suite.machine, host);

  const HWND dialog = desk.wait_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ("Undocking now...", desk.user.control(dialog, IDC_PROCESSING_TEXT).text);
  EXPECT_EQ("#203", icon_id(desk.user.control(dialog, IDC_PROCESSING_ICON).icon));
  // The service runs as LocalSystem, so Alice's token on the window's process shows that the
  // dialog belongs to the session process and not to the service.
  EXPECT_EQ(desk.suite.machine.find_account("Alice"), desk.suite.machine.find_process(desk.user.window(dialog).process_id)->token().account);

  // Each change of the icon, watched in 5 ms steps: one frame every 125 ms, 204 to 210 and round.
  std::vector<std::string> frames;
  std::vector<VirtualMs> at;
  std::string shown = desk.user.control(dialog, IDC_PROCESSING_ICON).icon;
  // Bounds the watch at 3 s, so an animation that stands still ends the loop with too few frames
  // and fails the comparison instead of hanging the test.
  const VirtualMs watch_until = desk.suite.machine.now_ms() + 3000;
  while (frames.size() < 10 && desk.suite.machine.now_ms() < watch_until) {
    // The step must divide 125. Then every change is noticed with the same delay and the
    // differences come out at exactly 125; steps of 10 ms would give 120 and 130 in turn.
    desk.suite.machine.run_for(5);
    const std::string icon = desk.user.control(dialog, IDC_PROCESSING_ICON).icon;
    if (icon == shown) continue;
    shown = icon;
    frames.push_back(icon_id(icon));
    at.push_back(desk.suite.machine.now_ms());
  }
  // There are eight icons, 203 to 210. The watch starts on 203, so the seventh change shows 210,
  // the eighth wraps to 203, and a full round takes 8 x 125 = 1000 ms.
  EXPECT_EQ((std::vector<std::string>{"#204", "#205", "#206", "#207", "#208", "#209", "#210", "#203", "#204", "#205"}),
            frames);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(125u, at[i] - at[i - 1]) << "frame " << i;

  ASSERT_TRUE(desk.ends(service));
  EXPECT_TRUE(nothing_held);
  EXPECT_TRUE(started);
  EXPECT_FALSE(second) << "one processing dialog at a time";
  EXPECT_TRUE(released);
  // The service can end before the dialog's process has reacted to the release, so the window gets
  // up to one more second to disappear.
  desk.suite.machine.run_until([&] { return !desk.user.has_window(0, kCaption); }, 1000);
  EXPECT_FALSE(desk.user.has_window(0, kCaption));
  for (Process* process : desk.suite.machine.processes()) {
    if (process->image().path == host) {
      EXPECT_TRUE(process->exited()) << process->command_line;
    }
  }
}

TEST(SessionProcessesTest, ProcessingDialogProcessWithoutTheServiceEventEndsAtOnce) {
  Desk desk;
  ASSERT_EQ(0u, session_manager(desk.suite.machine).logon("Alice"));
  // Started directly, with no StartProcessingDialog before it, so no service holds an event for
  // the dialog to wait on. The limit of 1 s below tells an immediate end from a wait.
  ProcessPtr process = desk.start("/CreateDockProc");
  EXPECT_TRUE(desk.ends(process, 1000));
  EXPECT_FALSE(desk.user.has_window(0, kCaption));
}

// The answers of the undock-complete notice. The value is stored as four REG_BINARY bytes first:
// the service reads any four bytes as the setting, and only a write makes it a REG_DWORD again.
TEST(SessionProcessesTest, NoticeAnswersWriteTheSettingAndSignal) {
  enum class Act { ok_ticked, ok, escape, close_box };
  const struct {
    Act act;
    std::optional<DWORD> written;
    bool settings_signalled;
    bool ends;  // the close box leaves the process waiting for the service
  } cases[] = {
      {Act::ok_ticked, 0, true, true},
      {Act::ok, 1, false, true},
      {Act::escape, 1, false, true},
      {Act::close_box, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.act));
    Desk desk;
    ASSERT_EQ(0u, session_manager(desk.suite.machine).logon("Alice"));
    // Has to come after the Desk is built, since its constructor stores a REG_DWORD of 1. The
    // bytes 1, 0, 0, 0 are the same 1 in little-endian order, so the notice is still on.
    desk.suite.machine.registry().set_binary(kParameters, QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, {1, 0, 0, 0});
    // The event must exist before the answer: signalling a missing event fails and creates none,
    // and the state check below would have no event to look at.
    desk.hold_event(QXE_SRV_SETTINGS_EVENT);
    ProcessPtr notice = desk.start("/CreateUndockComplete");
    const HWND dialog = desk.wait_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Eject PC has completed.", desk.user.control(dialog, IDC_NOTICE_TEXT).text);
    EXPECT_EQ("system:information", desk.user.control(dialog, IDC_NOTICE_ICON).icon);
    EXPECT_TRUE(desk.user.control(dialog, IDC_NOTICE_DONT_SHOW).enabled);
    switch (c.act) {
      case Act::ok_ticked:
        ASSERT_TRUE(desk.user.set_check(dialog, IDC_NOTICE_DONT_SHOW, true));
        desk.user.click_button(dialog, IDOK);
        break;
      case Act::ok: desk.user.click_button(dialog, IDOK); break;
      case Act::escape: desk.user.press(dialog, user::Key::escape); break;
      case Act::close_box: desk.user.close(dialog); break;
    }
    // For the close box this runs the full 10 s and expects the process to be still there,
    // although its window is gone by then.
    EXPECT_EQ(c.ends, desk.ends(notice, 10'000));
    EXPECT_FALSE(desk.user.has_window(0, kCaption));
    const std::optional<RegistryValue> value = desk.notify(QXE_VALUE_NOTIFY_UNDOCK_COMPLETE);
    ASSERT_TRUE(value);
    if (c.written) {
      // A plain OK or Escape stores 1 over a setting that already was 1, so the number alone would
      // not show a write. The changed type does.
      EXPECT_EQ(static_cast<DWORD>(REG_DWORD), value->type);
      EXPECT_EQ(*c.written, desk.suite.machine.registry().get_dword(kParameters, QXE_VALUE_NOTIFY_UNDOCK_COMPLETE));
    } else {
      EXPECT_EQ(static_cast<DWORD>(REG_BINARY), value->type) << "nothing written";
    }
    // Global events are manual reset, so a signal given while the notice was closing can still be
    // read from the state here.
    EXPECT_EQ(c.settings_signalled, desk.event(QXE_SRV_SETTINGS_EVENT)->state());
    if (!c.ends) {
      desk.signal(QXE_NOTIFY_UNDOCK_COMPLETE);
      EXPECT_TRUE(desk.ends(notice, 1000));
    }
  }
}

TEST(SessionProcessesTest, SecondNoticeEndsAtOnceAndTheServiceClosesTheFirst) {
  Desk desk;
  ASSERT_EQ(0u, session_manager(desk.suite.machine).logon("Alice"));
  ProcessPtr first = desk.start("/CreateUndockComplete");
  ASSERT_TRUE(desk.wait_dialog());
  ProcessPtr second = desk.start("/CreateUndockComplete");
  EXPECT_TRUE(desk.ends(second, 1000));
  int dialogs = 0;
  // Adds 1 for each visible window with the notice's caption; a second dialog beside the first
  // would make it 2.
  for (const user::WindowRow& row : desk.user.windows(0)) dialogs += row.title == kCaption && row.visible;
  EXPECT_EQ(1, dialogs);

  // The service's signal closes the dialog as if nobody answered: the setting stays.
  desk.signal(QXE_NOTIFY_UNDOCK_COMPLETE);
  EXPECT_TRUE(desk.ends(first, 6000));
  EXPECT_FALSE(desk.user.has_window(0, kCaption));
  EXPECT_EQ(1u, desk.suite.machine.registry().get_dword(kParameters, QXE_VALUE_NOTIFY_UNDOCK_COMPLETE));
  EXPECT_EQ(nullptr, desk.event(QXE_NOTIFY_UNDOCK_COMPLETE)) << "closed with the process";
}

// Which notice is shown: its setting, and for the docked-on-battery notice the power source.
TEST(SessionProcessesTest, NoticeIsShownOnlyWhenOnAndForBatteryOnlyOnBattery) {
  const struct {
    const char* command_switch;
    const char* value;
    // The rows show that being non-zero is not enough: 1 shows the notice, while 0xFFFFFFFF is
    // treated like 0 and the process ends without a dialog.
    DWORD setting;
    bool on_battery;
    const char* text;         // null: nothing shown
    const char* icon;
    bool waits;               // nothing shown and the process stays until the service signals
  } cases[] = {
      {"/CreateUndockComplete", QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, 1, false, "Eject PC has completed.",
       "system:information", false},
      {"/CreateUndockComplete", QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, 0, false, nullptr, nullptr, false},
      {"/CreateUndockComplete", QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, 0xFFFFFFFF, false, nullptr, nullptr, false},
      {"/CreateDockWhenDc", QXE_VALUE_NOTIFY_DOCK_WHEN_DC, 1, true,
       "Please use the PC when AC is plugged in the Docking Station.", "system:warning", false},
      {"/CreateDockWhenDc", QXE_VALUE_NOTIFY_DOCK_WHEN_DC, 0, true, nullptr, nullptr, false},
      {"/CreateDockWhenDc", QXE_VALUE_NOTIFY_DOCK_WHEN_DC, 1, false, nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command_switch) + " " + std::to_string(c.setting) + (c.on_battery ? " battery" : " AC"));
    Desk desk;
    ASSERT_EQ(0u, session_manager(desk.suite.machine).logon("Alice"));
    desk.set_notify(c.value, c.setting);
    // The power source is set before the notice starts, so the process finds it in place when it
    // decides whether to show the dialog.
    if (c.on_battery) {
      desk.suite.notebook->ac().unplug();
    } else {
      desk.suite.notebook->ac().plug();
      desk.suite.notebook->ac().set_connected(true);
    }
    // One side is made a std::string so that the texts are compared; two const char pointers would
    // be compared by address.
    const char* event = c.value == std::string(QXE_VALUE_NOTIFY_DOCK_WHEN_DC) ? QXE_NOTIFY_DOCK_WHEN_DC
                                                                               : QXE_NOTIFY_UNDOCK_COMPLETE;
    ProcessPtr notice = desk.start(c.command_switch);
    if (c.text) {
      const HWND dialog = desk.wait_dialog();
      ASSERT_TRUE(dialog);
      EXPECT_EQ(c.text, desk.user.control(dialog, IDC_NOTICE_TEXT).text);
      EXPECT_EQ(c.icon, desk.user.control(dialog, IDC_NOTICE_ICON).icon);
      EXPECT_EQ(kCaption, desk.user.window(dialog).title);
      desk.signal(event);
    } else if (c.waits) {
      desk.suite.machine.run_for(60'000);
      EXPECT_FALSE(notice->exited());
      EXPECT_FALSE(desk.user.has_window(0, kCaption));
      ProcessPtr further = desk.start(c.command_switch);
      EXPECT_TRUE(desk.ends(further, 1000)) << "the silent notice counts as one that is up";
      desk.signal(event);
    }
    // With the setting off, neither branch above has signalled anything, so here the process must
    // have ended by itself. In the other cases the signal has to end it.
    EXPECT_TRUE(desk.ends(notice, 6000));
    EXPECT_FALSE(desk.user.has_window(0, kCaption));
  }
}

// The check box is offered only to whoever may write the settings key.
TEST(SessionProcessesTest, DoNotShowAgainIsDisabledWhenTheSettingsCannotBeWritten) {
  Desk desk;
  SessionManager& sessions = session_manager(desk.suite.machine);
  ASSERT_EQ(0u, sessions.logon("Alice"));
  ASSERT_EQ(1u, sessions.logon("Bob"));

  // Bob, a limited user, may read the key but not write it.
  ProcessPtr bobs = desk.start("/CreateUndockComplete", "Bob", 1);
  HWND dialog = desk.wait_dialog(1);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(desk.user.control(dialog, IDC_NOTICE_DONT_SHOW).enabled);
  EXPECT_FALSE(desk.user.set_check(dialog, IDC_NOTICE_DONT_SHOW, true));
  // OK still closes the notice and ends the process for a user who cannot store the answer.
  desk.user.click_button(dialog, IDOK);
  ASSERT_TRUE(desk.ends(bobs));

  // The key goes away after the settings were read.
  const std::string host = desk.register_program([](const std::string&) {
    // The settings must be read while the key still exists, so that the notice is on. Deleting the
    // key before the dialog opens then leaves nothing to write to, even for Alice, and the check
    // box is disabled.
    ReloadSettings();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, QXESRV_PARAMETER_KEY);
    RunNoticeProcess(NOTICE_UNDOCK_COMPLETE);
  });
  ProcessStart start;
  start.command_line = "\"" + host + "\" /CreateUndockComplete";
  start.account = desk.suite.machine.find_account("Alice");
  start.session_id = 0;
  ProcessPtr alices = desk.suite.machine.start_process(start).process;
  dialog = desk.wait_dialog(0);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(desk.user.control(dialog, IDC_NOTICE_DONT_SHOW).enabled);
  desk.user.click_button(dialog, IDOK);
  EXPECT_TRUE(desk.ends(alices));
  EXPECT_FALSE(desk.suite.machine.registry().key_exists(kParameters)) << "a failed write creates nothing";
}

TEST(SessionProcessesTest, SessionMessageReachesTheConsoleUserAndReturnsTheAnswer) {
  Desk desk;
  static int answer;
  static std::string device;
  auto ask = [&](const std::string& argument) {
    device = argument;
    // 0 is neither IDOK nor IDCANCEL, so an answer seen later must come from ShowSessionMessage.
    // The process reads device when it runs, so a new question may be asked only after the
    // previous process has ended.
    answer = 0;
    return desk.start_service([] {
      answer = ShowSessionMessage(IDS_CANNOT_STOP, device.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION);
    });
  };

  ProcessPtr early = ask("Printer");
  ASSERT_TRUE(desk.ends(early, 1000));
  // With no console user the call returns at once, as if the question had been cancelled, instead
  // of waiting for someone to log on.
  EXPECT_EQ(IDCANCEL, answer) << "nobody at the console";

  SessionManager& sessions = session_manager(desk.suite.machine);
  ASSERT_EQ(0u, sessions.logon("Alice"));
  ASSERT_EQ(1u, sessions.logon("Bob"));
  ProcessPtr asking = ask("Printer");
  desk.suite.machine.run_for(60'000);
  EXPECT_FALSE(asking->exited()) << "the service waits for the answer";
  // The asking process shares session 0 with Alice, yet the box goes to Bob's session 1, which has
  // the console.
  EXPECT_EQ(nullptr, desk.user.current_message_box(0));
  const HWND box = desk.user.current_message_box(1);
  ASSERT_TRUE(box);
  const user::MessageBoxRecord* record = user::message_box_record(desk.suite.machine, box);
  ASSERT_TRUE(record);
  EXPECT_EQ(kCaption, record->caption);
  EXPECT_EQ(
      "Eject PC has been canceled.\n The device \"Printer\" cannot be stopped right now.\n Please try again later.",
      record->text);
  EXPECT_EQ("warning", record->icon);
  // MB_SYSTEMMODAL was not passed by the caller; ShowSessionMessage adds it to the given style.
  EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL), record->style);
  desk.user.answer(box, IDOK);
  ASSERT_TRUE(desk.ends(asking, 1000));
  EXPECT_EQ(IDOK, answer);

  // A device name of 1023 characters: the message is cut, nothing overruns.
  ProcessPtr long_name = ask(std::string(1023, 'D'));
  desk.suite.machine.run_for(1000);
  const HWND long_box = desk.user.current_message_box(1);
  ASSERT_TRUE(long_box);
  const std::string text = user::message_box_record(desk.suite.machine, long_box)->text;
  // The text before the device name takes 41 characters, so 41 + 1023 = 1064 would not fit. The
  // cut at 1024 leaves 983 characters of the name and drops the closing quote and the sentences
  // after it.
  EXPECT_EQ(1024u, text.size());
  EXPECT_EQ(0u, text.find("Eject PC has been canceled.\n The device \"DDD"));
  desk.user.answer(long_box, IDCANCEL);
  ASSERT_TRUE(desk.ends(long_name, 1000));
  EXPECT_EQ(IDCANCEL, answer);
}

TEST(SessionProcessesTest, DialogsSpeakTheMachinesLanguage) {
  SuiteMachineOptions options;
  options.machine.language = UiLanguage::ja;
  Desk desk(options);
  ASSERT_EQ(0u, session_manager(desk.suite.machine).logon("Alice"));

  ProcessPtr notice = desk.start("/CreateUndockComplete");
  const HWND dialog = desk.wait_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ("PC の取り外しが完了しました。", desk.user.control(dialog, IDC_NOTICE_TEXT).text);
  EXPECT_EQ("今後、このダイアログを表示しない", desk.user.control(dialog, IDC_NOTICE_DONT_SHOW).text);
  desk.user.click_button(dialog, IDOK);
  // The first notice must be gone before the processing dialog starts: both carry the same
  // caption, and wait_dialog finds a window by caption alone.
  ASSERT_TRUE(desk.ends(notice));

  static BOOL started;
  const std::string host = desk.register_program([](const std::string& arguments) {
    if (arguments == "/CreateDockProc") {
      RunProcessingDialogProcess(PROCESSING_DOCK);
      return;
    }
    started = StartProcessingDialog(PROCESSING_DOCK);
    // Holds the dialog open long enough for the test to find it and read its text before the
    // release.
    Sleep(5000);
    ReleaseProcessingDialog();
  });
  ProcessPtr service = ambrix::testing::start_program(desk.suite.machine, host);
  const HWND processing = desk.wait_dialog();
  ASSERT_TRUE(processing);
  EXPECT_EQ("ドッキングしています...", desk.user.control(processing, IDC_PROCESSING_TEXT).text);
  EXPECT_TRUE(desk.ends(service));
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace ambrix

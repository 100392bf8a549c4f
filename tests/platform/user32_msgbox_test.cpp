// Message boxes: their layout, each button set answered through the simulated user, the keys and
// the close box, the modal flags, service notifications and the timed box shown in a session.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "user32/automation.h"
#include "user32/msgbox.h"
#include "user32/window_manager.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessPtr;
using ambrix::testing::register_program;
using ambrix::testing::start_program;
using ambrix::user::ControlRow;
using ambrix::user::Key;
using ambrix::user::MessageBoxRecord;
using ambrix::user::SimulatedUser;

namespace {

struct Shown {
  int answer = -1;
  bool owner_enabled_after = false;
};

// Starts a program that shows one message box owned by a window of its own.
ProcessPtr show_box(Machine& machine, Shown& shown, UINT style, const char* caption = "Caption",
                    bool with_owner = true) {
  return start_program(machine, register_program(machine, [&shown, style, caption, with_owner] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "Owner";
    RegisterClassA(&window_class);
    HWND owner = CreateWindowExA(0, "Owner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    shown.answer = MessageBoxA(with_owner ? owner : nullptr, "Line one\nLine two", caption, style);
    shown.owner_enabled_after = IsWindowEnabled(owner);
  }));
}

HWND wait_for_box(Machine& machine, SimulatedUser& user, DWORD session = 0,
                  const std::string& desktop = "WinSta0\\Default") {
  machine.run_until([&] { return user.current_message_box(session, desktop) != nullptr; }, 1000);
  return user.current_message_box(session, desktop);
}

std::vector<std::string> button_labels(const std::vector<ControlRow>& rows) {
  std::vector<std::string> labels;
  for (const ControlRow& row : rows)
    if (row.class_name == "Button") labels.push_back(row.display);
  return labels;
}

std::vector<int> button_ids(const std::vector<ControlRow>& rows) {
  std::vector<int> ids;
  for (const ControlRow& row : rows)
    if (row.class_name == "Button") ids.push_back(row.id);
  return ids;
}

}  // namespace

TEST(User32MessageBox, EachButtonSetAnsweredByTheUser) {
  struct Case {
    UINT style;
    std::vector<std::string> labels;
    std::vector<int> ids;
    const char* icon;
    int answer_id;           // answer by id, or by label when 0
    const char* answer_label;
    int expected;
  } cases[] = {
      {MB_OK | MB_ICONINFORMATION, {"OK"}, {IDOK}, "information", IDOK, nullptr, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, {"OK", "Cancel"}, {IDOK, IDCANCEL}, "question", 0, "Cancel", IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, {"Abort", "Retry", "Ignore"}, {IDABORT, IDRETRY, IDIGNORE}, "error", 0,
       "retry", IDRETRY},
      {MB_YESNOCANCEL | MB_ICONWARNING, {"Yes", "No", "Cancel"}, {IDYES, IDNO, IDCANCEL}, "warning", IDNO, nullptr,
       IDNO},
      {MB_YESNO, {"Yes", "No"}, {IDYES, IDNO}, "", 0, "&Yes", IDYES},
      {MB_RETRYCANCEL | MB_ICONHAND, {"Retry", "Cancel"}, {IDRETRY, IDCANCEL}, "error", IDRETRY, nullptr, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels.front() + " box");
    XpMachine machine;
    SimulatedUser user(machine);
    Shown shown;
    ProcessPtr process = show_box(machine, shown, c.style);
    const HWND box = wait_for_box(machine, user);
    ASSERT_TRUE(box);
    const auto row = user.window(box);
    EXPECT_EQ("#32770", row.class_name);
    EXPECT_EQ("Caption", row.title);
    EXPECT_FALSE(user.window(user.find_window(0, "Owner")).enabled) << "the owner is disabled meanwhile";
    const std::vector<ControlRow> rows = user.controls(box);
    EXPECT_EQ(c.labels, button_labels(rows));
    EXPECT_EQ(c.ids, button_ids(rows));
    EXPECT_EQ("Line one\nLine two", user.control(box, 0xFFFF).text);
    bool has_icon = false;
    for (const ControlRow& each : rows)
      if (each.id == 20) {
        has_icon = true;
        EXPECT_EQ(std::string("system:") + c.icon, each.icon);
      }
    EXPECT_EQ(*c.icon != 0, has_icon);
    const MessageBoxRecord* record = ambrix::user::message_box_record(machine, box);
    ASSERT_TRUE(record);
    EXPECT_EQ(c.labels, record->buttons);
    EXPECT_EQ(c.icon, record->icon);
    EXPECT_FALSE(record->answered);

    if (c.answer_id)
      user.answer(box, c.answer_id);
    else
      user.answer(box, c.answer_label);
    ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
    EXPECT_EQ(c.expected, shown.answer);
    EXPECT_TRUE(shown.owner_enabled_after);
    record = ambrix::user::message_box_record(machine, box);
    EXPECT_TRUE(record->answered);
    EXPECT_EQ(c.expected, record->answer);
  }
}

TEST(User32MessageBox, KeysAndTheCloseBox) {
  enum class Act { enter, escape, close };
  struct Case {
    const char* what;
    UINT style;
    int focused;  // the default button, which has the focus
    Act act;
    int expected;  // 0: the box stays
  } cases[] = {
      {"Escape on an OK box", MB_OK, IDOK, Act::escape, IDOK},
      {"Escape with a Cancel button", MB_OKCANCEL, IDOK, Act::escape, IDCANCEL},
      {"Escape on Yes/No", MB_YESNO, IDYES, Act::escape, 0},
      {"Enter on the second default", MB_YESNO | MB_DEFBUTTON2, IDNO, Act::enter, IDNO},
      {"Enter on the third default", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, Act::enter, IDCANCEL},
      {"Enter on a default past the buttons", MB_OKCANCEL | MB_DEFBUTTON3, IDOK, Act::enter, IDOK},
      {"Enter on Abort/Retry/Ignore", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, Act::enter, IDRETRY},
      {"close box on an OK box", MB_OK, IDOK, Act::close, IDOK},
      {"close box on Retry/Cancel", MB_RETRYCANCEL, IDRETRY, Act::close, IDCANCEL},
      {"close box on Yes/No", MB_YESNO, IDYES, Act::close, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XpMachine machine;
    SimulatedUser user(machine);
    Shown shown;
    ProcessPtr process = show_box(machine, shown, c.style | MB_ICONINFORMATION);
    const HWND box = wait_for_box(machine, user);
    ASSERT_TRUE(box);
    const ControlRow focused = user.control(box, c.focused);
    EXPECT_TRUE(focused.focused);
    EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), focused.style & BS_TYPEMASK);
    if (c.act == Act::close)
      user.close(box);
    else
      user.press(box, c.act == Act::enter ? Key::enter : Key::escape);
    if (c.expected) {
      ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
      EXPECT_EQ(c.expected, shown.answer);
    } else {
      EXPECT_FALSE(process->exited());
      EXPECT_EQ(box, user.current_message_box(0));
      user.answer(box, IDYES);
      ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
      EXPECT_EQ(IDYES, shown.answer);
    }
  }
}

TEST(User32MessageBox, CaptionFlagsAndLanguage) {
  struct Case {
    const char* what;
    UINT style;
    ambrix::UiLanguage language;
    bool with_owner;
    bool topmost;
    bool foreground;
    bool thread_windows_disabled;
    const char* caption;
    std::vector<std::string> labels;
  } cases[] = {
      {"plain", MB_OK, ambrix::UiLanguage::en, true, false, true, false, "Error", {"OK"}},
      {"system modal", MB_OK | MB_SYSTEMMODAL, ambrix::UiLanguage::en, true, true, true, false, "Error", {"OK"}},
      {"topmost, foreground", MB_OK | MB_TOPMOST | MB_SETFOREGROUND, ambrix::UiLanguage::en, true, true, true, false,
       "Error", {"OK"}},
      {"task modal", MB_OK | MB_TASKMODAL, ambrix::UiLanguage::en, false, false, true, true, "Error", {"OK"}},
      {"Japanese", MB_YESNO, ambrix::UiLanguage::ja, true, false, true, false, "エラー", {"はい(Y)", "いいえ(N)"}},
      {"Chinese", MB_OKCANCEL, ambrix::UiLanguage::zh, true, false, true, false, "错误", {"确定", "取消"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ambrix::MachineConfig config;
    config.language = c.language;
    XpMachine machine(config);
    SimulatedUser user(machine);
    Shown shown;
    ProcessPtr process = show_box(machine, shown, c.style, nullptr, c.with_owner);
    const HWND box = wait_for_box(machine, user);
    ASSERT_TRUE(box);
    const auto row = user.window(box);
    EXPECT_EQ(c.caption, row.title) << "a null caption";
    EXPECT_EQ(c.topmost, row.topmost);
    EXPECT_EQ(c.labels, button_labels(user.controls(box)));
    auto& manager = machine.extension<ambrix::user::WindowManager>();
    const ambrix::user::Window* foreground = manager.desktop(0, "WinSta0\\Default").foreground;
    // The box's process holds the foreground (nothing else does), so every box comes to the front;
    // MB_SETFOREGROUND only matters against the foreground lock.
    EXPECT_EQ(c.foreground, foreground && foreground->handle == box);
    EXPECT_EQ(c.with_owner || c.thread_windows_disabled, !user.window(user.find_window(0, "Owner")).enabled);
    user.answer(box, user.controls(box).back().id);
    ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
    EXPECT_TRUE(shown.owner_enabled_after);
  }
}

TEST(User32MessageBox, RecordAndTrace) {
  XpMachine machine;
  SimulatedUser user(machine);
  Shown shown;
  machine.run_for(1500);
  ProcessPtr process = show_box(machine, shown, MB_YESNO | MB_ICONQUESTION, "Question");
  const HWND box = wait_for_box(machine, user);
  ASSERT_TRUE(box);
  machine.run_for(250);
  user.answer(box, "No");
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
  ASSERT_EQ(1u, ambrix::user::message_boxes(machine).size());
  const MessageBoxRecord& record = ambrix::user::message_boxes(machine).front();
  EXPECT_EQ(1, record.serial);
  EXPECT_EQ(box, record.hwnd);
  EXPECT_EQ(0u, record.session_id);
  EXPECT_EQ("WinSta0\\Default", record.desktop);
  EXPECT_EQ(process->id(), record.process_id);
  EXPECT_EQ(process->image_name(), record.requested_by);
  EXPECT_EQ("Question", record.caption);
  EXPECT_EQ("Line one\nLine two", record.text);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), record.style);
  EXPECT_EQ((std::vector<int>{IDYES, IDNO}), record.button_ids);
  EXPECT_EQ(1500u, record.shown_ms);
  EXPECT_EQ(1750u, record.answered_ms);
  EXPECT_EQ(IDNO, record.answer);
  EXPECT_TRUE(machine.trace().contains("buttons Yes|No icon question caption \"Question\""));
  EXPECT_TRUE(machine.trace().contains("text \"Line one\\nLine two\"")) << "one trace line per event";
  EXPECT_TRUE(machine.trace().contains("answered 7"));
}

TEST(User32MessageBox, Failures) {
  XpMachine machine;
  ambrix::testing::run_program(machine, [] {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, MessageBoxA(nullptr, "x", "y", 7));
    EXPECT_EQ(1438u, GetLastError());  // ERROR_INVALID_MSGBOX_STYLE
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, MessageBoxA(reinterpret_cast<HWND>(0x4242), "x", "y", MB_OK));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  });
  EXPECT_TRUE(ambrix::user::message_boxes(machine).empty());
}

TEST(User32MessageBox, ServiceNotificationReachesTheInteractiveDesktop) {
  XpMachine machine;
  SimulatedUser user(machine);
  static int answer = 0, plain_answer = 0;
  const std::string path = register_program(
      machine,
      [] {
        answer = MessageBoxA(nullptr, "From a service", "Service", MB_OK | MB_ICONHAND | MB_SERVICE_NOTIFICATION);
        plain_answer = MessageBoxA(nullptr, "Nobody sees this", "Hidden", MB_OK);
      },
      "service.exe");
  ambrix::ProcessStart start;
  start.command_line = "\"" + path + "\"";
  start.desktop = "Service-0x0-3e7$\\Default";
  start.interactive = false;
  ProcessPtr service = machine.start_process(start).process;
  ASSERT_TRUE(service);
  const HWND box = wait_for_box(machine, user);
  ASSERT_TRUE(box);
  const auto row = user.window(box);
  EXPECT_EQ("Service", row.title);
  EXPECT_EQ("csrss.exe", row.image_name) << "the session's own process shows it";
  EXPECT_EQ("service.exe", ambrix::user::message_box_record(machine, box)->requested_by);
  EXPECT_EQ(nullptr, user.current_message_box(0, "Service-0x0-3e7$\\Default"));
  user.answer(box, IDOK);
  EXPECT_EQ(IDOK, answer);
  // Without the flag, the box goes to the service's own desktop, where nobody can answer it.
  const HWND hidden = wait_for_box(machine, user, 0, "Service-0x0-3e7$\\Default");
  ASSERT_TRUE(hidden);
  EXPECT_EQ("service.exe", user.window(hidden).image_name);
  EXPECT_EQ(nullptr, user.current_message_box(0));
  user.answer(hidden, IDOK);
  EXPECT_TRUE(machine.run_until([&] { return service->exited(); }, 1000));
  EXPECT_EQ(IDOK, plain_answer);
}

TEST(User32MessageBox, SessionBoxTimesOutOrAnswersLater) {
  XpMachine machine;
  SimulatedUser user(machine);
  static int timed = 0, asynchronous = 0;
  static DWORD waited_ms = 0;
  ProcessPtr process = start_program(machine, register_program(machine, [] {
    const DWORD started = GetTickCount();
    timed = ambrix::user::show_session_message_box(1, "Timed", "Goes away", MB_OK | MB_ICONWARNING, 3000, true);
    waited_ms = GetTickCount() - started;
    asynchronous = ambrix::user::show_session_message_box(1, "Later", "Stays", MB_YESNO, 0, false);
  }));
  const HWND box = wait_for_box(machine, user, 1);
  ASSERT_TRUE(box);
  EXPECT_EQ("Timed", user.window(box).title);
  EXPECT_EQ("csrss.exe", user.window(box).image_name);
  EXPECT_EQ(nullptr, user.current_message_box(0)) << "session 1's box is not on session 0's desktop";
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 10000));
  EXPECT_EQ(IDTIMEOUT, timed);
  EXPECT_EQ(3000u, waited_ms);
  EXPECT_EQ(IDASYNC, asynchronous) << "the caller did not wait";
  const MessageBoxRecord* first = ambrix::user::message_box_record(machine, box);
  EXPECT_EQ(IDTIMEOUT, first->answer);
  const HWND later = user.current_message_box(1);
  ASSERT_TRUE(later) << "the box stays after its caller has gone";
  EXPECT_EQ("Later", user.window(later).title);
  user.answer(later, "No");
  EXPECT_EQ(IDNO, ambrix::user::message_box_record(machine, later)->answer);
  EXPECT_EQ(nullptr, user.current_message_box(1));
}

// Dialogs made from a compiled resource script, in the machine's language, answered by the
// simulated user as a person would answer them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "data/resource_test.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "user32/automation.h"
#include "user32/resources.h"
#include "xp_machine.h"

extern const ambrix::ResourceTable test_resources;

namespace {

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::UiLanguage;
using ambrix::user::SimulatedUser;

// The notice: OK ends it with 1, or 2 when "do not show again" is ticked.
INT_PTR CALLBACK notice_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wparam) == IDCANCEL ? 0 : IsDlgButtonChecked(hwnd, IDC_CHECK) == BST_CHECKED ? 2 : 1);
    return TRUE;
  }
  return FALSE;
}

// Registers a program whose image carries the test script and whose main thread shows `dialog`.
ambrix::ProcessPtr start_dialog_program(Machine& machine, int dialog) {
  ambrix::Image image;
  image.path = "C:\\test\\notice.exe";
  image.resources = &test_resources;
  image.win_main = [dialog](HINSTANCE instance, LPSTR, int) {
    // The English notice holds a control of the program's own class, and a list box, which the
    // platform does not provide: the program brings plain classes of both names.
    for (const char* name : {"MyClass", "ListBox"}) {
      WNDCLASSA custom{};
      custom.lpfnWndProc = DefWindowProcA;
      custom.hInstance = instance;
      custom.lpszClassName = name;
      RegisterClassA(&custom);
    }
    return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(dialog), nullptr, notice_proc, 0));
  };
  machine.register_image(std::move(image));
  return ambrix::testing::start_program(machine, "C:\\test\\notice.exe");
}

TEST(User32DialogResources, NoticeInEachLanguageAnsweredByTheUser) {
  const struct {
    UiLanguage language;
    const char* caption;
    const char* text;
    const char* ok;
  } cases[] = {
      {UiLanguage::en, "Notice", "Message to notify", "OK"},
      {UiLanguage::ja, "通知", "お知らせ", "OK"},
      {UiLanguage::zh, "通知消息", "提示信息", "确定"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    MachineConfig config;
    config.language = c.language;
    XpMachine machine(config);
    SimulatedUser user(machine);
    ambrix::ProcessPtr process = start_dialog_program(machine, IDD_NOTICE);
    ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, c.caption); }, 5'000));
    const HWND notice = user.find_window(0, c.caption);
    EXPECT_EQ(c.text, user.control(notice, IDC_TEXT).text);
    EXPECT_TRUE(user.window(notice).topmost) << "DS_SYSMODAL";
    ASSERT_TRUE(user.set_check(notice, IDC_CHECK, true));
    ASSERT_TRUE(user.click_button(notice, c.ok));
    ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 5'000));
    EXPECT_EQ(2u, process->exit_code());
    EXPECT_FALSE(user.has_window(0, c.caption));
  }
}

TEST(User32DialogResources, DialogMissingInTheLanguageFallsBackToEnglish) {
  MachineConfig config;
  config.language = UiLanguage::ja;
  XpMachine machine(config);
  SimulatedUser user(machine);
  ambrix::ProcessPtr process = start_dialog_program(machine, IDD_PROCESSING);
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Processing"); }, 5'000));
  const HWND processing = user.find_window(0, "Processing");
  EXPECT_EQ("Now processing...", user.control(processing, IDC_PROGRESS_TEXT).text);
  user.press(processing, ambrix::user::Key::escape);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 5'000));
  EXPECT_EQ(0u, process->exit_code()) << "Escape gives IDCANCEL";
}

}  // namespace

// System parameters and metrics: SystemParametersInfoA's foreground lock time-out and work area
// (values, rights, errors, WM_SETTINGCHANGE, one set per session), GetSystemMetrics, and the
// system colours.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "user32/focus.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::ProgramOptions;
using ambrix::testing::run_program;
using ambrix::user::focus_manager;

namespace {

std::vector<WPARAM> setting_changes;

LRESULT CALLBACK settings_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE) setting_changes.push_back(wparam);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND make_window(const char* title) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = settings_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "SettingsListener";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "SettingsListener", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

PVOID as_pointer(DWORD value) { return reinterpret_cast<PVOID>(static_cast<UINT_PTR>(value)); }

DWORD lock_timeout() {
  DWORD value = 0xdeadbeef;
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0));
  return value;
}

std::vector<LONG> work_area() {
  RECT rect{-1, -1, -1, -1};
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &rect, 0));
  return {rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

TEST(User32SystemParameters, ForegroundLockTimeout) {
  XpMachine machine;
  // The foreground process may change the rule; it stays in the foreground meanwhile.
  bool ready = false;
  const std::string front = ambrix::testing::register_program(machine, [&] {
    EXPECT_EQ(200000u, lock_timeout()) << "XP's default";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOACCESS), GetLastError());

    HWND window = make_window("Front");
    ShowWindow(window, SW_SHOW);
    setting_changes.clear();
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, as_pointer(0), SPIF_SENDCHANGE));
    EXPECT_EQ(0u, lock_timeout());
    EXPECT_EQ((std::vector<WPARAM>{SPI_SETFOREGROUNDLOCKTIMEOUT}), setting_changes);
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, as_pointer(5000), 0));
    EXPECT_EQ(5000u, lock_timeout());
    ready = true;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
  ambrix::testing::start_program(machine, front);
  ASSERT_TRUE(machine.run_until([&] { return ready; }, 5000));
  // A process in the background may not.
  run_program(machine, [] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, as_pointer(0), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(5000u, lock_timeout());
  });
  ProgramOptions session_1;
  session_1.session_id = 1;
  session_1.account = "Bob";
  run_program(machine, [] { EXPECT_EQ(200000u, lock_timeout()) << "another session has its own"; }, session_1);
}

TEST(User32SystemParameters, WorkArea) {
  XpMachine machine;
  run_program(machine, [] {
    EXPECT_EQ((std::vector<LONG>{0, 0, 1024, 768}), work_area()) << "the whole screen";
    make_window("Listener");
    setting_changes.clear();
    RECT above_taskbar{0, 0, 1024, 738};
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &above_taskbar, SPIF_SENDCHANGE | SPIF_UPDATEINIFILE));
    EXPECT_EQ((std::vector<LONG>{0, 0, 1024, 738}), work_area());
    EXPECT_EQ((std::vector<WPARAM>{SPI_SETWORKAREA}), setting_changes);

    const RECT rejected[] = {
        {-1, 0, 1024, 768},   // left of the screen
        {0, 0, 1025, 768},    // wider than the screen
        {0, 0, 1024, 769},    // taller than the screen
        {10, 10, 10, 20},     // empty
        {100, 100, 50, 200},  // inverted
    };
    for (size_t i = 0; i < std::size(rejected); ++i) {
      RECT rect = rejected[i];
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &rect, 0)) << "case " << i;
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << "case " << i;
    }
    EXPECT_EQ((std::vector<LONG>{0, 0, 1024, 738}), work_area()) << "unchanged by the rejected ones";
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, nullptr, 0));
    EXPECT_EQ((std::vector<LONG>{0, 0, 1024, 768}), work_area()) << "no rectangle: the whole screen";

    RECT left_part{0, 0, 512, 768};
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &left_part, 0));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOACCESS), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, nullptr, 0)) << "an action not kept here";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  });
  ProgramOptions session_1;
  session_1.session_id = 1;
  session_1.account = "Bob";
  run_program(machine, [] { EXPECT_EQ((std::vector<LONG>{0, 0, 1024, 768}), work_area()); }, session_1);
  // A smaller screen takes back a work area that no longer fits, and rejects it from then on.
  focus_manager(machine).set_screen_size(800, 600);
  run_program(machine, [] {
    EXPECT_EQ((std::vector<LONG>{0, 0, 800, 600}), work_area());
    RECT left_part{0, 0, 512, 768};
    EXPECT_FALSE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &left_part, 0));
  });
}

TEST(User32SystemParameters, SettingChangesReachOtherProgramsWindows) {
  XpMachine machine;
  // A program of the session listens while another one changes the work area.
  bool listening = false, finished = false;
  const std::string listener = ambrix::testing::register_program(machine, [&] {
    make_window("Listener");
    listening = true;
    MSG msg;
    while (!finished && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
  ambrix::testing::start_program(machine, listener);
  ASSERT_TRUE(machine.run_until([&] { return listening; }, 5000));
  setting_changes.clear();
  run_program(machine, [] {
    RECT rect{0, 0, 1024, 700};
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &rect, SPIF_SENDCHANGE));
  });
  EXPECT_EQ((std::vector<WPARAM>{SPI_SETWORKAREA}), setting_changes);
  finished = true;
}

TEST(User32SystemMetrics, Values) {
  XpMachine machine;
  struct Case {
    int index;
    int value;
  };
  static const Case defaults[] = {
      {SM_CXSCREEN, 1024},     {SM_CYSCREEN, 768},       {SM_CXVIRTUALSCREEN, 1024}, {SM_CYVIRTUALSCREEN, 768},
      {SM_XVIRTUALSCREEN, 0},  {SM_YVIRTUALSCREEN, 0},   {SM_CXICON, 32},            {SM_CYICON, 32},
      {SM_CXSMICON, 16},       {SM_CYSMICON, 16},        {SM_CYCAPTION, 26},         {SM_CXBORDER, 1},
      {SM_CYBORDER, 1},        {SM_CXDLGFRAME, 3},       {SM_CXFIXEDFRAME, 3},       {SM_CXFRAME, 4},
      {SM_CMONITORS, 1},       {SM_REMOTESESSION, 0},    {SM_SHUTTINGDOWN, 0},       {9999, 0},
  };
  run_program(machine, [] {
    for (const Case& c : defaults) EXPECT_EQ(c.value, GetSystemMetrics(c.index)) << "index " << c.index;
  });
  // The driver side stands in for a display layer and for the end of the session.
  focus_manager(machine).set_screen_size(1280, 800);
  focus_manager(machine).set_shutting_down(0, true);
  run_program(machine, [] {
    EXPECT_EQ(1280, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(800, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(1280, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(1, GetSystemMetrics(SM_SHUTTINGDOWN));
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(1280, desktop.right);
    EXPECT_EQ(800, desktop.bottom);
  });
  ProgramOptions session_1;
  session_1.session_id = 1;
  session_1.account = "Bob";
  run_program(machine, [] { EXPECT_EQ(0, GetSystemMetrics(SM_SHUTTINGDOWN)); }, session_1);
}

// The "Windows Classic" colours; out of range there is no colour (zero) and no brush.
TEST(User32SystemColors, ClassicScheme) {
  XpMachine machine;
  struct Case {
    int index;
    COLORREF color;
  };
  static const Case cases[] = {
      {COLOR_SCROLLBAR, RGB(212, 208, 200)},   {COLOR_BACKGROUND, RGB(58, 110, 165)},
      {COLOR_ACTIVECAPTION, RGB(10, 36, 106)}, {COLOR_MENU, RGB(212, 208, 200)},
      {COLOR_WINDOW, RGB(255, 255, 255)},      {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(10, 36, 106)},     {COLOR_BTNFACE, RGB(212, 208, 200)},
      {COLOR_BTNSHADOW, RGB(128, 128, 128)},   {COLOR_3DDKSHADOW, RGB(64, 64, 64)},
      {COLOR_INFOBK, RGB(255, 255, 225)},      {COLOR_HOTLIGHT, RGB(0, 0, 128)},
      {COLOR_GRADIENTACTIVECAPTION, RGB(166, 202, 240)},
      {COLOR_MENUBAR, RGB(212, 208, 200)},     {COLOR_MENUBAR + 1, 0},
      {-1, 0},
  };
  run_program(machine, [] {
    for (const Case& c : cases) {
      SetLastError(0xdeadbeef);
      EXPECT_EQ(c.color, GetSysColor(c.index)) << "index " << c.index;
      EXPECT_EQ(0xdeadbeefu, GetLastError()) << "index " << c.index;
    }
    EXPECT_EQ(0xC8D0D4u, GetSysColor(COLOR_MENU)) << "COLORREF keeps red in the low byte";
    EXPECT_NE(nullptr, GetSysColorBrush(COLOR_MENU));
    EXPECT_EQ(GetSysColorBrush(COLOR_MENU), GetSysColorBrush(COLOR_MENU));
    EXPECT_NE(GetSysColorBrush(COLOR_MENU), GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(nullptr, GetSysColorBrush(COLOR_MENUBAR + 1));
    EXPECT_EQ(nullptr, GetSysColorBrush(-1));
  });
}

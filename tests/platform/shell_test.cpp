// The shell of each interactive session: logon starts it; its Start menu's log-off toolbar is found
// the way a program looking for it finds it; the undock button is shown and hidden from another
// process and from a global hook's DLL inside the shell's thread; a click posts the undock command
// to the taskbar, where a get-message hook sees it; a rebuilt Start menu brings a new toolbar, a
// removed one none until it is opened or rebuilt; and the messages the shell's thread handles while
// it builds and lays out the menu, in order.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "comctl32/toolbar.h"
#include "shell/shell.h"
#include "support/machine_fixture.h"
#include "user32/automation.h"
#include "user32/window_manager.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::ProgramOptions;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;
namespace shell = ambrix::shell;

namespace {

const ProgramOptions kAsAlice{.account = "Alice", .session_id = 0};

bool live(Machine& machine, HWND hwnd) { return machine.extension<ambrix::user::WindowManager>().window(hwnd); }

// The log-off toolbar as a program of the session looks for it: the first top-level window in
// EnumWindows order with a "DesktopLogoffPane" child of empty title, and that pane's
// "ToolbarWindow32" child of empty title.
HWND find_logoff_toolbar() {
  static HWND found;
  found = nullptr;
  EnumWindows(
      [](HWND top, LPARAM) -> BOOL {
        HWND pane = FindWindowExA(top, nullptr, "DesktopLogoffPane", "");
        found = pane ? FindWindowExA(pane, nullptr, "ToolbarWindow32", "") : nullptr;
        return found == nullptr;
      },
      0);
  return found;
}

// What the hook DLL below sees in the shell's thread, and the receiver it reports to.
namespace hook_dll {
std::vector<std::string> calls;  // WH_CALLWNDPROC in the shell's thread
std::vector<std::string> gets;   // WH_GETMESSAGE: the undock command taken by a thread
DWORD shell_thread = 0;
HWND receiver = nullptr;
constexpr UINT kUndockReport = WM_USER + 410;

std::string class_of(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

void record_call(const CWPSTRUCT& cwp) {
  const std::string cls = class_of(cwp.hwnd);
  switch (cwp.message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(cwp.lParam);
      if (!IS_INTRESOURCE(create->lpszClass) && create->lpszName)
        calls.push_back(std::string("create ") + create->lpszClass + " '" + create->lpszName + "'");
      break;
    }
    case WM_DESTROY:
      if (cls == "ToolbarWindow32") calls.push_back("destroy toolbar");
      break;
    case TB_HIDEBUTTON:
      calls.push_back("hide " + std::to_string(cwp.wParam) + " " + std::to_string(LOWORD(cwp.lParam)));
      break;
    case TB_GETITEMRECT: calls.push_back("item rect " + std::to_string(cwp.wParam)); break;
    case WM_SETTINGCHANGE:
      if (cls == "Shell_TrayWnd" && cwp.lParam) calls.push_back(std::string("setting ") + reinterpret_cast<const char*>(cwp.lParam));
      break;
  }
}

LRESULT CALLBACK call_proc(int code, WPARAM wparam, LPARAM lparam) {
  const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code >= 0 && GetCurrentThreadId() == shell_thread) {
    record_call(*cwp);
    // The helper's request, handled in the toolbar's own thread: show the undock button.
    if (cwp->message == RegisterWindowMessageA("TEST_SHOW_UNDOCK"))
      SendMessageA(reinterpret_cast<HWND>(cwp->lParam), TB_HIDEBUTTON, shell::kUndockButton, MAKELPARAM(FALSE, 0));
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK get_proc(int code, WPARAM wparam, LPARAM lparam) {
  const auto* msg = reinterpret_cast<const MSG*>(lparam);
  if (code >= 0 && msg->message == WM_COMMAND && msg->wParam == shell::kUndockCommand) {
    gets.push_back("410 to " + class_of(msg->hwnd) + (GetCurrentThreadId() == shell_thread ? " in the shell" : ""));
    SendNotifyMessageA(receiver, kUndockReport, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void register_image(Machine& machine) {
  ambrix::Image dll;
  dll.path = "C:\\test\\shellhook.dll";
  dll.is_dll = true;
  dll.exports = {{"call_proc", 0, reinterpret_cast<FARPROC>(&call_proc)},
                 {"get_proc", 0, reinterpret_cast<FARPROC>(&get_proc)}};
  machine.register_image(std::move(dll));
}
}  // namespace hook_dll

// A program with a top-level window that records the settings changes and undock reports it gets,
// and (with `hooks`) installs the hook DLL's two hooks for the whole desktop.
struct Receiver {
  static inline std::vector<std::string> seen;
  static inline bool hooked = false;
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETTINGCHANGE && lparam) seen.push_back(reinterpret_cast<const char*>(lparam));
    if (message == hook_dll::kUndockReport) seen.push_back("undock report");
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  static void start(Machine& machine, bool hooks, const ProgramOptions& options) {
    seen.clear();
    hooked = false;
    start_program(machine,
                  register_program(machine,
                                   [hooks] {
                                     WNDCLASSA window_class{};
                                     window_class.lpfnWndProc = proc;
                                     window_class.hInstance = GetModuleHandleA(nullptr);
                                     window_class.lpszClassName = "Receiver";
                                     RegisterClassA(&window_class);
                                     hook_dll::receiver = CreateWindowExA(0, "Receiver", "Receiver", 0, 0, 0, 10, 10,
                                                                          nullptr, nullptr, nullptr, nullptr);
                                     if (hooks) {
                                       HMODULE dll = LoadLibraryA("shellhook.dll");
                                       auto call = reinterpret_cast<HOOKPROC>(GetProcAddress(dll, "call_proc"));
                                       auto get = reinterpret_cast<HOOKPROC>(GetProcAddress(dll, "get_proc"));
                                       hooked = SetWindowsHookExA(WH_CALLWNDPROC, call, dll, 0) &&
                                                SetWindowsHookExA(WH_GETMESSAGE, get, dll, 0);
                                     }
                                     MSG msg;
                                     while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
                                   }),
                  options);
    machine.run_for(10);
  }
};

TEST(Shell, LogonStartsTheShellInEachInteractiveSession) {
  XpMachine machine;
  ambrix::SessionManager& sessions = ambrix::session_manager(machine);
  shell::Shell& shells = shell::shell(machine);
  EXPECT_EQ(nullptr, shells.session(0)) << "nobody has logged on yet";
  ASSERT_EQ(0u, sessions.logon("Alice"));
  ASSERT_EQ(1u, sessions.logon("Bob"));
  machine.run_for(100);

  ambrix::user::SimulatedUser user(machine);
  for (DWORD id : {0u, 1u}) {
    const shell::ShellSession* session = shells.session(id);
    ASSERT_NE(nullptr, session) << "session " << id;
    const ambrix::user::WindowRow taskbar = user.window(session->taskbar);
    EXPECT_EQ("Shell_TrayWnd", taskbar.class_name);
    EXPECT_EQ("explorer.exe", taskbar.image_name);
    EXPECT_TRUE(taskbar.visible);
    EXPECT_EQ(session->taskbar, user.find_window(id, "", "Shell_TrayWnd")) << "on the session's default desktop";
    EXPECT_FALSE(user.window(session->start_menu).visible) << "the Start menu is built closed";
    EXPECT_FALSE(shells.undock_button_shown(id)) << "the shell hides the undock button itself";
    const std::vector<ambrix::user::ControlRow> pane_children = user.controls(session->logoff_pane);
    ASSERT_EQ(1u, pane_children.size());
    EXPECT_EQ(session->toolbar, pane_children[0].hwnd);
    std::vector<std::string> texts;
    const ambrix::user::Window* toolbar = machine.extension<ambrix::user::WindowManager>().window(session->toolbar);
    for (const auto& button : ambrix::comctl::toolbar_state(*toolbar)->buttons)
      texts.push_back(std::to_string(button.id) + " " + button.text);
    EXPECT_EQ((std::vector<std::string>{"1 Log Off", "2 Turn Off Computer", "4 Undock Computer"}), texts);
    EXPECT_EQ(1, session->menus_built);
  }
  EXPECT_NE(shells.session(0)->process_id, shells.session(1)->process_id);

  // Logging Bob off ends his shell only.
  ASSERT_TRUE(sessions.logoff(1).ended);
  EXPECT_EQ(nullptr, shells.session(1));
  EXPECT_NE(nullptr, shells.session(0));
  EXPECT_FALSE(shells.open_start_menu(1));
  EXPECT_FALSE(shells.click_undock_button(1));
}

TEST(Shell, NoShellWhenTheMachineLacksIt) {
  XpMachine machine({.missing_system_dlls = {"explorer.exe"}});
  ASSERT_EQ(0u, ambrix::session_manager(machine).logon("Alice"));
  machine.run_for(100);
  EXPECT_EQ(nullptr, shell::shell(machine).session(0));
}

TEST(Shell, ShellStateIsBroadcastAtStartAndAfterARebuild) {
  XpMachine machine;
  Receiver::start(machine, false, {});  // a LocalSystem window on session 0's desktop, there before logon
  ASSERT_EQ(0u, ambrix::session_manager(machine).logon("Alice"));
  machine.run_for(100);
  EXPECT_EQ(std::vector<std::string>{"ShellState"}, Receiver::seen);
  ASSERT_TRUE(shell::shell(machine).rebuild_start_menu(0));
  EXPECT_EQ((std::vector<std::string>{"ShellState", "ShellState"}), Receiver::seen);
}

// One session, the hook DLL's hooks installed by a helper program for the whole desktop.
class ShellWithHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_dll::calls.clear();
    hook_dll::gets.clear();
    hook_dll::register_image(machine);
    ASSERT_EQ(0u, ambrix::session_manager(machine).logon("Alice"));
    machine.run_for(100);
    ASSERT_NE(nullptr, shells.session(0));
    hook_dll::shell_thread = shells.session(0)->thread_id;
    Receiver::start(machine, true, kAsAlice);
    ASSERT_TRUE(Receiver::hooked);
    Receiver::seen.clear();
    hook_dll::calls.clear();
  }

  HWND found_by_search() {
    HWND found = nullptr;
    run_program(machine, [&] { found = find_logoff_toolbar(); }, kAsAlice);
    return found;
  }

  // TB_HIDEBUTTON for the undock button sent from a program of the session; its answer.
  LRESULT hide_from_program(bool hide) {
    LRESULT result = 0;
    const HWND toolbar = shells.toolbar(0);
    run_program(
        machine,
        [&] { result = SendMessageA(toolbar, TB_HIDEBUTTON, shell::kUndockButton, MAKELPARAM(hide, 0)); },
        kAsAlice);
    return result;
  }

  // The helper's request to show the button, handled by the hook inside the shell's thread.
  void show_through_hook() {
    const HWND toolbar = shells.toolbar(0);
    run_program(
        machine,
        [&] {
          SendNotifyMessageA(toolbar, RegisterWindowMessageA("TEST_SHOW_UNDOCK"), 0, reinterpret_cast<LPARAM>(toolbar));
        },
        kAsAlice);
    machine.run_for(10);
  }

  XpMachine machine;
  shell::Shell& shells = shell::shell(machine);
};

TEST_F(ShellWithHooks, TheSearchFindsTheLogoffToolbar) {
  EXPECT_EQ(shells.toolbar(0), found_by_search());
  int count = 0;
  BOOL hidden = FALSE;
  const HWND toolbar = shells.toolbar(0);
  run_program(
      machine,
      [&] {
        count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
        hidden = static_cast<BOOL>(SendMessageA(toolbar, TB_ISBUTTONHIDDEN, shell::kUndockButton, 0));
        // The pane and the toolbar have empty titles: a search for another title finds nothing.
        EXPECT_EQ(nullptr, FindWindowExA(GetParent(toolbar), nullptr, "ToolbarWindow32", "Undock"));
      },
      kAsAlice);
  EXPECT_EQ(3, count);
  EXPECT_TRUE(hidden);
}

TEST_F(ShellWithHooks, UndockButtonShownAndHiddenFromOutsideAndFromTheHook) {
  show_through_hook();
  EXPECT_TRUE(shells.undock_button_shown(0));

  EXPECT_TRUE(hide_from_program(true));
  EXPECT_FALSE(shells.undock_button_shown(0));
  EXPECT_TRUE(hide_from_program(false));
  EXPECT_TRUE(shells.undock_button_shown(0));

  hook_dll::calls.clear();
  ASSERT_TRUE(shells.hide_undock_button(0));
  EXPECT_FALSE(shells.undock_button_shown(0));
  EXPECT_EQ(std::vector<std::string>{"hide 4 1"}, hook_dll::calls) << "the shell's own hiding goes through the hook";
}

TEST_F(ShellWithHooks, ClickOnUndockPostsTheCommandToTheTaskbar) {
  EXPECT_FALSE(shells.click_undock_button(0)) << "hidden: nothing to click";
  EXPECT_FALSE(shells.start_menu_open(0));
  EXPECT_EQ(0, shells.session(0)->undock_commands);

  show_through_hook();
  ASSERT_TRUE(shells.click_undock_button(0));
  machine.run_for(10);
  EXPECT_EQ(1, shells.session(0)->undock_commands);
  EXPECT_FALSE(shells.start_menu_open(0)) << "the menu closes on the click";
  EXPECT_EQ(std::vector<std::string>{"410 to Shell_TrayWnd in the shell"}, hook_dll::gets);
  EXPECT_EQ(std::vector<std::string>{"undock report"}, Receiver::seen);

  // A second click, with the menu opened first.
  ASSERT_TRUE(shells.open_start_menu(0));
  ASSERT_TRUE(shells.click_undock_button(0));
  EXPECT_EQ(2, shells.session(0)->undock_commands);
  EXPECT_EQ(2u, hook_dll::gets.size());
}

TEST_F(ShellWithHooks, RebuildAndOpenAsTheShellsThreadHandlesThem) {
  const HWND old_toolbar = shells.toolbar(0);
  show_through_hook();
  hook_dll::calls.clear();
  ASSERT_TRUE(shells.rebuild_start_menu(0));
  // The old toolbar goes; the new menu is made, its toolbar gets its buttons and the undock button
  // is hidden again; the pane is laid out; the taskbar hears of the new shell state.
  const std::vector<std::string> expected = {
      "destroy toolbar",
      "create ShellStartMenu ''",
      "create DesktopLogoffPane ''",
      "create ToolbarWindow32 ''",
      "hide 4 1",
      "item rect 1",
      "setting ShellState",
  };
  EXPECT_EQ(expected, hook_dll::calls);
  EXPECT_FALSE(live(machine, old_toolbar));
  ASSERT_NE(nullptr, shells.toolbar(0));
  EXPECT_NE(old_toolbar, shells.toolbar(0));
  EXPECT_EQ(shells.toolbar(0), found_by_search());
  EXPECT_FALSE(shells.undock_button_shown(0));
  EXPECT_EQ(2, shells.session(0)->menus_built);

  // Every opening lays the pane out again.
  hook_dll::calls.clear();
  ASSERT_TRUE(shells.open_start_menu(0));
  EXPECT_TRUE(shells.start_menu_open(0));
  EXPECT_EQ(std::vector<std::string>{"item rect 1"}, hook_dll::calls);

  // A rebuild of an open menu leaves the new one open.
  ASSERT_TRUE(shells.rebuild_start_menu(0));
  EXPECT_TRUE(shells.start_menu_open(0));
  EXPECT_TRUE(ambrix::user::SimulatedUser(machine).window(shells.start_menu(0)).visible);
  ASSERT_TRUE(shells.close_start_menu(0));
  EXPECT_FALSE(ambrix::user::SimulatedUser(machine).window(shells.start_menu(0)).visible);
}

TEST_F(ShellWithHooks, RemovedMenuStaysAwayUntilOpenedOrRebuilt) {
  const HWND old_toolbar = shells.toolbar(0);
  show_through_hook();
  hook_dll::calls.clear();
  ASSERT_TRUE(shells.remove_start_menu(0));
  // The toolbar goes with the menu, and nothing is built or announced in its place.
  EXPECT_EQ(std::vector<std::string>{"destroy toolbar"}, hook_dll::calls);
  EXPECT_FALSE(live(machine, old_toolbar));
  EXPECT_EQ(nullptr, shells.start_menu(0));
  EXPECT_EQ(nullptr, shells.toolbar(0));
  EXPECT_EQ(nullptr, found_by_search());
  EXPECT_FALSE(shells.undock_button_shown(0));
  EXPECT_FALSE(shells.click_undock_button(0));
  EXPECT_EQ(1, shells.session(0)->menus_built);
  machine.run_for(1000);
  EXPECT_EQ(nullptr, found_by_search()) << "the shell builds no menu by itself";

  // Opening the menu builds it, as a rebuild does, and announces the new shell state.
  hook_dll::calls.clear();
  ASSERT_TRUE(shells.open_start_menu(0));
  const std::vector<std::string> expected = {
      "create ShellStartMenu ''", "create DesktopLogoffPane ''", "create ToolbarWindow32 ''", "hide 4 1",
      "item rect 1",              "setting ShellState",          "item rect 1",
  };
  EXPECT_EQ(expected, hook_dll::calls);
  EXPECT_TRUE(shells.start_menu_open(0));
  EXPECT_EQ(shells.toolbar(0), found_by_search());
  EXPECT_EQ(2, shells.session(0)->menus_built);

  // Removed while open, then rebuilt: the new menu is closed, and an opening builds nothing more.
  ASSERT_TRUE(shells.remove_start_menu(0));
  EXPECT_FALSE(shells.start_menu_open(0));
  ASSERT_TRUE(shells.rebuild_start_menu(0));
  EXPECT_FALSE(shells.start_menu_open(0));
  EXPECT_EQ(3, shells.session(0)->menus_built);
  ASSERT_TRUE(shells.open_start_menu(0));
  EXPECT_EQ(3, shells.session(0)->menus_built);
}

}  // namespace

// QXEEJMD, the Start-menu hook library, on a machine where Alice has logged on: its exports as the
// eject helper calls them (installation, removal, the button status), and its two hooks as the
// shell's thread and other programs' threads meet them, judged by what a stand-in for the helper
// receives at its window. Each case runs on a machine of its own unless it leaves nothing behind.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../platform/support/machine_fixture.h"
#include "shared/names.h"
#include "shell/shell.h"
#include "suite/qxeejmd.h"
#include "user32/window_manager.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

constexpr const char* kLibraryPath = "C:\\Program Files\\Quilmet\\QXE3\\QXEEJMD.dll";
// A class of the helper's program that is not the helper's own.
constexpr const char* kOtherClass = "QXEEJM_OTHER";
constexpr VirtualMs kPatience = 60'000;
const ambrix::testing::ProgramOptions kAsAlice{.account = "Alice", .session_id = 0};

constexpr const char* kMessageNames[] = {
    WM_QXEEJ_SHOWUDBTN_NAME, WM_QXEEJ_HIDEUDBTN_NAME,        WM_QXEEJ_DESTBTN_NAME,     WM_QXEEJ_UNDOCKBTN_NAME,
    WM_QXEEJ_INSTALLHOOK_NAME, WM_QXEEJ_PANEL_WND_REGIST_NAME, WM_QXEEJ_DOCK_CHANGE_NAME, WM_QXEEJ_QXESRV_FIND_NAME,
    WM_QXEEJ_HOOK_MENU_NAME,  WM_QXEEJ_ACT_DLG_NAME,
};

// What each window of the helper's program has received of the library's messages and of
// WM_SETTINGCHANGE, in order, as "how NAME(wParam,lParam)", how being notify, sent or posted.
std::map<HWND, std::vector<std::string>> seen;

std::string message_text(const char* name, WPARAM wparam, LPARAM lparam) {
  return std::string(name) + "(" + std::to_string(wparam) + "," + std::to_string(lparam) + ")";
}

std::string notified(const char* name, WPARAM wparam = 0, LPARAM lparam = 0) {
  return "notify " + message_text(name, wparam, lparam);
}

const std::string kHookMenu = notified(WM_QXEEJ_HOOK_MENU_NAME, 1);
const std::string kUndockReport = notified(WM_QXEEJ_UNDOCKBTN_NAME);
const std::string kWorkAreaChange = "posted WM_SETTINGCHANGE(47,'')";
const std::string kShellStateChange = "notify WM_SETTINGCHANGE(0,'ShellState')";
using Seen = std::vector<std::string>;

std::string destroyed_report(HWND toolbar) {
  return notified(WM_QXEEJ_DESTBTN_NAME, reinterpret_cast<WPARAM>(toolbar));
}

const char* received_as() {
  const DWORD how = InSendMessageEx(nullptr);
  if (how & ISMEX_NOTIFY) return "notify";
  if (how & ISMEX_SEND) return "sent";
  if (how & ISMEX_CALLBACK) return "callback";
  return "posted";
}

LRESULT CALLBACK record_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::string text;
  if (message == WM_SETTINGCHANGE) {
    text = "WM_SETTINGCHANGE(" + std::to_string(wparam) + ",'" +
           (lparam ? reinterpret_cast<const char*>(lparam) : "(null)") + "')";
  }
  for (const char* name : kMessageNames)
    if (message == RegisterWindowMessageA(name)) text = message_text(name, wparam, lparam);
  if (!text.empty()) seen[hwnd].push_back(std::string(received_as()) + " " + text);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The library's messages among what `window` has received.
Seen reports(HWND window) {
  Seen found;
  for (const std::string& entry : seen[window])
    if (entry.find("WM_QXEEJ_") != std::string::npos) found.push_back(entry);
  return found;
}

// The library's messages received by any window of the helper's program.
Seen all_reports() {
  Seen found;
  for (const auto& [window, entries] : seen)
    for (const std::string& entry : reports(window)) found.push_back(entry);
  return found;
}

struct Exports {
  BOOL(WINAPI* check_hook_handle)(void) = nullptr;
  BOOL(WINAPI* install)(HWND, HWND) = nullptr;
  BOOL(WINAPI* uninstall)(void) = nullptr;
  DWORD(WINAPI* button_status)(void) = nullptr;
};

Exports find_exports(HMODULE library) {
  Exports found;
  found.check_hook_handle = reinterpret_cast<BOOL(WINAPI*)(void)>(GetProcAddress(library, "CheckHookHandle"));
  found.install = reinterpret_cast<BOOL(WINAPI*)(HWND, HWND)>(GetProcAddress(library, "QxeHookInst"));
  found.uninstall = reinterpret_cast<BOOL(WINAPI*)(void)>(GetProcAddress(library, "QxeHookUnInst"));
  found.button_status = reinterpret_cast<DWORD(WINAPI*)(void)>(GetProcAddress(library, "UndockBtnStatus"));
  return found;
}

ATOM register_class(const char* name, WNDPROC proc) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = name;
  return RegisterClassA(&window_class);
}

HWND make_popup(LPCSTR class_name, LPCSTR title = "") {
  return CreateWindowExA(0, class_name, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// What a program's own window got of the message under test, by its window procedure.
std::vector<std::pair<UINT, WPARAM>> delivered;

LRESULT CALLBACK delivery_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND || message == WM_SYSCOMMAND) delivered.emplace_back(message, wparam);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// One message posted in a program's thread and taken by GetMessage after `peeks` looks with
// PM_NOREMOVE; sent to a window of `window_class` of the program's own, or to the thread when
// `window_class` is null. Checks that it arrives unchanged.
void take_posted(const char* window_class, UINT message, WPARAM wparam, int peeks) {
  delivered.clear();
  HWND window = nullptr;
  if (window_class) {
    register_class(window_class, delivery_proc);
    window = make_popup(window_class);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(PostMessageA(window, message, wparam, 0));
  } else {
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), message, wparam, 0));
  }
  MSG msg{};
  for (int i = 0; i < peeks; ++i) ASSERT_TRUE(PeekMessageA(&msg, nullptr, message, message, PM_NOREMOVE));
  ASSERT_GT(GetMessageA(&msg, nullptr, message, message), 0);
  EXPECT_EQ(window, msg.hwnd);
  EXPECT_EQ(message, msg.message);
  EXPECT_EQ(wparam, msg.wParam);
  DispatchMessageA(&msg);
  if (window) {
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{message, wparam}}), delivered);
  }
}

// Alice at the console with her shell, and a stand-in for the eject helper: a program of hers that
// loads the library, has a window of the helper's class (the receiver) and serves its message
// loop. on_helper runs code on that program's thread, where the helper calls the exports.
class Desk {
 public:
  Desk() { suite::register_qxeejmd(machine); }

  // With `hooked`, the helper has installed the hooks for the whole desktop with the receiver.
  void start(bool hooked) {
    seen.clear();
    ASSERT_EQ(0u, session_manager(machine).logon("Alice"));
    machine.run_for(100);
    ASSERT_NE(nullptr, shells.session(0));
    ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, [this] { helper_main(); }),
                                   kAsAlice);
    ASSERT_TRUE(machine.run_until([this] { return receiver != nullptr; }, kPatience));
    helper_thread = machine.extension<user::WindowManager>().window(receiver)->thread;
    if (hooked) {
      ASSERT_TRUE(install(nullptr, receiver));
    }
    seen.clear();
  }

  void on_helper(const std::function<void()>& task) {
    bool done = false;
    machine.extension<user::WindowManager>().run_on_thread(*helper_thread, [&] {
      task();
      done = true;
    });
    ASSERT_TRUE(machine.run_until([&] { return done; }, kPatience));
  }

  BOOL install(HWND target, HWND to) {
    BOOL result = FALSE;
    on_helper([&] { result = exports.install(target, to); });
    return result;
  }
  BOOL uninstall() {
    BOOL result = FALSE;
    on_helper([&] { result = exports.uninstall(); });
    return result;
  }
  BOOL hooked() {
    BOOL result = FALSE;
    on_helper([&] { result = exports.check_hook_handle(); });
    return result;
  }
  DWORD button_status() {
    DWORD result = 0;
    on_helper([&] { result = exports.button_status(); });
    return result;
  }
  // Another top-level window of the helper's program.
  HWND make_window(const char* class_name) {
    HWND made = nullptr;
    on_helper([&] { made = make_popup(class_name); });
    return made;
  }

  // Runs `body` as a new program of Alice's, to its end.
  void in_session(std::function<void()> body) { ambrix::testing::run_program(machine, std::move(body), kAsAlice); }

  // The helper's requests, sent to the log-off toolbar as the helper sends them.
  void notify_toolbar(const char* name, WPARAM wparam, LPARAM lparam) {
    const HWND toolbar = shells.toolbar(0);
    in_session([&] { SendNotifyMessageA(toolbar, RegisterWindowMessageA(name), wparam, lparam); });
  }
  void show_button() { notify_toolbar(WM_QXEEJ_SHOWUDBTN_NAME, 0, reinterpret_cast<LPARAM>(shells.toolbar(0))); }
  void hide_button() { notify_toolbar(WM_QXEEJ_HIDEUDBTN_NAME, 0, reinterpret_cast<LPARAM>(shells.toolbar(0))); }
  void register_panel(HWND window) {
    notify_toolbar(WM_QXEEJ_PANEL_WND_REGIST_NAME, reinterpret_cast<WPARAM>(window), 0);
  }

  // TB_HIDEBUTTON sent to the log-off toolbar by another program of the session.
  void hide_from_program(WPARAM button, BOOL hide) {
    const HWND toolbar = shells.toolbar(0);
    in_session([&] { SendMessageA(toolbar, TB_HIDEBUTTON, button, MAKELPARAM(hide, 0)); });
  }
  void post_undock_command() {
    const HWND taskbar = shells.taskbar(0);
    in_session([&] { PostMessageA(taskbar, WM_COMMAND, shell::kUndockCommand, 0); });
  }
  // A WM_DESTROY sent by hand to a live window: to the hooks it is a window of that handle going.
  void send_destroy(HWND window) {
    in_session([&] { SendMessageA(window, WM_DESTROY, 0, 0); });
  }

  XpMachine machine;
  shell::Shell& shells = shell::shell(machine);
  Exports exports;
  HWND receiver = nullptr;
  Thread* helper_thread = nullptr;

 private:
  void helper_main() {
    HMODULE library = LoadLibraryA(kLibraryPath);
    EXPECT_NE(nullptr, library);
    exports = find_exports(library);
    register_class(QXEEJM_CLASS, record_proc);
    register_class(kOtherClass, record_proc);
    receiver = make_popup(QXEEJM_CLASS, QXEEJM_WINDOW_TITLE);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  }
};

// Installation and removal as the helper meets them, with one receiver replacing another and the
// registered toolbar outliving a removal.
TEST(MenuHookTest, InstallationAndRemoval) {
  Desk desk;
  ASSERT_NO_FATAL_FAILURE(desk.start(false));
  const HWND first = desk.receiver;
  const HWND second = desk.make_window(QXEEJM_CLASS);

  desk.on_helper([] {
    const HMODULE library = GetModuleHandleA("QXEEJMD.dll");
    const struct {
      WORD ordinal;
      const char* name;
    } exports[] = {
        {1, "CheckHookHandle"}, {2, "DllMain"}, {3, "QxeHookInst"}, {4, "QxeHookUnInst"}, {5, "UndockBtnStatus"},
    };
    for (const auto& e : exports) {
      EXPECT_NE(nullptr, GetProcAddress(library, e.name)) << e.name;
      EXPECT_EQ(GetProcAddress(library, e.name), GetProcAddress(library, MAKEINTRESOURCEA(e.ordinal))) << e.name;
    }
  });
  EXPECT_FALSE(desk.hooked()) << "nothing installed at load";
  EXPECT_EQ(static_cast<DWORD>(UDBTN_HIDDEN), desk.button_status()) << "hidden at load";
  EXPECT_FALSE(desk.uninstall()) << "nothing to remove";

  desk.on_helper([&] {
    EXPECT_TRUE(desk.exports.install(nullptr, first));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "without a target the installer's queue is woken";
    EXPECT_EQ(static_cast<UINT>(WM_NULL), msg.message);
    EXPECT_EQ(nullptr, msg.hwnd);
  });
  EXPECT_TRUE(desk.hooked());

  // A second installation fails, yet its receiver is the one that hears from now on.
  EXPECT_FALSE(desk.install(nullptr, second));
  EXPECT_TRUE(desk.hooked());
  desk.post_undock_command();
  EXPECT_EQ(Seen{}, reports(first));
  EXPECT_EQ(Seen{kUndockReport}, reports(second));

  desk.show_button();
  EXPECT_EQ(static_cast<DWORD>(UDBTN_SHOWN), desk.button_status());
  const HWND old_toolbar = desk.shells.toolbar(0);
  desk.register_panel(old_toolbar);
  EXPECT_TRUE(desk.uninstall());
  EXPECT_FALSE(desk.hooked());
  EXPECT_EQ(static_cast<DWORD>(UDBTN_HIDDEN), desk.button_status()) << "removal marks the button hidden";
  EXPECT_FALSE(desk.uninstall()) << "removed already";
  seen.clear();
  desk.post_undock_command();
  EXPECT_EQ(Seen{}, all_reports()) << "no hooks, no reports";

  // A fresh installation works, and the toolbar registered before the removal is still known.
  EXPECT_TRUE(desk.install(nullptr, first));
  ASSERT_TRUE(desk.shells.rebuild_start_menu(0));
  EXPECT_EQ((Seen{destroyed_report(old_toolbar), kHookMenu}), reports(first));
  EXPECT_EQ(Seen{}, reports(second));
}

// Hooks end with the thread that set them; the library keeps their handles until a removal, which
// then fails but clears them, so that the next installation works.
TEST(MenuHookTest, HandlesOfAnEndedInstallerAreClearedByRemoval) {
  Desk desk;
  ASSERT_NO_FATAL_FAILURE(desk.start(false));
  const HWND receiver = desk.receiver;
  desk.in_session([&] { EXPECT_TRUE(find_exports(LoadLibraryA(kLibraryPath)).install(nullptr, receiver)); });

  EXPECT_TRUE(desk.hooked()) << "the handles are still recorded";
  desk.post_undock_command();
  EXPECT_EQ(Seen{}, reports(receiver)) << "the hooks themselves are gone";
  EXPECT_FALSE(desk.install(nullptr, receiver)) << "recorded handles block an installation";
  EXPECT_FALSE(desk.uninstall()) << "neither hook can be removed";
  EXPECT_FALSE(desk.hooked());
  EXPECT_TRUE(desk.install(nullptr, receiver));
  desk.post_undock_command();
  EXPECT_EQ(Seen{kUndockReport}, reports(receiver));
}

// With a target window the hooks watch that window's thread alone.
TEST(MenuHookTest, TargetWindowHooksItsThreadOnly) {
  Desk desk;
  ASSERT_NO_FATAL_FAILURE(desk.start(false));
  EXPECT_TRUE(desk.install(desk.shells.taskbar(0), desk.receiver));
  EXPECT_TRUE(desk.hooked());
  desk.post_undock_command();
  EXPECT_EQ(Seen{kUndockReport}, reports(desk.receiver)) << "the shell's thread is hooked";
  seen.clear();
  desk.in_session([] { take_posted(SHELL_TASKBAR_CLASS, WM_COMMAND, SHELL_UNDOCK_COMMAND, 0); });
  EXPECT_EQ(Seen{}, reports(desk.receiver)) << "another program's thread is not";
}

enum class Act { kShow, kHide, kShellHides, kProgramHidesUndock, kProgramShowsUndock, kProgramHidesLogOff };

struct ButtonCase {
  const char* name;
  std::vector<Act> acts;
  Seen seen;  // by the receiver
  DWORD status;
  bool shown;
};

// The helper shows and hides the undock button through the hooks, and hears when the shell hides
// it again while the helper wants it shown.
TEST(MenuHookTest, UndockButtonShownAndHiddenInTheShell) {
  const ButtonCase cases[] = {
      {"shown, then hidden by the shell",
       {Act::kShow, Act::kShellHides},
       {kWorkAreaChange, kHookMenu},
       UDBTN_SHOWN,
       false},
      {"shown and left", {Act::kShow}, {kWorkAreaChange}, UDBTN_SHOWN, true},
      {"hidden, then hidden by the shell", {Act::kHide, Act::kShellHides}, {kWorkAreaChange}, UDBTN_HIDDEN, false},
      {"shown, hidden, then hidden by the shell",
       {Act::kShow, Act::kHide, Act::kShellHides},
       {kWorkAreaChange, kWorkAreaChange},
       UDBTN_HIDDEN,
       false},
      {"shown, then hidden by the shell twice",
       {Act::kShow, Act::kShellHides, Act::kShellHides},
       {kWorkAreaChange, kHookMenu, kHookMenu},
       UDBTN_SHOWN,
       false},
      {"shown, then hidden by another program",
       {Act::kShow, Act::kProgramHidesUndock},
       {kWorkAreaChange, kHookMenu},
       UDBTN_SHOWN,
       false},
      {"shown, then shown again by another program",
       {Act::kShow, Act::kProgramShowsUndock},
       {kWorkAreaChange},
       UDBTN_SHOWN,
       true},
      {"shown, then another button hidden",
       {Act::kShow, Act::kProgramHidesLogOff},
       {kWorkAreaChange},
       UDBTN_SHOWN,
       true},
      {"shown by another program, then hidden by the shell",
       {Act::kProgramShowsUndock, Act::kShellHides},
       {},
       UDBTN_HIDDEN,
       false},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    ASSERT_NO_FATAL_FAILURE(desk.start(true));
    for (Act act : c.acts) {
      switch (act) {
        case Act::kShow: desk.show_button(); break;
        case Act::kHide: desk.hide_button(); break;
        case Act::kShellHides: ASSERT_TRUE(desk.shells.hide_undock_button(0)); break;
        case Act::kProgramHidesUndock: desk.hide_from_program(shell::kUndockButton, TRUE); break;
        case Act::kProgramShowsUndock: desk.hide_from_program(shell::kUndockButton, FALSE); break;
        case Act::kProgramHidesLogOff: desk.hide_from_program(shell::kLogOffButton, TRUE); break;
      }
    }
    EXPECT_EQ(c.seen, seen[desk.receiver]);
    EXPECT_EQ(c.status, desk.button_status());
    EXPECT_EQ(c.shown, desk.shells.undock_button_shown(0));
  }
}

enum class Registered { kOldToolbar, kTaskbar, kNothing };

struct RebuildCase {
  const char* name;
  bool button_shown;  // by the helper before the rebuild
  Registered registered;
};

// The shell throws its Start menu away and builds a new one: the registered toolbar's end is
// reported once, and so is the new pane's first layout.
TEST(MenuHookTest, StartMenuRebuiltByTheShell) {
  const RebuildCase cases[] = {
      {"registered toolbar, button hidden", false, Registered::kOldToolbar},
      {"registered toolbar, button shown", true, Registered::kOldToolbar},
      {"another window registered", false, Registered::kTaskbar},
      {"nothing registered", false, Registered::kNothing},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    ASSERT_NO_FATAL_FAILURE(desk.start(true));
    const HWND old_toolbar = desk.shells.toolbar(0);
    if (c.button_shown) desk.show_button();
    if (c.registered != Registered::kNothing)
      desk.register_panel(c.registered == Registered::kOldToolbar ? old_toolbar : desk.shells.taskbar(0));
    // Each rebuild hides the new toolbar's undock button, which is news while the helper wants it
    // shown, and lays the new pane out once.
    Seen built(c.button_shown ? 2 : 1, kHookMenu);
    built.push_back(kShellStateChange);

    seen.clear();
    ASSERT_TRUE(desk.shells.rebuild_start_menu(0));
    Seen expected = built;
    if (c.registered == Registered::kOldToolbar) expected.insert(expected.begin(), destroyed_report(old_toolbar));
    EXPECT_EQ(expected, seen[desk.receiver]);

    // Later layouts of the same pane are not reported; the next rebuild reports its own pane, and
    // no toolbar, since the registration ended with the old one.
    seen.clear();
    ASSERT_TRUE(desk.shells.open_start_menu(0));
    EXPECT_EQ(Seen{}, seen[desk.receiver]);
    ASSERT_TRUE(desk.shells.rebuild_start_menu(0));
    EXPECT_EQ(built, seen[desk.receiver]);
  }
}

struct PaneCase {
  const char* name;
  const char* registered_class;
  LPCSTR create_class;  // null: by the registered class's atom
  const char* title;
  std::vector<WPARAM> item_queries;
  bool query_from_another_program;
  int reports;
};

// A log-off pane's creation is recognised by its creation data alone, in any hooked thread; the
// first query for item 1's rectangle in the same process is then reported.
TEST(MenuHookTest, LogoffPaneCreationSeenInAProgramsOwnThread) {
  const PaneCase cases[] = {
      {"pane", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, "", {1}, false, 1},
      {"pane with a title", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, "Log Off", {1}, false, 1},
      {"pane queried twice", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, "", {1, 1}, false, 1},
      {"other items", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, "", {2, 0}, false, 0},
      {"other items, then item 1", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, "", {2, 0, 1}, false, 1},
      {"pane without a title", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, nullptr, {1}, false, 0},
      {"pane made by its class atom", SHELL_LOGOFF_PANE_CLASS, nullptr, "", {1}, false, 0},
      {"class name in other case", SHELL_LOGOFF_PANE_CLASS, "desktoplogoffpane", "", {1}, false, 0},
      {"longer class name", "DesktopLogoffPaneX", "DesktopLogoffPaneX", "", {1}, false, 0},
      {"shorter class name", "DesktopLogoff", "DesktopLogoff", "", {1}, false, 0},
      {"queried by another program", SHELL_LOGOFF_PANE_CLASS, SHELL_LOGOFF_PANE_CLASS, "", {1}, true, 0},
  };
  Desk desk;
  ASSERT_NO_FATAL_FAILURE(desk.start(true));
  for (const PaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    HWND pane = nullptr;
    desk.in_session([&] {
      const ATOM atom = register_class(c.registered_class, DefWindowProcA);
      ASSERT_NE(0, atom);
      pane = make_popup(c.create_class ? c.create_class : MAKEINTATOM(atom), c.title);
      ASSERT_NE(nullptr, pane);
      if (c.query_from_another_program) return;
      for (WPARAM item : c.item_queries) {
        RECT rect{};
        SendMessageA(pane, TB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect));
      }
    });
    if (c.query_from_another_program) {
      desk.in_session([&] {
        register_class("Plain", DefWindowProcA);
        RECT rect{};
        SendMessageA(make_popup("Plain"), TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect));
      });
    }
    EXPECT_EQ(Seen(c.reports, kHookMenu), reports(desk.receiver));
  }
  // A pane in another program leaves the shell's own layouts unreported.
  seen.clear();
  ASSERT_TRUE(desk.shells.open_start_menu(0));
  EXPECT_EQ(Seen{}, reports(desk.receiver));
}

// The shell's undock command is reported on its way to the taskbar, which still gets it.
TEST(MenuHookTest, UndockClickReportedAndTheTaskbarStillGetsIt) {
  Desk desk;
  ASSERT_NO_FATAL_FAILURE(desk.start(true));
  desk.show_button();
  seen.clear();
  ASSERT_TRUE(desk.shells.click_undock_button(0));
  EXPECT_EQ(Seen{kUndockReport}, seen[desk.receiver]);
  EXPECT_EQ(1, desk.shells.session(0)->undock_commands);
}

struct CommandCase {
  const char* name;
  const char* window_class;  // of the program's own window; null: a thread message
  UINT message;
  WPARAM wparam;
  int peeks;
  int reports;
};

// The undock command is recognised in any hooked thread by its window's class, each time a
// message retrieval takes it, and reaches the window unchanged whatever it is.
TEST(MenuHookTest, UndockCommandInAProgramsOwnThread) {
  const CommandCase cases[] = {
      {"to a window of the taskbar's class", "Shell_TrayWnd", WM_COMMAND, 410, 0, 1},
      {"class name in other case", "SHELL_TRAYWND", WM_COMMAND, 410, 0, 1},
      {"looked at, then taken", "Shell_TrayWnd", WM_COMMAND, 410, 1, 2},
      {"looked at twice, then taken", "Shell_TrayWnd", WM_COMMAND, 410, 2, 3},
      {"to a window of another class", "Shell_TrayWndX", WM_COMMAND, 410, 0, 0},
      {"a notification code in the high word", "Shell_TrayWnd", WM_COMMAND, MAKEWPARAM(410, 1), 0, 0},
      {"another command", "Shell_TrayWnd", WM_COMMAND, 411, 0, 0},
      {"another message", "Shell_TrayWnd", WM_SYSCOMMAND, 410, 0, 0},
      {"to the thread", nullptr, WM_COMMAND, 410, 0, 0},
  };
  Desk desk;
  ASSERT_NO_FATAL_FAILURE(desk.start(true));
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    desk.in_session([&] { take_posted(c.window_class, c.message, c.wparam, c.peeks); });
    EXPECT_EQ(Seen(c.reports, kUndockReport), reports(desk.receiver));
  }
}

enum class Lost { kDestroyed, kOtherClass, kNoWindow };

// With no live receiver of the helper's class nothing is reported, and nothing seen meanwhile is
// kept for later: a pane's first layout and the registered toolbar are forgotten all the same.
TEST(MenuHookTest, NoReportsWithoutALiveReceiver) {
  const struct {
    const char* name;
    Lost lost;
  } cases[] = {{"receiver destroyed", Lost::kDestroyed},
               {"receiver of another class", Lost::kOtherClass},
               {"no receiver", Lost::kNoWindow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    ASSERT_NO_FATAL_FAILURE(desk.start(true));
    switch (c.lost) {
      case Lost::kDestroyed: desk.on_helper([&] { EXPECT_TRUE(DestroyWindow(desk.receiver)); }); break;
      case Lost::kOtherClass: EXPECT_FALSE(desk.install(nullptr, desk.make_window(kOtherClass))); break;
      case Lost::kNoWindow: EXPECT_FALSE(desk.install(nullptr, nullptr)); break;
    }
    desk.show_button();
    ASSERT_TRUE(desk.shells.hide_undock_button(0));
    desk.show_button();
    ASSERT_TRUE(desk.shells.click_undock_button(0));
    desk.register_panel(desk.shells.toolbar(0));
    ASSERT_TRUE(desk.shells.rebuild_start_menu(0));
    const HWND taskbar = desk.shells.taskbar(0);
    desk.register_panel(taskbar);
    desk.send_destroy(taskbar);
    EXPECT_EQ(Seen{}, all_reports());
    EXPECT_EQ(static_cast<DWORD>(UDBTN_SHOWN), desk.button_status());

    // A live receiver again; the hooks stayed.
    const HWND fresh = desk.make_window(QXEEJM_CLASS);
    EXPECT_FALSE(desk.install(nullptr, fresh));
    seen.clear();
    ASSERT_TRUE(desk.shells.open_start_menu(0));
    desk.send_destroy(taskbar);
    ASSERT_TRUE(desk.shells.hide_undock_button(0));
    EXPECT_EQ(Seen{kHookMenu}, reports(fresh)) << "only the shell's hiding, not the pane or the taskbar";
  }
}

// A global hook DLL installed before the library's hooks, so that its hooks come after them in
// each chain and see what they pass on.
namespace later_hooks {
constexpr const char* kPath = "C:\\test\\laterhooks.dll";
std::vector<std::string> seen;

LRESULT CALLBACK get_message(int code, WPARAM wparam, LPARAM lparam) {
  const auto* msg = reinterpret_cast<const MSG*>(lparam);
  if (code >= 0 && msg->message == WM_COMMAND) seen.push_back("get WM_COMMAND " + std::to_string(msg->wParam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK call_window(int code, WPARAM wparam, LPARAM lparam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code >= 0 && sent->message == TB_GETITEMRECT)
    seen.push_back("call TB_GETITEMRECT " + std::to_string(sent->wParam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void register_image(Machine& machine) {
  Image dll;
  dll.path = kPath;
  dll.is_dll = true;
  dll.exports = {{"get_message", 0, reinterpret_cast<FARPROC>(&get_message)},
                 {"call_window", 0, reinterpret_cast<FARPROC>(&call_window)}};
  machine.register_image(std::move(dll));
}
}  // namespace later_hooks

// Both hooks pass every message on to the hooks after them, except the undock command, which the
// get-message hook keeps from them (the window still gets it).
TEST(MenuHookTest, LaterHooksSeeAllButTheUndockCommand) {
  Desk desk;
  later_hooks::register_image(desk.machine);
  later_hooks::seen.clear();
  ASSERT_NO_FATAL_FAILURE(desk.start(false));
  desk.on_helper([&] {
    const HMODULE dll = LoadLibraryA(later_hooks::kPath);
    ASSERT_NE(nullptr, dll);
    const auto get_message = reinterpret_cast<HOOKPROC>(GetProcAddress(dll, "get_message"));
    const auto call_window = reinterpret_cast<HOOKPROC>(GetProcAddress(dll, "call_window"));
    ASSERT_TRUE(SetWindowsHookExA(WH_GETMESSAGE, get_message, dll, 0));
    ASSERT_TRUE(SetWindowsHookExA(WH_CALLWNDPROC, call_window, dll, 0));
    EXPECT_TRUE(desk.exports.install(nullptr, desk.receiver));
  });
  desk.in_session([] {
    take_posted(SHELL_TASKBAR_CLASS, WM_COMMAND, 411, 0);
    take_posted(SHELL_TASKBAR_CLASS, WM_COMMAND, SHELL_UNDOCK_COMMAND, 0);
    RECT rect{};
    SendMessageA(make_popup(SHELL_TASKBAR_CLASS), TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect));
  });
  EXPECT_EQ((std::vector<std::string>{"get WM_COMMAND 411", "call TB_GETITEMRECT 1"}), later_hooks::seen);
  EXPECT_EQ(Seen{kUndockReport}, reports(desk.receiver));
}

}  // namespace
}  // namespace ambrix

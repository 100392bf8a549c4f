// Focus, activation and the foreground: SetFocus and SetActiveWindow message sequences within a
// thread and across attached threads, activation passing on when windows are hidden or
// destroyed, SetWindowPos, and the foreground lock's rules as a table of cases.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "user32/focus.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessStart;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::user::focus_manager;

namespace {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// What the recording windows saw, from every thread; the baton makes one list safe to share.
std::vector<Seen> seen;
// The windows' titles, for messages about windows that are gone.
std::map<HWND, std::string> titles;

bool recorded(UINT message) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_NCACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_SHOWWINDOW:
    case WM_DESTROY: return true;
    default: return false;
  }
}

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (recorded(message)) seen.push_back({hwnd, message, wparam, lparam});
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Records too, but keeps WM_ACTIVATE from DefWindowProc, so it never takes the focus itself.
LRESULT CALLBACK activate_swallowing_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ACTIVATE) {
    seen.push_back({hwnd, message, wparam, lparam});
    return 0;
  }
  return recording_proc(hwnd, message, wparam, lparam);
}

HWND make_window(const char* title, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr,
                 WNDPROC proc = recording_proc) {
  const char* class_name = proc == recording_proc ? "FocusRecorder" : "FocusSwallower";
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = class_name;
  RegisterClassA(&window_class);  // fails harmlessly when it exists
  HWND hwnd = CreateWindowExA(0, class_name, title, style, 0, 0, 200, 100, parent, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  titles[hwnd] = title;
  return hwnd;
}

Seen show(HWND hwnd, BOOL shown) { return {hwnd, WM_SHOWWINDOW, static_cast<WPARAM>(shown), 0}; }
Seen ncactivate(HWND hwnd, BOOL active) { return {hwnd, WM_NCACTIVATE, static_cast<WPARAM>(active), 0}; }
Seen activate(HWND hwnd, WORD state, HWND other) {
  return {hwnd, WM_ACTIVATE, MAKEWPARAM(state, 0), reinterpret_cast<LPARAM>(other)};
}
Seen activate_app(HWND hwnd, BOOL active, DWORD other_thread) {
  return {hwnd, WM_ACTIVATEAPP, static_cast<WPARAM>(active), static_cast<LPARAM>(other_thread)};
}
Seen set_focus(HWND hwnd, HWND previous) { return {hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0}; }
Seen kill_focus(HWND hwnd, HWND next) { return {hwnd, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0}; }
Seen destroyed(HWND hwnd) { return {hwnd, WM_DESTROY, 0, 0}; }

std::string describe(const Seen& message) {
  const char* name = message.message == WM_SETFOCUS      ? "WM_SETFOCUS"
                     : message.message == WM_KILLFOCUS   ? "WM_KILLFOCUS"
                     : message.message == WM_ACTIVATE    ? "WM_ACTIVATE"
                     : message.message == WM_NCACTIVATE  ? "WM_NCACTIVATE"
                     : message.message == WM_ACTIVATEAPP ? "WM_ACTIVATEAPP"
                     : message.message == WM_SHOWWINDOW  ? "WM_SHOWWINDOW"
                     : message.message == WM_DESTROY     ? "WM_DESTROY"
                                                         : "?";
  auto title = [](WPARAM value) {
    auto it = titles.find(reinterpret_cast<HWND>(value));
    return value && it != titles.end() ? it->second : std::to_string(value);
  };
  // Window handles among the parameters show as titles too.
  const bool window_wparam = message.message == WM_SETFOCUS || message.message == WM_KILLFOCUS;
  const bool window_lparam = message.message == WM_ACTIVATE;
  return title(reinterpret_cast<WPARAM>(message.hwnd)) + " " + name + " " +
         (window_wparam ? title(message.wparam) : std::to_string(message.wparam)) + " " +
         (window_lparam ? title(static_cast<WPARAM>(message.lparam)) : std::to_string(message.lparam));
}

void expect_sequence(const std::vector<Seen>& expected, const char* what) {
  std::string got, wanted;
  for (const Seen& message : seen) got += "\n  " + describe(message);
  for (const Seen& message : expected) wanted += "\n  " + describe(message);
  EXPECT_EQ(wanted, got) << what;
  seen.clear();
}

// A second thread of the test program with one window and a message loop.
struct OtherThread {
  HWND window = nullptr;
  DWORD id = 0;
  HANDLE thread = nullptr;
  HANDLE ready = nullptr;

  void start(const char* title) {
    ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    name = title;
    thread = CreateThread(nullptr, 0, main, this, 0, &id);
    WaitForSingleObject(ready, 5000);
  }
  void stop() {
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  }

 private:
  static DWORD WINAPI main(LPVOID parameter) {
    auto* self = static_cast<OtherThread*>(parameter);
    self->window = make_window(self->name);
    SetEvent(self->ready);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
  }
  const char* name = "";
};

// Lets other threads handle what was sent to them without the caller waiting for it.
void let_others_run() { Sleep(10); }

}  // namespace

TEST(User32Focus, SetFocusAndSetActiveWindowWithinAThread) {
  XpMachine machine;
  run_program(machine, [] {
    HWND a = make_window("A");
    HWND c = make_window("C", WS_CHILD | WS_VISIBLE, a);
    seen.clear();
    ShowWindow(a, SW_SHOW);
    expect_sequence({show(a, TRUE), activate_app(a, TRUE, 0), ncactivate(a, TRUE), activate(a, WA_ACTIVE, nullptr),
                     set_focus(a, nullptr)},
                    "the first window shown");
    EXPECT_EQ(a, GetActiveWindow());
    EXPECT_EQ(a, GetFocus());
    EXPECT_EQ(a, GetForegroundWindow());

    EXPECT_EQ(a, SetFocus(c));
    expect_sequence({kill_focus(a, c), set_focus(c, a)}, "focus to a child");
    EXPECT_EQ(c, SetFocus(c));
    expect_sequence({}, "focus to the focused window");

    HWND b = make_window("B");
    seen.clear();
    EXPECT_EQ(a, SetActiveWindow(b));
    expect_sequence({ncactivate(a, FALSE), activate(a, WA_INACTIVE, b), ncactivate(b, TRUE),
                     activate(b, WA_ACTIVE, a), kill_focus(c, b), set_focus(b, c)},
                    "SetActiveWindow");
    EXPECT_EQ(b, GetActiveWindow());
    EXPECT_EQ(b, GetForegroundWindow()) << "the foreground input's active window is the foreground window";

    EXPECT_EQ(b, SetFocus(c));
    expect_sequence({ncactivate(b, FALSE), activate(b, WA_INACTIVE, a), ncactivate(a, TRUE),
                     activate(a, WA_ACTIVE, b), kill_focus(b, a), set_focus(a, b), kill_focus(a, c), set_focus(c, a)},
                    "focus to a child of an inactive window activates that window first");
    EXPECT_EQ(a, GetActiveWindow());

    EXPECT_EQ(c, SetFocus(nullptr));
    expect_sequence({kill_focus(c, nullptr)}, "SetFocus(NULL)");
    EXPECT_EQ(nullptr, GetFocus());
    EXPECT_EQ(a, GetActiveWindow());

    EXPECT_EQ(a, SetActiveWindow(nullptr));
    expect_sequence({ncactivate(a, FALSE), activate(a, WA_INACTIVE, nullptr)}, "SetActiveWindow(NULL)");
    EXPECT_EQ(nullptr, GetActiveWindow());
    EXPECT_EQ(nullptr, GetForegroundWindow());

    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, SetFocus(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  });
}

TEST(User32Focus, ActivationMovesOnWhenTheActiveWindowGoes) {
  XpMachine machine;
  run_program(machine, [] {
    HWND owner = make_window("Owner");
    ShowWindow(owner, SW_SHOW);
    HWND edit = make_window("Edit", WS_CHILD | WS_VISIBLE, owner);
    HWND dialog = make_window("Dialog", WS_POPUP, owner);
    ShowWindow(dialog, SW_SHOW);
    ASSERT_EQ(dialog, GetFocus());
    seen.clear();
    DestroyWindow(dialog);
    expect_sequence({show(dialog, FALSE), ncactivate(dialog, FALSE), activate(dialog, WA_INACTIVE, owner),
                     ncactivate(owner, TRUE), activate(owner, WA_ACTIVE, dialog), kill_focus(dialog, owner),
                     set_focus(owner, dialog), destroyed(dialog)},
                    "an owned window destroyed: its owner is activated before WM_DESTROY");
    EXPECT_EQ(owner, GetActiveWindow());
    EXPECT_EQ(owner, GetFocus());

    SetFocus(edit);
    seen.clear();
    DestroyWindow(edit);
    expect_sequence({show(edit, FALSE), destroyed(edit)}, "a focused child destroyed: no WM_KILLFOCUS");
    EXPECT_EQ(nullptr, GetFocus()) << "the focus goes with the window";
    EXPECT_EQ(owner, GetActiveWindow());

    HWND other = make_window("Other");
    ShowWindow(other, SW_SHOWNA);
    EXPECT_EQ(owner, GetActiveWindow()) << "SW_SHOWNA does not activate";
    seen.clear();
    ShowWindow(owner, SW_HIDE);
    expect_sequence({show(owner, FALSE), ncactivate(owner, FALSE), activate(owner, WA_INACTIVE, other),
                     ncactivate(other, TRUE), activate(other, WA_ACTIVE, owner), set_focus(other, nullptr)},
                    "the active window hidden: the next visible window takes over");
    EXPECT_EQ(other, GetForegroundWindow());

    ShowWindow(other, SW_HIDE);
    expect_sequence({show(other, FALSE), ncactivate(other, FALSE), activate(other, WA_INACTIVE, nullptr),
                     kill_focus(other, nullptr)},
                    "the last visible window hidden");
    EXPECT_EQ(nullptr, GetActiveWindow());
    EXPECT_EQ(nullptr, GetFocus());
    EXPECT_EQ(nullptr, GetForegroundWindow());

    // A window that keeps WM_ACTIVATE from DefWindowProc is activated but leaves nobody focused.
    HWND focused = make_window("Focused");
    ShowWindow(focused, SW_SHOW);
    HWND swallower = make_window("Swallower", WS_OVERLAPPEDWINDOW, nullptr, activate_swallowing_proc);
    seen.clear();
    SetActiveWindow(swallower);
    expect_sequence({ncactivate(focused, FALSE), activate(focused, WA_INACTIVE, swallower),
                     ncactivate(swallower, TRUE), activate(swallower, WA_ACTIVE, focused),
                     kill_focus(focused, nullptr)},
                    "WM_ACTIVATE not passed on");
    EXPECT_EQ(swallower, GetActiveWindow());
    EXPECT_EQ(nullptr, GetFocus());
  });
}

TEST(User32Focus, AttachedThreadsShareFocusAndActivation) {
  XpMachine machine;
  run_program(machine, [&machine] {
    HWND a = make_window("A");
    ShowWindow(a, SW_SHOW);
    OtherThread other;
    other.start("W");
    HWND w = other.window;
    const DWORD me = GetCurrentThreadId();

    // Not attached: another thread's window is out of reach.
    seen.clear();
    EXPECT_EQ(nullptr, SetFocus(w));
    EXPECT_EQ(nullptr, SetActiveWindow(w));
    expect_sequence({}, "SetFocus and SetActiveWindow to another thread's window");
    EXPECT_EQ(a, GetFocus());

    EXPECT_FALSE(AttachThreadInput(me, me, TRUE)) << "a thread cannot attach to itself";
    EXPECT_FALSE(AttachThreadInput(other.id, me, FALSE)) << "not attached";
    EXPECT_FALSE(AttachThreadInput(other.id, 0x7ffffff0, TRUE)) << "no such thread";
    ASSERT_TRUE(AttachThreadInput(other.id, me, TRUE));
    EXPECT_TRUE(AttachThreadInput(other.id, me, TRUE)) << "attaching twice";

    // Attached: one active window and one focus; messages between the threads are waited for.
    seen.clear();
    EXPECT_EQ(a, SetFocus(w));
    expect_sequence({ncactivate(a, FALSE), activate(a, WA_INACTIVE, w), activate_app(a, FALSE, other.id),
                     activate_app(w, TRUE, me), ncactivate(w, TRUE), activate(w, WA_ACTIVE, a), kill_focus(a, w),
                     set_focus(w, a)},
                    "SetFocus to an attached thread's window");
    EXPECT_EQ(w, GetFocus());
    EXPECT_EQ(w, GetActiveWindow());
    EXPECT_EQ(w, GetForegroundWindow());

    EXPECT_EQ(w, SetActiveWindow(a));
    expect_sequence({ncactivate(w, FALSE), activate(w, WA_INACTIVE, a), activate_app(w, FALSE, me),
                     activate_app(a, TRUE, other.id), ncactivate(a, TRUE), activate(a, WA_ACTIVE, w),
                     kill_focus(w, a), set_focus(a, w)},
                    "SetActiveWindow back to the caller's window");

    // Detached: each thread keeps what is its own.
    SetFocus(w);
    ASSERT_TRUE(AttachThreadInput(other.id, me, FALSE));
    EXPECT_EQ(nullptr, GetFocus());
    EXPECT_EQ(nullptr, GetActiveWindow());
    EXPECT_EQ(w, GetForegroundWindow());
    EXPECT_EQ(w, focus_manager(machine).focus_of_thread(other.id));
    other.stop();
  });
}

TEST(User32Focus, TheForegroundMovesToAnotherThreadWithoutWaitingForIt) {
  XpMachine machine;
  run_program(machine, [&machine] {
    HWND a = make_window("A");
    ShowWindow(a, SW_SHOW);
    OtherThread other;
    other.start("W");
    HWND w = other.window;
    const DWORD me = GetCurrentThreadId();
    seen.clear();
    EXPECT_TRUE(SetForegroundWindow(w));
    expect_sequence({ncactivate(a, FALSE), activate(a, WA_INACTIVE, w), activate_app(a, FALSE, other.id),
                     kill_focus(a, nullptr)},
                    "the caller's input loses the foreground at once");
    EXPECT_EQ(w, GetForegroundWindow());
    EXPECT_EQ(nullptr, GetActiveWindow());
    EXPECT_EQ(nullptr, GetFocus());
    let_others_run();
    expect_sequence({activate_app(w, TRUE, me), ncactivate(w, TRUE), activate(w, WA_ACTIVE, a),
                     set_focus(w, nullptr)},
                    "the other thread hears of it from its queue");
    auto& focus = focus_manager(machine);
    EXPECT_EQ(w, focus.focus_of_thread(other.id));
    EXPECT_EQ(w, focus.active_of_thread(other.id));

    // Destroying the foreground window of the other thread leaves the caller's window to take over.
    ShowWindow(a, SW_SHOWNA);
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(a, GetForegroundWindow());
    let_others_run();
    EXPECT_EQ(a, GetActiveWindow());
    EXPECT_EQ(a, GetFocus());
    other.stop();
  });
}

TEST(User32WindowPos, ZOrderSizeVisibilityAndActivation) {
  XpMachine machine;
  run_program(machine, [] {
    HWND a = make_window("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND b = make_window("B", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND c = make_window("C", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    seen.clear();
    const UINT still = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    EXPECT_TRUE(SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, still));
    EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(a, GetWindow(c, GW_HWNDFIRST));
    EXPECT_TRUE(SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, still));
    EXPECT_EQ(b, GetWindow(c, GW_HWNDFIRST));
    EXPECT_TRUE(SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, still));
    EXPECT_FALSE(GetWindowLongA(b, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(a, GetWindow(c, GW_HWNDFIRST)) << "a window made non-topmost goes below the topmost ones";
    EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT));
    EXPECT_TRUE(SetWindowPos(c, HWND_NOTOPMOST, 0, 0, 0, 0, still));
    EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT)) << "HWND_NOTOPMOST does nothing to a non-topmost window";
    EXPECT_TRUE(SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, still));
    EXPECT_EQ(b, GetWindow(a, GW_HWNDLAST));
    expect_sequence({}, "SWP_NOACTIVATE");

    RECT rect;
    EXPECT_TRUE(SetWindowPos(c, nullptr, 10, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
    GetWindowRect(c, &rect);
    EXPECT_EQ((std::vector<LONG>{10, 20, 310, 220}), (std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}));
    EXPECT_TRUE(SetWindowPos(c, nullptr, 30, 40, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE));
    GetWindowRect(c, &rect);
    EXPECT_EQ((std::vector<LONG>{30, 40, 330, 240}), (std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}));
    EXPECT_TRUE(SetWindowPos(c, nullptr, 1, 1, 50, 60, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE));
    GetWindowRect(c, &rect);
    EXPECT_EQ((std::vector<LONG>{30, 40, 80, 100}), (std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}));

    // Shown and hidden by SetWindowPos: no WM_SHOWWINDOW, and activation unless SWP_NOACTIVATE.
    HWND d = make_window("D");
    seen.clear();
    EXPECT_TRUE(SetWindowPos(d, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    EXPECT_TRUE(IsWindowVisible(d));
    expect_sequence({activate_app(a, TRUE, 0), activate_app(d, TRUE, 0), activate_app(c, TRUE, 0),
                     activate_app(b, TRUE, 0), ncactivate(d, TRUE), activate(d, WA_ACTIVE, nullptr),
                     set_focus(d, nullptr)},
                    "SWP_SHOWWINDOW");
    EXPECT_EQ(d, GetWindow(a, GW_HWNDNEXT)) << "below the topmost window, above the others";
    EXPECT_TRUE(SetWindowPos(d, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW));
    expect_sequence({ncactivate(d, FALSE), activate(d, WA_INACTIVE, a), ncactivate(a, TRUE),
                     activate(a, WA_ACTIVE, d), kill_focus(d, a), set_focus(a, d)},
                    "SWP_HIDEWINDOW of the active window");

    EXPECT_TRUE(BringWindowToTop(c));
    EXPECT_EQ(c, GetActiveWindow());
    EXPECT_EQ(c, GetWindow(a, GW_HWNDNEXT));
    seen.clear();
  });
}

TEST(User32WindowPos, AsyncWindowPosRunsOnTheWindowsThread) {
  XpMachine machine;
  run_program(machine, [] {
    static HWND target;
    target = make_window("Target", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The other thread does not wait for this one, which is blocked and not looking at its queue.
    HANDLE mover = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
      return SetWindowPos(target, nullptr, 50, 60, 0, 0,
                          SWP_ASYNCWINDOWPOS | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }, nullptr, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mover, 5000));
    DWORD result = 0;
    GetExitCodeThread(mover, &result);
    EXPECT_EQ(TRUE, static_cast<BOOL>(result));
    RECT rect;
    GetWindowRect(target, &rect);
    EXPECT_EQ(0, rect.left) << "not moved before this thread looks at its queue";
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    GetWindowRect(target, &rect);
    EXPECT_EQ(50, rect.left);
    EXPECT_EQ(60, rect.top);
  });
}

// The foreground lock ----------------------------------------------------------------------------

namespace {

// A simulated program that creates one window and then carries out the driver's requests on its
// own thread, looking at its queue in between.
struct Actor {
  const char* title = "";
  bool show = false;
  HWND window = nullptr;
  DWORD thread_id = 0;
  DWORD process_id = 0;
  std::function<void()> request;
  bool done = false;
  bool quit = false;

  void main() {
    window = make_window(title);
    if (show) ShowWindow(window, SW_SHOW);
    thread_id = GetCurrentThreadId();
    process_id = GetCurrentProcessId();
    while (!quit) {
      if (request) {
        auto work = std::move(request);
        request = nullptr;
        work();
        done = true;
      }
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    }
  }
};

// Two programs of the console's session: `front` takes the foreground first, then `back` asks.
struct LockWorld {
  XpMachine machine;
  Actor front{"Front", true};
  Actor back{"Back", false};

  // Starts `actor` as the program `name` (its process started by the driver) and waits for its window.
  void start(Actor& actor, const char* name) {
    const std::string path = register_program(machine, [&actor] { actor.main(); }, name);
    ProcessStart start;
    start.command_line = "\"" + path + "\"";
    machine.start_process(start);
    ASSERT_TRUE(machine.run_until([&] { return actor.window != nullptr; }, 5000));
  }
  void ask(Actor& actor, std::function<void()> work) {
    actor.done = false;
    actor.request = std::move(work);
    ASSERT_TRUE(machine.run_until([&] { return actor.done; }, 5000));
  }
  void input_to(const Actor& actor) { focus_manager(machine).note_user_input(actor.thread_id); }
  HWND foreground() { return focus_manager(machine).foreground_window(0); }
};

struct LockCase {
  const char* what;
  std::function<void(LockWorld&)> setup;
  bool started_by_front;
  bool by_showing;  // the back program shows its window instead of calling SetForegroundWindow
  bool taken;
};

void set_lock_timeout(DWORD timeout_ms) {
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                    reinterpret_cast<PVOID>(static_cast<UINT_PTR>(timeout_ms)), 0));
}

}  // namespace

TEST(User32Foreground, WhoMayTakeTheForeground) {
  const LockCase cases[] = {
      {"a background process, by default", nullptr, false, false, false},
      {"a background process showing a window", nullptr, false, true, false},
      {"there is no foreground window",
       [](LockWorld& world) { world.ask(world.front, [] { SetActiveWindow(nullptr); }); }, false, false, true},
      {"zero lock time-out", [](LockWorld& world) { world.ask(world.front, [] { set_lock_timeout(0); }); }, false,
       false, true},
      {"zero lock time-out, by showing",
       [](LockWorld& world) { world.ask(world.front, [] { set_lock_timeout(0); }); }, false, true, true},
      {"the lock time-out has passed since the last input",
       [](LockWorld& world) {
         world.input_to(world.front);
         world.machine.run_for(200000);
       },
       false, false, true},
      {"the lock time-out has not yet passed",
       [](LockWorld& world) {
         world.input_to(world.front);
         world.machine.run_for(190000);
       },
       false, false, false},
      {"the back process received the last input", [](LockWorld& world) { world.input_to(world.back); }, false,
       false, true},
      {"allowed by the foreground process",
       [](LockWorld& world) {
         const DWORD back = world.back.process_id;
         world.ask(world.front, [back] { EXPECT_TRUE(AllowSetForegroundWindow(back)); });
       },
       false, false, true},
      {"ASFW_ANY", [](LockWorld& world) { world.ask(world.front, [] { EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY)); }); },
       false, false, true},
      {"allowed, then the user's input went elsewhere",
       [](LockWorld& world) {
         const DWORD back = world.back.process_id;
         world.ask(world.front, [back] { EXPECT_TRUE(AllowSetForegroundWindow(back)); });
         world.input_to(world.front);
       },
       false, false, false},
      {"started by the foreground process", nullptr, true, false, true},
      {"attached to the foreground thread's input",
       [](LockWorld& world) {
         const DWORD front = world.front.thread_id;
         world.ask(world.back, [front] { EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), front, TRUE)); });
       },
       false, false, true},
      {"locked, even with a zero time-out",
       [](LockWorld& world) {
         world.ask(world.front, [] {
           set_lock_timeout(0);
           EXPECT_TRUE(LockSetForegroundWindow(LSFW_LOCK));
         });
       },
       false, false, false},
      {"locked, even for the process of the last input",
       [](LockWorld& world) {
         world.ask(world.front, [] { EXPECT_TRUE(LockSetForegroundWindow(LSFW_LOCK)); });
         world.input_to(world.back);
       },
       false, false, false},
      {"locked and unlocked again",
       [](LockWorld& world) {
         world.ask(world.front, [] {
           set_lock_timeout(0);
           EXPECT_TRUE(LockSetForegroundWindow(LSFW_LOCK));
           EXPECT_TRUE(LockSetForegroundWindow(LSFW_UNLOCK));
         });
       },
       false, false, true},
      {"locked, then the user clicked the foreground window",
       [](LockWorld& world) {
         world.ask(world.front, [] {
           set_lock_timeout(0);
           EXPECT_TRUE(LockSetForegroundWindow(LSFW_LOCK));
         });
         focus_manager(world.machine).user_activate(world.front.window);
         world.machine.run_for(1000);
       },
       false, false, true},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    LockWorld world;
    world.start(world.front, "front.exe");
    ASSERT_EQ(world.front.window, world.foreground());
    if (c.started_by_front) {
      const std::string path = register_program(world.machine, [&] { world.back.main(); }, "back.exe");
      world.ask(world.front, [path] {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &info));
      });
      ASSERT_TRUE(world.machine.run_until([&] { return world.back.window != nullptr; }, 5000));
    } else {
      world.start(world.back, "back.exe");
    }
    if (c.setup) c.setup(world);
    const size_t flashes_before = focus_manager(world.machine).flashes().size();
    BOOL result = -1;
    world.ask(world.back, [&] {
      if (c.by_showing)
        ShowWindow(world.back.window, SW_SHOW);
      else
        result = SetForegroundWindow(world.back.window);
    });
    if (!c.by_showing) {
      EXPECT_EQ(c.taken, result != FALSE);
    }
    EXPECT_EQ(c.taken ? world.back.window : world.front.window, world.foreground());
    const auto& flashes = focus_manager(world.machine).flashes();
    if (c.taken || c.by_showing) {
      EXPECT_EQ(flashes_before, flashes.size());
    } else {
      ASSERT_EQ(flashes_before + 1, flashes.size());
      EXPECT_EQ(world.back.window, flashes.back().hwnd);
      EXPECT_EQ(world.back.process_id, flashes.back().process_id);
    }
    // Refused or not, the window is the active one of its own input.
    EXPECT_EQ(world.back.window, focus_manager(world.machine).active_of_thread(world.back.thread_id));
    world.front.quit = world.back.quit = true;
    world.machine.run_for(1000);
  }
}

TEST(User32Foreground, LockAndAllowNeedTheRightToTakeTheForeground) {
  LockWorld world;
  world.start(world.front, "front.exe");
  world.start(world.back, "back.exe");
  world.ask(world.back, [&] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(LockSetForegroundWindow(LSFW_LOCK));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AllowSetForegroundWindow(ASFW_ANY));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  });
  world.ask(world.front, [&] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(LockSetForegroundWindow(3));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AllowSetForegroundWindow(0x7ffffff0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // The foreground process keeps the foreground it locked.
    EXPECT_TRUE(LockSetForegroundWindow(LSFW_LOCK));
    EXPECT_TRUE(SetForegroundWindow(world.front.window));
  });
  world.front.quit = world.back.quit = true;
  world.machine.run_for(1000);
}

TEST(User32Foreground, ServicesAndOtherSessionsDoNotReachTheConsoleDesktop) {
  LockWorld world;
  world.start(world.front, "front.exe");
  const HWND console_window = world.front.window;
  const DWORD console_thread = world.front.thread_id;

  bool service_done = false;
  const std::string service = register_program(world.machine, [&] {
    HWND own = make_window("Service");
    EXPECT_FALSE(SetForegroundWindow(own)) << "a non-interactive window station has no foreground";
    EXPECT_EQ(nullptr, GetForegroundWindow());
    EXPECT_EQ(nullptr, SetFocus(own)) << "the focus still works within its own input";
    EXPECT_EQ(own, GetFocus());
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), console_thread, TRUE)) << "another desktop";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    service_done = true;
  });
  ProcessStart service_start;
  service_start.command_line = "\"" + service + "\"";
  service_start.interactive = false;
  service_start.desktop = "Service-0x0-3e7$\\Default";
  world.machine.start_process(service_start);
  ASSERT_TRUE(world.machine.run_until([&] { return service_done; }, 5000));

  bool user_done = false;
  const std::string user = register_program(world.machine, [&] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetForegroundWindow(console_window));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_EQ(nullptr, GetForegroundWindow());
    HWND own = make_window("Session 1");
    ShowWindow(own, SW_SHOW);
    EXPECT_EQ(own, GetForegroundWindow()) << "session 1's desktop has a foreground of its own";
    user_done = true;
  });
  ProcessStart user_start;
  user_start.command_line = "\"" + user + "\"";
  user_start.session_id = 1;
  user_start.account = world.machine.find_account("Bob");
  world.machine.start_process(user_start);
  ASSERT_TRUE(world.machine.run_until([&] { return user_done; }, 5000));

  EXPECT_EQ(console_window, world.foreground()) << "the console's foreground is untouched";
  world.front.quit = true;
  world.machine.run_for(1000);
}

// Windows and messages: creation and destruction order, sends across threads, posts, timers,
// WM_QUIT, hooks and window searches, checked as message sequences in Wine's manner.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;

namespace {

enum How { sent, posted };

struct Seen {
  UINT message;
  How how;
  bool operator==(const Seen&) const = default;
};

// The messages the recording windows saw; the baton makes one list safe to share.
std::vector<Seen> seen;
bool dispatching = false;

const std::vector<UINT> kIgnored = {WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_SIZE, WM_MOVE, WM_ERASEBKGND, WM_PAINT,
                                    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_PARENTNOTIFY, WM_GETTEXT,
                                    WM_GETTEXTLENGTH};

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (std::find(kIgnored.begin(), kIgnored.end(), message) == kIgnored.end())
    seen.push_back({message, dispatching ? posted : sent});
  if (message == WM_USER + 10) return static_cast<LRESULT>(wparam) * 2;
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND make_window(const char* title = "Recorder", DWORD style = 0, HWND parent = nullptr) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = recording_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "Recorder";
  RegisterClassA(&window_class);  // fails harmlessly when it exists
  return CreateWindowExA(0, "Recorder", title, style, 0, 0, 100, 100, parent, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

void expect_sequence(const std::vector<Seen>& expected, const char* what) {
  ASSERT_EQ(expected.size(), seen.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].message, seen[i].message) << what << ": message " << i;
    EXPECT_EQ(expected[i].how, seen[i].how) << what << ": message " << i;
  }
  seen.clear();
}

DWORD run_pump_thread(LPVOID) {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    dispatching = true;
    DispatchMessageA(&msg);
    dispatching = false;
  }
  return static_cast<DWORD>(msg.wParam);
}

}  // namespace

TEST(User32Windows, CreationAndDestructionSequences) {
  XpMachine machine;
  run_program(machine, [] {
    seen.clear();
    HWND parent = make_window("Parent", WS_VISIBLE);
    expect_sequence({{WM_NCCREATE, sent}, {WM_CREATE, sent}, {WM_SHOWWINDOW, sent}}, "visible top-level window");
    HWND child = make_window("Child", WS_CHILD, parent);
    expect_sequence({{WM_NCCREATE, sent}, {WM_CREATE, sent}}, "hidden child");
    ASSERT_TRUE(child);
    EXPECT_EQ(parent, GetParent(child));
    EXPECT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes down the tree, WM_NCDESTROY comes back up.
    expect_sequence({{WM_SHOWWINDOW, sent}, {WM_DESTROY, sent}, {WM_DESTROY, sent}, {WM_NCDESTROY, sent},
                     {WM_NCDESTROY, sent}},
                    "destroying a parent with a child");
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  });
}

TEST(User32Windows, CreateFailures) {
  XpMachine machine;
  run_program(machine, [] {
    struct Case {
      const char* what;
      LPCSTR class_name;
      DWORD style;
      DWORD error;
    } cases[] = {
        {"unknown class", "NoSuchClass", 0, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without a parent", "Recorder", WS_CHILD, ERROR_TLW_WITH_WSCHILD},
    };
    make_window();
    for (const auto& c : cases) {
      SetLastError(0xdeadbeef);
      EXPECT_EQ(nullptr, CreateWindowExA(0, c.class_name, "x", c.style, 0, 0, 1, 1, nullptr, nullptr,
                                         GetModuleHandleA(nullptr), nullptr))
          << c.what;
      EXPECT_EQ(c.error, GetLastError()) << c.what;
    }
    // A window procedure that answers -1 to WM_CREATE makes the creation fail after its destruction.
    WNDCLASSA refusing{};
    refusing.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      const LRESULT result = recording_proc(hwnd, message, wparam, lparam);
      return message == WM_CREATE ? -1 : result;
    };
    refusing.lpszClassName = "Refusing";
    refusing.hInstance = GetModuleHandleA(nullptr);
    ATOM atom = RegisterClassA(&refusing);
    ASSERT_NE(0, atom);
    seen.clear();
    EXPECT_EQ(nullptr, CreateWindowExA(0, MAKEINTATOM(atom), "x", 0, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr));
    expect_sequence({{WM_NCCREATE, sent}, {WM_CREATE, sent}, {WM_DESTROY, sent}, {WM_NCDESTROY, sent}},
                    "refused creation");
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, RegisterClassA(&refusing));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());
  });
}

TEST(User32Windows, CreateStructCarriesNameAndClass) {
  XpMachine machine;
  run_program(machine, [] {
    static std::string name, class_name;
    static bool class_was_atom = false;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        name = create->lpszName;
        class_was_atom = IS_INTRESOURCE(create->lpszClass);
        if (!class_was_atom) class_name = create->lpszClass;
      }
      return DefWindowProcA(hwnd, message, wparam, lparam);
    };
    window_class.lpszClassName = "Named";
    window_class.hInstance = GetModuleHandleA(nullptr);
    const ATOM atom = RegisterClassA(&window_class);
    HWND by_name = CreateWindowExA(0, "Named", "Title", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(by_name);
    EXPECT_EQ("Title", name);
    EXPECT_EQ("Named", class_name);
    EXPECT_FALSE(class_was_atom);
    CreateWindowExA(0, MAKEINTATOM(atom), "Other", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(class_was_atom);
    char text[16];
    EXPECT_EQ(5, GetWindowTextA(by_name, text, sizeof text));
    EXPECT_STREQ("Title", text);
    EXPECT_EQ(3, GetWindowTextA(by_name, text, 4));  // truncated, NUL-terminated
    EXPECT_STREQ("Tit", text);
    EXPECT_EQ(5, GetClassNameA(by_name, text, sizeof text));
    EXPECT_STREQ("Named", text);
  });
}

TEST(User32Messages, PostedAfterSentTimerAndQuitLast) {
  XpMachine machine;
  run_program(machine, [] {
    HWND window = make_window();
    seen.clear();
    SetTimer(window, 7, 10, nullptr);
    Sleep(20);  // the timer is due
    PostQuitMessage(3);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(window, WM_USER + 2, 0, 0);
    SendMessageA(window, WM_USER + 3, 0, 0);
    MSG msg;
    std::vector<UINT> order;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
      order.push_back(msg.message);
      dispatching = true;
      DispatchMessageA(&msg);
      dispatching = false;
    }
    EXPECT_EQ(3u, msg.wParam);
    // WM_TIMER comes only when nothing else is queued: after the posts, and here the quit
    // message, which is also made up only for an otherwise empty queue, ends the loop first.
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2}), order);
    expect_sequence({{WM_USER + 3, sent}, {WM_USER + 1, posted}, {WM_USER + 2, posted}}, "sent before posted");
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_TIMER), msg.message);
    EXPECT_EQ(7u, msg.wParam);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "one WM_TIMER however long the wait";
    EXPECT_TRUE(KillTimer(window, 7));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(KillTimer(window, 7));
  });
}

TEST(User32Messages, TimersFollowTheVirtualClock) {
  XpMachine machine;
  run_program(machine, [] {
    HWND window = make_window();
    const DWORD started = GetTickCount();
    SetTimer(window, 1, 250, nullptr);
    MSG msg;
    std::vector<DWORD> at;
    while (at.size() < 4 && GetMessageA(&msg, nullptr, 0, 0))
      if (msg.message == WM_TIMER) at.push_back(GetTickCount() - started);
    EXPECT_EQ((std::vector<DWORD>{250, 500, 750, 1000}), at);
    static int calls = 0;
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    while (calls < 2 && GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    EXPECT_EQ(2, calls);
  });
}

TEST(User32Messages, ABusyThreadsTimerCoalescesAndCostsNoTicks) {
  XpMachine machine;
  uint64_t deadlines_while_busy = 0;
  run_program(machine, [&] {
    HWND window = make_window();
    SetTimer(window, 1, 100, nullptr);
    // An hour away from the queue: one WM_TIMER waits, and the ticks meanwhile wake nobody.
    const uint64_t before = machine.scheduler().fired_deadlines();
    Sleep(3600 * 1000);
    deadlines_while_busy = machine.scheduler().fired_deadlines() - before;
    MSG msg;
    int timers = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_TIMER) ++timers;
    EXPECT_EQ(1, timers) << "ticks missed while busy come as one WM_TIMER";
    // Taken, the timer ticks again one interval later.
    const DWORD taken = GetTickCount();
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_TIMER) {
    }
    EXPECT_EQ(100u, GetTickCount() - taken);
  });
  EXPECT_LE(deadlines_while_busy, 3u) << "the hour's 36,000 ticks were scheduled one by one";
}

TEST(User32Messages, CrossThreadSendWhileTheSenderReceivesASend) {
  XpMachine machine;
  run_program(machine, [] {
    static HWND main_window, worker_window;
    main_window = make_window("Main");
    seen.clear();
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          WNDCLASSA window_class{};
          window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (message == WM_USER + 20) {
              // While the main thread waits for this answer, it still takes our send.
              const LRESULT inner = SendMessageA(main_window, WM_USER + 10, 21, 0);
              return inner + 1;
            }
            return DefWindowProcA(hwnd, message, wparam, lparam);
          };
          window_class.lpszClassName = "Worker";
          RegisterClassA(&window_class);
          worker_window = CreateWindowExA(0, "Worker", "Worker", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
          return run_pump_thread(nullptr);
        },
        nullptr, 0, nullptr);
    while (!worker_window) Sleep(1);
    EXPECT_EQ(43, SendMessageA(worker_window, WM_USER + 20, 0, 0));
    expect_sequence({{WM_USER + 10, sent}}, "nested send handled while waiting");
    PostMessageA(worker_window, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  });
}

TEST(User32Messages, NotifyReplyAndInSend) {
  XpMachine machine;
  run_program(machine, [] {
    static HWND worker_window;
    static DWORD in_send_flags = 0;
    static bool replied_early = false;
    static HANDLE proceed;
    proceed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          WNDCLASSA window_class{};
          window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (message == WM_USER + 30) {
              in_send_flags = InSendMessageEx(nullptr);
              replied_early = ReplyMessage(99);
              // The sender runs on while we are still busy here.
              WaitForSingleObject(proceed, INFINITE);
              return 5;
            }
            if (message == WM_USER + 31) in_send_flags = InSendMessageEx(nullptr);
            return DefWindowProcA(hwnd, message, wparam, lparam);
          };
          window_class.lpszClassName = "Replier";
          RegisterClassA(&window_class);
          worker_window = CreateWindowExA(0, "Replier", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
          return run_pump_thread(nullptr);
        },
        nullptr, 0, nullptr);
    while (!worker_window) Sleep(1);
    EXPECT_EQ(99, SendMessageA(worker_window, WM_USER + 30, 0, 0));
    EXPECT_TRUE(replied_early);
    EXPECT_EQ(static_cast<DWORD>(ISMEX_SEND), in_send_flags);
    SetEvent(proceed);
    EXPECT_TRUE(SendNotifyMessageA(worker_window, WM_USER + 31, 0, 0));
    Sleep(1);
    EXPECT_EQ(static_cast<DWORD>(ISMEX_NOTIFY), in_send_flags);
    // To a window of the same thread a notify message is a direct call.
    HWND own = make_window();
    seen.clear();
    EXPECT_TRUE(SendNotifyMessageA(own, WM_USER + 32, 0, 0));
    expect_sequence({{WM_USER + 32, sent}}, "same-thread notify");
    EXPECT_FALSE(ReplyMessage(1)) << "not inside a send from another thread";
    PostMessageA(worker_window, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(proceed);
  });
}

TEST(User32Messages, SendToAThreadThatEndsReturnsZero) {
  XpMachine machine;
  run_program(machine, [] {
    static HWND target;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          target = make_window();
          Sleep(INFINITE);  // never handles its queue
          return 0;
        },
        nullptr, 0, nullptr);
    while (!target) Sleep(1);
    DWORD_PTR result = 7;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, SendMessageTimeoutA(target, WM_USER, 0, 0, SMTO_NORMAL, 500, &result));
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
    HANDLE killer = CreateThread(
        nullptr, 0,
        [](LPVOID victim) -> DWORD {
          Sleep(100);
          TerminateThread(static_cast<HANDLE>(victim), 1);
          return 0;
        },
        thread, 0, nullptr);
    EXPECT_EQ(0, SendMessageA(target, WM_USER + 10, 4, 0));
    EXPECT_FALSE(IsWindow(target)) << "a thread's windows end with it";
    WaitForSingleObject(killer, INFINITE);
    CloseHandle(killer);
    CloseHandle(thread);
  });
}

TEST(User32Messages, RegisteredMessagesAndThreadMessages) {
  XpMachine machine;
  run_program(machine, [] {
    const UINT first = RegisterWindowMessageA("QXE_Test_Message");
    EXPECT_GE(first, 0xC000u);
    EXPECT_EQ(first, RegisterWindowMessageA("qxe_test_MESSAGE"));
    EXPECT_NE(first, RegisterWindowMessageA("Another"));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(PostThreadMessageA(0x7FFF0, WM_USER, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
    EXPECT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 2));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(nullptr, msg.hwnd);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  });
  // Another process of the machine sees the same numbers.
  UINT seen_elsewhere = 0;
  run_program(machine, [&] { seen_elsewhere = RegisterWindowMessageA("QXE_TEST_MESSAGE"); });
  EXPECT_EQ(0xC000u, seen_elsewhere);
}

TEST(User32Messages, MsgWaitWakesForInputButDoesNotHandleSends) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_ALLINPUT));
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_ALLPOSTMESSAGE));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_SENDMESSAGE));
    SetEvent(event);
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_ALLINPUT));
    CloseHandle(event);
  });
}

TEST(User32Hooks, GetMessageHookOncePerRetrievalAndCallWndProcFirst) {
  XpMachine machine;
  run_program(machine, [] {
    static std::vector<std::string> log;
    static HHOOK get_hook, call_hook;
    get_hook = SetWindowsHookExA(
        WH_GETMESSAGE,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
          auto* msg = reinterpret_cast<MSG*>(lparam);
          if (msg->message >= WM_USER)
            log.push_back(std::string("get ") + (wparam == PM_REMOVE ? "remove " : "noremove ") +
                          std::to_string(msg->message - WM_USER));
          return CallNextHookEx(get_hook, code, wparam, lparam);
        },
        nullptr, GetCurrentThreadId());
    call_hook = SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
          auto* cwp = reinterpret_cast<CWPSTRUCT*>(lparam);
          if (cwp->message >= WM_USER) log.push_back("callwndproc " + std::to_string(cwp->message - WM_USER));
          return CallNextHookEx(call_hook, code, wparam, lparam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_TRUE(get_hook && call_hook);
    HWND window = CreateWindowExA(0, "Recorder", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window) window = make_window();
    seen.clear();
    PostMessageA(window, WM_USER + 1, 0, 0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    SendMessageA(window, WM_USER + 2, 0, 0);
    log.push_back("proc saw " + std::to_string(seen.size()));
    EXPECT_EQ((std::vector<std::string>{"get noremove 1", "get remove 1", "callwndproc 2", "proc saw 1"}), log);
    EXPECT_TRUE(UnhookWindowsHookEx(get_hook));
    EXPECT_TRUE(UnhookWindowsHookEx(call_hook));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnhookWindowsHookEx(call_hook));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, SetWindowsHookExA(WH_GETMESSAGE, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_HOOK_NEEDS_HMOD), GetLastError());
  });
}

// CallNextHookEx goes on from the hook that calls it, whatever handle it is given (Windows XP
// ignores the handle): a chain of three, the newest passing on with a null handle.
TEST(User32Hooks, CallNextHookGoesOnWithANullHandle) {
  XpMachine machine;
  run_program(machine, [] {
    static std::vector<std::string> log;
    static HHOOK oldest;
    auto hook = [](const char* name, HOOKPROC proc) {
      HHOOK handle = SetWindowsHookExA(WH_GETMESSAGE, proc, nullptr, GetCurrentThreadId());
      EXPECT_TRUE(handle) << name;
      return handle;
    };
    oldest = hook("oldest", [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
      log.push_back("oldest");
      return CallNextHookEx(oldest, code, wparam, lparam);
    });
    HHOOK middle = hook("middle", [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
      log.push_back("middle");
      return CallNextHookEx(nullptr, code, wparam, lparam);
    });
    HHOOK newest = hook("newest", [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
      log.push_back("newest");
      return CallNextHookEx(nullptr, code, wparam, lparam);
    });
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    GetMessageA(&msg, nullptr, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"newest", "middle", "oldest"}), log);
    for (HHOOK each : {oldest, middle, newest}) UnhookWindowsHookEx(each);
  });
}

// A global hook lives in a DLL: the DLL is loaded into every process whose thread the hook enters,
// with that process's own attach, and the hook runs on the hooked thread. Once the hook is gone,
// each hooked process frees the DLL on its own thread (so that the file can be deleted).
namespace global_hook {
std::vector<std::string> attaches;
std::vector<std::string> detaches;
std::vector<DWORD> hooked_processes;
LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  if (msg->message == WM_USER + 77) hooked_processes.push_back(GetCurrentProcessId());
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
}  // namespace global_hook

TEST(User32Hooks, GlobalHookDllIsLoadedIntoEachHookedProcessAndFreedThere) {
  XpMachine machine;
  ambrix::Image dll;
  dll.path = "C:\\test\\hookdll.dll";
  dll.is_dll = true;
  dll.dll_main = [](HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) global_hook::attaches.push_back(std::to_string(GetCurrentProcessId()));
    if (reason == DLL_PROCESS_DETACH) global_hook::detaches.push_back(std::to_string(GetCurrentProcessId()));
    return TRUE;
  };
  dll.exports = {{"hook_proc", 0, reinterpret_cast<FARPROC>(&global_hook::hook_proc)}};
  machine.register_image(std::move(dll));
  // Two programs with queues; a third installs the hook.
  std::vector<DWORD> pids;
  for (int i = 0; i < 2; ++i) {
    auto process = start_program(machine, register_program(machine, [] {
                                   MSG msg;
                                   while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
                                 }));
    pids.push_back(process->id());
  }
  machine.run_for(10);
  run_program(machine, [&] {
    HMODULE module = LoadLibraryA("hookdll.dll");
    auto proc = reinterpret_cast<HOOKPROC>(GetProcAddress(module, "hook_proc"));
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, proc, module, 0);
    ASSERT_TRUE(hook);
    for (const auto& process : machine.processes())
      for (DWORD pid : pids)
        if (process->id() == pid) PostThreadMessageA(process->main_thread()->id(), WM_USER + 77, 0, 0);
    Sleep(10);
    UnhookWindowsHookEx(hook);
  });
  EXPECT_EQ(pids, global_hook::hooked_processes);
  ASSERT_EQ(3u, global_hook::attaches.size());  // the installer's LoadLibrary, then each hooked process
  EXPECT_EQ(std::to_string(pids[0]), global_hook::attaches[1]);
  EXPECT_EQ(std::to_string(pids[1]), global_hook::attaches[2]);
  machine.run_for(10);
  std::vector<std::string> detached = global_hook::detaches;
  std::sort(detached.begin(), detached.end());
  std::vector<std::string> attached = global_hook::attaches;
  std::sort(attached.begin(), attached.end());
  EXPECT_EQ(attached, detached) << "every process that loaded the DLL freed it, the hooked ones by themselves";
}

TEST(User32Windows, FindWindowSeesOnlyTheCallersDesktop) {
  XpMachine machine;
  auto make_in = [&](DWORD session, const char* title) {
    start_program(machine,
                  register_program(machine,
                                   [title] {
                                     make_window(title);
                                     Sleep(INFINITE);
                                   }),
                  {.session_id = session});
  };
  make_in(0, "Zero");
  make_in(1, "One");
  machine.run_for(10);
  struct Case {
    DWORD session;
    const char* title;
    bool found;
  } cases[] = {{0, "Zero", true}, {0, "One", false}, {1, "One", true}, {1, "Zero", false}, {2, "One", false}};
  for (const auto& c : cases) {
    run_program(
        machine,
        [&] {
          HWND found = FindWindowA("Recorder", c.title);
          EXPECT_EQ(c.found, found != nullptr) << c.title << " from session " << c.session;
          EXPECT_EQ(nullptr, FindWindowA("Recorder", ""));  // an empty title matches only an empty title
        },
        {.session_id = c.session});
  }
  // A handle from another session names nothing.
  HWND zero = nullptr;
  run_program(machine, [&] { zero = FindWindowA(nullptr, "Zero"); });
  run_program(
      machine,
      [&] {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(PostMessageA(zero, WM_USER, 0, 0));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
      },
      {.session_id = 1});
}

TEST(User32Windows, SubclassingThroughTheWindowProcedureSlot) {
  XpMachine machine;
  run_program(machine, [] {
    HWND window = make_window();
    static WNDPROC previous;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        window, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
          if (message == WM_USER + 10) return CallWindowProcA(previous, hwnd, message, wparam + 1, lparam);
          return CallWindowProcA(previous, hwnd, message, wparam, lparam);
        })));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(recording_proc), previous);
    EXPECT_EQ(8, SendMessageA(window, WM_USER + 10, 3, 0));
    SetWindowLongPtrA(window, GWLP_USERDATA, 0x1234);
    EXPECT_EQ(0x1234, GetWindowLongPtrA(window, GWLP_USERDATA));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, GetWindowLongA(window, 4));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_INDEX), GetLastError());
  });
}

// MsgWaitForMultipleObjects with several handles, woken by another thread of the process.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

namespace {

enum class Action { none, set_second, set_both, post, send_notify };

struct Wake {
  Action action;
  HANDLE events[2];
  HWND window;
  DWORD waiter_id;
};

DWORD WINAPI wake_waiter(LPVOID parameter) {
  const Wake& wake = *static_cast<Wake*>(parameter);
  Sleep(20);
  switch (wake.action) {
    case Action::none:
      break;
    case Action::set_both:
      SetEvent(wake.events[0]);
      [[fallthrough]];
    case Action::set_second:
      SetEvent(wake.events[1]);
      break;
    case Action::post:
      PostThreadMessageA(wake.waiter_id, WM_USER, 0, 0);
      break;
    case Action::send_notify:
      SendNotifyMessageA(wake.window, WM_USER, 0, 0);
      break;
  }
  return 0;
}

TEST(User32MsgWait, SeveralHandlesWaitAnyWokenFromAnotherThread) {
  constexpr DWORD post_and_send = QS_SENDMESSAGE | QS_ALLPOSTMESSAGE;
  struct Case {
    Action action;
    DWORD wake_mask;
    DWORD expected;
  };
  static const Case cases[] = {
      {Action::set_second, QS_ALLINPUT, WAIT_OBJECT_0 + 1},
      {Action::set_both, QS_ALLINPUT, WAIT_OBJECT_0},  // the lowest signalled index wins
      {Action::post, QS_ALLINPUT, WAIT_OBJECT_0 + 2},  // the queue counts after the handles
      {Action::post, post_and_send, WAIT_OBJECT_0 + 2},
      {Action::send_notify, post_and_send, WAIT_OBJECT_0 + 2},
      {Action::send_notify, QS_ALLPOSTMESSAGE, WAIT_TIMEOUT},
      {Action::post, QS_SENDMESSAGE, WAIT_TIMEOUT},
      {Action::none, QS_ALLINPUT, WAIT_TIMEOUT},
  };
  XpMachine machine;
  run_program(machine, [] {
    HWND window = CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      Wake wake{cases[i].action,
                {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)},
                window,
                GetCurrentThreadId()};
      HANDLE helper = CreateThread(nullptr, 0, wake_waiter, &wake, 0, nullptr);
      const DWORD start_ms = GetTickCount();
      EXPECT_EQ(cases[i].expected, MsgWaitForMultipleObjects(2, wake.events, FALSE, 200, cases[i].wake_mask));
      EXPECT_EQ(cases[i].expected == WAIT_TIMEOUT ? 200u : 20u, GetTickCount() - start_ms);
      WaitForSingleObject(helper, INFINITE);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      CloseHandle(helper);
      CloseHandle(wake.events[0]);
      CloseHandle(wake.events[1]);
    }
    DestroyWindow(window);
  });
}

}  // namespace

// kernel32 threads: creation and exit codes, ExitThread and TerminateThread, suspension,
// priorities, and waits registered with the thread pool.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;

class Kernel32ThreadTest : public ::testing::Test {
 protected:
  void run(const std::function<void()>& body) {
    bool finished = false;
    run_program(machine, [&] {
      body();
      finished = true;
    });
    EXPECT_TRUE(finished) << "the program did not reach its end";
  }

  XpMachine machine;
};

DWORD thread_exit_code(HANDLE thread) {
  DWORD code = 0xdeadbeef;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  return code;
}

HANDLE new_event(BOOL manual_reset = FALSE) { return CreateEventA(nullptr, manual_reset, FALSE, nullptr); }

// What a thread running worker_main reports.
struct Worker {
  HANDLE go = nullptr;   // the worker waits for it before it returns
  DWORD seen_id = 0;     // GetCurrentThreadId() inside the worker
  bool finished = false;
  DWORD code = 0;
};

DWORD WINAPI worker_main(LPVOID parameter) {
  auto* worker = static_cast<Worker*>(parameter);
  worker->seen_id = GetCurrentThreadId();
  WaitForSingleObject(worker->go, INFINITE);
  worker->finished = true;
  return worker->code;
}

TEST_F(Kernel32ThreadTest, CreateThreadRunsTheRoutineAndKeepsItsExitCode) {
  run([] {
    Worker worker;
    worker.go = new_event();
    worker.code = 77;
    DWORD id = 0;
    SetLastError(0xdeadbeef);
    HANDLE thread = CreateThread(nullptr, 0, worker_main, &worker, 0, &id);
    ASSERT_TRUE(thread);
    EXPECT_NE(0u, id);
    EXPECT_NE(GetCurrentThreadId(), id);

    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(thread, 10));
    EXPECT_EQ(id, worker.seen_id);
    EXPECT_EQ(STILL_ACTIVE, thread_exit_code(thread));

    SetEvent(worker.go);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_TRUE(worker.finished);
    EXPECT_EQ(77u, thread_exit_code(thread));
    // An ended thread stays signalled for every later wait.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
    EXPECT_TRUE(CloseHandle(thread));
  });
}

TEST_F(Kernel32ThreadTest, CreateThreadWithoutARoutineFails) {
  run([] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  });
}

void leave_early(bool* after) {
  ExitThread(12);
  *after = true;
}

void terminate_self(bool* after) {
  TerminateThread(GetCurrentThread(), 12);
  *after = true;
}

DWORD process_exit_code() {
  DWORD code = 0xdeadbeef;
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  return code;
}

TEST_F(Kernel32ThreadTest, AThreadThatEndsItselfEndsOnlyItself) {
  static const LPTHREAD_START_ROUTINE bodies[] = {
      [](LPVOID flag) -> DWORD {
        leave_early(static_cast<bool*>(flag));
        return 1;
      },
      [](LPVOID flag) -> DWORD {
        terminate_self(static_cast<bool*>(flag));
        return 1;
      },
  };
  run([] {
    for (size_t i = 0; i < std::size(bodies); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      bool after = false;
      HANDLE thread = CreateThread(nullptr, 0, bodies[i], &after, 0, nullptr);
      ASSERT_TRUE(thread);
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
      EXPECT_EQ(12u, thread_exit_code(thread));
      EXPECT_FALSE(after);
      EXPECT_EQ(STILL_ACTIVE, process_exit_code());
      CloseHandle(thread);
    }
  });
}

TEST_F(Kernel32ThreadTest, AClosedThreadHandleDoesNotStopTheThread) {
  run([] {
    Worker worker;
    worker.go = new_event(TRUE);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, worker_main, &worker, 0, &id);
    ASSERT_TRUE(thread);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(worker.go);
    Sleep(10);
    EXPECT_EQ(id, worker.seen_id);
    EXPECT_TRUE(worker.finished);
  });
}

TEST_F(Kernel32ThreadTest, ExitThreadOfTheMainThreadLeavesTheOthersRunning) {
  bool worker_finished = false;
  const std::string path = testing::register_program(machine, [&] {
    auto worker = [](LPVOID finished) -> DWORD {
      Sleep(100);
      *static_cast<bool*>(finished) = true;
      return 8;
    };
    ASSERT_TRUE(CreateThread(nullptr, 0, worker, &worker_finished, 0, nullptr));
    ExitThread(5);
  });
  ProcessPtr process = testing::start_program(machine, path);
  machine.run_for(50);
  EXPECT_FALSE(process->exited()) << "the process ended with its main thread";
  EXPECT_TRUE(process->main_thread()->ended());
  EXPECT_EQ(5u, process->main_thread()->exit_code());
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
  EXPECT_TRUE(worker_finished);
  EXPECT_EQ(8u, process->exit_code()) << "the last thread's exit code is the process's";
}

struct Holder {
  HANDLE mutex = nullptr;
  HANDLE wake = nullptr;
  bool woke = false;
};

DWORD WINAPI hold_mutex_and_block(LPVOID parameter) {
  auto* holder = static_cast<Holder*>(parameter);
  WaitForSingleObject(holder->mutex, INFINITE);
  WaitForSingleObject(holder->wake, INFINITE);
  holder->woke = true;
  return 0;
}

struct Contender {
  HANDLE mutex = nullptr;
  DWORD result = 0xdeadbeef;
};

DWORD WINAPI wait_for_mutex(LPVOID parameter) {
  auto* contender = static_cast<Contender*>(parameter);
  contender->result = WaitForSingleObject(contender->mutex, INFINITE);
  ReleaseMutex(contender->mutex);
  return 0;
}

TEST_F(Kernel32ThreadTest, TerminateThreadEndsABlockedThreadAndAbandonsItsMutex) {
  run([] {
    Holder holder;
    holder.mutex = CreateMutexA(nullptr, FALSE, nullptr);
    holder.wake = new_event(TRUE);
    HANDLE owner = CreateThread(nullptr, 0, hold_mutex_and_block, &holder, 0, nullptr);
    ASSERT_TRUE(owner);
    Sleep(10);
    Contender contender;
    contender.mutex = holder.mutex;
    HANDLE next = CreateThread(nullptr, 0, wait_for_mutex, &contender, 0, nullptr);
    Sleep(10);
    EXPECT_EQ(0xdeadbeef, contender.result) << "the mutex is still owned";

    SetLastError(0xdeadbeef);
    EXPECT_TRUE(TerminateThread(owner, 0x55));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owner, INFINITE));
    EXPECT_EQ(0x55u, thread_exit_code(owner));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(next, INFINITE));
    EXPECT_EQ(WAIT_ABANDONED, contender.result);

    // Abandonment is reported once; the mutex is an ordinary free mutex afterwards.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.mutex, 0));
    EXPECT_TRUE(ReleaseMutex(holder.mutex));

    // The terminated thread never runs again, even when what it waited for comes.
    SetEvent(holder.wake);
    Sleep(10);
    EXPECT_FALSE(holder.woke);
    CloseHandle(next);
    CloseHandle(owner);
  });
}

TEST_F(Kernel32ThreadTest, AbandonedMutexIsReportedToTheNextWaiterWhenItsOwnerExits) {
  run([] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    auto take_and_leave = [](LPVOID m) -> DWORD {
      WaitForSingleObject(static_cast<HANDLE>(m), INFINITE);
      return 0;  // ends while owning the mutex
    };
    HANDLE thread = CreateThread(nullptr, 0, take_and_leave, mutex, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 0));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(thread);
  });
}

TEST_F(Kernel32ThreadTest, ASuspendedThreadRunsOnlyOnceEveryResumeIsIn) {
  run([] {
    Worker worker;
    worker.go = new_event(TRUE);
    SetEvent(worker.go);
    worker.code = 3;
    HANDLE thread = CreateThread(nullptr, 0, worker_main, &worker, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(thread, 50));
    EXPECT_EQ(0u, worker.seen_id);
    EXPECT_EQ(STILL_ACTIVE, thread_exit_code(thread));

    // SuspendThread and ResumeThread return the count before the call.
    EXPECT_EQ(1u, SuspendThread(thread));
    EXPECT_EQ(2u, ResumeThread(thread));
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(thread, 50));
    EXPECT_EQ(0u, worker.seen_id);

    EXPECT_EQ(1u, ResumeThread(thread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_TRUE(worker.finished);
    EXPECT_EQ(3u, thread_exit_code(thread));
    EXPECT_EQ(0u, ResumeThread(thread));
    CloseHandle(thread);
  });
}

TEST_F(Kernel32ThreadTest, ASuspendedWaiterResumesOnlyAfterResumeThread) {
  run([] {
    Worker worker;
    worker.go = new_event(TRUE);
    HANDLE thread = CreateThread(nullptr, 0, worker_main, &worker, 0, nullptr);
    Sleep(10);  // the worker blocks on `go`
    EXPECT_EQ(0u, SuspendThread(thread));
    SetEvent(worker.go);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(thread, 50));
    EXPECT_FALSE(worker.finished);
    EXPECT_EQ(1u, ResumeThread(thread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_TRUE(worker.finished);
    CloseHandle(thread);
  });
}

TEST_F(Kernel32ThreadTest, SetThreadPriorityAcceptsTheDocumentedLevelsOnly) {
  struct Case {
    int priority;
    BOOL accepted;
  };
  static const Case cases[] = {
      {THREAD_PRIORITY_IDLE, TRUE},          {THREAD_PRIORITY_LOWEST, TRUE},
      {THREAD_PRIORITY_BELOW_NORMAL, TRUE},  {THREAD_PRIORITY_NORMAL, TRUE},
      {THREAD_PRIORITY_ABOVE_NORMAL, TRUE},  {THREAD_PRIORITY_HIGHEST, TRUE},
      {THREAD_PRIORITY_TIME_CRITICAL, TRUE}, {THREAD_PRIORITY_LOWEST - 1, FALSE},
      {THREAD_PRIORITY_HIGHEST + 1, FALSE},  {THREAD_PRIORITY_TIME_CRITICAL + 1, FALSE},
      {THREAD_PRIORITY_IDLE - 1, FALSE},     {-7, FALSE},
      {100, FALSE},
  };
  run([] {
    Worker worker;
    worker.go = new_event(TRUE);
    HANDLE thread = CreateThread(nullptr, 0, worker_main, &worker, 0, nullptr);
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(thread));
    int current = THREAD_PRIORITY_NORMAL;
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i << ": priority " << cases[i].priority);
      for (HANDLE target : {thread, GetCurrentThread()}) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(cases[i].accepted, SetThreadPriority(target, cases[i].priority));
        if (!cases[i].accepted) {
          EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
        }
      }
      if (cases[i].accepted) current = cases[i].priority;
      EXPECT_EQ(current, GetThreadPriority(thread));
      EXPECT_EQ(current, GetThreadPriority(GetCurrentThread()));
    }
    SetEvent(worker.go);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  });
}

// A handle of another kind is an invalid handle for a thread function, whatever rights it carries.
// Disabled: handle_as (platform/machine/api.h) checks the granted rights before the object's kind,
// so an event handle, which lacks THREAD_SET_INFORMATION and friends, gives ERROR_ACCESS_DENIED.
TEST_F(Kernel32ThreadTest, ThreadFunctionsRefuseHandlesOfAnotherKind) {
  run([] {
    HANDLE event = new_event();
    struct Case {
      const char* name;
      bool (*call)(HANDLE);
    };
    static const Case cases[] = {
        {"SetThreadPriority", [](HANDLE h) { return SetThreadPriority(h, THREAD_PRIORITY_NORMAL) != FALSE; }},
        {"GetThreadPriority", [](HANDLE h) { return GetThreadPriority(h) != THREAD_PRIORITY_ERROR_RETURN; }},
        {"SuspendThread", [](HANDLE h) { return SuspendThread(h) != DWORD(-1); }},
        {"ResumeThread", [](HANDLE h) { return ResumeThread(h) != DWORD(-1); }},
        {"TerminateThread", [](HANDLE h) { return TerminateThread(h, 0) != FALSE; }},
        {"GetExitCodeThread", [](HANDLE h) {
           DWORD code = 0;
           return GetExitCodeThread(h, &code) != FALSE;
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(c.call(event));
      EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    }
    CloseHandle(event);
  });
}

// What the callback of a registered wait saw, one entry per call.
struct Call {
  DWORD thread_id;
  bool timer_fired;
  DWORD tick_ms;
};

struct Registration {
  std::vector<Call> calls;
  HANDLE entered = nullptr;  // set when a call begins, if not null
  DWORD busy_ms = 0;         // how long each call takes
  bool in_call = false;
};

void CALLBACK record_call(PVOID context, BOOLEAN timer_fired) {
  auto* registration = static_cast<Registration*>(context);
  registration->in_call = true;
  registration->calls.push_back({GetCurrentThreadId(), timer_fired != FALSE, GetTickCount()});
  if (registration->entered) SetEvent(registration->entered);
  if (registration->busy_ms) Sleep(registration->busy_ms);
  registration->in_call = false;
}

TEST_F(Kernel32ThreadTest, RegisteredWaitCallsBackOnAPoolThreadForEachSignal) {
  run([] {
    Registration registration;
    HANDLE event = new_event();
    HANDLE wait = nullptr;
    SetLastError(0xdeadbeef);
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, INFINITE, WT_EXECUTEDEFAULT));
    ASSERT_TRUE(wait);
    Sleep(10);
    EXPECT_TRUE(registration.calls.empty());
    for (int i = 0; i < 3; ++i) {
      SetEvent(event);
      Sleep(10);
    }
    ASSERT_EQ(3u, registration.calls.size());
    for (const Call& call : registration.calls) {
      EXPECT_FALSE(call.timer_fired);
      EXPECT_NE(GetCurrentThreadId(), call.thread_id);
    }
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    SetEvent(event);
    Sleep(10);
    EXPECT_EQ(3u, registration.calls.size()) << "a call after the wait was unregistered";
    CloseHandle(event);
  });
}

TEST_F(Kernel32ThreadTest, RegisteredWaitReportsTimeOutsWithTimerOrWaitFired) {
  run([] {
    Registration registration;
    HANDLE event = new_event();
    HANDLE wait = nullptr;
    const DWORD start_ms = GetTickCount();
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, 100, WT_EXECUTEDEFAULT));
    Sleep(350);
    ASSERT_EQ(3u, registration.calls.size());
    for (size_t i = 0; i < registration.calls.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "call " << i);
      EXPECT_TRUE(registration.calls[i].timer_fired);
      EXPECT_EQ(start_ms + 100 * (i + 1), registration.calls[i].tick_ms);
    }
    // A signal before the time-out runs out is reported as such, and restarts the time-out.
    SetEvent(event);
    Sleep(10);
    ASSERT_EQ(4u, registration.calls.size());
    EXPECT_FALSE(registration.calls[3].timer_fired);
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    CloseHandle(event);
  });
}

TEST_F(Kernel32ThreadTest, ExecuteOnlyOnceCallsBackOnce) {
  struct Case {
    DWORD timeout_ms;
    bool signal;
    bool timer_fired;
  };
  static const Case cases[] = {{INFINITE, true, false}, {50, true, false}, {50, false, true}};
  run([] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      Registration registration;
      HANDLE event = new_event();
      HANDLE wait = nullptr;
      ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, cases[i].timeout_ms,
                                              WT_EXECUTEONLYONCE));
      for (int round = 0; round < 3; ++round) {
        if (cases[i].signal) SetEvent(event);
        Sleep(100);
      }
      ASSERT_EQ(1u, registration.calls.size());
      EXPECT_EQ(cases[i].timer_fired, registration.calls[0].timer_fired);
      EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
      CloseHandle(event);
    }
  });
}

TEST_F(Kernel32ThreadTest, UnregisterWaitExWithInvalidHandleValueWaitsForTheRunningCallback) {
  run([] {
    Registration registration;
    registration.entered = new_event();
    registration.busy_ms = 50;
    HANDLE event = new_event();
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, INFINITE, WT_EXECUTEDEFAULT));
    SetEvent(event);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(registration.entered, INFINITE));
    const DWORD entered_ms = GetTickCount();
    EXPECT_TRUE(registration.in_call);
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(registration.in_call) << "returned while the callback was still running";
    EXPECT_EQ(entered_ms + 50, GetTickCount());
    SetEvent(event);
    Sleep(10);
    EXPECT_EQ(1u, registration.calls.size());
    CloseHandle(event);
  });
}

TEST_F(Kernel32ThreadTest, UnregisterWaitExWithAnEventSignalsItWhenTheCallbackIsDone) {
  run([] {
    Registration registration;
    registration.entered = new_event();
    registration.busy_ms = 50;
    HANDLE event = new_event();
    HANDLE done = new_event(TRUE);
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, INFINITE, WT_EXECUTEDEFAULT));
    SetEvent(event);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(registration.entered, INFINITE));
    SetLastError(0xdeadbeef);
    const BOOL unregistered = UnregisterWaitEx(wait, done);
    // The call may report the running callback with ERROR_IO_PENDING; the event comes either way.
    if (!unregistered) {
      EXPECT_EQ(ERROR_IO_PENDING, GetLastError());
    }
    EXPECT_TRUE(registration.in_call);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(done, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, INFINITE));
    EXPECT_FALSE(registration.in_call);

    // With no callback running the event is signalled at once.
    HANDLE idle_wait = nullptr;
    HANDLE idle_done = new_event(TRUE);
    ASSERT_TRUE(RegisterWaitForSingleObject(&idle_wait, event, record_call, &registration, INFINITE, 0));
    Sleep(10);
    EXPECT_TRUE(UnregisterWaitEx(idle_wait, idle_done));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(idle_done, 100));
    EXPECT_EQ(1u, registration.calls.size());
    CloseHandle(event);
  });
}

TEST_F(Kernel32ThreadTest, UnregisterWaitExWithoutAnEventReturnsAtOnce) {
  run([] {
    Registration registration;
    registration.entered = new_event();
    registration.busy_ms = 50;
    HANDLE event = new_event();
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, INFINITE, WT_EXECUTEDEFAULT));
    SetEvent(event);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(registration.entered, INFINITE));
    const DWORD entered_ms = GetTickCount();
    // A callback still running is reported with ERROR_IO_PENDING; the wait is unregistered anyway.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnregisterWaitEx(wait, nullptr));
    EXPECT_EQ(ERROR_IO_PENDING, GetLastError());
    EXPECT_EQ(entered_ms, GetTickCount());
    EXPECT_TRUE(registration.in_call);
    Sleep(100);
    EXPECT_FALSE(registration.in_call);
    SetEvent(event);
    Sleep(10);
    EXPECT_EQ(1u, registration.calls.size());
    ResetEvent(event);  // nobody consumed that signal

    // With no callback running it simply succeeds.
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &registration, INFINITE, 0));
    Sleep(10);
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(UnregisterWaitEx(wait, nullptr));
    SetEvent(event);
    Sleep(10);
    EXPECT_EQ(1u, registration.calls.size());
    // The wait handle is gone with the first unregistration.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnregisterWaitEx(wait, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    CloseHandle(event);
  });
}

TEST_F(Kernel32ThreadTest, RegisterWaitForSingleObjectRefusesBadHandles) {
  run([] {
    Registration registration;
    HANDLE wait = reinterpret_cast<HANDLE>(0x1234);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RegisterWaitForSingleObject(&wait, reinterpret_cast<HANDLE>(0x7777), record_call, &registration,
                                             INFINITE, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_TRUE(registration.calls.empty());
  });
}

}  // namespace
}  // namespace ambrix

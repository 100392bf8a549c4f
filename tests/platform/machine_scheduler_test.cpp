// The machine core: scheduling order, determinism, the virtual clock, bounds and teardown.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/filesystem.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::MachineFault;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;

namespace {

// Three workers take turns on a mutex and log into one shared list; the order they get in is what
// scheduling decides.
struct Shared {
  HANDLE mutex = nullptr;
  std::vector<int> order;
};

DWORD worker(LPVOID parameter) {
  auto* shared = static_cast<Shared*>(parameter);
  const int me = static_cast<int>(GetCurrentThreadId());
  for (int round = 0; round < 4; ++round) {
    WaitForSingleObject(shared->mutex, INFINITE);
    shared->order.push_back(me);
    ReleaseMutex(shared->mutex);
    Sleep(0);
  }
  return 0;
}

std::vector<std::string> run_workers(MachineConfig config, std::vector<int>* order = nullptr) {
  XpMachine machine(config);
  Shared shared;
  run_program(machine, [&] {
    shared.mutex = CreateMutexA(nullptr, FALSE, "Global\\Turns");
    HANDLE threads[3];
    for (auto& thread : threads) thread = CreateThread(nullptr, 0, worker, &shared, 0, nullptr);
    WaitForMultipleObjects(3, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(shared.mutex);
  });
  if (order) *order = shared.order;
  return machine.trace().lines();
}

}  // namespace

TEST(MachineScheduler, FirstInFirstOutWithoutASeed) {
  std::vector<int> order;
  run_workers({}, &order);
  ASSERT_EQ(12u, order.size());
  // Round-robin: each worker yields after its turn and goes to the back of the queue.
  for (size_t i = 3; i < order.size(); ++i) EXPECT_EQ(order[i - 3], order[i]) << "turn " << i;
}

TEST(MachineScheduler, SameSeedSameTraceByteForByte) {
  for (uint64_t seed : {1ull, 42ull, 0xC0DEull}) {
    MachineConfig config;
    config.seed = seed;
    std::vector<int> first_order, second_order;
    const auto first = run_workers(config, &first_order);
    const auto second = run_workers(config, &second_order);
    EXPECT_EQ(first, second) << "seed " << seed;
    EXPECT_EQ(first_order, second_order) << "seed " << seed;
  }
}

TEST(MachineScheduler, SeedsChooseDifferentInterleavings) {
  std::vector<std::vector<int>> orders;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    MachineConfig config;
    config.seed = seed;
    config.exploration = true;
    std::vector<int> order;
    run_workers(config, &order);
    EXPECT_EQ(12u, order.size());
    orders.push_back(order);
  }
  bool any_differs = false;
  for (const auto& order : orders) any_differs |= order != orders.front();
  EXPECT_TRUE(any_differs);
}

TEST(MachineScheduler, RunForAndRunUntilMoveTheClockToTheirHorizon) {
  XpMachine machine;
  bool woke = false;
  start_program(machine, register_program(machine, [&] {
                  Sleep(5000);
                  woke = true;
                  Sleep(INFINITE);
                }));
  machine.run_for(4999);
  EXPECT_FALSE(woke);
  EXPECT_EQ(4999u, machine.now_ms());
  machine.run_for(1);
  EXPECT_TRUE(woke);
  EXPECT_FALSE(machine.run_until([] { return false; }, 60000));
  EXPECT_EQ(65000u, machine.now_ms());
  EXPECT_TRUE(machine.run_until([&] { return woke; }, 10));
  EXPECT_EQ(65000u, machine.now_ms());
}

TEST(MachineScheduler, LivelockIsReportedNamingTheThread) {
  MachineConfig config;
  config.livelock_calls = 10000;
  XpMachine machine(config);
  start_program(machine, register_program(
                             machine,
                             [] {
                               for (;;) GetTickCount();
                             },
                             "spinner.exe"));
  try {
    machine.run_for(1000);
    FAIL() << "no livelock reported";
  } catch (const MachineFault& fault) {
    EXPECT_NE(std::string::npos, std::string(fault.what()).find("livelock"));
    EXPECT_NE(std::string::npos, std::string(fault.what()).find("spinner.exe"));
  }
}

TEST(MachineScheduler, DescribeThreadsSaysWhatEachThreadWaitsFor) {
  XpMachine machine;
  start_program(machine, register_program(
                             machine,
                             [] {
                               HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Global\\Never");
                               WaitForSingleObject(event, INFINITE);
                             },
                             "waiter.exe"));
  start_program(machine, register_program(machine, [] { Sleep(INFINITE); }, "sleeper.exe"));
  machine.run_for(10);
  const std::string threads = machine.describe_threads();
  EXPECT_NE(std::string::npos, threads.find("waiter.exe")) << threads;
  EXPECT_NE(std::string::npos, threads.find("WaitForSingleObject Event \"\\BaseNamedObjects\\Never\"")) << threads;
  EXPECT_NE(std::string::npos, threads.find("sleeper.exe")) << threads;
  EXPECT_NE(std::string::npos, threads.find("in Sleep")) << threads;
}

// Destroying a machine unwinds every thread that is still parked, blocked or never started, and
// runs destructors on their stacks with API calls turned into no-ops.
TEST(MachineScheduler, TeardownUnwindsParkedThreads) {
  int unwound = 0;
  {
    XpMachine machine;
    struct Guard {
      int* count;
      ~Guard() {
        ++*count;
        CloseHandle(reinterpret_cast<HANDLE>(4));  // a no-op now, and no crash
      }
    };
    start_program(machine, register_program(machine, [&] {
                    Guard guard{&unwound};
                    CreateThread(
                        nullptr, 0,
                        [](LPVOID count) -> DWORD {
                          Guard inner{static_cast<int*>(count)};
                          Sleep(INFINITE);
                          return 0;
                        },
                        &unwound, 0, nullptr);
                    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
                    WaitForSingleObject(event, INFINITE);
                  }));
    machine.run_for(100);
    EXPECT_EQ(0, unwound);
  }
  EXPECT_EQ(2, unwound);
}

TEST(MachineScheduler, ExplorationModeKeepsResultsCorrect) {
  MachineConfig config;
  config.exploration = true;
  config.seed = 7;
  std::vector<int> order;
  run_workers(config, &order);
  EXPECT_EQ(12u, order.size());
}

// A library made on first use while it is told of an ending thread (the event log, made by the
// service manager's observer) registers an observer of its own: the list must not move under the
// loop, and the newcomer hears of the ends that come after it.
TEST(MachineScheduler, AThreadEndObserverMayRegisterAnotherWhileTold) {
  XpMachine machine;
  std::vector<std::string> heard;
  int registered = 0;
  machine.add_thread_end_observer([&](ambrix::Thread&) {
    heard.push_back("first");
    // Enough new observers to make any vector grow.
    for (int i = 0; i < 64 && registered < 64; ++i, ++registered)
      machine.add_thread_end_observer([&heard, i](ambrix::Thread&) {
        if (i == 0) heard.push_back("newcomer");
      });
  });
  run_program(machine, [] {});
  EXPECT_EQ(std::vector<std::string>{"first"}, heard);
  run_program(machine, [] {});
  EXPECT_EQ((std::vector<std::string>{"first", "first", "newcomer"}), heard);
}

namespace {

// Recursion that the compiler cannot flatten: each frame keeps a buffer it reads back, and the
// depth it stops at lies far beyond any stack.
int deeper(int depth, int limit) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == limit) return frame[0];
  return depth + deeper(depth + 1, limit) + frame[0];
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
TEST(MachineSchedulerDeathTest, AStackOverflowNamesTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        XpMachine machine;
        run_program(machine, [] { deeper(0, 1 << 30); });
      },
      "ambrix: stack overflow in simulated thread t[0-9]+ of p[0-9]+ test[0-9]*\\.exe");
}
#endif

// Under pct the ready thread of highest priority runs until it blocks; Sleep(0) gives no other
// thread a turn. Only a change point (depth > 0) takes the baton from it.
TEST(MachineScheduler, PctRunsTheHighestPriorityThreadUntilAChangePoint) {
  const auto contiguous = [](const std::vector<int>& order) {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] != order[i - i % 4]) return false;  // each worker's four turns in one run
    return true;
  };
  int interleaved = 0;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    MachineConfig config;
    config.seed = seed;
    config.strategy = ambrix::ScheduleStrategy::pct;
    config.pct_depth = 0;
    std::vector<int> order;
    run_workers(config, &order);
    ASSERT_EQ(12u, order.size());
    EXPECT_TRUE(contiguous(order)) << "seed " << seed << ": without change points nobody is preempted";
    config.pct_depth = 3;
    config.pct_steps = 40;  // the workers' few calls: change points land among them
    const auto first = run_workers(config, &order);
    EXPECT_EQ(first, run_workers(config)) << "seed " << seed << ": the same seed, the same run";
    interleaved += contiguous(order) ? 0 : 1;
  }
  EXPECT_GT(interleaved, 0) << "no change point ever preempted a worker";
}

// Injected faults: a planned failure hits exactly the named program's Nth call, sets the error a
// real failure gives and is traced; the rate draws from a source of its own, so that the same seed
// fails the same calls; programs not installed as files never meet a fault.
TEST(MachineFaults, PlannedAndRandomFailuresOfInstalledProgramsOnly) {
  const auto installed = [](Machine& machine, const char* path, std::function<void()> body) {
    ambrix::Image image;
    image.path = path;
    image.file_backed = true;
    image.win_main = [body](HINSTANCE, LPSTR, int) {
      body();
      return 0;
    };
    machine.register_image(std::move(image));
    machine.files().write_file(path, ambrix::image_file_bytes(*machine.registered_image(path)));
    ambrix::ProcessStart start;
    start.command_line = path;
    ambrix::ProcessPtr process = machine.start_process(start).process;
    machine.run_until([&] { return process->exited(); }, 60000);
  };
  MachineConfig config;
  config.planned_failures = {{"Suite.exe", "CreateEventA", 2}};
  XpMachine machine(config);
  std::vector<std::pair<bool, DWORD>> created;
  const auto create_three = [&] {
    for (int i = 0; i < 3; ++i) {
      SetLastError(0xdeadbeef);
      HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      created.push_back({event != nullptr, GetLastError()});
      if (event) CloseHandle(event);
    }
  };
  installed(machine, "C:\\Program Files\\suite.exe", create_three);
  const std::vector<std::pair<bool, DWORD>> expected = {
      {true, ERROR_SUCCESS}, {false, ERROR_NOT_ENOUGH_MEMORY}, {true, ERROR_SUCCESS}};
  EXPECT_EQ(expected, created) << "only the second call fails";
  EXPECT_TRUE(machine.trace().contains("fault injected: CreateEventA fails"));
  created.clear();
  run_program(machine, create_three, {.name = "suite.exe"});  // not installed: never fails
  EXPECT_EQ(3, std::count_if(created.begin(), created.end(), [](const auto& c) { return c.first; }));

  const auto failures_under = [&](uint64_t seed) {
    MachineConfig random;
    random.seed = seed;
    random.fault_rate_per_million = 500'000;
    XpMachine m(random);
    std::vector<bool> failed;
    installed(m, "C:\\Program Files\\suite.exe", [&] {
      for (int i = 0; i < 32; ++i) failed.push_back(LocalAlloc(LMEM_FIXED, 16) == nullptr);
    });
    return failed;
  };
  const std::vector<bool> first = failures_under(7);
  EXPECT_EQ(first, failures_under(7));
  EXPECT_NE(first, failures_under(8));
  EXPECT_GT(std::count(first.begin(), first.end(), true), 4);
  EXPECT_GT(std::count(first.begin(), first.end(), false), 4);
}

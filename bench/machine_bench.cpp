// Benchmarks of the machine core: how fast the baton changes hands between simulated threads, and
// how much faster than real time a program that mostly sleeps runs.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <memory>

#include "machine/api.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "machine/thread.h"
#include "xp_machine.h"

namespace {

using ambrix::Image;
using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessStart;

// Two processes play ping-pong through two global auto-reset events, `rounds` times.
struct PingPong {
  static inline DWORD rounds = 0;

  static int ping(HINSTANCE, LPSTR, int) {
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, "Global\\Ping");
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, "Global\\Pong");
    for (DWORD i = 0; i < rounds; ++i) {
      SetEvent(ping);
      WaitForSingleObject(pong, INFINITE);
    }
    CloseHandle(ping);
    CloseHandle(pong);
    return 0;
  }

  static int pong(HINSTANCE, LPSTR, int) {
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, "Global\\Ping");
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, "Global\\Pong");
    for (DWORD i = 0; i < rounds; ++i) {
      WaitForSingleObject(ping, INFINITE);
      SetEvent(pong);
    }
    CloseHandle(ping);
    CloseHandle(pong);
    return 0;
  }
};

void start(Machine& machine, const char* path, ambrix::WinMainFn entry) {
  Image image;
  image.path = path;
  image.win_main = std::move(entry);
  machine.register_image(std::move(image));
  ProcessStart start;
  start.command_line = path;
  machine.start_process(start);
}

void BM_BatonHandOffs(benchmark::State& state) {
  PingPong::rounds = static_cast<DWORD>(state.range(0));
  uint64_t handoffs = 0;
  for (auto _ : state) {
    XpMachine machine;
    start(machine, "C:\\bench\\ping.exe", PingPong::ping);
    start(machine, "C:\\bench\\pong.exe", PingPong::pong);
    machine.run_for(1000);
    handoffs += machine.scheduler().handoffs();
  }
  state.counters["handoffs_per_s"] = benchmark::Counter(static_cast<double>(handoffs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatonHandOffs)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A program that polls every 100 ms for a virtual hour.
void BM_VirtualTimeSpeedUp(benchmark::State& state) {
  const double virtual_hour_ms = 3600.0 * 1000.0;
  double virtual_ms = 0;
  for (auto _ : state) {
    XpMachine machine;
    start(machine, "C:\\bench\\poller.exe", [](HINSTANCE, LPSTR, int) {
      HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      for (int i = 0; i < 36000; ++i) WaitForSingleObject(event, 100);
      return 0;
    });
    machine.run_for(static_cast<ambrix::VirtualMs>(virtual_hour_ms));
    virtual_ms += virtual_hour_ms;
  }
  state.counters["virtual_ms_per_s"] = benchmark::Counter(virtual_ms, benchmark::Counter::kIsRate);
  state.counters["speed_up"] = benchmark::Counter(virtual_ms / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VirtualTimeSpeedUp)->Unit(benchmark::kMillisecond)->UseRealTime();




// The baton alone: two threads of one process hand it to each other through the scheduler, with
// no Win32 call (and so no trace line) between the hand-offs.
void BM_FiberHandOffs(benchmark::State& state) {
  const int64_t rounds = state.range(0);
  uint64_t handoffs = 0;
  for (auto _ : state) {
    XpMachine machine;
    ambrix::Thread* threads[2] = {nullptr, nullptr};
    auto play = [&machine, &threads, rounds](int me) {
      ambrix::Scheduler& scheduler = machine.scheduler();
      for (int64_t i = 0; i < rounds; ++i) {
        scheduler.make_runnable(*threads[1 - me]);
        threads[me]->set_state(ambrix::ThreadState::blocked);
        scheduler.park(*threads[me]);
      }
      return DWORD{0};
    };
    start(machine, "C:\\bench\\baton.exe", [&](HINSTANCE, LPSTR, int) {
      threads[0] = ambrix::current_thread();
      ambrix::ThreadPtr other = machine.create_thread(ambrix::current_process(), [&] { return play(1); }, true);
      threads[1] = other.get();
      // The second thread waits, created suspended, until the first hands it the baton.
      machine.scheduler().remove_runnable(*threads[1]);
      threads[1]->suspend_count = 0;
      threads[1]->set_state(ambrix::ThreadState::blocked);
      return static_cast<int>(play(0));
    });
    const uint64_t before = machine.scheduler().handoffs();
    machine.run_for(1);
    handoffs += machine.scheduler().handoffs() - before;
  }
  state.counters["handoffs_per_s"] = benchmark::Counter(static_cast<double>(handoffs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FiberHandOffs)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

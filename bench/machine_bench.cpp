// Benchmarks of the machine core: how fast the baton changes hands between simulated threads, and
// how much faster than real time a program that mostly sleeps runs.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <memory>

#include "machine/machine.h"

namespace {

using ambrix::Image;
using ambrix::Machine;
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
    Machine machine;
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
    Machine machine;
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

}  // namespace


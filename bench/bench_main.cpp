// The benchmarks' entry point. With --loaded a second process keeps every core of the machine busy
// for the whole run (as a parallel build or test run would), so that the figures show what the
// simulated machine gets when it has to share the host.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void spin_forever() {
  std::atomic<unsigned long> turns{0};
  for (;;) turns.fetch_add(1, std::memory_order_relaxed);
}

// A child process with one spinning thread per core; killed when the run ends.
pid_t start_spinner() {
  const pid_t child = fork();
  if (child != 0) return child;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> spinners;
  for (unsigned i = 1; i < cores; ++i) spinners.emplace_back(spin_forever);
  spin_forever();
}

}  // namespace

int main(int argc, char** argv) {
  bool loaded = false;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--loaded") == 0)
      loaded = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  const pid_t spinner = loaded ? start_spinner() : 0;
  if (spinner > 0) benchmark::AddCustomContext("load", "a second process spinning on every core");
  benchmark::Initialize(&argc, argv);
  int status = 0;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  if (spinner > 0) {
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
  }
  return status;
}

// The dock service on the default notebook: booting it with the suite and logging Alice on, and a
// full dock and undock cycle: the dock's eject button pressed, the service stopping and taking away
// the dock's devices, the notebook released, then the notebook placed back on the dock and the
// devices brought up again. Reports wall time, virtual time and baton hand-offs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "advapi32/service_manager.h"
#include "hardware/battery.h"
#include "hardware/default_machine.h"
#include "hardware/notebook.h"
#include "machine/filesystem.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "notebook_system.h"
#include "suite_install.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

namespace {

using namespace ambrix;

constexpr const char* kEjectShortcut = "C:\\Documents and Settings\\All Users\\Start Menu\\Eject PC.lnk";
constexpr VirtualMs kStepLimitMs = 120 * 1000;

// The default machine with the suite installed, booted on Station A with Alice logged on, once the
// service has made its device classes.
struct BootedNotebook {
  BootedNotebook() {
    // The dock service alone: without the eject helper it offers its shortcuts, whose coming and
    // going the cycle waits for.
    install::install_suite(machine, {.eject_helper = false, .swapbay = false});
    notebook = notebook::build_default_notebook(machine);
    battery = std::make_unique<notebook::Battery>(machine, notebook::BatterySpec{.present = true, .percent = 80});
    notebook->dock("Station A");
    system = std::make_unique<notebook::NotebookSystem>(machine, *notebook);
    machine.extension<services::ServiceControlManager>().boot();
    machine.settle();
    session_manager(machine).logon("Alice");
    ready = machine.run_until([&] { return shortcut_present(); }, kStepLimitMs);
    machine.run_for(10 * 1000);  // the device classes come 5 s after start
  }
  ~BootedNotebook() { system.reset(); }

  bool shortcut_present() { return machine.files().exists(kEjectShortcut); }

  XpMachine machine;
  std::unique_ptr<notebook::Notebook> notebook;
  std::unique_ptr<notebook::Battery> battery;
  std::unique_ptr<notebook::NotebookSystem> system;
  bool ready = false;
};

void BM_DockUndockCycle(benchmark::State& state) {
  BootedNotebook booted;
  if (!booted.ready) {
    fputs(booted.machine.trace().text().c_str(), stderr);
    state.SkipWithError("the dock service did not come up docked");
    return;
  }
  Machine& machine = booted.machine;
  const VirtualMs started_ms = machine.now_ms();
  const uint64_t started_handoffs = machine.scheduler().handoffs();
  for (auto _ : state) {
    booted.notebook->press_eject_button();
    if (!machine.run_until([&] { return !booted.notebook->docked() && !booted.shortcut_present(); }, kStepLimitMs)) {
      state.SkipWithError("the eject did not complete");
      return;
    }
    machine.settle();
    booted.notebook->dock("Station A");
    if (!machine.run_until([&] { return booted.shortcut_present(); }, kStepLimitMs)) {
      state.SkipWithError("the dock did not complete");
      return;
    }
    machine.settle();
  }
  const double cycles = static_cast<double>(state.iterations());
  state.counters["virtual_ms_per_cycle"] = static_cast<double>(machine.now_ms() - started_ms) / cycles;
  state.counters["handoffs_per_cycle"] = static_cast<double>(machine.scheduler().handoffs() - started_handoffs) / cycles;
}
BENCHMARK(BM_DockUndockCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The default notebook with the whole suite, from power-on on Station A to Alice's session with its
// programs settled (the eject helper showing the undock button is the last of them).
void BM_BootAndLogOn(benchmark::State& state) {
  for (auto _ : state) {
    XpMachine machine;
    install::install_suite(machine);
    auto notebook = notebook::build_default_notebook(machine);
    notebook::Battery battery(machine, notebook::BatterySpec{.present = true, .percent = 80});
    notebook->dock("Station A");
    auto system = std::make_unique<notebook::NotebookSystem>(machine, *notebook);
    machine.extension<services::ServiceControlManager>().boot();
    machine.settle();
    session_manager(machine).logon("Alice");
    machine.run_for(10 * 1000);
    state.PauseTiming();  // taking the machine down is not part of the boot
    for (Process* process : machine.processes()) machine.terminate_process(*process, 0);
    system.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BootAndLogOn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

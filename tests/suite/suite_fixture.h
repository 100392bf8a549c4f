// A simulated notebook with the suite's dock service resources, for tests that run suite code
// inside one of its processes.
//
//   SuiteMachine suite;                 // the default notebook, undocked
//   suite.notebook->dock("Station A");
//   suite.in_service([] { ... });       // runs in a process whose program carries QXESRV3's resources
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "../platform/support/machine_fixture.h"
#include "hardware/default_machine.h"
#include "notebook_system.h"
#include "suite/qxesrv3.h"
#include "xp_machine.h"

namespace ambrix::suite_testing {

struct SuiteMachineOptions {
  MachineConfig machine;
  notebook::NotebookSystemOptions system;
  // Hardware in place of the default notebook's own devices; empty keeps them.
  std::vector<notebook::Device> devices;
};

class SuiteMachine {
 public:
  explicit SuiteMachine(const SuiteMachineOptions& options = {}) : machine(options.machine) {
    if (options.devices.empty()) {
      notebook = notebook::build_default_notebook(machine);
    } else {
      notebook = std::make_unique<notebook::Notebook>(machine, options.devices);
      notebook::add_default_station(*notebook, "Station A", notebook::kStationADockId,
                                    notebook::kStationASerialNumber);
    }
    system = std::make_unique<notebook::NotebookSystem>(machine, *notebook, options.system);
  }
  ~SuiteMachine() { system.reset(); }

  // Runs `body` as the main thread of a new process of a program that has the dock service's
  // resources (string table included); returns the exit code.
  DWORD in_service(std::function<void()> body) {
    ProcessPtr process = start_in_service(std::move(body));
    if (!process) return 0xFFFFFFFF;
    machine.run_until([&] { return process->exited(); }, 3600 * 1000);
    return process->exit_code();
  }

  // Starts such a process without waiting for it. The service starts its session processes from
  // its own program with a switch on the command line: those starts run `switched` instead of
  // `body` (and end at once without it).
  ProcessPtr start_in_service(std::function<void()> body, WinMainFn switched = {}) {
    Image image;
    image.path = "C:\\Program Files\\Quilmet\\QXE3\\suite_test" + std::to_string(++programs_) + ".exe";
    image.win_main = [body, switched](HINSTANCE instance, LPSTR arguments, int show) {
      if (arguments && *arguments) return switched ? switched(instance, arguments, show) : 0;
      body();
      return 0;
    };
    image.resources = &suite::qxesrv3_resources;
    const std::string path = machine.register_image(std::move(image)).path;
    return ambrix::testing::start_program(machine, path);
  }

  XpMachine machine;
  std::unique_ptr<notebook::Notebook> notebook;
  std::unique_ptr<notebook::NotebookSystem> system;

 private:
  int programs_ = 0;
};

// Puts `object` in the place of one of the dock service's collaborators (through its Replace
// function, say ReplaceUsbPorts) for as long as it lives, then puts the previous one back and
// deletes `object`. It lives and dies inside one of the service's processes.
template <class T>
class ScopedReplacement {
 public:
  ScopedReplacement(T* (*replace)(T*), T* object) : replace_(replace), object_(object), previous_(replace(object)) {}
  ~ScopedReplacement() {
    replace_(previous_);
    delete object_;
  }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* (*replace_)(T*);
  T* object_;
  T* previous_;
};

// A multi-string list of one entry (the entry, its NUL and the empty entry that ends the list).
inline std::string one_entry_list(std::string entry) {
  entry.push_back('\0');
  return entry;
}

}  // namespace ambrix::suite_testing

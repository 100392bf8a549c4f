// Helpers for tests that run code inside a simulated machine.
//
//   XpMachine machine;
//   run_program(machine, [] { EXPECT_EQ(0u, GetLastError()); });
//
// The body runs as the main thread of a fresh process of a throw-away image; run_program lets the
// machine run until that process has exited and returns its exit code.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "machine/machine.h"
#include "xp_machine.h"

namespace ambrix::testing {

struct ProgramOptions {
  std::string account;       // empty: LocalSystem
  DWORD session_id = 0;
  VirtualMs limit_ms = 24ull * 3600 * 1000;
  std::string name;          // image file name; default "testNN.exe"
};

// Registers an image whose WinMain runs `body` and returns 0; returns its path.
inline std::string register_program(Machine& machine, std::function<void()> body, std::string name = {}) {
  // The first free testN.exe of this machine, so that the same test names the same images.
  for (int n = 1; name.empty(); ++n)
    if (!machine.registered_image("C:\\test\\test" + std::to_string(n) + ".exe")) name = "test" + std::to_string(n) + ".exe";
  Image image;
  image.path = "C:\\test\\" + name;
  image.win_main = [body](HINSTANCE, LPSTR, int) {
    body();
    return 0;
  };
  return machine.register_image(std::move(image)).path;
}

// Starts the program at `path` and returns the process (null on failure).
inline ProcessPtr start_program(Machine& machine, const std::string& path, const ProgramOptions& options = {}) {
  ProcessStart start;
  start.command_line = "\"" + path + "\"";
  start.session_id = options.session_id;
  if (!options.account.empty()) start.account = machine.find_account(options.account);
  return machine.start_process(start).process;
}

inline DWORD run_program(Machine& machine, std::function<void()> body, const ProgramOptions& options = {}) {
  ProcessPtr process = start_program(machine, register_program(machine, std::move(body), options.name), options);
  if (!process) return 0xFFFFFFFF;
  machine.run_until([&] { return process->exited(); }, options.limit_ms);
  return process->exit_code();
}

}  // namespace ambrix::testing

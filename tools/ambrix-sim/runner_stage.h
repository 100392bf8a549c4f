// The stage a scenario plays on: the state every part of the runner shares, and the helpers they
// all use to print, to end the scenario and to name what they looked for.
//
// The Stage holds the setup that shapes the machine (built at the first command that needs it,
// and kept until the runner ends), the simulated user who acts on its screens, and whether it was
// booted. Everything else belongs to the part that acts on it (runner_parts.h), which takes the
// Stage by reference.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/registry_text.h"
#include "runner_options.h"
#include "scenario.h"
#include "sim_machine.h"
#include "user32/automation.h"

namespace ambrix::sim::runner {

inline constexpr const char* kDefaultDesktop = "WinSta0\\Default";
// How long a request to a service or the power manager may take.
inline constexpr VirtualMs kRequestLimitMs = 35'000;

struct Stage {
  RunOptions options;
  MachineConfig config;
  notebook::NotebookSystemOptions system_options;  // the maker's components `without` leaves out
  install::SuiteInstallOptions suite_options;       // and the suite's programs
  std::unique_ptr<SimMachine> sim;
  Machine* machine = nullptr;  // sim's
  std::unique_ptr<user::SimulatedUser> user;
  bool booted = false;
  // The process of the setup program that `setup` started last, for `expect setup`.
  std::optional<DWORD> setup_process;
  // Counts the commands that changed devices on purpose (their faults, their presence), for the
  // invariants: what the devices were before such a command no longer says what they should be.
  int device_changes = 0;
  // Called once the machine is built, so that the parts that watch it start watching.
  std::function<void()> machine_built;

  // A line for the person, unless --quiet.
  void print(const std::string& text);
  // A notice on the error stream, prefixed "ambrix-sim: ".
  void notice(const std::string& text);
  // "[      1.250s]"
  std::string stamp(VirtualMs ms) const;
  // The stamp of the machine's present time (0 before it is built).
  std::string stamp_now() const;
  // The machine, built from the setup at the first call.
  Machine& need_machine();
  notebook::Notebook& hardware();
  // The machine, for a command that needs it running.
  Machine& need_booted(const Command& command);
  // The same for the commands that build the machine before they look: when they fail, the
  // machine is there, and the failure says how to replay it.
  Machine& need_running(const Command& command);
  // The session the console shows: what acts and expectations look at unless they name a
  // session. While the console moves between sessions (and after shutdown) that is session 0.
  DWORD console();
  // The user logged on at the console, or null.
  const Account* console_user();
  // The sessions that have something in them: session 0, the logged-on sessions and those of
  // live processes.
  std::vector<DWORD> sessions();
};

// ---- ending the scenario --------------------------------------------------------------------

// "FILE:LINE: "
std::string where(const Command& command);
// Status 2: the machine lacks a part the command needs (WMI's provider left out, a component
// that cannot be left out).
[[noreturn]] void not_available(const Command& command, const std::string& missing);
// Status 2: the command cannot be carried out at all.
[[noreturn]] void error(const Command& command, const std::string& text);
// Status 1: what the command acts on is not there, or an expectation does not hold.
[[noreturn]] void failed(const Command& command, const std::string& text);

// ---- texts ------------------------------------------------------------------------------------

std::string lower(std::string text);
// A label as it reads on screen: "&OK" is "OK".
std::string without_ampersand(const std::string& text);
// A control's label is named without case and `&`.
bool same_label(const std::string& shown, const std::string& wanted);
// The names joined by ", ".
std::string listed(const std::vector<std::string>& names);

}  // namespace ambrix::sim::runner

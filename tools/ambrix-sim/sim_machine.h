// The runner's default machine: what the scenario language calls "the default machine", as far as
// the platform has been built. Windows XP in English with the accounts Alice (administrator) and
// Bob, the suite's folder and the common Start menu, and msg.exe of Windows XP so that a
// scenario can put a message box on a session's screen.
#pragma once

#include <stdexcept>
#include <string>

#include "machine/machine.h"
#include "machine/power.h"

namespace ambrix::sim {

inline constexpr const char* kSuiteFolder = "C:\\Program Files\\Quilmet\\QXE3";
inline constexpr const char* kCommonStartMenu = "C:\\Documents and Settings\\All Users\\Start Menu";

// What a machine file describes: the Windows installation and the notebook's power hardware.
struct MachineDescription {
  MachineConfig config;
  bool battery_present = true;
  int battery_percent = 80;
  bool ac_plugged = true;  // the AC adapter (`ac on`)
  PowerPolicy power;
};

MachineDescription default_machine();

// Machine files are TOML:
//   [windows]  version = "xp" | "2000" | "vista", language = "en" | "ja" | "zh",
//              missing_dlls = ["powrprof.dll", ...]
//   [[users]]  name = "Alice", admin = true   (one table per account)
//   [battery]  present = true, percent = 80
//   [ac]       plugged = true
//   [power]    standby = true, hibernate = true
// Every key may be left out (the default machine's value applies); unknown tables and keys are
// errors that list the known ones.
class MachineFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
std::string machine_file_text(const MachineDescription& machine);
// Throws MachineFileError, "FILE: reason" or "FILE:LINE: reason".
MachineDescription read_machine_file(const std::string& path);
MachineDescription parse_machine_file(const std::string& text, const std::string& file_name);
// Lays the default machine's files and programs on a new machine.
void install_default_machine(Machine& machine);
// `without COMPONENT` on the configuration; false when the machine lacks that component anyway.
bool remove_component(MachineConfig& config, const std::string& component);

}  // namespace ambrix::sim

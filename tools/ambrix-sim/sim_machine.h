// The runner's default machine: what the scenario language calls "the default machine", as far as
// the platform has been built. Windows XP in English with the accounts Alice (administrator) and
// Bob, the suite's folder and the common Start menu, and msg.exe of Windows XP so that a
// scenario can put a message box on a session's screen; the notebook's hardware (its own devices,
// `Station A` and the AC adapter plugged into the stations) and its battery.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "hardware/battery.h"
#include "hardware/default_machine.h"
#include "hardware/notebook.h"
#include "machine/machine.h"
#include "machine/power.h"
#include "notebook_system.h"
#include "suite_install.h"
#include "xp_machine.h"

namespace ambrix::sim {

inline constexpr const char* kSuiteFolder = install::kSuiteFolder;
inline constexpr const char* kCommonStartMenu = "C:\\Documents and Settings\\All Users\\Start Menu";

// A docking station of the notebook; each carries the default station's devices.
struct StationDescription {
  std::string name;  // "Station A"
  uint32_t dock_id = 0;
  uint32_t serial_number = 0;
  // The id and serial number read 0 until the firmware's dock control is switched on.
  bool needs_dock_control = false;
  // The monitor on its connector: its model and the sizes it shows; no model, no monitor.
  std::string monitor_model = notebook::default_external_monitor().monitor_model;
  std::vector<notebook::MonitorSize> monitor_sizes = notebook::default_external_monitor().monitor_sizes;
  bool operator==(const StationDescription&) const = default;
};

// What a machine file describes: the Windows installation and the notebook's hardware.
struct MachineDescription {
  MachineConfig config;
  bool battery_present = true;
  int battery_percent = 80;
  bool ac_plugged = true;  // the AC adapter (`ac on`), plugged into the docking stations
  PowerPolicy power;
  std::vector<StationDescription> stations;  // `Station A` on the default machine
};

MachineDescription default_machine();

// Machine files are TOML:
//   [windows]     version = "xp" | "2000" | "vista", language = "en" | "ja" | "zh",
//                 missing_dlls = ["powrprof.dll", ...]
//   [[users]]     name = "Alice", admin = true   (one table per account)
//   [battery]     present = true, percent = 80
//   [ac]          plugged = true
//   [power]       standby = true, hibernate = true
//   [[stations]]  name = "Station A", id = 0x00001A2B, serial = 0x0000C0DE,
//                 needs_dock_control = false, monitor = "AMB1280" ("": none),
//                 monitor_sizes = ["640x480", "1024x768@75"]   (one table per station; name, id
//                 and serial are required; another monitor needs its sizes; the list replaces
//                 the default machine's)
// Every key may be left out (the default machine's value applies); unknown tables and keys are
// errors that list the known ones, and so is nesting tables or arrays more than 32 levels deep.
class MachineFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
std::string machine_file_text(const MachineDescription& machine);
// Throws MachineFileError, "FILE: reason" or "FILE:LINE: reason".
MachineDescription read_machine_file(const std::string& path);
MachineDescription parse_machine_file(const std::string& text, const std::string& file_name);
// Lays the default machine's files and programs on a new machine: msg.exe, the setup's media, and
// the suite as its setup program installs it (the features `suite` chooses; with none, only the
// media: a clean machine).
void install_default_machine(Machine& machine, const install::SuiteInstallOptions& suite = {});
// `without COMPONENT` on the configuration (parts of Windows), on the maker's components or on the
// suite's programs (`suite`: every one of them); false when that component is not built, so that
// it cannot be left out (missing_component says what is missing).
bool remove_component(MachineConfig& config, notebook::NotebookSystemOptions& system,
                      install::SuiteInstallOptions& suite, const std::string& component);
// What a component that remove_component refused needs: "the maker's dock library", ...
std::string missing_component(const std::string& component);

// Adds a station with the default station's devices, and traces it.
notebook::Station& add_station(Machine& machine, notebook::Notebook& notebook, const StationDescription& station);
// The notebook's stations for messages, each in quotes: "Station A", "Station B".
std::string station_names(const notebook::Notebook& notebook);

// The machine a scenario plays on: Windows with the default machine's files and programs (the
// suite's installed ones among them), the
// notebook off any dock with the description's stations and AC adapter, the battery, and the
// notebook as Windows and the maker's software present it (Plug and Play, the Swapbay, the maker's
// components, the displays following the dock). It owns them all; the notebook's system goes
// first, then the hardware, then the Machine.
//
// The notebook's system is put together when it is first asked for (the runner asks at power-on,
// once the notebook sits where it boots): installing the maker's drivers reads the service
// database, so everything a scenario's setup writes to the registry before `boot` is in place by
// then, as it is when Windows starts.
class SimMachine {
 public:
  SimMachine(const MachineConfig& config, const MachineDescription& description,
             const notebook::NotebookSystemOptions& system = {}, const install::SuiteInstallOptions& suite = {});
  ~SimMachine();
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  Machine& machine() { return *machine_; }
  notebook::Notebook& notebook() { return *notebook_; }
  notebook::Battery& battery() { return *battery_; }
  notebook::NotebookSystem& system();

 private:
  std::unique_ptr<XpMachine> machine_;
  std::unique_ptr<notebook::Notebook> notebook_;
  std::unique_ptr<notebook::Battery> battery_;
  notebook::NotebookSystemOptions system_options_;
  std::unique_ptr<notebook::NotebookSystem> system_;
};

}  // namespace ambrix::sim

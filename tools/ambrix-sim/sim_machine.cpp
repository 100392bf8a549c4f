// The default machine, and msg.exe.
//
// msg.exe is Windows XP's tool for sending a message to the users of a session:
//   msg SESSION|* [/TIME:SECONDS] [/W] "TEXT"
// It shows the text in a message box titled "Message from USER" on the session's screen
// (`*`: every session, which is session 0 on a machine where nobody has switched users). /W waits for the answer; /TIME closes the box by itself.
#include "sim_machine.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <strings.h>
#include <vector>

#include "hardware/default_machine.h"
#include "machine/filesystem.h"
#include "user32/msgbox.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || line[i] != ' ')) {
      if (line[i] == '"') quoted = !quoted;
      else word += line[i];
      ++i;
    }
    words.push_back(word);
  }
  return words;
}

int msg_main(HINSTANCE, LPSTR command_line, int) {
  std::vector<std::string> words = split_command_line(command_line ? command_line : "");
  if (words.empty()) return 1;
  const std::string target = words.front();
  DWORD session = 0;
  if (target != "*") {
    char* end = nullptr;
    session = static_cast<DWORD>(strtoul(target.c_str(), &end, 10));
    if (target.empty() || *end) return 1;
  }
  DWORD timeout_ms = 0;
  bool wait = false;
  std::string text;
  for (size_t i = 1; i < words.size(); ++i) {
    if (strncasecmp(words[i].c_str(), "/TIME:", 6) == 0) timeout_ms = static_cast<DWORD>(atoi(words[i].c_str() + 6)) * 1000;
    else if (strcasecmp(words[i].c_str(), "/W") == 0) wait = true;
    else text += (text.empty() ? "" : " ") + words[i];
  }
  char user[64] = "SYSTEM";
  DWORD size = sizeof user;
  GetUserNameA(user, &size);
  const int answer =
      user::show_session_message_box(session, std::string("Message from ") + user, text, MB_OK, timeout_ms, wait);
  return answer ? 0 : 1;
}

}  // namespace

MachineDescription default_machine() {
  MachineDescription machine;
  machine.config.accounts = {{"Alice", true, ""}, {"Bob", false, ""}};
  machine.stations = {{"Station A", notebook::kStationADockId, notebook::kStationASerialNumber, false}};
  return machine;
}

void install_default_machine(Machine& machine, const install::SuiteInstallOptions& suite) {
  install::install_suite(machine, suite);
  machine.files().create_directories(std::string(kCommonStartMenu) + "\\Programs");
  Image msg;
  msg.path = std::string(kSystemDirectory) + "\\msg.exe";
  msg.win_main = msg_main;
  machine.register_image(std::move(msg));
}

bool remove_component(MachineConfig& config, notebook::NotebookSystemOptions& system,
                      install::SuiteInstallOptions& suite, const std::string& component) {
  static const std::map<std::string, std::string> dlls = {
      {"powrprof", "powrprof.dll"}, {"cfgmgr32", "cfgmgr32.dll"}, {"setupapi", "setupapi.dll"}, {"wmi", "wbemprox.dll"}};
  if (const auto dll = dlls.find(component); dll != dlls.end()) {
    config.missing_system_dlls.push_back(dll->second);
    return true;
  }
  const std::map<std::string, bool*> parts = {
      {"dock-library", &system.maker.dock_library},
      {"control-driver", &system.maker.control_driver},
      {"1394-library", &system.maker.ieee1394_library},
      {"1394-driver", &system.maker.ieee1394_driver},
      {"pointing-driver", &system.maker.pointing_driver},
      {"hwifc", &system.bay.hwifc},
      {"hotkey-utility", &system.bay.hotkey_utility},
      {"installer-library", &system.bay.installer_library}};
  if (const auto part = parts.find(component); part != parts.end()) {
    *part->second = false;
    return true;
  }
  if (component == "dock-service") {
    suite.dock_service = false;
    return true;
  }
  if (component == "eject-helper") {
    suite.eject_helper = false;
    return true;
  }
  if (component == "display-keeper") {
    suite.display_keeper = false;
    return true;
  }
  if (component == "swapbay") {
    suite.swapbay = false;
    return true;
  }
  if (component == "parallel-port") {
    system.parallel_port = false;
    return true;
  }
  if (component == "settings-applet") {
    suite.settings_applet = false;
    return true;
  }
  // A clean machine: only the setup's media.
  if (component == "suite") {
    suite = {false, false, false, false, false};
    return true;
  }
  return false;
}

std::string missing_component(const std::string& component) {
  return "the component `" + component + "`";
}

notebook::Station& add_station(Machine& machine, notebook::Notebook& notebook, const StationDescription& station) {
  char ids[80];
  snprintf(ids, sizeof ids, " (dock id 0x%08X, serial number 0x%08X%s)", station.dock_id, station.serial_number,
           station.needs_dock_control ? ", needs dock control" : "");
  machine.trace_event("hardware: docking station " + station.name + ids);
  std::optional<notebook::Device> monitor;
  if (!station.monitor_model.empty()) monitor = notebook::external_monitor(station.monitor_model, station.monitor_sizes);
  return notebook::add_default_station(notebook, station.name, station.dock_id, station.serial_number,
                                       station.needs_dock_control, std::move(monitor));
}

std::string station_names(const notebook::Notebook& notebook) {
  std::string names;
  for (const auto& station : notebook.stations()) names += (names.empty() ? "\"" : ", \"") + station->name + "\"";
  return names.empty() ? "none" : names;
}

SimMachine::SimMachine(const MachineConfig& config, const MachineDescription& description,
                       const notebook::NotebookSystemOptions& system, const install::SuiteInstallOptions& suite)
    : machine_(std::make_unique<XpMachine>(config)) {
  install_default_machine(*machine_, suite);
  // The notebook first: off any dock, its AC adapter does not reach it, and the battery's first
  // report already says so.
  std::vector<notebook::Device> devices = notebook::default_notebook_devices();
  if (!system.parallel_port)
    std::erase_if(devices, [](const notebook::Device& d) { return d.kind == notebook::DeviceKind::parallel_port; });
  notebook_ = std::make_unique<notebook::Notebook>(*machine_, std::move(devices), description.ac_plugged);
  for (const StationDescription& station : description.stations) add_station(*machine_, *notebook_, station);
  notebook::BatterySpec spec;
  spec.present = description.battery_present;
  spec.percent = description.battery_percent;
  battery_ = std::make_unique<notebook::Battery>(*machine_, spec);
  machine_->extension<Power>().set_policy(description.power);
  system_options_ = system;
}

notebook::NotebookSystem& SimMachine::system() {
  if (!system_) system_ = std::make_unique<notebook::NotebookSystem>(*machine_, *notebook_, system_options_);
  return *system_;
}

SimMachine::~SimMachine() {
  // Switched off: every program still running ends as a terminated process does, its pending
  // device requests cancelled while its threads still stand and the drivers still answer.
  for (Process* process : machine_->processes()) machine_->terminate_process(*process, 0);
  system_.reset();
  battery_.reset();
  notebook_.reset();
  machine_.reset();
}

}  // namespace ambrix::sim

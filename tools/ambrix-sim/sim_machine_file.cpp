// Machine files: written by `machine --print`, read by `--machine FILE`, in TOML.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "sim_machine.h"

namespace ambrix::sim {

namespace {

const char* version_name(WindowsVersion version) {
  switch (version) {
    case WindowsVersion::win2000: return "2000";
    case WindowsVersion::vista: return "vista";
    default: return "xp";
  }
}

const char* language_name(UiLanguage language) {
  switch (language) {
    case UiLanguage::ja: return "ja";
    case UiLanguage::zh: return "zh";
    default: return "en";
  }
}

std::string toml_string(const std::string& text) {
  std::ostringstream out;
  out << toml::value<std::string>(text);
  return out.str();
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// A monitor's size as a machine file writes it: "1024x768", or "1024x768@75" off 60 Hz.
std::string size_text(const notebook::MonitorSize& size) {
  std::string text = std::to_string(size.width) + "x" + std::to_string(size.height);
  return size.hertz == 60 ? text : text + "@" + std::to_string(size.hertz);
}

std::optional<notebook::MonitorSize> monitor_size(const std::string& text) {
  unsigned width = 0, height = 0, hertz = 60;
  int used = 0, more = 0;
  if (sscanf(text.c_str(), "%ux%u%n", &width, &height, &used) != 2) return std::nullopt;
  if (text[used] == '@' && sscanf(text.c_str() + used, "@%u%n", &hertz, &more) == 1) used += more;
  if (static_cast<size_t>(used) != text.size()) return std::nullopt;
  if (!width || !height || !hertz || width > 0xFFFF || height > 0xFFFF || hertz > 0xFFFF) return std::nullopt;
  return notebook::MonitorSize{width, height, hertz};
}

// A machine file's tables nest three levels deep; this many is plainly not a machine file.
constexpr size_t kMaxNestingDepth = 32;

// The end of a string that opens at `at` with `quote` (one or three of them); basic strings
// (double quotes) have escapes. Newlines inside are counted into `line`. A single-line string
// ends at the end of its line, where TOML's reader stops too.
size_t string_end(std::string_view text, size_t at, size_t& line) {
  const char quote = text[at];
  const bool multiline = text.compare(at, 3, std::string(3, quote)) == 0;
  size_t i = at + (multiline ? 3 : 1);
  for (; i < text.size(); ++i) {
    if (text[i] == '\\' && quote == '"' && i + 1 < text.size() && text[i + 1] != '\n') {
      ++i;
    } else if (text[i] == '\n') {
      if (!multiline) return i - 1;
      ++line;
    } else if (text[i] == quote && (!multiline || text.compare(i, 3, std::string(3, quote)) == 0)) {
      return multiline ? i + 2 : i;
    }
  }
  return i;
}

// The line at which the text nests tables or arrays deeper than kMaxNestingDepth, if it does.
// toml++ builds and frees nested tables by recursion, so that a key of a hundred thousand dotted
// parts would run the reader out of stack before it could refuse it: the text is read first as
// TOML's lexer reads it, skipping strings and comments, with each dot of a key and each open
// bracket counted as a level.
std::optional<size_t> too_deep_line(std::string_view text) {
  std::vector<size_t> open;  // the depth inside each open bracket
  size_t depth = 0;
  size_t line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = string_end(text, i, line);
    } else if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '[' || c == '{' || c == '.') {
      if (++depth > kMaxNestingDepth) return line;
      if (c != '.') open.push_back(depth);
    } else if (c == ']' || c == '}' || c == '=' || c == ',' || c == '\n') {
      if ((c == ']' || c == '}') && !open.empty()) open.pop_back();
      if (c == '\n') ++line;
      depth = open.empty() ? 0 : open.back();
    }
  }
  return std::nullopt;
}

// Reads one table, knowing which keys it may hold.
class Table {
 public:
  Table(const toml::table& table, std::string name, std::string file, std::vector<std::string> keys)
      : table_(table), name_(std::move(name)), file_(std::move(file)), keys_(std::move(keys)) {
    for (const auto& [key, node] : table_) {
      if (std::find(keys_.begin(), keys_.end(), std::string(key.str())) != keys_.end()) continue;
      std::string known;
      for (const std::string& each : keys_) known += (known.empty() ? "" : ", ") + each;
      fail(node, "unknown key `" + std::string(key.str()) + "` in " + name_ + "; the keys are: " + known);
    }
  }

  void read(const char* key, bool& value) const {
    if (const toml::node* node = table_.get(key)) {
      if (!node->is_boolean()) fail(*node, key_name(key) + " must be true or false");
      value = node->as_boolean()->get();
    }
  }
  void read(const char* key, int& value, int low, int high) const {
    if (const toml::node* node = table_.get(key)) {
      if (!node->is_integer() || node->as_integer()->get() < low || node->as_integer()->get() > high)
        fail(*node, key_name(key) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
      value = static_cast<int>(node->as_integer()->get());
    }
  }
  void read(const char* key, uint32_t& value) const {
    if (const toml::node* node = table_.get(key)) {
      if (!node->is_integer() || node->as_integer()->get() < 0 || node->as_integer()->get() > 0xFFFFFFFFll)
        fail(*node, key_name(key) + " must be a whole number from 0 to 0xFFFFFFFF");
      value = static_cast<uint32_t>(node->as_integer()->get());
    }
  }
  void require(const toml::node& where, const char* key) const {
    if (!table_.get(key)) fail(where, name_ + " needs `" + key + "`");
  }
  void read(const char* key, std::string& value, const std::vector<std::string>& choices) const {
    if (const toml::node* node = table_.get(key)) {
      std::string known;
      for (const std::string& each : choices) known += (known.empty() ? "" : ", ") + each;
      if (!node->is_string() ||
          (!choices.empty() && std::find(choices.begin(), choices.end(), node->as_string()->get()) == choices.end()))
        fail(*node, key_name(key) + (choices.empty() ? " must be a string" : " must be one of: " + known));
      value = node->as_string()->get();
    }
  }
  void read(const char* key, std::vector<std::string>& value) const {
    if (const toml::node* node = table_.get(key)) {
      const toml::array* array = node->as_array();
      if (!array) fail(*node, key_name(key) + " must be a list of strings");
      value.clear();
      for (const toml::node& item : *array) {
        if (!item.is_string()) fail(item, key_name(key) + " must be a list of strings");
        value.push_back(item.as_string()->get());
      }
    }
  }
  [[noreturn]] void fail(const toml::node& node, const std::string& reason) const {
    throw MachineFileError(file_ + ":" + std::to_string(node.source().begin.line) + ": " + reason);
  }

 private:
  std::string key_name(const char* key) const { return name_ + "." + key; }
  const toml::table& table_;
  std::string name_;
  std::string file_;
  std::vector<std::string> keys_;
};

}  // namespace

std::string machine_file_text(const MachineDescription& machine) {
  const MachineConfig& config = machine.config;
  std::string text =
      "# An ambrix-sim machine file (TOML). Use it with `ambrix-sim run --machine FILE ...`.\n"
      "# Every key may be left out: the default machine's value applies.\n\n"
      "[windows]\n"
      "version = \"" + std::string(version_name(config.windows)) + "\"  # xp, 2000 or vista\n"
      "language = \"" + language_name(config.language) + "\"  # en, ja or zh\n"
      "missing_dlls = [";
  for (size_t i = 0; i < config.missing_system_dlls.size(); ++i)
    text += (i ? ", " : "") + toml_string(config.missing_system_dlls[i]);
  text += "]  # system DLLs the machine lacks, e.g. \"powrprof.dll\"\n";
  text += "\n# The accounts; the first administrator runs programs unless a scenario says `as USER`.\n";
  for (const AccountConfig& account : config.accounts)
    text += "[[users]]\nname = " + toml_string(account.name) + "\nadmin = " + bool_text(account.admin) + "\n";
  text += "\n[battery]\npresent = " + bool_text(machine.battery_present) +
          "\npercent = " + std::to_string(machine.battery_percent) + "\n";
  text += "\n[ac]\nplugged = " + bool_text(machine.ac_plugged) + "  # the AC adapter, plugged into the docking stations\n";
  text += "\n[power]\nstandby = " + bool_text(machine.power.suspend_allowed) +
          "  # standby allowed\nhibernate = " + bool_text(machine.power.hibernate_allowed) + "  # hibernation allowed\n";
  text += "\n# The docking stations; each carries the default station's devices. The id and serial number\n"
          "# read 0 until dock control is on when the station needs it.\n";
  for (const StationDescription& station : machine.stations) {
    char numbers[80];
    snprintf(numbers, sizeof numbers, "\nid = 0x%08X\nserial = 0x%08X\n", station.dock_id, station.serial_number);
    text += "[[stations]]\nname = " + toml_string(station.name) + numbers +
            "needs_dock_control = " + bool_text(station.needs_dock_control) + "\n" +
            "monitor = " + toml_string(station.monitor_model) + "  # its monitor's model; \"\": none\n" +
            "monitor_sizes = [";
    for (size_t i = 0; i < station.monitor_sizes.size(); ++i)
      text += (i ? ", " : "") + toml_string(size_text(station.monitor_sizes[i]));
    text += "]\n";
  }
  return text;
}

MachineDescription parse_machine_file(const std::string& text, const std::string& file_name) {
  if (const std::optional<size_t> line = too_deep_line(text))
    throw MachineFileError(file_name + ":" + std::to_string(*line) + ": tables nest more than " +
                           std::to_string(kMaxNestingDepth) + " levels deep here");
  toml::table root;
  try {
    root = toml::parse(text, file_name);
  } catch (const toml::parse_error& e) {
    throw MachineFileError(file_name + ":" + std::to_string(e.source().begin.line) + ": " +
                           std::string(e.description()));
  }
  MachineDescription machine = default_machine();
  const Table top(root, "the file", file_name, {"windows", "users", "battery", "ac", "power", "stations"});
  auto table_of = [&](const char* name) -> const toml::table* {
    const toml::node* node = root.get(name);
    if (node && !node->is_table()) top.fail(*node, std::string("`") + name + "` must be a table: [" + name + "]");
    return node ? node->as_table() : nullptr;
  };
  if (const toml::table* windows = table_of("windows")) {
    const Table t(*windows, "windows", file_name, {"version", "language", "missing_dlls"});
    std::string version = version_name(machine.config.windows);
    std::string language = language_name(machine.config.language);
    t.read("version", version, {"xp", "2000", "vista"});
    t.read("language", language, {"en", "ja", "zh"});
    t.read("missing_dlls", machine.config.missing_system_dlls);
    machine.config.windows = version == "2000" ? WindowsVersion::win2000 : version == "vista" ? WindowsVersion::vista : WindowsVersion::xp;
    machine.config.language = language == "ja" ? UiLanguage::ja : language == "zh" ? UiLanguage::zh : UiLanguage::en;
  }
  if (const toml::node* users = root.get("users")) {
    const toml::array* list = users->as_array();
    if (!list || !list->is_array_of_tables()) top.fail(*users, "users must be [[users]] tables");
    machine.config.accounts.clear();
    for (const toml::node& node : *list) {
      const Table t(*node.as_table(), "users", file_name, {"name", "admin"});
      AccountConfig account;
      t.read("name", account.name, {});
      t.read("admin", account.admin);
      if (account.name.empty()) t.fail(node, "a user needs a name");
      for (const AccountConfig& other : machine.config.accounts)
        if (strcasecmp(other.name.c_str(), account.name.c_str()) == 0) t.fail(node, "the user " + account.name + " is there twice");
      machine.config.accounts.push_back(account);
    }
  }
  if (const toml::table* battery = table_of("battery")) {
    const Table t(*battery, "battery", file_name, {"present", "percent"});
    t.read("present", machine.battery_present);
    t.read("percent", machine.battery_percent, 0, 100);
  }
  if (const toml::table* ac = table_of("ac")) Table(*ac, "ac", file_name, {"plugged"}).read("plugged", machine.ac_plugged);
  if (const toml::node* stations = root.get("stations")) {
    const toml::array* list = stations->as_array();
    if (!list || !(list->empty() || list->is_array_of_tables())) top.fail(*stations, "stations must be [[stations]] tables");
    machine.stations.clear();
    for (const toml::node& node : *list) {
      const Table t(*node.as_table(), "stations", file_name,
                    {"name", "id", "serial", "needs_dock_control", "monitor", "monitor_sizes"});
      StationDescription station;
      for (const char* key : {"name", "id", "serial"}) t.require(node, key);
      t.read("name", station.name, {});
      t.read("id", station.dock_id);
      t.read("serial", station.serial_number);
      t.read("needs_dock_control", station.needs_dock_control);
      t.read("monitor", station.monitor_model, {});
      std::vector<std::string> sizes;
      t.read("monitor_sizes", sizes);
      if (!sizes.empty()) station.monitor_sizes.clear();
      for (const std::string& size : sizes) {
        const auto parsed = monitor_size(size);
        if (!parsed) t.fail(node, "a monitor size is WxH or WxH@HZ, such as 1024x768@75, not `" + size + "`");
        station.monitor_sizes.push_back(*parsed);
      }
      if (station.monitor_model.empty()) station.monitor_sizes.clear();
      else if (sizes.empty() && station.monitor_model != StationDescription{}.monitor_model)
        t.fail(node, "the monitor " + station.monitor_model + " needs its sizes");
      if (station.name.empty()) t.fail(node, "a station needs a name");
      for (const StationDescription& other : machine.stations)
        if (other.name == station.name) t.fail(node, "the station " + station.name + " is there twice");
      machine.stations.push_back(station);
    }
  }
  if (const toml::table* power = table_of("power")) {
    const Table t(*power, "power", file_name, {"standby", "hibernate"});
    t.read("standby", machine.power.suspend_allowed);
    t.read("hibernate", machine.power.hibernate_allowed);
  }
  return machine;
}

MachineDescription read_machine_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MachineFileError(path + ": cannot read the file");
  std::stringstream text;
  text << in.rdbuf();
  return parse_machine_file(text.str(), path);
}

}  // namespace ambrix::sim

// The scenario language's table: the sections' entries in the reference's order, and the lookups
// by name that the parser and the help use.
#include "scenario_commands.h"

#include <algorithm>

namespace ambrix::sim {

namespace {

void append(std::vector<CommandEntry>& entries, std::vector<CommandEntry> more) {
  for (CommandEntry& entry : more) entries.push_back(std::move(entry));
}

std::vector<CommandEntry> all_commands() {
  std::vector<CommandEntry> entries;
  for (auto section : {setup_commands, machine_commands, hardware_commands, user_commands, program_commands,
                       outside_commands})
    append(entries, section());
  entries.push_back(expect_command());
  return entries;
}

std::vector<CommandEntry> all_expectations() {
  std::vector<CommandEntry> entries = screen_expectations();
  append(entries, state_expectations());
  return entries;
}

// An expectation's name without its `expect `.
std::string expectation_word(const CommandEntry& entry) {
  return entry.help.name.substr(std::string("expect ").size());
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

const std::vector<CommandEntry>& command_entries() {
  static const std::vector<CommandEntry> entries = all_commands();
  return entries;
}

const std::vector<CommandEntry>& expectation_entries() {
  static const std::vector<CommandEntry> entries = all_expectations();
  return entries;
}

const CommandEntry* find_command(const std::string& name) {
  for (const CommandEntry& entry : command_entries())
    if (entry.help.name == name) return &entry;
  return nullptr;
}

const CommandEntry* find_expectation(const std::string& name) {
  for (const CommandEntry& entry : expectation_entries())
    if (expectation_word(entry) == name) return &entry;
  return nullptr;
}

const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const CommandEntry& entry : command_entries()) all.push_back(entry.help.name);
    return sorted(all);
  }();
  return names;
}

const std::vector<std::string>& expectation_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const CommandEntry& entry : expectation_entries()) all.push_back(expectation_word(entry));
    return sorted(all);
  }();
  return names;
}

}  // namespace ambrix::sim

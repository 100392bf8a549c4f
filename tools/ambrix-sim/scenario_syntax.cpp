// The scenario language's help, read from its table (scenario_commands.h), and the reference
// rendered from it.
#include "scenario_syntax.h"

#include <sstream>

#include "scenario_commands.h"

namespace ambrix::sim {

namespace {

std::vector<CommandHelp> all_help() {
  std::vector<CommandHelp> table;
  for (const CommandEntry& entry : command_entries()) table.push_back(entry.help);
  for (const CommandEntry& entry : expectation_entries()) table.push_back(entry.help);
  return table;
}

const CommandHelp* find_named(const std::string& name) {
  for (const CommandHelp& help : command_help())
    if (help.name == name) return &help;
  return nullptr;
}

}  // namespace

const std::vector<CommandHelp>& command_help() {
  static const std::vector<CommandHelp> table = all_help();
  return table;
}

const CommandHelp* find_help(const std::string& name) {
  std::istringstream words(name);
  std::string first, second;
  words >> first >> second;
  if (first.empty()) return nullptr;
  if (first == "expect") return find_named(second.empty() ? first : first + " " + second);
  if (const CommandHelp* help = find_named(first)) return help;
  return find_named("expect " + first);
}

std::string language_reference_markdown() {
  std::string text =
      "## Commands\n"
      "\n"
      "Each command is given in the forms it is typed in. Words in lower case are typed as they stand; a word in "
      "capitals stands for a value: `\"TEXT\"` is a string in double quotes, `N` a number, `DURATION` a duration, "
      "`KEY` a registry key, and a name such as `USER` or `NAME` a word, or a string in quotes when it holds spaces. "
      "`a|b` is one of them, `[...]` may be left out, and `...` may repeat. The exit status given for a command is "
      "the one its failure ends the scenario with.\n";
  for (const CommandHelp& help : command_help()) {
    text += "\n### `" + help.name + "`\n\n```\n";
    for (const std::string& form : help.forms) text += form + "\n";
    text += "```\n\n" + help.summary + "\n\n";
    text += "Example: `" + help.example + "`\n\n";
    text += "Exit status: " + help.status + ".\n";
  }
  return text;
}

}  // namespace ambrix::sim

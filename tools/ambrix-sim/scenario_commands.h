// The scenario language's one table: an entry for each command (its first word) and for each
// expectation (the word after `expect`), holding its help (what the reference and `help COMMAND`
// print), its parser and what the runner does with it.
//
// parse_line finds the entry by the line's first word and lets its parser read the rest into the
// Command (its kind, when a verb names it, and its arguments); the runner plays the Command
// through the entry the parser left in it. An expectation's entry checks it: nullopt when it
// holds, else what was found instead; `expect X` fails on what was found, `wait until X` waits for
// the check to pass.
//
// The entries are written by sections of the reference, in its order: scenario_setup.cpp,
// scenario_machine.cpp, scenario_hardware.cpp, scenario_users.cpp, scenario_programs.cpp,
// scenario_outside.cpp, scenario_expect.cpp and scenario_expect_state.cpp. A new command is one
// new entry there, its arguments in scenario_args.h, and what plays it in a runner_*.cpp; the
// language reference test then wants docs/scenario-language.md to show it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scenario.h"

namespace ambrix::sim {

namespace runner {
struct Parts;
}
class Cursor;

// What a writer reads of a command or an expectation: `help COMMAND` and the language reference
// (scenario_syntax.h).
struct CommandHelp {
  std::string name;                // the parser's name: "registry", "wait", "expect window", ...
  std::vector<std::string> forms;  // the syntax lines as a writer types them, one per verb
  std::string summary;             // what the command does, in a sentence or two
  std::string example;             // one line that parses as this command
  std::string status;              // the exit status a failure gives: "1 when ...", "2 when ..."
};

// An entry is written {help, parse, play} for a command, {help, parse, expect_holds, check} for
// an expectation, and {help, parse, play, nullptr, shown} for a command whose line reads
// otherwise as it plays.
struct CommandEntry {
  using Parse = void (*)(Cursor& in, Command& command);
  using Play = void (*)(runner::Parts& parts, const Command& command);
  using Check = std::optional<std::string> (*)(runner::Parts& parts, const Command& command);
  using Shown = std::string (*)(runner::Parts& parts, const Command& command);

  CommandHelp help;
  // Reads the line after the command's first word into `command.args`; sets `command.kind`
  // when it is more than that word.
  Parse parse = nullptr;
  // Carries the command out; throws ScenarioError when it ends the scenario.
  Play play = nullptr;
  // Expectations only: nullopt when it holds, else what was found instead.
  Check check = nullptr;
  // The line as it is printed, traced and quoted in errors when that depends on what the command
  // finds as it plays (a password typed into a password box reads "****"); null: the source. It
  // looks and never acts, and is asked before the command plays.
  Shown shown = nullptr;
};

// Every command and every expectation, in the order the reference tells them.
const std::vector<CommandEntry>& command_entries();
const std::vector<CommandEntry>& expectation_entries();
// The entry of a command's first word, or of the word after `expect`; null when there is none.
const CommandEntry* find_command(const std::string& name);
const CommandEntry* find_expectation(const std::string& name);

// ---- the sections, each in the reference's order --------------------------------------------

std::vector<CommandEntry> setup_commands();     // os ... user: Windows and its accounts
std::vector<CommandEntry> machine_commands();   // station ... ac: the hardware, before and after boot
std::vector<CommandEntry> hardware_commands();  // boot and wait, then dock ... shutdown
std::vector<CommandEntry> user_commands();      // logon ... unlock
std::vector<CommandEntry> program_commands();   // run ... page
std::vector<CommandEntry> outside_commands();   // event, send, post, then show and event-log
CommandEntry expect_command();                  // expect, whose parser hands over to an expectation
std::vector<CommandEntry> screen_expectations();  // docked ... count
std::vector<CommandEntry> state_expectations();   // registry ... trace

// `expect X` and `wait until X`: X's entry reads the rest of the line into `command` and becomes
// its entry.
void parse_expectation(Cursor& in, Command& command);

// Exit statuses several entries share.
inline constexpr const char* kSetupOrder =
    "2 when it comes after a command that uses the machine (only `os`, `language`, `seed`, `without`, `user add` and "
    "`station add` may come before it)";
inline constexpr const char* kCannotFail = "none; it cannot fail";
inline constexpr const char* kExpectationStatus = "1 when it does not hold";

}  // namespace ambrix::sim

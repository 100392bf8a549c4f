// The scenario language as its writers read it: one help entry for each name the parser knows,
// the first word of every command and every `expect X`, with the forms a writer types, what the
// command does, an example and the exit status its failure gives. The help is part of each
// command's entry in the language's table (scenario_commands.h); the commands' section of
// docs/scenario-language.md is rendered from it, and the shell's `help COMMAND` reads it.
//
// The language reference test holds the help against the parser (every example parses as its
// command) and against the document (it holds the rendered table).
#pragma once

#include <string>
#include <vector>

#include "scenario_commands.h"

namespace ambrix::sim {

// Every entry, in the order the reference tells them: setup, booting and time, the hardware,
// users, programs and what a user does, outside programs, looking and exporting, expectations.
const std::vector<CommandHelp>& command_help();

// The entry for `help NAME`: a command ("registry", "registry set", "wait until"), an expectation
// with or without its `expect` ("expect window", "window", "no message"); a command's name wins
// over an expectation's ("file"). Null when nothing is called so.
const CommandHelp* find_help(const std::string& name);

// The commands' section of the language reference, in markdown: the notation, then for each entry
// a heading, its forms in a code block, the summary, the example and the exit status. It is what
// docs/scenario-language.md holds between its GENERATED markers.
std::string language_reference_markdown();

}  // namespace ambrix::sim

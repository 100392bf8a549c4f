// The scenario language as its writers read it: one help entry for each name the parser knows,
// the first word of every command and every `expect X`, with the forms a writer types, what the
// command does, an example and the exit status its failure gives. The commands' section of
// docs/scenario-language.md is rendered from this table, and the shell's `help COMMAND` reads it.
//
// A new command is one new entry: the language reference test fails until the parser and this
// table name the same commands, every example parses, and the document holds the rendered table.
#pragma once

#include <string>
#include <vector>

namespace ambrix::sim {

struct CommandHelp {
  std::string name;                // the parser's name: "registry", "wait", "expect window", ...
  std::vector<std::string> forms;  // the syntax lines as a writer types them, one per verb
  std::string summary;             // what the command does, in a sentence or two
  std::string example;             // one line that parses as this command
  std::string status;              // the exit status a failure gives: "1 when ...", "2 when ..."
};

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

// The scenario language's parser: a line's first word names its entry in the language's table,
// whose parser reads the rest (scenario_commands.h); a failure is "FILE:LINE: reason".
#include <cstdio>

#include "scenario_commands.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

// Needs at least one token, because the first is used without a null test; parse_line returns
// early for an empty list.
Command parse_tokens(std::vector<Token> tokens, const std::string& source, const std::string& file, int line) {
  Command command;
  command.file = file;
  command.line = line;
  command.source = source;
  Cursor in(std::move(tokens));
  const Token* first = in.peek();
  if (first->kind != TokenKind::word) fail("a line starts with a command, found " + quote(first->text));
  command.entry = find_command(first->text);
  if (!command.entry)
    fail("unknown command `" + first->text + "`; the commands are: " + join(command_names()));
  // The first word is the default kind. It must be set before the entry's parser runs, since that
  // may replace it, as parse_event does.
  command.kind = in.take().text;
  command.entry->parse(in, command);
  // Comes after the entry's parser, when whatever it did not take is still on the cursor.
  in.finish();
  return command;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<std::string>& component_names() {
  static const std::vector<std::string> names = {
      "dock-library",  "control-driver", "1394-library",      "1394-driver", "pointing-driver", "hwifc",
      "hotkey-utility", "powrprof",      "installer-library", "cfgmgr32",    "setupapi",        "wmi",
      "eject-helper",  "display-keeper", "swapbay",           "dock-service", "settings-applet",
      "suite",         "parallel-port"};
  return names;
}

// Gives nullopt for a line without tokens. A LineError carries just a reason; the file and line
// are put in front of it here.
std::optional<Command> parse_line(const std::string& line, const std::string& file_name, int line_number) {
  try {
    std::string source;
    std::vector<Token> tokens = tokenize(line, source);
    if (tokens.empty()) return std::nullopt;
    return parse_tokens(std::move(tokens), source, file_name, line_number);
  } catch (const LineError& error) {
    throw ParseError(file_name + ":" + std::to_string(line_number) + ": " + error.reason);
  }
}

// Lines without a command still count, so numbers match the file. For "a\nb" the start goes 0, 2,
// 4, and 4 is past the size of 3, which ends the loop.
std::vector<Command> parse_scenario(const std::string& text, const std::string& file_name) {
  std::vector<Command> commands;
  size_t start = 0;
  int line_number = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_number;
    if (auto command = parse_line(text.substr(start, end - start), file_name, line_number))
      commands.push_back(std::move(*command));
    start = end + 1;
  }
  return commands;
}

// Presence is compared first, so both conditions exist when they are dereferenced. File, line and
// source do not count towards equality.
bool WaitUntil::operator==(const WaitUntil& other) const {
  if (within_ms != other.within_ms || !until != !other.until) return false;
  return !until || (until->kind == other.until->kind && until->args == other.until->args);
}

// The remainder is padded to three digits: 1050 gives "1.050s", not "1.50s".
std::string format_ms(uint64_t ms) {
  char text[32];
  snprintf(text, sizeof text, "%llu.%03llus", static_cast<unsigned long long>(ms / 1000),
           static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\n') quoted += "\\n";
    else if (c == '"') quoted += "\\\"";
    else quoted += c;
  }
  return quoted + "\"";
}

}  // namespace ambrix::sim

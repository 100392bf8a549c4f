// The scenario language: one command a line, parsed into Commands before anything runs.
//
// Lexical rules: `#` starts a comment outside quotes unless a digit follows it (`#201` names a
// control by its resource id); strings are in double quotes with the escapes \n, \" and \\ (any
// other backslash stands for itself, so that "Global\Name" and "HKLM\SOFTWARE" read as written);
// numbers are decimal or 0x hexadecimal; durations are 250ms, 5s or 2min; percentages are 9%.
// Registry keys are written as in Windows; a key holding spaces may be quoted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ambrix::sim {

// A line that does not parse; what() is "FILE:LINE: reason".
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One parsed command. `kind` is its canonical name ("registry set", "expect window", ...); the
// other fields hold its arguments as the command's own parser documents them.
struct Command {
  std::string file;
  int line = 0;
  std::string source;  // the line as written, without comment and surrounding blanks (a drive
                       // password reads "****")

  std::string kind;
  std::string word;    // the command's keyword choice: "xp", "dword", "running", "ok", "windows", ...
  std::string word2;   // a second choice: "allowed", "refuse-stop", ...
  std::string name;    // the first name: KEY, PATH, USER, TITLE, DESC, NAME, STATION, TEXT to match
  std::string name2;   // the second name: value NAME, HOSTPATH, "with" TEXT, CLASS's TITLE
  std::string text;    // a string payload: sz "TEXT", file text, typed text, caption
  std::vector<uint8_t> bytes;     // binary HEX
  std::vector<uint64_t> numbers;  // dword N, id/serial, WxH BPP HZ, mapping words, WPARAM LPARAM
  std::optional<uint64_t> reply;  // send ... reply N
  std::optional<int> control_id;  // #ID
  std::optional<uint32_t> session;          // in session N
  std::optional<std::string> window;        // in "WINDOW"
  std::optional<std::string> account;       // as USER ("" for `as system`)
  std::optional<std::string> caption;       // caption "C"
  std::optional<std::string> station;       // boot docked STATION / dock STATION
  bool contains = false;  // `contains` matching
  bool flag = false;      // admin, no-logon, percent given, ...
  uint64_t duration_ms = 0;
  std::shared_ptr<Command> until;  // wait until EXPECTATION
};

// Parses a whole scenario text; throws ParseError at the first line that does not parse.
std::vector<Command> parse_scenario(const std::string& text, const std::string& file_name);
// Parses one line (the shell); an empty or comment-only line gives nullopt.
std::optional<Command> parse_line(const std::string& line, const std::string& file_name, int line_number);

// Names the language knows, for error messages and the language reference: the first words of
// the commands, and the words after `expect`.
const std::vector<std::string>& command_names();
const std::vector<std::string>& expectation_names();
const std::vector<std::string>& component_names();

// "1.250s", the virtual-time stamp of printed lines.
std::string format_ms(uint64_t ms);
// A string in double quotes for messages (a quote and a line break are escaped).
std::string quote(const std::string& text);

}  // namespace ambrix::sim

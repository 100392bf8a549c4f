// The scenario language: one command a line, parsed into Commands before anything runs.
//
// Lexical rules: `#` starts a comment outside quotes unless a digit follows it (`#201` names a
// control by its resource id); strings are in double quotes with the escapes \n, \" and \\ (any
// other backslash stands for itself, so that "Global\Name" and "HKLM\SOFTWARE" read as written);
// numbers are decimal or 0x hexadecimal; durations are 250ms, 5s or 2min; percentages are 9%.
// Registry keys are written as in Windows; a key holding spaces may be quoted.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "scenario_args.h"
#include "scenario_expect_args.h"

namespace ambrix::sim {

// A line that does not parse; what() is "FILE:LINE: reason".
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a command holds as its arguments: the struct of its kind.
using CommandArgs =
    std::variant<std::monostate, Os, Language, Seed, Without, FailCall, RegistrySet, RegistryDelete, RegistryCreate,
                 RegistryReadOnly, RegistryExport, RegistrySave, FileWrite, FileDelete, FileExport, UserAdd,
                 StationAdd, StationLatch, DisplayChange, DisplayRefuse, DeviceFaultSet, DeviceWake, DeviceEnable,
                 WmiSlow, ControlDriverFault, FirmwareSwitch, PowerSetting, BatteryLevel, AcPower, Boot, Wait,
                 WaitUntil, Dock, BayRemove, BayLever, BayInsert, Logon, Logoff, SwitchUser, RunProgram, RunSetup,
                 ServiceRequest, StartMenu, Click, CheckBox, Select, Type, KeyPress, Answer, Close, ControlPanel, Page,
                 Help, NamedEvent, Send, Post, Show, ShowWindow, ShowRegistry, ShowTrace, Screenshot, EventLogExport, ExpectWindow,
                 ExpectDialog, ExpectMessage, ExpectNoMessage, ExpectShortcut, ExpectFile, ExpectControl, ExpectCount,
                 ExpectRegistry, ExpectEvent, ExpectMapping, ExpectDevice, ExpectService, ExpectSetup, ExpectSuite,
                 ExpectProcess, ExpectUndockButton, ExpectPower, ExpectDisplay, ExpectProfile, ExpectBay,
                 ExpectEventLog, ExpectTrace, ExpectWinHelp>;

struct CommandEntry;

// One parsed command. `kind` is its canonical name ("registry set", "expect window", ...), `args`
// what the writer typed (scenario_args.h, scenario_expect_args.h), and `entry` the language's
// entry that parsed it and plays it: the command's, or for `expect X` the expectation's.
struct Command {
  std::string file;
  int line = 0;
  std::string source;  // the line as written, without comment and surrounding blanks (a drive
                       // password reads "****")
  std::string kind;
  CommandArgs args;
  const CommandEntry* entry = nullptr;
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

// The arguments of each command of the scenario language, as its parser hands them to the runner:
// one struct a command (a verb of its own where the command has verbs), held in Command::args
// (scenario.h); the expectations' are in scenario_expect_args.h. A field says what the writer
// typed, in the runner's terms; where leaving a part out and typing it empty mean the same, the
// field is a plain string that reads "" for both. Commands without arguments hold std::monostate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "machine/machine.h"

namespace ambrix::sim {

struct Command;

// A keyword of the language and what it stands for; the parser offers the words in this order.
template <typename T>
struct Word {
  const char* text;
  T value;
};

// The word that stands for `value` in `words`.
template <typename T, size_t N>
const char* word_of(const std::array<Word<T>, N>& words, T value) {
  for (const Word<T>& word : words)
    if (word.value == value) return word.text;
  return "?";
}

// ---- setup ----------------------------------------------------------------------------------

struct Os {
  WindowsVersion version;
  bool operator==(const Os&) const = default;
};
struct Language {
  UiLanguage language;
  bool operator==(const Language&) const = default;
};
struct Seed {
  uint64_t seed;
  bool operator==(const Seed&) const = default;
};
struct Without {
  std::string component;  // one of component_names()
  bool operator==(const Without&) const = default;
};
struct FailCall {
  std::string program;  // "qxeswb32.exe"
  std::string call;     // one of injectable_calls()
  uint32_t nth = 1;
  bool operator==(const FailCall&) const = default;
};

// A registry value's data: dword N, sz "TEXT" or binary HEX.
using RegistryData = std::variant<uint32_t, std::string, std::vector<uint8_t>>;

struct RegistrySet {
  std::string key, value;  // value "" is the key's default value
  RegistryData data;
  bool operator==(const RegistrySet&) const = default;
};
struct RegistryDelete {
  std::string key;
  std::optional<std::string> value;  // none: the key with everything below it
  bool operator==(const RegistryDelete&) const = default;
};
struct RegistryCreate {
  std::string key;
  bool operator==(const RegistryCreate&) const = default;
};
struct RegistryReadOnly {
  std::string key;
  bool operator==(const RegistryReadOnly&) const = default;
};
struct RegistryExport {
  std::string key, host_path;
  bool regedit4 = false;  // else Windows Registry Editor Version 5.00
  bool operator==(const RegistryExport&) const = default;
};
struct RegistrySave {
  std::string key, host_path;
  bool operator==(const RegistrySave&) const = default;
};
struct FileWrite {
  std::string path, text;
  bool operator==(const FileWrite&) const = default;
};
struct FileDelete {
  std::string path;
  bool operator==(const FileDelete&) const = default;
};
struct FileExport {
  std::string path, host_path;
  bool operator==(const FileExport&) const = default;
};
struct UserAdd {
  std::string name;
  bool admin = false;
  bool operator==(const UserAdd&) const = default;
};
// A size a station's monitor shows: `1600x1200` or `1024x768@75`.
struct MonitorSizeArg {
  uint32_t width = 0, height = 0, hertz = 60;
  bool operator==(const MonitorSizeArg&) const = default;
};
struct StationAdd {
  std::string name;
  uint32_t dock_id = 0, serial_number = 0;
  bool needs_dock_control = false;  // id and serial read 0 until dock control is on
  // `monitor "MODEL" SIZE...`: another monitor than Station A's; `no-monitor`: none at all.
  std::optional<std::string> monitor_model;
  std::vector<MonitorSizeArg> monitor_sizes;
  bool no_monitor = false;
  bool operator==(const StationAdd&) const = default;
};
// `display "DEVICE" mode|attach|detach`, as a person does it in Display Properties.
enum class DisplayAct { mode, attach, detach };
struct DisplayChange {
  std::string adapter;
  DisplayAct act = DisplayAct::mode;
  uint32_t width = 0, height = 0, bits_per_pixel = 0, hertz = 0;  // `mode`
  std::optional<std::pair<int32_t, int32_t>> position;             // `attach at X,Y`
  bool operator==(const DisplayChange&) const = default;
};
// `display "DEVICE" refuse WxH|all|none`: a fault of the display driver.
struct DisplayRefuse {
  std::string adapter;
  bool all = false, none = false;
  uint32_t width = 0, height = 0;  // neither `all` nor `none`
  bool operator==(const DisplayRefuse&) const = default;
};
struct StationLatch {
  std::string station;
  bool jammed = false;  // else free
  bool operator==(const StationLatch&) const = default;
};

enum class DeviceFault { refuse_stop, refuse_remove, refuse_enable, none };
inline constexpr std::array<Word<DeviceFault>, 4> kDeviceFaults = {{{"refuse-stop", DeviceFault::refuse_stop},
                                                                    {"refuse-remove", DeviceFault::refuse_remove},
                                                                    {"refuse-enable", DeviceFault::refuse_enable},
                                                                    {"none", DeviceFault::none}}};

struct DeviceFaultSet {
  std::string device;  // a description: every device that has it
  DeviceFault fault;
  bool operator==(const DeviceFaultSet&) const = default;
};
struct DeviceWake {
  std::string device;
  bool on = false;
  bool operator==(const DeviceWake&) const = default;
};
// `device "DESC" disable|enable`, as a person does it in Device Manager.
struct DeviceEnable {
  std::string device;
  bool enable = false;
  bool operator==(const DeviceEnable&) const = default;
};
struct WmiSlow {
  uint64_t per_instance_ms = 0;
  bool operator==(const WmiSlow&) const = default;
};
// control-driver dock-events ignore-close|normal: the control driver's fault.
struct ControlDriverFault {
  bool ignore_close = false;
  bool operator==(const ControlDriverFault&) const = default;
};
struct FirmwareSwitch {
  bool docking_service_on = false;
  bool operator==(const FirmwareSwitch&) const = default;
};
struct PowerSetting {
  bool hibernate = false;  // else standby
  bool allowed = false;
  bool operator==(const PowerSetting&) const = default;
};

enum class BatteryState { level, none, unknown };
struct BatteryLevel {
  BatteryState state = BatteryState::level;
  int percent = 0;  // with `level`
  bool operator==(const BatteryLevel&) const = default;
};
struct AcPower {
  bool plugged = false;
  bool operator==(const AcPower&) const = default;
};

// ---- booting and time -------------------------------------------------------------------------

struct Boot {
  std::optional<std::string> station;  // none: undocked
  bool logon = true;                   // false with `no-logon`
  bool operator==(const Boot&) const = default;
};
struct Wait {
  uint64_t ms = 0;
  bool operator==(const Wait&) const = default;
};
// `wait until EXPECTATION [within DURATION]`: the expectation is a command of its own, on the
// same line, whose entry checks it.
struct WaitUntil {
  std::shared_ptr<const Command> until;
  uint64_t within_ms = 60'000;
  bool operator==(const WaitUntil& other) const;  // compares the expectations, not the pointers
};

// ---- the hardware ---------------------------------------------------------------------------

struct Dock {
  std::string station;
  bool operator==(const Dock&) const = default;
};
struct BayRemove {
  bool operator==(const BayRemove&) const = default;
};
// `bay lever [leaves after DURATION]`: the drive leaves the bus that long after the pull.
struct BayLever {
  std::optional<uint64_t> leave_after_ms;  // none: the time a hand takes (the bay's default)
  bool operator==(const BayLever&) const = default;
};
struct BayInsert {
  std::string drive;
  std::optional<std::string> password;  // printed and traced as "****"
  bool operator==(const BayInsert&) const = default;
};

// ---- users and sessions ---------------------------------------------------------------------

struct Logon {
  std::string user;
  bool operator==(const Logon&) const = default;
};
struct Logoff {
  std::string user;  // "": the console's
  bool operator==(const Logoff&) const = default;
};
struct SwitchUser {
  std::string user;
  bool operator==(const SwitchUser&) const = default;
};

// ---- programs and what a user does ----------------------------------------------------------

struct RunProgram {
  std::string command_line;
  std::optional<std::string> account;  // `as USER`; "" for `as system`
  std::optional<uint32_t> session;
  bool operator==(const RunProgram&) const = default;
};

// `setup install [upgrade] [without FEATURE]... [as USER]`, `setup remove [upgrade] [as USER]`: the
// product's setup program, run as a user would run it.
enum class SetupMode { install, remove };
inline constexpr std::array<Word<SetupMode>, 2> kSetupModes = {
    {{"install", SetupMode::install}, {"remove", SetupMode::remove}}};

struct RunSetup {
  SetupMode mode = SetupMode::install;
  bool upgrade = false;
  std::vector<std::string> without;    // features left out of an installation, as typed
  std::optional<std::string> account;  // `as USER`: in USER's session; none: the console's user
  bool operator==(const RunSetup&) const = default;
};

enum class ServiceVerb { start, stop, interrogate };
inline constexpr std::array<Word<ServiceVerb>, 3> kServiceVerbs = {
    {{"start", ServiceVerb::start}, {"stop", ServiceVerb::stop}, {"interrogate", ServiceVerb::interrogate}}};

struct ServiceRequest {
  ServiceVerb verb;
  std::string service;
  bool operator==(const ServiceRequest&) const = default;
};

enum class StartMenuAction { open, close, undock, recreate, remove, hide_undock };
struct StartMenu {
  StartMenuAction action;
  bool operator==(const StartMenu&) const = default;
};

// A control named by its text (case and `&` ignored) or by its resource id (#ID).
using ControlName = std::variant<std::string, int>;

struct Click {
  ControlName button;
  std::optional<std::string> window;
  bool operator==(const Click&) const = default;
};
// `check` and `uncheck`.
struct CheckBox {
  std::string label;
  std::optional<std::string> window;
  bool checked = false;
  bool operator==(const CheckBox&) const = default;
};
struct Select {
  std::string item;
  int list_id = 0;
  std::optional<std::string> window;
  bool operator==(const Select&) const = default;
};
struct Type {
  std::string text;
  std::optional<int> edit_id;  // none: the edit box that has the focus
  std::optional<std::string> window;
  bool operator==(const Type&) const = default;
};

enum class KeyName { enter, escape, tab };
struct KeyPress {
  KeyName key;
  std::optional<std::string> window;
  bool operator==(const KeyPress&) const = default;
};

enum class AnswerButton { ok, cancel, yes, no };
inline constexpr std::array<Word<AnswerButton>, 4> kAnswerButtons = {{{"ok", AnswerButton::ok},
                                                                      {"cancel", AnswerButton::cancel},
                                                                      {"yes", AnswerButton::yes},
                                                                      {"no", AnswerButton::no}}};

struct Answer {
  AnswerButton button;
  bool operator==(const Answer&) const = default;
};
struct Close {
  std::string title;
  bool operator==(const Close&) const = default;
};
struct ControlPanel {
  std::string applet;  // qxeprop or qxeprpj; "" for the Control Panel folder
  std::optional<std::string> account;  // `as USER`: in USER's session; none: the console's user
  bool operator==(const ControlPanel&) const = default;
};
struct Page {
  std::string title;
  std::optional<std::string> window;  // none: the topmost property sheet of the console
  bool operator==(const Page&) const = default;
};
// help #ID [in "WINDOW"]: What's This on the control.
struct Help {
  int control_id = 0;
  std::optional<std::string> window;
  bool operator==(const Help&) const = default;
};

// ---- outside programs -----------------------------------------------------------------------

enum class EventAction { create, set, reset };
struct NamedEvent {
  EventAction action;
  std::string name;  // `{MESSAGE}` stands for a registered message's number
  std::optional<uint32_t> session;
  bool operator==(const NamedEvent&) const = default;
};

// "CLASS" "TITLE" MESSAGE WPARAM LPARAM: MESSAGE is a number or a registered message's name.
struct WindowMessage {
  std::string class_name, title;
  std::variant<uint32_t, std::string> message;
  uint64_t wparam = 0, lparam = 0;
  bool operator==(const WindowMessage&) const = default;
};
struct Send {
  WindowMessage message;
  std::optional<uint64_t> reply;  // the reply it must be
  bool async = false;             // the scenario goes on while the sender waits
  std::optional<uint32_t> session;
  bool operator==(const Send&) const = default;
};
struct Post {
  WindowMessage message;
  std::optional<uint32_t> session;
  bool operator==(const Post&) const = default;
};

// ---- looking and exporting --------------------------------------------------------------------

enum class ShownState { windows, messages, devices, services, processes, threads, event_log, power, suite };
struct Show {
  ShownState what;
  bool operator==(const Show&) const = default;
};
struct ShowWindow {
  std::string title;
  std::optional<uint32_t> session;
  bool operator==(const ShowWindow&) const = default;
};
struct ShowRegistry {
  std::string key;
  bool operator==(const ShowRegistry&) const = default;
};
struct ShowTrace {
  std::optional<uint64_t> lines;  // none: all of it
  bool operator==(const ShowTrace&) const = default;
};
struct Screenshot {
  std::optional<std::string> title;  // one window's picture; none: the whole screen
  std::string host_path;
  std::optional<uint32_t> session;
  bool operator==(const Screenshot&) const = default;
};
struct EventLogExport {
  std::string source;  // case ignored; `all` for every source
  std::string host_path;
  bool operator==(const EventLogExport&) const = default;
};

}  // namespace ambrix::sim

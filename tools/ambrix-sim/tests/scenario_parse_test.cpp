// The scenario language's parser: every command of the language parses into the arguments the
// runner reads, and malformed lines give FILE:LINE and a reason a person can act on.
#include <gtest/gtest.h>

#include <cstdint>

#include "scenario.h"
#include "scenario_commands.h"

namespace ambrix::sim {
namespace {

Command parse(const std::string& line) {
  auto command = parse_line(line, "t.scn", 7);
  EXPECT_TRUE(command.has_value()) << line;
  return command.value_or(Command{});
}

// The expectation of a `wait until`, as its parser leaves it.
std::shared_ptr<const Command> until(const std::string& kind, CommandArgs args) {
  auto command = std::make_shared<Command>();
  command->kind = kind;
  command->args = std::move(args);
  return command;
}

struct Parsed {
  const char* line;
  const char* kind;
  CommandArgs args;
};

TEST(ScenarioParse, EveryCommandOfTheLanguage) {
  const Parsed cases[] = {
      {"os 2000", "os", Os{WindowsVersion::win2000}},
      {"language ja", "language", Language{UiLanguage::ja}},
      {"seed 0x10", "seed", Seed{16}},
      {"without cfgmgr32", "without", Without{"cfgmgr32"}},
      {"without suite", "without", Without{"suite"}},
      {"registry set HKLM\\SOFTWARE\\Q V dword 0xFFFFFFFF", "registry set",
       RegistrySet{"HKLM\\SOFTWARE\\Q", "V", RegistryData{uint32_t{0xFFFFFFFF}}}},
      {"registry set \"HKLM\\A B\" \"\" sz \"x\\\"y\\\\z\\n\"", "registry set",
       RegistrySet{"HKLM\\A B", "", RegistryData{std::string("x\"y\\z\n")}}},
      {"registry set HKLM\\K V binary \"01 ff\"", "registry set",
       RegistrySet{"HKLM\\K", "V", RegistryData{std::vector<uint8_t>{1, 255}}}},
      {"registry delete HKLM\\K", "registry delete", RegistryDelete{"HKLM\\K", std::nullopt}},
      {"registry delete HKLM\\K V", "registry delete", RegistryDelete{"HKLM\\K", "V"}},
      {"registry create HKLM\\K", "registry create", RegistryCreate{"HKLM\\K"}},
      {"file write C:\\a.txt \"hi\"", "file write", FileWrite{"C:\\a.txt", "hi"}},
      {"file delete \"C:\\Program Files\\a.txt\"", "file delete", FileDelete{"C:\\Program Files\\a.txt"}},
      {"file export C:\\a.txt /tmp/a.txt", "file export", FileExport{"C:\\a.txt", "/tmp/a.txt"}},
      {"user add Carol admin", "user add", UserAdd{"Carol", true}},
      {"user add Dave", "user add", UserAdd{"Dave", false}},
      {"station add \"Station B\" id 0x1A2C serial 7", "station add", StationAdd{"Station B", 6700, 7, false}},
      {"station add B id 1 serial 2 monitor \"AMB1600\" 1024x768@75 1600x1200", "station add",
       StationAdd{"B", 1, 2, false, "AMB1600", {{1024, 768, 75}, {1600, 1200, 60}}}},
      {"station add B id 1 serial 2 needs-dock-control no-monitor", "station add",
       StationAdd{"B", 1, 2, true, std::nullopt, {}, true}},
      {"display \"\\\\.\\DISPLAY2\" mode 1280x1024 32 75", "display mode",
       DisplayChange{"\\.\\DISPLAY2", DisplayAct::mode, 1280, 1024, 32, 75}},
      {"display \"DISPLAY2\" attach", "display attach", DisplayChange{"DISPLAY2", DisplayAct::attach}},
      {"display \"DISPLAY2\" attach at -1280,0", "display attach",
       DisplayChange{"DISPLAY2", DisplayAct::attach, 0, 0, 0, 0, std::pair(-1280, 0)}},
      {"display \"DISPLAY2\" detach", "display detach", DisplayChange{"DISPLAY2", DisplayAct::detach}},
      {"display \"DISPLAY2\" refuse 1280x1024", "display refuse", DisplayRefuse{"DISPLAY2", false, false, 1280, 1024}},
      {"display \"DISPLAY2\" refuse all", "display refuse", DisplayRefuse{"DISPLAY2", true}},
      {"display \"DISPLAY2\" refuse none", "display refuse", DisplayRefuse{"DISPLAY2", false, true}},
      {"device \"USB Keyboard\" fault refuse-remove", "device fault",
       DeviceFaultSet{"USB Keyboard", DeviceFault::refuse_remove}},
      {"device \"USB Keyboard\" wake off", "device wake", DeviceWake{"USB Keyboard", false}},
      {"power hibernate denied", "power", PowerSetting{true, false}},
      {"firmware docking-service off", "firmware", FirmwareSwitch{false}},
      {"battery 9%", "battery", BatteryLevel{BatteryState::level, 9}},
      {"battery none", "battery", BatteryLevel{BatteryState::none}},
      {"battery unknown", "battery", BatteryLevel{BatteryState::unknown}},
      {"ac off", "ac", AcPower{false}},
      {"boot", "boot", Boot{"Station A", true}},
      {"boot docked \"Station B\" no-logon", "boot", Boot{"Station B", false}},
      {"boot undocked", "boot", Boot{std::nullopt, true}},
      {"wait 250ms", "wait", Wait{250}},
      {"wait 2min", "wait", Wait{120000}},
      {"wait until docked", "wait until", WaitUntil{until("expect docked", {}), 60000}},
      {"wait until window \"A\" visible within 5s", "wait until",
       WaitUntil{until("expect window", ExpectWindow{"A", "", WindowState::visible}), 5000}},
      {"dock", "dock", Dock{"Station A"}},
      {"dock \"Station B\"", "dock", Dock{"Station B"}},
      {"eject-button", "eject-button", {}},
      {"pull", "pull", {}},
      {"bay remove", "bay remove", BayRemove{}},
      {"bay lever", "bay lever", BayLever{}},
      {"bay lever leaves after 500ms", "bay lever", BayLever{500}},
      {"bay insert \"DVD-ROM Drive\" password \"pw\"", "bay insert", BayInsert{"DVD-ROM Drive", "pw"}},
      {"suspend", "suspend", {}},
      {"hibernate", "hibernate", {}},
      {"resume", "resume", {}},
      {"shutdown", "shutdown", {}},
      {"logon Bob", "logon", Logon{"Bob"}},
      {"logoff", "logoff", Logoff{""}},
      {"logoff Bob", "logoff", Logoff{"Bob"}},
      {"switch-user Bob", "switch-user", SwitchUser{"Bob"}},
      {"lock", "lock", {}},
      {"unlock", "unlock", {}},
      {"run \"QXESRV3.exe /Eject\" as Bob in session 1", "run", RunProgram{"QXESRV3.exe /Eject", "Bob", 1}},
      {"run \"x.exe\" as system", "run", RunProgram{"x.exe", "", std::nullopt}},
      {"setup install", "setup install", RunSetup{SetupMode::install}},
      {"setup install upgrade without swapbay without eject-helper as Bob", "setup install",
       RunSetup{SetupMode::install, true, {"swapbay", "eject-helper"}, "Bob"}},
      {"setup install without settings-applet", "setup install",
       RunSetup{SetupMode::install, false, {"settings-applet"}}},
      {"setup remove", "setup remove", RunSetup{SetupMode::remove}},
      {"setup remove upgrade as \"Bob\"", "setup remove", RunSetup{SetupMode::remove, true, {}, "Bob"}},
      {"service interrogate QXESRV", "service", ServiceRequest{ServiceVerb::interrogate, "QXESRV"}},
      {"startmenu hide-undock", "startmenu", StartMenu{StartMenuAction::hide_undock}},
      {"click \"&OK\" in \"Undock\"", "click", Click{ControlName{std::string("&OK")}, "Undock"}},
      {"click #201", "click", Click{ControlName{201}, std::nullopt}},
      {"check \"Eject\"", "check", CheckBox{"Eject", std::nullopt, true}},
      {"uncheck \"Eject\" in \"W\"", "uncheck", CheckBox{"Eject", "W", false}},
      {"select \"High\" in #1005 in \"W\"", "select", Select{"High", 1005, "W"}},
      {"type \"secret\" in #12 in \"Password\"", "type", Type{"secret", 12, "Password"}},
      {"type \"x\"", "type", Type{"x"}},
      {"key escape in \"W\"", "key", KeyPress{KeyName::escape, "W"}},
      {"answer yes", "answer", Answer{AnswerButton::yes}},
      {"close \"W\"", "close", Close{"W"}},
      {"control-panel open", "control-panel open", ControlPanel{"qxeprop"}},
      {"control-panel open qxeprpj", "control-panel open", ControlPanel{"qxeprpj"}},
      {"control-panel open as Bob", "control-panel open", ControlPanel{"qxeprop", "Bob"}},
      {"control-panel open qxeprpj as \"Bob\"", "control-panel open", ControlPanel{"qxeprpj", "Bob"}},
      {"control-panel", "control-panel", ControlPanel{}},
      {"page \"Swapbay\"", "page", Page{"Swapbay"}},
      {"page \"Swapbay\" in \"QUILMET Ambrix\"", "page", Page{"Swapbay", "QUILMET Ambrix"}},
      {"help #1010", "help", Help{1010}},
      {"help #0x3F2 in \"W\"", "help", Help{1010, "W"}},
      {"event create \"Global\\E\"", "event create", NamedEvent{EventAction::create, "Global\\E", std::nullopt}},
      {"event set \"E\" in session 2", "event set", NamedEvent{EventAction::set, "E", 2}},
      {"send \"C\" \"T\" 0x8001 1 2 reply 0", "send", Send{WindowMessage{"C", "T", uint32_t{32769}, 1, 2}, 0}},
      {"send \"C\" \"T\" \"QXE_MSG\" 0 0", "send", Send{WindowMessage{"C", "T", std::string("QXE_MSG"), 0, 0}}},
      {"expect mapping \"M\" words 1 0x2", "expect mapping", ExpectMapping{"M", {1, 2}}},
      {"expect undocked", "expect undocked", {}},
      {"expect window \"W\" with \"T\" absent in session 1", "expect window",
       ExpectWindow{"W", "T", WindowState::absent, 1}},
      {"expect window \"W\"", "expect window", ExpectWindow{"W", "", WindowState::present}},
      {"expect message contains \"low\" caption \"C\" icon hand in session 0", "expect message",
       ExpectMessage{"low", true, "C", "hand", 0}},
      {"expect no message", "expect no message", ExpectNoMessage{}},
      {"expect no message contains \"x\"", "expect no message", ExpectNoMessage{"x"}},
      {"expect shortcut \"Undock\" absent", "expect shortcut", ExpectShortcut{"Undock", false}},
      {"expect file \"C:\\x\" present", "expect file", ExpectFile{"C:\\x", FileState::present}},
      {"expect registry HKLM\\K V absent", "expect registry", ExpectRegistry{"HKLM\\K", "V", std::nullopt}},
      // The key's own form is `present` or `absent` alone after the key; a value of that name has more.
      {"expect registry HKLM\\K present", "expect registry", ExpectRegistry{"HKLM\\K", "", std::nullopt, true}},
      {"expect registry \"HKLM\\A B\" absent", "expect registry",
       ExpectRegistry{"HKLM\\A B", "", std::nullopt, false}},
      {"expect registry HKLM\\K absent absent", "expect registry", ExpectRegistry{"HKLM\\K", "absent", std::nullopt}},
      {"expect registry HKLM\\K present dword 1", "expect registry",
       ExpectRegistry{"HKLM\\K", "present", RegistryData{uint32_t{1}}}},
      {"expect registry HKLM\\K \"absent\" absent", "expect registry",
       ExpectRegistry{"HKLM\\K", "absent", std::nullopt}},
      {"expect event \"Global\\QXE3_Notify_UndockComplete\" set", "expect event",
       ExpectEvent{"Global\\QXE3_Notify_UndockComplete", "set"}},
      {"expect device \"USB Hub\" removed", "expect device", ExpectDevice{"USB Hub", "removed"}},
      {"expect bay empty", "expect bay", ExpectBay{BayCheck::empty}},
      {"expect bay leaving", "expect bay", ExpectBay{BayCheck::leaving}},
      {"expect bay holds \"Hard Disk Drive\"", "expect bay", ExpectBay{BayCheck::holds, "Hard Disk Drive"}},
      {"expect bay hot-swap on", "expect bay", ExpectBay{BayCheck::hot_swap, "", true}},
      {"expect bay refused 3", "expect bay", ExpectBay{BayCheck::refused, "", false, 3}},
      {"wait until bay reports 1 within 5s", "wait until",
       WaitUntil{until("expect bay", ExpectBay{BayCheck::reports, "", false, 1}), 5000}},
      {"expect service QXESRV stop-pending", "expect service", ExpectService{"QXESRV", "stop-pending"}},
      {"expect service QXESWB absent", "expect service", ExpectService{"QXESWB", "absent"}},
      {"expect setup running", "expect setup", ExpectSetup{false}},
      {"expect setup ended", "expect setup", ExpectSetup{true}},
      {"expect setup ended 0", "expect setup", ExpectSetup{true, 0}},
      {"expect setup ended -1", "expect setup", ExpectSetup{true, -1}},
      {"expect setup ended 0xFFFFFFFF", "expect setup", ExpectSetup{true, -1}},
      {"expect setup ended -2147483648", "expect setup", ExpectSetup{true, INT32_MIN}},
      {"wait until setup ended 3010 within 2min", "wait until",
       WaitUntil{until("expect setup", ExpectSetup{true, 3010}), 120000}},
      {"expect suite installed", "expect suite", ExpectSuite{true}},
      {"expect suite removed", "expect suite", ExpectSuite{false}},
      {"expect process \"QXEEJME.exe\" absent in session 1", "expect process", ExpectProcess{"QXEEJME.exe", false, 1}},
      {"expect undock-button hidden", "expect undock-button", ExpectUndockButton{false}},
      {"expect power hibernated", "expect power", ExpectPower{"hibernated"}},
      {"expect display \"\\\\.\\DISPLAY1\" 1024x768 32 60", "expect display",
       ExpectDisplay{"\\.\\DISPLAY1", 1024, 768, 32, 60}},
      {"expect display \"DISPLAY2\" 1280x1024 32 60 at -1280,0", "expect display",
       ExpectDisplay{"DISPLAY2", 1280, 1024, 32, 60, std::pair(-1280, 0)}},
      {"expect display \"DISPLAY2\" detached", "expect display",
       ExpectDisplay{"DISPLAY2", 0, 0, 0, 0, std::nullopt, true}},
      {"expect profile \"Undocked\" absent", "expect profile", ExpectProfile{"Undocked", false}},
      {"expect profile \"P\" \"DISPLAY2\" mode 1280x1024 32 60 detached", "expect profile",
       ExpectProfile{"P", true, "DISPLAY2", 1280, 1024, 32, 60, false}},
      {"expect profile \"P\" \"DISPLAY1\" mode 1024x768 32 60", "expect profile",
       ExpectProfile{"P", true, "DISPLAY1", 1024, 768, 32, 60, std::nullopt}},
      {"expect event-log QXESRV contains \"started\"", "expect event-log", ExpectEventLog{"QXESRV", "started"}},
      {"expect trace contains \"scm\"", "expect trace", ExpectTrace{"scm", false}},
      {"expect control \"Eject\" in \"W\" checked in session 1", "expect control",
       ExpectControl{ControlName{std::string("Eject")}, "W", ControlState::checked, 1}},
      {"expect control #1010 in \"W\" selected \"Standby\"", "expect control",
       ExpectControl{ControlName{1010}, "W", ControlState::selected, std::nullopt, "Standby"}},
      {"expect control #1010 selected none in session 1", "expect control",
       ExpectControl{ControlName{1010}, std::nullopt, ControlState::selected, 1, std::nullopt}},
      {"expect winhelp \"QXESRV.HLP\" wm-help ids 1010,5001 0x3F3,0", "expect winhelp",
       ExpectWinHelp{"QXESRV.HLP", 12, {{1010, 5001}, {1011, 0}}}},
      {"expect winhelp \"a.hlp\" command 257", "expect winhelp", ExpectWinHelp{"a.hlp", 257}},
      {"expect winhelp \"a.hlp\" ids 1,2", "expect winhelp", ExpectWinHelp{"a.hlp", std::nullopt, {{1, 2}}}},
      {"expect winhelp \"a.hlp\"", "expect winhelp", ExpectWinHelp{"a.hlp"}},
      {"expect count trace \"SetEvent\" 2", "expect count",
       ExpectCount{false, "SetEvent", 2, std::nullopt, true}},
      {"expect count windows \"W\" 0 in session 1", "expect count", ExpectCount{false, "W", 0, 1}},
      {"show registry HKLM\\SOFTWARE", "show", ShowRegistry{"HKLM\\SOFTWARE"}},
      {"show trace 20", "show", ShowTrace{20}},
      {"show devices", "show", Show{ShownState::devices}},
      {"show suite", "show", Show{ShownState::suite}},
      {"show threads", "show", Show{ShownState::threads}},
      {"  ac on   # the adapter", "ac", AcPower{true}},
  };
  for (const Parsed& c : cases) {
    const Command command = parse(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    EXPECT_TRUE(command.args == c.args) << c.line << "\n  parsed into other arguments";
  }
}

TEST(ScenarioParse, TheLinesEntryPlaysIt) {
  EXPECT_EQ(parse("registry set HKLM\\K V dword 1").entry->help.name, "registry");
  EXPECT_EQ(parse("expect no message").entry->help.name, "expect no");
  const Command command = parse("wait until window \"A\" within 5s");
  const WaitUntil& wait = std::get<WaitUntil>(command.args);
  EXPECT_EQ(wait.until->entry->help.name, "expect window");
  EXPECT_EQ(wait.until->source, "wait until window \"A\" within 5s");
}

TEST(ScenarioParse, ADrivePasswordIsNeverInTheSource) {
  EXPECT_EQ(parse("bay insert \"DVD-ROM Drive\" password \"pw\"").source,
            "bay insert \"DVD-ROM Drive\" password \"****\"");
}

struct Case {
  const char* line;
  const char* parsed;
};

TEST(ScenarioParse, BlankAndCommentLinesAreSkippedAndLinesAreCounted) {
  const auto commands = parse_scenario("# setup\n\n   \nac off\r\n  # more\nboot # now\n", "f.scn");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].line, 4);
  EXPECT_EQ(commands[1].line, 6);
  EXPECT_EQ(commands[1].source, "boot");
  EXPECT_EQ(commands[1].file, "f.scn");
}

TEST(ScenarioParse, MalformedLinesSayFileLineAndWhy) {
  const Case cases[] = {
      {"dokc", "t.scn:7: unknown command `dokc`; the commands are: ac, answer, battery"},
      {"\"ac\"", "a line starts with a command"},
      {"ac maybe", "expected `on` or `off` (one of: on, off), found `maybe`"},
      {"ac", "found the end of the line"},
      {"ac on off", "unexpected `off` at the end of the line"},
      {"battery 101%", "expected a level from 0% to 100%"},
      {"battery 50", "expected a level from 0% to 100%"},
      {"wait 5", "a duration such as 250ms, 5s or 2min"},
      {"wait 5h", "a duration such as 250ms, 5s or 2min"},
      {"wait 99999999999999999min", "is too long"},
      {"wait until docked within", "expected a time limit"},
      {"wait until nothing", "expected an expectation (one of: "},
      {"wait until", "expected an expectation"},
      {"without dock", "one of: dock-library, control-driver"},
      {"registry set HKLM\\K V dword 0x1FFFFFFFF", "does not fit in 32 bits"},
      {"registry set HKLM\\K V dword twelve", "a decimal or 0x hexadecimal number"},
      {"registry set HKLM\\K V binary 0g", "hex digits"},
      {"registry set HKLM\\K V binary 012", "even number of hex digits"},
      {"registry set HKLM\\K V qword 1", "one of: dword, sz, binary"},
      {"file write C:\\a.txt \"unclosed", "a string is not closed"},
      {"file write C:\\a.txt \"ends\\", "a lone backslash"},
      {"click #70000", "a control id is #N"},
      {"click OK", "expected the button text or #ID in double quotes, found `OK`"},
      {"expect window \"W\" shown", "expected a window state (one of: visible, hidden, absent), found `shown`"},
      {"expect display \"D\" big 32 60", "a mode WxH such as 1024x768"},
      {"display \"D\" attach at 10", "a position X,Y such as 1024,0"},
      {"display \"D\" resize", "one of: mode, attach, detach, refuse"},
      {"station add B id 1 serial 2 monitor \"M\" 800x600@0", "a size WxH or WxH@HZ"},
      {"station add B id 1 serial 2 monitor \"M\"", "the sizes the monitor shows"},
      {"expect profile \"P\" there", "`present`, `absent` or a display device"},
      {"expect message \"x\" icon star", "one of: error, hand, warning, exclamation, information, question"},
      {"expect no window", "expected `message` after `expect no`"},
      {"run \"x.exe\" in 1", "expected `session` after `in`"},
      {"seed -1", "a decimal or 0x hexadecimal number"},
      {"bay lever leaves 2s", "expected `after` after `leaves`"},
      {"bay lever leaves after soon", "a duration such as 250ms, 5s or 2min"},
      {"bay pull", "one of: remove, lever, insert"},
      {"expect bay full", "one of: empty, locked, unlocked, leaving, holds, hot-swap, reports, refused"},
      {"expect bay hot-swap", "expected `on` or `off`"},
      {"expect bay reports", "expected a count"},
      {"show everything", "one of: windows, window, messages, devices, services"},
      {"control-panel open qxe", "expected an applet (one of: qxeprop, qxeprpj), found `qxe`"},
      {"control-panel close", "unexpected `close` at the end of the line"},
      {"control-panel open as", "expected a user name"},
      {"page Swapbay", "expected the page title in double quotes"},
      {"help 1010", "expected the control's #ID"},
      {"expect control #1 selected", "expected the item or `none`"},
      {"expect control #1 chosen", "one of: enabled, disabled, checked, unchecked, visible, hidden, selected"},
      {"expect winhelp \"f\" wmhelp", "one of: context, quit, contents, context-menu, wm-help"},
      {"expect winhelp \"f\" ids", "expected a pair ID,HELPID such as 1010,5001, found the end of the line"},
      {"expect winhelp \"f\" ids 1010", "expected a pair ID,HELPID such as 1010,5001, found `1010`"},
      {"expect winhelp \"f\" command wm-help", "expected a WinHelp command number"},
      {"setup", "expected `install` or `remove` (one of: install, remove), found the end of the line"},
      {"setup install without dock", "expected a feature (one of: dock-service, eject-helper, display-keeper, "
                                     "swapbay, settings-applet), found `dock`"},
      {"setup install swapbay", "unexpected `swapbay` at the end of the line"},
      {"setup remove without swapbay", "unexpected `without` at the end of the line"},
      {"setup install as", "expected a user name"},
      {"expect setup done", "expected `running` or `ended`"},
      {"expect setup running 0", "unexpected `0` at the end of the line"},
      {"expect setup ended 0x100000000", "expected an exit code, a 32-bit number"},
      {"expect setup ended -2147483649", "found `-2147483649`"},
      {"expect setup ended zero", "found `zero`"},
      {"expect suite gone", "one of: installed, removed"},
      {"expect service QXESRV gone", "one of: running, stopped, start-pending, stop-pending, absent"},
  };
  for (const Case& c : cases) {
    try {
      parse_line(c.line, "t.scn", 7);
      ADD_FAILURE() << "parsed: " << c.line;
    } catch (const ParseError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("t.scn:7: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.parsed), std::string::npos) << c.line << "\n  gave: " << what;
    }
  }
}

TEST(ScenarioParse, TheFirstBadLineStopsTheWholeFile) {
  try {
    parse_scenario("ac on\nboot\nwait 3 s\nac off\n", "f.scn");
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("f.scn:3: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace ambrix::sim

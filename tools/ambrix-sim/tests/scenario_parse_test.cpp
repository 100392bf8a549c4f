// The scenario language's parser: every command of the language parses into the fields the
// runner reads, and malformed lines give FILE:LINE and a reason a person can act on.
#include <gtest/gtest.h>

#include "scenario.h"

namespace ambrix::sim {
namespace {

Command parse(const std::string& line) {
  auto command = parse_line(line, "t.scn", 7);
  EXPECT_TRUE(command.has_value()) << line;
  return command.value_or(Command{});
}

// A summary of the fields a command filled in, to compare in one line.
std::string summary(const Command& c) {
  std::string text = c.kind;
  if (!c.word.empty()) text += " w=" + c.word;
  if (!c.word2.empty()) text += " w2=" + c.word2;
  if (!c.name.empty()) text += " n=" + c.name;
  if (!c.name2.empty()) text += " n2=" + c.name2;
  if (!c.text.empty()) text += " t=" + c.text;
  for (uint8_t byte : c.bytes) text += " b" + std::to_string(byte);
  for (uint64_t number : c.numbers) text += " #" + std::to_string(number);
  if (c.reply) text += " reply=" + std::to_string(*c.reply);
  if (c.control_id) text += " id=" + std::to_string(*c.control_id);
  if (c.session) text += " s=" + std::to_string(*c.session);
  if (c.window) text += " in=" + *c.window;
  if (c.account) text += " as=" + *c.account;
  if (c.caption) text += " cap=" + *c.caption;
  if (c.station) text += " st=" + *c.station;
  if (c.contains) text += " contains";
  if (c.flag) text += " flag";
  if (c.duration_ms) text += " ms=" + std::to_string(c.duration_ms);
  if (c.until) text += " until(" + summary(*c.until) + ")";
  return text;
}

struct Case {
  const char* line;
  const char* parsed;
};

TEST(ScenarioParse, EveryCommandOfTheLanguage) {
  const Case cases[] = {
      {"os 2000", "os w=2000"},
      {"language ja", "language w=ja"},
      {"seed 0x10", "seed #16"},
      {"without cfgmgr32", "without w=cfgmgr32"},
      {"registry set HKLM\\SOFTWARE\\Q V dword 0xFFFFFFFF", "registry set w=dword n=HKLM\\SOFTWARE\\Q n2=V #4294967295"},
      {"registry set \"HKLM\\A B\" \"\" sz \"x\\\"y\\\\z\\n\"", "registry set w=sz n=HKLM\\A B t=x\"y\\z\n"},
      {"registry set HKLM\\K V binary \"01 ff\"", "registry set w=binary n=HKLM\\K n2=V b1 b255"},
      {"registry delete HKLM\\K", "registry delete n=HKLM\\K"},
      {"registry delete HKLM\\K V", "registry delete n=HKLM\\K n2=V flag"},
      {"registry create HKLM\\K", "registry create n=HKLM\\K"},
      {"file write C:\\a.txt \"hi\"", "file write n=C:\\a.txt t=hi"},
      {"file delete \"C:\\Program Files\\a.txt\"", "file delete n=C:\\Program Files\\a.txt"},
      {"file export C:\\a.txt /tmp/a.txt", "file export n=C:\\a.txt n2=/tmp/a.txt"},
      {"user add Carol admin", "user add n=Carol flag"},
      {"user add Dave", "user add n=Dave"},
      {"station add \"Station B\" id 0x1A2C serial 7", "station add n=Station B #6700 #7"},
      {"device \"USB Keyboard\" fault refuse-remove", "device fault w=refuse-remove n=USB Keyboard"},
      {"device \"USB Keyboard\" wake off", "device wake w=off n=USB Keyboard"},
      {"power hibernate denied", "power w=hibernate w2=denied"},
      {"firmware docking-service off", "firmware w=docking-service w2=off"},
      {"battery 9%", "battery w=level #9"},
      {"battery none", "battery w=none"},
      {"battery unknown", "battery w=unknown"},
      {"ac off", "ac w=off"},
      {"boot", "boot w=docked st=Station A"},
      {"boot docked \"Station B\" no-logon", "boot w=docked st=Station B flag"},
      {"boot undocked", "boot w=undocked"},
      {"wait 250ms", "wait ms=250"},
      {"wait 2min", "wait ms=120000"},
      {"wait until docked", "wait until ms=60000 until(expect docked)"},
      {"wait until window \"A\" visible within 5s", "wait until ms=5000 until(expect window w=visible n=A)"},
      {"dock", "dock st=Station A"},
      {"dock \"Station B\"", "dock st=Station B"},
      {"eject-button", "eject-button"},
      {"pull", "pull"},
      {"bay remove", "bay remove"},
      {"bay insert \"DVD-ROM Drive\" password \"pw\"", "bay insert n=DVD-ROM Drive t=pw flag"},
      {"suspend", "suspend"},
      {"hibernate", "hibernate"},
      {"resume", "resume"},
      {"shutdown", "shutdown"},
      {"logon Bob", "logon n=Bob"},
      {"logoff", "logoff"},
      {"logoff Bob", "logoff n=Bob"},
      {"switch-user Bob", "switch-user n=Bob"},
      {"lock", "lock"},
      {"unlock", "unlock"},
      {"run \"QXESRV3.exe /Eject\" as Bob in session 1", "run n=QXESRV3.exe /Eject s=1 as=Bob"},
      {"run \"x.exe\" as system", "run n=x.exe as="},
      {"service interrogate QXESRV", "service w=interrogate n=QXESRV"},
      {"startmenu hide-undock", "startmenu w=hide-undock"},
      {"click \"&OK\" in \"Undock\"", "click n=&OK in=Undock"},
      {"click #201", "click id=201"},
      {"check \"Eject\"", "check n=Eject"},
      {"uncheck \"Eject\" in \"W\"", "uncheck n=Eject in=W"},
      {"select \"High\" in #1005 in \"W\"", "select n=High id=1005 in=W"},
      {"type \"secret\" in #12 in \"Password\"", "type t=secret id=12 in=Password"},
      {"type \"x\"", "type t=x"},
      {"key escape in \"W\"", "key w=escape in=W"},
      {"answer yes", "answer w=yes"},
      {"close \"W\"", "close n=W"},
      {"control-panel open", "control-panel open w=qxeprop"},
      {"control-panel open qxeprpj", "control-panel open w=qxeprpj"},
      {"page \"Swapbay\"", "page n=Swapbay"},
      {"event create \"Global\\E\"", "event create w=create n=Global\\E"},
      {"event set \"E\" in session 2", "event set w=set n=E s=2"},
      {"send \"C\" \"T\" 0x8001 1 2 reply 0", "send n=C n2=T #32769 #1 #2 reply=0"},
      {"send \"C\" \"T\" \"QXE_MSG\" 0 0", "send n=C n2=T t=QXE_MSG #0 #0"},
      {"expect mapping \"M\" words 1 0x2", "expect mapping n=M #1 #2"},
      {"expect undocked", "expect undocked"},
      {"expect window \"W\" with \"T\" absent in session 1", "expect window w=absent n=W n2=T s=1"},
      {"expect window \"W\"", "expect window w=present n=W"},
      {"expect message contains \"low\" caption \"C\" icon hand in session 0",
       "expect message w=hand n=low s=0 cap=C contains"},
      {"expect no message", "expect no message"},
      {"expect no message contains \"x\"", "expect no message n=x contains"},
      {"expect shortcut \"Undock\" absent", "expect shortcut w=absent n=Undock"},
      {"expect file \"C:\\x\" present", "expect file w=present n=C:\\x"},
      {"expect registry HKLM\\K V absent", "expect registry w=absent n=HKLM\\K n2=V"},
      {"expect event \"Global\\QXE3_Notify_UndockComplete\" set", "expect event w=set n=Global\\QXE3_Notify_UndockComplete"},
      {"expect device \"USB Hub\" removed", "expect device w=removed n=USB Hub"},
      {"expect service QXESRV stop-pending", "expect service w=stop-pending n=QXESRV"},
      {"expect process \"QXEEJME.exe\" absent in session 1", "expect process w=absent n=QXEEJME.exe s=1"},
      {"expect undock-button hidden", "expect undock-button w=hidden"},
      {"expect power hibernated", "expect power w=hibernated"},
      {"expect display \"\\\\.\\DISPLAY1\" 1024x768 32 60", "expect display n=\\.\\DISPLAY1 #1024 #768 #32 #60"},
      {"expect event-log QXESRV contains \"started\"", "expect event-log n=QXESRV t=started contains"},
      {"expect trace contains \"scm\"", "expect trace t=scm contains"},
      {"show registry HKLM\\SOFTWARE", "show w=registry n=HKLM\\SOFTWARE"},
      {"show trace 20", "show w=trace #20"},
      {"show devices", "show w=devices"},
      {"  ac on   # the adapter", "ac w=on"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(parse(c.line)), c.parsed) << c.line;
}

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
      {"expect message \"x\" icon star", "one of: error, hand, warning, exclamation, information, question"},
      {"expect no window", "expected `message` after `expect no`"},
      {"run \"x.exe\" in 1", "expected `session` after `in`"},
      {"seed -1", "a decimal or 0x hexadecimal number"},
      {"show everything", "one of: windows, window, messages, devices, services"},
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

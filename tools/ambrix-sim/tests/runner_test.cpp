// The runner: exit statuses, and messages that name the file, the line and what was found.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <commctrl.h>
#include <cpl.h>

#include "user32/dialog_template.h"
#include "runner.h"
#include "runner_explore.h"
#include "scenario.h"

namespace ambrix::sim {
namespace {

// What one scenario left behind. The status starts at -1, which no test expects, so a play that
// never set it cannot pass for a real result.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string trace;
};

// Plays `text`; `installed`, when given, lays a program on the machine once its first line has
// built it, and the other lines play after that.
Outcome play(const std::string& text, std::optional<uint64_t> seed = std::nullopt,
             const std::function<void(Machine&)>& installed = {}) {
  Outcome outcome;
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  // open_memstream grows a buffer behind the stream and stores its address in the variable given.
  // The address and size are settled only by a flush or close, and the buffer belongs to the
  // caller afterwards.
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  {
    // The runner lives in its own block so that it is gone before the streams it writes to are
    // closed below.
    RunOptions options;
    options.out = out;
    options.err = err;
    options.seed = seed;
    Runner runner(options);
    try {
      if (installed) {
        // Adding one to the newline's position gives the length of the first line with its
        // newline. A text played with `installed` therefore needs at least one newline: without it
        // the position wraps to 0 and the first part is empty.
        const size_t first_line = text.find('\n') + 1;
        outcome.status = runner.play(parse_scenario(text.substr(0, first_line), "s.scn"));
        // If the first line fails, its status is the outcome. The program is not installed then,
        // as there may be no machine to put it on.
        if (outcome.status == 0) {
          // The second play continues on the same runner, so the machine built by the first line,
          // its clock and its trace carry over.
          installed(runner.machine()->machine());
          // The rest keeps its line numbers.
          outcome.status = runner.play(parse_scenario("\n" + text.substr(first_line), "s.scn"));
        }
      } else {
        outcome.status = runner.play(parse_scenario(text, "s.scn"));
      }
    } catch (const ParseError& e) {
      // A text that does not parse is reported like one that fails while playing, with a status
      // and a message in the error output, so the tables can hold both kinds.
      outcome.status = kExitError;
      fputs(e.what(), err);
    }
    // The trace comes from the runner and not from a stream, so it has to be copied while the
    // runner still exists.
    outcome.trace = runner.trace_text();
  }
  // Closing flushes what is buffered and settles out_text and err_text. Reading them earlier could
  // give a null pointer or a cut text.
  fclose(out);
  fclose(err);
  outcome.out = out_text;
  outcome.err = err_text;
  // The strings above hold copies, so the buffers that open_memstream allocated can go back
  // through free.
  free(out_text);
  free(err_text);
  return outcome;
}

// One row of the tables in the Runner and RunnerHardware tests. An empty `err` matches whatever
// was written, because searching for an empty text succeeds at position 0: it does not demand that
// the error output is empty.
struct Case {
  const char* name;
  const char* scenario;
  int status;
  const char* err;  // a part of the error output
};

// Status 0 goes with a scenario that plays to its end, 1 with an expectation, a wait or an act on
// a window that does not succeed, and 2 with a command that cannot be carried out as written, such
// as one naming an unknown user or coming before `boot`.
TEST(Runner, StatusesAndMessages) {
  // Message 0x000E is WM_GETTEXTLENGTH, and "Message from Alice" has 18 characters, hence `reply
  // 18`. The row after next sends the same message as decimal 14 and expects 3, so it fails with
  // the true length. Control #65535 is the box's static text and #1 its OK button. Line numbers in
  // messages count from 1.
  const Case cases[] = {
      {"registry values hold", "registry set HKLM\\S\\K V dword 5\nexpect registry HKLM\\S\\K V dword 5\n", 0, ""},
      {"a wrong value is reported with what is there",
       "registry set HKLM\\S\\K V dword 5\nexpect registry HKLM\\S\\K V sz \"5\"\n", 1,
       "s.scn:2: expectation failed: `expect registry HKLM\\S\\K V sz \"5\"`\n  found: the value is dword 5"},
      {"a missing key", "expect registry HKLM\\S\\None V dword 5\n", 1, "found: no key HKLM\\S\\None"},
      {"an unknown service lists the services",
       "registry set HKLM\\SYSTEM\\CurrentControlSet\\Services\\Drv Type dword 1\nboot undocked no-logon\n"
       "expect service Nope running\n",
       2, "s.scn:3: unknown service \"Nope\"; the services are: Drv"},
      {"an unknown user lists the users", "boot undocked no-logon\nrun \"msg.exe 0 hi\" as Zed\n", 2,
       "unknown user \"Zed\"; the users are: Alice, Bob"},
      {"an added user can run programs", "user add Carol\nboot undocked no-logon\nrun \"msg.exe 0 hi\" as Carol\n"
       "expect message \"hi\" caption \"Message from Carol\"\n", 0, ""},
      {"a program that is not there", "boot undocked no-logon\nrun \"notthere.exe\"\n", 2,
       "no such program on this machine (it has: msg.exe, QXESRV3.exe)"},
      {"the dock service's program is left out with it",
       "without dock-service\nboot undocked no-logon\nrun \"QXESRV3.exe /Eject\"\n", 2,
       "no such program on this machine (it has: msg.exe)"},
      {"setup after the machine started", "ac off\nos vista\n", 2, "s.scn:2: `os` must come before line 1 (`ac off`)"},
      {"acting before boot", "service start X\n", 2, "s.scn:1: the machine is not running: `boot` it first"},
      {"booting twice", "boot undocked no-logon\nboot undocked no-logon\n", 2, "already running"},
      {"answering with nothing on screen lists the windows", "boot undocked no-logon\nanswer ok\n", 1,
       "no message box on screen to answer; the windows are:\n"},
      {"a program that went with the suite", "without suite\nboot undocked no-logon\nrun \"QXESRV3.exe /Eject\"\n", 2,
       "s.scn:3: no such program on this machine (it has: msg.exe)"},
      {"a service that is not there is absent", "boot undocked no-logon\nexpect service Nope absent\n", 0, ""},
      {"a service that is there is not absent", "boot undocked no-logon\nexpect service QXESRV absent\n", 1,
       "found: the service is there, "},
      {"a registry key itself", "registry create HKLM\\S\\K\nexpect registry HKLM\\S\\K present\n"
       "expect registry HKLM\\S\\None absent\nexpect registry HKLM\\S\\K absent\n", 1,
       "s.scn:4: expectation failed: `expect registry HKLM\\S\\K absent`\n  found: the key is there"},
      {"a missing key is not present", "expect registry HKLM\\S\\None present\n", 1, "found: no key HKLM\\S\\None"},
      {"the default machine's suite is installed, not removed", "expect suite installed\nexpect suite removed\n", 1,
       "s.scn:2: expectation failed: `expect suite removed`\n  found: the suite is not removed: file "
       "C:\\Program Files\\Quilmet\\QXE3\\qxeinst.dll, file C:\\Program Files\\Quilmet\\QXE3\\QXESRV3.exe, "},
      {"a clean machine has only the setup's media", "without suite\nexpect suite removed\n"
       "expect file \"C:\\Setup\\setup.exe\" present\nexpect suite installed\n", 1,
       "s.scn:4: expectation failed: `expect suite installed`\n  found: the suite is not installed: missing file "
       "C:\\Program Files\\Quilmet\\QXE3\\qxeinst.dll, "},
      {"a setup expectation before any setup", "boot undocked\nwait until setup ended within 5s\n", 2,
       "s.scn:2: no setup was started: `setup install` or `setup remove` starts one"},
      {"the setup with nobody at the console", "boot undocked no-logon\nsetup install\n", 2,
       "s.scn:2: nobody is logged on at the console"},
      {"the setup as a user who is not logged on", "boot undocked\nsetup remove as Bob\n", 2,
       "s.scn:2: Bob is not logged on"},
      {"the setup as an unknown user", "boot undocked\nsetup remove as Zed\n", 2, "s.scn:2: unknown user \"Zed\""},
      {"the setup before boot", "setup install\n", 2, "s.scn:1: the machine is not running"},
      {"the setup's media deleted", "file delete \"C:\\Setup\\setup.exe\"\nboot undocked\nsetup remove\n", 2,
       "s.scn:3: the setup program C:\\Setup\\setup.exe is not on this machine"},
      {"a failure says how to replay it", "seed 7\nboot undocked no-logon\nexpect docked\n", 1,
       "(seed 7: `ambrix-sim run --seed 7 s.scn` plays it again)"},
      {"the machine is off after a shutdown", "boot undocked no-logon\nshutdown\nexpect power awake\n", 1,
       "found: the machine is off"},
      {"a button the box lacks", "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nanswer yes\n", 1,
       "has no yes button; it has: ok"},
      {"clicking an unknown control lists the controls", "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nclick \"Later\"\n",
       1, "no control \"Later\" in \"Message from Alice\"; the controls are:\n    \"hi\" #65535\n    \"OK\" #1"},
      {"a missing window lists the windows",
       "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nexpect window \"Undock\"\n", 1,
       "found: no such window in session 0; the windows are:\n    \"Message from Alice\" (#32770, csrss.exe)"},
      {"a missing message lists the messages",
       "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nexpect message \"bye\"\n", 1,
       "found: the messages on screen are:\n    \"Message from Alice\" \"hi\""},
      {"a wait with a limit", "boot undocked no-logon\nwait until message \"never\" within 2min\n", 1,
       "s.scn:2: still not true after 120.000s"},
      {"clicking OK answers the box",
       "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nclick \"OK\" in \"Message from Alice\"\nexpect no message\n", 0, ""},
      {"named events", "boot undocked no-logon\nexpect event \"Global\\E\" absent\nevent create \"Global\\E\"\n"
       "expect event \"Global\\E\" clear\nevent set \"Global\\E\"\nexpect event \"Global\\E\" set\n"
       "event reset \"Global\\E\"\nexpect event \"Global\\E\" clear\nevent set \"Other\"\n", 0, ""},
      {"files", "file write \"C:\\Temp\\a.txt\" \"x\"\nexpect file \"C:\\Temp\\a.txt\" present\n"
       "file delete \"C:\\Temp\\a.txt\"\nexpect file \"C:\\Temp\\a.txt\" absent\nfile delete \"C:\\Temp\\a.txt\"\n",
       2, "s.scn:5: no file \"C:\\Temp\\a.txt\" to delete"},
      {"an event-log expectation lists the entries", "expect event-log Service contains \"x\"\n", 1,
       "found: the entries of Service are: none"},
      {"an outside program sends a message and checks the reply",
       "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nsend \"#32770\" \"Message from Alice\" 0x000E 0 0 reply 18\n"
       "send \"#32770\" \"Message from Alice\" \"QXE_Probe\" 1 2 reply 0\n",
       0, ""},
      {"a reply that differs", "boot undocked no-logon\nrun \"msg.exe 0 hi\"\nsend \"#32770\" \"Message from Alice\" 14 0 0 reply 3\n",
       1, "s.scn:3: the reply was 18, not 3"},
      {"a created event keeps its name while a program opens, sets and closes it",
       "without control-driver\nboot undocked no-logon\nevent create \"Global\\QXE3_Msg_Event[1282:2]\"\n"
       "run \"QXESRV3.exe /Eject\"\nexpect event \"Global\\QXE3_Msg_Event[1282:2]\" set\n",
       0, ""},
      {"sending to no window", "without dock-service\nwithout swapbay\nboot undocked no-logon\nsend \"QXEWnd\" \"QXE\" 0x400 0 0\n", 1,
       "no top-level window of class \"QXEWnd\" titled \"QXE\" in session 0; the windows are: none"},
      {"a mapping that is not there", "boot undocked no-logon\nexpect mapping \"Global\\M\" words 1\n", 1,
       "found: no such mapping"},
      {"waking an awake machine", "boot undocked no-logon\nresume\n", 2, "s.scn:2: the machine is not asleep"},
      {"an unknown registry root", "registry set HKXX\\K V dword 1\n", 2, "the roots are HKLM"},
      // Users and sessions: errors a person can act on.
      {"logging on an unknown user lists the users", "boot undocked\nlogon Zed\n", 2,
       "s.scn:2: unknown user \"Zed\"; the users are: Alice, Bob"},
      {"switching to an unknown user", "boot undocked\nswitch-user SYSTEM\n", 2, "unknown user \"SYSTEM\""},
      {"logging off a user without a session", "boot undocked\nlogoff Bob\n", 2,
       "s.scn:2: Bob has no session to log off (logged on: Alice (session 0))"},
      {"logging off with nobody at the console", "boot undocked no-logon\nlogoff\n", 2,
       "s.scn:2: nobody is logged on at the console: say who logs off (logged on: nobody)"},
      {"locking with nobody logged on", "boot undocked no-logon\nlock\n", 2,
       "s.scn:2: nobody is logged on at the console, so there is nothing to lock"},
      {"locking twice", "boot undocked\nlock\nlock\n", 2, "s.scn:3: the console is locked already"},
      {"unlocking an unlocked console", "boot undocked\nunlock\n", 2, "s.scn:2: the console is not locked"},
      {"logging on before boot", "logon Alice\n", 2, "s.scn:1: the machine is not running: `boot` it first"},
      {"acting after shutdown", "boot undocked\nshutdown\nrun \"msg.exe 0 hi\"\n", 2,
       "s.scn:3: the machine is off: it was shut down"},
      {"booting after shutdown", "boot undocked\nshutdown\nboot\n", 2, "s.scn:3: the machine was shut down"},
      {"the screen is the console's", "boot undocked\nswitch-user Bob\nrun \"msg.exe 0 hi\"\nanswer ok\n", 1,
       "s.scn:4: no message box on screen to answer"},
  };
  for (const Case& c : cases) {
    // Each row gets a runner and a machine of its own, so no registry value, file or window
    // carries over to the next one.
    const Outcome outcome = play(c.scenario);
    // EXPECT and not ASSERT, so one wrong row does not hide the others. The error output is added
    // because it usually explains a wrong status.
    EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.name << "\n  gave: " << outcome.err;
  }
}

// `show suite` lists what `expect suite removed` would find left; the setup prints the line it started.
TEST(Runner, ShowsTheSuiteAndStartsTheSetup) {
  // Neither scenario with `show suite` boots: the suite is looked up on the machine as it is set
  // up, before Windows runs.
  const Outcome clean = play("without suite\nshow suite\n");
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_NE(clean.out.find("  nothing of the suite is on the machine\n"), std::string::npos) << clean.out;
  // Nothing is left out here, so this is the default machine, which has the suite installed.
  const Outcome installed = play("show suite\n");
  ASSERT_EQ(installed.status, 0) << installed.err;
  // One sample of each kind of thing the list can name: a file, a service, a Run value and a
  // registry key.
  for (const char* line : {"  file C:\\WINDOWS\\system32\\qxeprpj.cpl\n", "  service QXESWB\n", "  Run value QXEEJME\n",
                           "  key HKLM\\SOFTWARE\\Quilmet\\QXE3\n"})
    EXPECT_NE(installed.out.find(line), std::string::npos) << line << installed.out;
  // The words after `setup install` become switches: `upgrade` turns into /upgrade and `without
  // swapbay` into /without swapbay. No user is named, so the setup starts as Alice, whom `boot`
  // logged on. Only the printed start is checked, not how the setup ends.
  const Outcome setup = play("without suite\nboot undocked\nsetup install upgrade without swapbay\n");
  EXPECT_NE(setup.out.find("   setup started as Alice in session 0: \"C:\\Setup\\setup.exe\" /install /upgrade "
                           "/without swapbay -c\"C:\\Setup\\setup.exe\"\n"),
            std::string::npos)
      << setup.out << setup.err;
}

// Every live simulated thread, with its wait and how much of its fiber's stack it used.
TEST(Runner, ShowsTheThreads) {
  // The second of simulated time lets the machine's programs start and settle into their waits
  // before the threads are listed.
  const Outcome outcome = play("boot undocked\nwait 1s\nshow threads\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Only the fixed parts of a line are matched, since the thread number, the call it waits in and
  // the stack used can change with the programs. 8192 KiB is the 8 MiB size of a fiber's stack.
  EXPECT_NE(outcome.out.find("QXESRV3.exe t"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(": blocked in "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(" KiB of 8192 KiB used)\n"), std::string::npos) << outcome.out;
}

TEST(Runner, PrintsCommandsAndWhatTheUserIsShown) {
  // The first argument of msg.exe is the session the box goes to, and the words after it form the
  // text, so "0 Low battery" shows "Low battery" in session 0.
  const Outcome outcome = play("boot undocked no-logon\nwait 1s\nrun \"msg.exe 0 Low battery\"\nanswer ok\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("[     0.000s] boot undocked no-logon\n"), std::string::npos) << outcome.out;
  // The stamp is the simulated clock, which `wait 1s` moved from 0 to 1.000 before the program was
  // run.
  EXPECT_NE(outcome.out.find("[     1.000s] run \"msg.exe 0 Low battery\"\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("message box in session 0 from msg.exe: \"Message from Alice\" \"Low battery\" [OK]"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\"Message from Alice\" answered: OK"), std::string::npos) << outcome.out;
}

TEST(Runner, BootDocksOnStationAAndLogsAliceOn) {
  // A bare `boot` does two things, docking and logging on, and the `no-logon` and `undocked` words
  // of other scenarios each switch one of them off.
  const Outcome outcome = play("boot\nexpect docked\nrun \"msg.exe 0 hi\"\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Compared as a whole, so a stray warning fails the test too, unlike the search for a part in
  // the tables.
  EXPECT_EQ(outcome.err, "");
  // The ids appear as eight hexadecimal digits here, while the machine file test shows the same
  // two numbers in decimal, 6699 and 49374.
  EXPECT_NE(outcome.out.find("[     0.000s]   the notebook sits on Station A (dock id 0x00001A2B, serial number "
                             "0x0000C0DE); AC power: on\n"),
            std::string::npos)
      << outcome.out;
  // The notebook is on the station before Windows starts.
  EXPECT_LT(outcome.trace.find("hardware: notebook placed on Station A"), outcome.trace.find("runner: power on"));
  EXPECT_NE(outcome.out.find("   Alice logs on in session 0\n"), std::string::npos) << outcome.out;
  // The console's user runs the program.
  EXPECT_NE(outcome.out.find("message box in session 0 from msg.exe: \"Message from Alice\""), std::string::npos)
      << outcome.out;
}

// Session events are printed in the order the system raised them; a program started without `as`
// runs as the console's user in the console's session.
TEST(Runner, PrintsSessionEventsAndRunsProgramsAtTheConsole) {
  // Alice keeps session 0 while Bob works in session 1, so switching users only moves the console.
  // `/W` makes msg.exe wait for the answer, which keeps its process running for the expectation
  // and the list. Bob's logoff hands the console back to session 0, and the shutdown then logs
  // Alice off.
  const Outcome outcome = play(
      "boot undocked\nswitch-user Bob\nrun \"msg.exe 1 /W hi\"\nexpect process \"msg.exe\" running in session 1\n"
      "show processes\nlock\nunlock\nswitch-user Alice\nswitch-user Bob\nanswer ok\nlogoff\nshutdown\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The lines stand in the order they must be printed. Some occur twice on purpose, such as the
  // console leaving session 0, once for each switch to Bob.
  const char* const lines[] = {
      "   Alice logs on in session 0\n",
      "   the console disconnects from session 0\n",
      "   the console connects to session 1\n",
      "   Bob logs on in session 1\n",
      "message box in session 1 from msg.exe: \"Message from Bob\" \"hi\"",
      "1       Bob        running   C:\\WINDOWS\\system32\\msg.exe\n",
      "   session 1 is locked\n",
      "   session 1 is unlocked\n",
      "   the console disconnects from session 1\n",
      "   the console connects to session 0\n",
      "   the console disconnects from session 0\n",
      "   the console connects to session 1\n",
      "\"Message from Bob\" answered: OK\n",
      "   Bob logs off session 1\n",
      "   the console disconnects from session 1\n",
      "   the console connects to session 0\n",
      "   Alice logs off session 0\n",
      "              the machine is off\n",
  };
  // Each search starts where the previous line was found, so a line printed too early is not
  // found. A repeated line needs its own second occurrence, because the different lines between
  // have moved the position past the first.
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = outcome.out.find(line, at);
    // ASSERT, because without a position to go on from, the searches for the later lines would
    // mean nothing.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << outcome.out;
    at = found;
  }
  // --quiet keeps them out.
  RunOptions options;
  // The scenario below logs on two users and switches the console, which would print several lines
  // without this option.
  options.quiet = true;
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  options.out = out;
  {
    Runner runner(options);
    EXPECT_EQ(runner.play(parse_scenario("boot undocked\nswitch-user Bob\n", "s.scn")), 0);
  }
  // Closing before `text` is read settles the pointer, as in play(). The runner is destroyed at
  // the end of the block above.
  fclose(out);
  // Not even the commands themselves may be printed, so the whole output is compared with the
  // empty text.
  EXPECT_EQ(std::string(text), "");
  free(text);
}

TEST(Runner, TheSameScenarioAndSeedGiveTheSameTrace) {
  // Mixes what could make two runs drift apart: a driver service set to start by itself (Type 1 is
  // a kernel driver, Start 2 is automatic), two programs under different users, a wait, power
  // changes and two answers.
  const char* scenario =
      "registry set HKLM\\SYSTEM\\CurrentControlSet\\Services\\Drv Type dword 1\n"
      "registry set HKLM\\SYSTEM\\CurrentControlSet\\Services\\Drv Start dword 2\n"
      "boot undocked no-logon\nrun \"msg.exe 0 one\"\nrun \"msg.exe 0 two\" as Bob\nwait 3s\nac off\nbattery 20%\n"
      "answer ok\nanswer ok\n";
  // Seed 7 is given explicitly in both plays, so the comparison does not depend on how a seed is
  // picked when none is given.
  const Outcome first = play(scenario, 7);
  const Outcome second = play(scenario, 7);
  ASSERT_EQ(first.status, 0) << first.err;
  // Two empty traces would be equal as well, so the trace has to hold something before the
  // comparison counts.
  EXPECT_FALSE(first.trace.empty());
  EXPECT_EQ(first.trace, second.trace);
  // The trace marks each command with its line in the scenario. `ac off` is the seventh: two
  // registry lines, the boot, two runs and the wait come before it.
  EXPECT_NE(first.trace.find("runner: line 7: ac off"), std::string::npos);
}

}  // namespace
}  // namespace ambrix::sim

namespace ambrix::sim {
namespace {

TEST(Runner, StartsFromTheMachineDescription) {
  RunOptions options;
  options.quiet = true;
  // The description is put into the options before the runner is built from them. The file's only
  // user replaces Alice and Bob, so the message box must come from Carol although nobody is logged
  // on.
  options.machine = parse_machine_file("[[users]]\nname = \"Carol\"\nadmin = true\n[battery]\npercent = 33\n", "m.toml");
  Runner runner(options);
  EXPECT_EQ(runner.play(parse_scenario("boot undocked no-logon\nrun \"msg.exe 0 hi\"\n"
                                       "expect message \"hi\" caption \"Message from Carol\"\n",
                                       "s.scn")),
            0);
  // 33 is not the default charge of 80, so finding it in the trace shows that the file's value
  // reached the running machine.
  EXPECT_NE(runner.trace_text().find("33%"), std::string::npos);
}

}  // namespace
}  // namespace ambrix::sim

namespace ambrix::sim {
namespace {

// Mistakes with the hardware, and the parts that still need Plug and Play, the maker's components
// or later parts: each stops the scenario and says what is wrong or missing.
TEST(RunnerHardware, MistakesAndMissingParts) {
  // The statuses mean the same as in the first table. Some rows sit right at a limit: the refused
  // drive password has 11 characters where 10 are allowed, and the drive that leaves after 10
  // seconds is still in the bay when a wait of 5 seconds ends.
  const Case cases[] = {
      {"docking while docked", "boot no-logon\ndock\n", 2,
       "s.scn:2: the notebook is on \"Station A\" already: take it off first (`pull`)"},
      {"docking on another station while docked", "station add B id 1 serial 2\nboot no-logon\ndock B\n", 2,
       "s.scn:3: the notebook is on \"Station A\" already"},
      {"pulling while undocked", "boot undocked no-logon\npull\n", 2,
       "s.scn:2: the notebook is not on a docking station, so there is nothing to pull it off"},
      {"the eject button while undocked", "boot undocked no-logon\neject-button\n", 2, "no eject button to press"},
      {"docking before boot", "dock\n", 2, "s.scn:1: the machine is not running: `boot` it first"},
      {"docking after shutdown", "boot\nshutdown\ndock\n", 2, "s.scn:3: the machine is off"},
      {"booting on an unknown station lists the stations",
       "station add \"Station B\" id 1 serial 2\nboot docked \"Station C\"\n", 2,
       "s.scn:2: unknown station \"Station C\"; the stations are: \"Station A\", \"Station B\""},
      {"docking on an unknown station", "boot undocked no-logon\nstation add Z id 1 serial 2\ndock Y\n", 2,
       "s.scn:3: unknown station \"Y\"; the stations are: \"Station A\", \"Z\""},
      {"a station twice before boot", "station add \"Station A\" id 1 serial 2\n", 2,
       "s.scn:1: the station \"Station A\" exists already"},
      {"a station twice after boot", "boot undocked\nstation add Z id 1 serial 2\nstation add Z id 3 serial 4\n", 2,
       "s.scn:3: the station \"Z\" exists already"},
      {"an unknown device lists the descriptions", "device \"USB Trackball\" fault refuse-stop\n", 2,
       "s.scn:1: unknown device \"USB Trackball\"; the devices are: "},
      {"a device that cannot wake", "device \"USB Optical Mouse\" wake on\n", 2,
       "s.scn:1: \"USB Optical Mouse\" cannot wake the machine"},
      {"expecting docked while undocked", "boot undocked no-logon\nexpect docked\n", 1,
       "found: the notebook is not on a docking station"},
      {"expecting undocked while docked", "boot no-logon\nexpect undocked\n", 1,
       "found: the notebook is on \"Station A\""},
      {"waiting for an undock nobody makes",
       "without dock-service\nboot no-logon\neject-button\nwait until undocked within 10s\n", 1,
       "s.scn:4: still not true after 10.000s"},
      {"a suite program left out is not there", "without swapbay\nboot no-logon\nexpect service QXESWB running\n", 2,
       "s.scn:3: unknown service \"QXESWB\""},
      {"an unknown description for expect device", "boot\nexpect device \"USB Trackball\" started\n", 2,
       "s.scn:2: unknown device \"USB Trackball\"; the devices are: "},
      {"the device tree's own descriptions are listed too", "boot\nexpect device \"USB Trackball\" started\n", 2,
       "\"USB Port\", \"USB Root Hub\", \"USB Universal Host Controller\""},
      {"a device node's state is named", "boot\nexpect device \"USB Keyboard\" disabled\n", 1,
       "found: the device is started"},
      {"a station's device off the station has no node", "boot undocked\nexpect device \"USB Keyboard\" started\n",
       1, "found: the device has no device node (absent)"},
      {"a second drive in the bay", "boot\nbay insert \"DVD-ROM Drive\"\n", 2,
       "s.scn:2: the Swapbay holds \"DVD-ROM Drive\" already"},
      {"taking a drive out of an empty bay", "boot\nbay remove\nbay remove\n", 2, "s.scn:3: the Swapbay is empty"},
      {"a drive password too long", "boot\nbay remove\nbay insert \"Hard Disk\" password \"12345678901\"\n", 2,
       "s.scn:3: a drive password has at most 10 characters"},
      {"pulling the lever of an empty bay", "boot\nbay remove\nbay lever\n", 2,
       "s.scn:3: the Swapbay is empty: there is no drive whose lever to pull"},
      {"pulling the lever twice", "boot\nbay lever\nbay lever\n", 2,
       "s.scn:3: the lever of \"DVD-ROM Drive\" is pulled already: the drive is leaving"},
      {"pulling the lever before boot", "bay lever\n", 2, "s.scn:1: the machine is not running"},
      {"the bay before boot", "expect bay empty\n", 2, "s.scn:1: the machine is not running"},
      {"the bay says what it holds", "boot\nexpect bay locked\n", 1,
       "found: the Swapbay holds \"DVD-ROM Drive\", unlocked"},
      {"a locked drive is not unlocked", "boot\nbay remove\nbay insert \"Hard Disk\" password \"pw\"\n"
       "expect bay unlocked\n", 1, "found: the Swapbay holds \"Hard Disk\", locked: it waits for its password"},
      {"another drive", "boot\nexpect bay holds \"Hard Disk\"\n", 1, "found: the Swapbay holds \"DVD-ROM Drive\""},
      {"an empty bay holds nothing", "boot\nbay remove\nexpect bay unlocked\n", 1, "found: the Swapbay is empty"},
      {"a drive still on the bus", "boot\nbay lever leaves after 10s\nwait until bay empty within 5s\n", 1,
       "found: the Swapbay holds \"DVD-ROM Drive\", unlocked; its lever is pulled and it is leaving"},
      {"the firmware's hot-swap switch", "without swapbay\nboot\nexpect bay hot-swap on\n", 1,
       "found: the firmware's hot-swap events are off"},
      {"the firmware's device reports", "boot\nexpect bay reports 1\n", 1,
       "found: the device reports asked of the firmware are 0"},
      {"the drive's refusals", "boot\nexpect bay refused 2\n", 1,
       "found: the wrong passwords the drive refused are 0"},
      // Without the eject helper, which shows the undock button while docked, the shell keeps it hidden.
      {"clicking the hidden undock button", "without eject-helper\nboot\nstartmenu undock\n", 1,
       "s.scn:3: the Start menu has no undock button to click"},
      {"the undock button starts hidden", "without eject-helper\nboot\nexpect undock-button shown\n", 1,
       "found: the undock button is hidden"},
      {"a Start menu with nobody logged on", "boot no-logon\nstartmenu open\n", 2,
       "s.scn:2: no shell runs in the console session (session 0)"},
      {"the panel's mode is named", "boot\nexpect display \"\\\\.\\DISPLAY1\" 800x600 32 60\n", 1,
       "found: the current mode of \\\\.\\DISPLAY1 is 1024x768 32 60"},
      {"a detached adapter has no mode", "boot undocked\nexpect display \"DISPLAY2\" 1024x768 32 60\n", 1,
       "is detached from the desktop: it has no current mode (its registry mode is 1024x768 32 60)"},
      {"an unknown display device", "expect display \"DISPLAY9\" 1024x768 32 60\n", 2,
       "s.scn:1: unknown display device \"DISPLAY9\"; the display devices are: \"\\\\.\\DISPLAY1\", "},
      {"the settings applet for a user who is not logged on", "boot\ncontrol-panel open as Bob\n", 2,
       "s.scn:2: Bob is not logged on"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = play(c.scenario);
    // The status and the message are checked separately, so a row that stops with the right code
    // but for another reason still fails.
    EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.name << "\n  gave: " << outcome.err;
  }
  // The descriptions listed are the notebook's own and the stations'.
  const Outcome unknown = play("device \"USB Trackball\" wake off\n");
  // The command runs before `boot` and still lists devices from both the notebook and the
  // stations, so it does not need a running device tree or a docked notebook.
  for (const char* description : {"\"USB Optical Mouse\"", "\"ECP Printer Port\"", "\"DVD-ROM Drive\"",
                                  "\"USB Keyboard\"", "\"Xelic100 Ethernet Adapter\"", "\"1394 Digital Camera\""})
    EXPECT_NE(unknown.err.find(description), std::string::npos) << description << "\n" << unknown.err;
}

// The AC adapter is on the station: AC comes and goes with the dock, and with the adapter. Without
// the dock service nobody answers the eject button.
TEST(RunnerHardware, DockingPullingAndTheAcFollowingTheDock) {
  // Two waits of one second split the run into three moments, which the stamps below show as 0, 1
  // and 2 seconds. `ac on` while undocked only plugs the adapter into the station, so the notebook
  // has no AC before it docks. The eject button is a request to software that is missing here, so
  // the notebook is still docked until `pull`.
  const Outcome outcome = play(
      "without dock-service\nboot undocked no-logon\nexpect undocked\nac off\nac on\nwait 1s\ndock\nexpect docked\n"
      "ac off\nac on\n"
      "eject-button\nexpect docked\nwait 1s\npull\nexpect undocked\ndock \"Station A\"\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The two AC lines at 0 seconds differ in their reason for being off: first the adapter is
  // unplugged, then it is plugged in but the notebook is not on the station.
  const char* const lines[] = {
      "[     0.000s] ac off\n",
      "[     0.000s]   the AC adapter is unplugged; AC power: off (the adapter is unplugged)\n",
      "[     0.000s]   the AC adapter is plugged in; AC power: off (the adapter is on the docking station, the "
      "notebook is not)\n",
      "[     1.000s] dock\n",
      "[     1.000s]   the notebook sits on Station A (dock id 0x00001A2B, serial number 0x0000C0DE); AC power: on\n",
      "[     1.000s]   devices join: ",
      "[     1.000s]   the AC adapter is unplugged; AC power: off (the adapter is unplugged)\n",
      "[     1.000s]   the AC adapter is plugged in; AC power: on\n",
      "[     1.000s]   the eject button of Station A is pressed: the software decides whether to undock\n",
      "[     2.000s]   the notebook is pulled off Station A; AC power: off (the adapter is on the docking station, "
      "the notebook is not)\n",
      "[     2.000s]   devices leave: ",
      "[     2.000s]   the notebook sits on Station A",
  };
  size_t at = 0;
  for (const char* line : lines) {
    // The search goes on from the previous find, which makes the order count. The unplugged line,
    // for instance, is expected once before the dock and once after it.
    const size_t found = outcome.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << outcome.out;
    at = found;
  }
  // Every device that joined left again, and the station's own devices are named. A long list goes
  // on over indented lines, up to the next stamped line.
  const auto list_after = [&](const char* heading) {
    // Takes the first list with this heading. For devices that join this is the dock at 1 second,
    // not the later one on the last line of the scenario.
    const size_t at = outcome.out.find(heading);
    // The text is cut at the next line that starts with a bracket, so indented continuation lines
    // stay in the list. When no such line follows, substr stops at the end of the text. A missing
    // heading gives an empty string.
    return at == std::string::npos ? std::string() : outcome.out.substr(at, outcome.out.find("\n[", at) - at);
  };
  const std::string joined = list_after("devices join: ");
  const std::string left = list_after("devices leave: ");
  // An empty list would make each search below fail with little to go on, so the test ends here
  // and prints the whole output.
  ASSERT_FALSE(left.empty()) << outcome.out;
  // The same five descriptions must be in both lists, which shows that what the station brought
  // also left with it.
  for (const char* description : {"USB Keyboard", "USB Mass Storage Device", "Printer", "External Monitor", "AC Adapter"}) {
    EXPECT_NE(joined.find(description), std::string::npos) << description;
    EXPECT_NE(left.find(description), std::string::npos) << description;
  }
  // The system saw AC exactly while docked and plugged in.
  size_t from = outcome.trace.find("runner: line 7: dock");
  ASSERT_NE(from, std::string::npos) << outcome.trace;
  EXPECT_NE(outcome.trace.find("power: status AC 1", from), std::string::npos);
  EXPECT_EQ(outcome.trace.substr(0, from).find("power: status AC 1"), std::string::npos) << outcome.trace;
  from = outcome.trace.find("runner: line 14: pull");
  EXPECT_NE(outcome.trace.find("power: status AC 0", from), std::string::npos);
}

// Stations added before boot join the machine's description and can be booted on; those added
// later can be docked on; a station that needs dock control carries the default station's devices.
TEST(RunnerHardware, StationsBeforeAndAfterBoot) {
  RunOptions options;
  options.quiet = true;
  // Added to the default description, so Station A stays first and this becomes the second
  // station. The last value marks it as needing dock control.
  options.machine.stations.push_back({"Station C", 0x3C, 0x4D, true});
  Runner runner(options);
  // Station B is added before `boot` and booted on, and Late is added on a running machine. The
  // notebook is pulled off before each new dock, since docking while docked is an error. The last
  // command leaves it on Station C for the checks below.
  ASSERT_EQ(runner.play(parse_scenario("station add \"Station B\" id 0x2B serial 0xB0\nos xp\n"
                                       "boot docked \"Station B\" no-logon\nexpect docked\npull\n"
                                       "station add Late id 7 serial 8\ndock Late\npull\ndock \"Station C\"\n",
                                       "s.scn")),
            0);
  SimMachine& sim = *runner.machine();
  std::vector<std::string> names;
  for (const auto& station : sim.notebook().stations())
    names.push_back(station->name + (station->needs_dock_control ? "*" : "") + " " +
                    std::to_string(station->dock_id) + "/" + std::to_string(station->serial_number));
  // The description's stations come first, then those added by commands, in the order they were
  // added. The star marks the one that needs dock control, and the numbers are decimal: 0x3C is
  // 60, 0x4D is 77, 0x2B is 43 and 0xB0 is 176.
  EXPECT_EQ(names, (std::vector<std::string>{"Station A 6699/49374", "Station C* 60/77", "Station B 43/176",
                                             "Late 7/8"}));
  ASSERT_TRUE(sim.notebook().docked());
  EXPECT_EQ(sim.notebook().docked_station()->name, "Station C");
  // The notebook sits on Station C, whose own id is 0x3C, and still reads 0. Being docked and
  // knowing the dock's id are therefore separate facts, and a nonzero id is no test for being
  // docked.
  EXPECT_EQ(sim.notebook().dock_id(), 0u);  // dock control is off
  // Station C was described without any devices, so finding a keyboard behind its USB port shows
  // that it got a copy of the default station's set.
  EXPECT_NE(sim.notebook().device_at("PCI/USB0/Port2/Keyboard"), nullptr);
  EXPECT_NE(runner.trace_text().find("hardware: docking station Station C (dock id 0x0000003C, serial number "
                                     "0x0000004D, needs dock control)"),
            std::string::npos);
}

// A machine file's stations replace the default machine's: `boot` alone then has no Station A.
TEST(RunnerHardware, TheMachineDescriptionsStations) {
  RunOptions options;
  options.quiet = true;
  // Naming any station drops the default list, so Home is the only one this machine knows.
  options.machine = parse_machine_file("[[stations]]\nname = \"Home\"\nid = 1\nserial = 2\n", "m.toml");
  char* text = nullptr;
  size_t size = 0;
  FILE* err = open_memstream(&text, &size);
  options.err = err;
  {
    // Both runners write to the same error stream and must be gone before it is closed. The second
    // one boots on Home by name, which shows that the description itself works and only the bare
    // `boot` fails.
    Runner runner(options);
    EXPECT_EQ(runner.play(parse_scenario("boot\n", "s.scn")), kExitError);
    Runner again(options);
    EXPECT_EQ(again.play(parse_scenario("boot docked Home\nexpect docked\n", "s.scn")), 0);
  }
  fclose(err);
  EXPECT_NE(std::string(text).find("s.scn:1: unknown station \"Station A\"; the stations are: \"Home\""),
            std::string::npos)
      << text;
  free(text);
}

// Faults and wake settings land on every station's copy of the device; faults add up until `none`.
TEST(RunnerHardware, DeviceFaultsAndWakeActOnTheHardware) {
  RunOptions options;
  options.quiet = true;
  Runner runner(options);
  // One keyboard fault is set before `boot` and the other after it, so the test covers both the
  // machine being set up and the running one. The mouse gets a fault and then `none`, which must
  // clear it again.
  ASSERT_EQ(runner.play(parse_scenario("station add B id 1 serial 2\n"
                                       "device \"USB Keyboard\" fault refuse-stop\nboot no-logon\n"
                                       "device \"USB Keyboard\" fault refuse-remove\n"
                                       "device \"Xelic100 Ethernet Adapter\" wake off\n"
                                       "device \"USB Optical Mouse\" fault refuse-enable\n"
                                       "device \"USB Optical Mouse\" fault none\n"
                                       "device \"USB Optical Mouse\" wake off\n",
                                       "s.scn")),
            0);
  notebook::Notebook& notebook = runner.machine()->notebook();
  const std::vector<notebook::Device*> keyboards = notebook.find_devices("USB Keyboard");
  // One keyboard belongs to Station A and one to B. Both are found although the notebook sits on
  // Station A only, so a command by description reaches stations that are not in use.
  ASSERT_EQ(keyboards.size(), 2u);
  for (const notebook::Device* keyboard : keyboards) {
    // The two faults were given by separate commands and both must still be set; the third, which
    // the keyboard never got, stays false. Faults leave the wake setting alone, as the next check
    // shows.
    EXPECT_EQ(keyboard->faults, (notebook::DeviceFaults{true, true, false}));
    EXPECT_TRUE(keyboard->wake_enabled);
  }
  for (const notebook::Device* ethernet : notebook.find_devices("Xelic100 Ethernet Adapter"))
    EXPECT_FALSE(ethernet->wake_enabled);
  // The fault was cleared by `none`, so the flags must equal a freshly built set. at(0) throws if
  // no mouse is found, which fails the test without reading past the list.
  EXPECT_EQ(notebook.find_devices("USB Optical Mouse").at(0)->faults, notebook::DeviceFaults{});
  const std::string trace = runner.trace_text();
  // The trace names the owner of each copy, a station or the notebook, so lines about devices with
  // the same description can be told apart.
  EXPECT_NE(trace.find("hardware: USB Keyboard of Station A refuses to stop"), std::string::npos) << trace;
  EXPECT_NE(trace.find("hardware: USB Keyboard of B refuses removal"), std::string::npos) << trace;
  EXPECT_NE(trace.find("hardware: USB Optical Mouse of the notebook has no faults"), std::string::npos) << trace;
}

// Every component the language names that is built can be left out, and the machine still boots;
// the Start menu, the bay and the displays then work as the scenario commands say.
TEST(Runner, LeavingComponentsOut) {
  for (const char* component : {"dock-library", "control-driver", "1394-library", "1394-driver", "pointing-driver",
                                "hwifc", "hotkey-utility", "installer-library", "powrprof", "cfgmgr32", "setupapi",
                                "wmi", "dock-service", "eject-helper"}) {
    // Each component is left out alone, in a scenario of its own, so a failure points to that one
    // component.
    const Outcome outcome = play(std::string("without ") + component + "\nboot\nexpect docked\n");
    EXPECT_EQ(outcome.status, 0) << component << "\n" << outcome.err;
  }
}

// A drive password reaches the drive and nothing else: not the printed lines, the errors or the
// trace.
TEST(Runner, DrivePasswordsAreNeverShown) {
  // The second insert fails because the bay is occupied. That takes a line holding a password
  // through the error path as well as through the normal one.
  const Outcome outcome = play("boot\nbay remove\nbay insert \"Locked Drive\" password \"s3cr3t\"\n"
                               "bay insert \"Other Drive\" password \"s3cr3t\"\n");
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_NE(outcome.err.find("s.scn:4: the Swapbay holds \"Locked Drive\" already"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.out.find("\"Locked Drive\" is pushed into the Swapbay, locked"), std::string::npos) << outcome.out;
  // The mask is four stars although the password has six characters, so not even its length can be
  // read from the output.
  EXPECT_NE(outcome.out.find("password \"****\""), std::string::npos) << outcome.out;
  // Searches all three texts, since a password kept out of the printed lines could still turn up
  // in an error or in the trace.
  for (const std::string* text : {&outcome.out, &outcome.err, &outcome.trace})
    EXPECT_EQ(text->find("s3cr3t"), std::string::npos) << *text;
}

// A window with a password box that has the focus, a plain edit box and a disabled password box.
int password_window_main(HINSTANCE, LPSTR, int) {
  // The class leaves every message to DefWindowProcA: the test needs only a window that exists and
  // holds edit boxes. It has to be registered before a window of the class can be made.
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = "PasswordProbe";
  RegisterClassA(&window_class);
  const HWND top = CreateWindowExA(0, "PasswordProbe", "Drive Password", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                   300, 200, nullptr, nullptr, nullptr, nullptr);
  // The ids are what the scenario uses to pick a box: 1005 takes the password, 1006 is plain and
  // 1007 is a password box that must refuse typing because it is disabled.
  const struct {
    int id;
    DWORD style;
  } edits[] = {{1005, ES_PASSWORD}, {1006, 0}, {1007, ES_PASSWORD | WS_DISABLED}};
  int y = 5;
  for (const auto& edit : edits) {
    // For a child window the menu argument carries the control id. The id is widened through
    // INT_PTR first, so the cast to a pointer type has the right size. The boxes are 14 high and
    // 20 apart, at 5, 25 and 45, so none covers another.
    CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | edit.style, 5, y, 100, 14, top,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(edit.id)), nullptr, nullptr);
    y += 20;
  }
  // A `type` command without a target goes to whatever has the focus, so this decides that the
  // scenario's first text lands in the password box.
  SetFocus(GetDlgItem(top, 1005));
  MSG message;
  // GetMessageA gives 0 for WM_QUIT and -1 for an error, and the comparison ends the loop for
  // both. TranslateMessage turns key presses into the character messages an edit box needs for
  // typing.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

// Passed to play(), which calls it once the first line has built the machine. The image lies in
// system32, and the scenario starts it by its bare name.
void install_password_window(Machine& machine) {
  Image image;
  image.path = "C:\\WINDOWS\\system32\\pwprobe.exe";
  image.win_main = password_window_main;
  machine.register_image(std::move(image));
}

// Text typed into a password box, by its #ID or through the focus, reaches the box and nothing
// else: the printed line, the trace and the error of a failed act read "****". Text typed into a
// plain edit box is shown as typed.
TEST(Runner, TypedPasswordsAreNeverShown) {
  const Outcome outcome = play(
      "boot undocked no-logon\nrun \"pwprobe.exe\"\nwait until window \"Drive Password\" visible within 5s\n"
      "type \"s3cr3t\"\ntype \"plain words\" in #1006\ntype \"s3cr3t\" in #1005 in \"Drive Password\"\n"
      "show window \"Drive Password\"\ntype \"s3cr3t\" in #1007\n",
      std::nullopt, install_password_window);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("s.scn:8: the edit box is disabled"), std::string::npos) << outcome.err;
  for (const char* line : {"] type \"****\"\n", "] type \"plain words\" in #1006\n",
                           "] type \"****\" in #1005 in \"Drive Password\"\n", "\"plain words\"",
                           "\"************\"", "] type \"****\" in #1007\n"})
    EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n" << outcome.out;
  // The trace repeats the commands too, so the mask has to be applied there as well, while the
  // plain text stays readable.
  for (const char* line : {"runner: line 4: type \"****\"", "runner: line 5: type \"plain words\" in #1006",
                           "runner: line 8: type \"****\" in #1007"})
    EXPECT_NE(outcome.trace.find(line), std::string::npos) << line << "\n" << outcome.trace;
  for (const std::string* text : {&outcome.out, &outcome.err, &outcome.trace})
    EXPECT_EQ(text->find("s3cr3t"), std::string::npos) << *text;
}

// The bay and the Start menu as a user meets them: the drive's node goes and comes with it, and the
// undock button, once a program shows it, survives until the shell hides it or rebuilds the menu.
// The eject helper, the program that shows it, is left out: the shell keeps it hidden on its own.
TEST(Runner, BayAndStartMenu) {
  // Each removal and insertion is followed by an expectation on the drive's device node, so the
  // node has to follow the drive at once, without a wait. The undock button is checked with the
  // menu open and again after the menu was rebuilt.
  const Outcome outcome = play(
      "without eject-helper\nboot\nexpect device \"DVD-ROM Drive\" started\n"
      "bay remove\nexpect device \"DVD-ROM Drive\" absent\n"
      "bay insert \"DVD-ROM Drive\"\nexpect device \"DVD-ROM Drive\" started\n"
      "startmenu open\nexpect undock-button hidden\nstartmenu close\nstartmenu recreate\nstartmenu hide-undock\n"
      "expect undock-button hidden\nshow devices\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // These lines are looked for anywhere in the output, without regard to order. The last two come
  // from `show devices`: a column heading and the drive that was put back.
  for (const char* line : {"\"DVD-ROM Drive\" is taken out of the Swapbay", "devices leave: DVD-ROM Drive",
                           "the Start menu is open", "the Start menu is closed",
                           "the shell builds its Start menu anew; the undock button is hidden",
                           "the shell hides the undock button", "instance id", "DVD-ROM Drive"})
    EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n" << outcome.out;
  EXPECT_NE(outcome.trace.find("runner: DVD-ROM Drive taken out of the Swapbay"), std::string::npos);
}


// A test applet file with a two-page sheet, opened through the Control Panel: "General" holds the
// list #1010 and answers What's This with WinHelp; "Swapbay" holds the check box #1020 (also on
// "General", unticked there), and while it is ticked the page refuses to be left.
constexpr WORD kList = 1010, kLock = 1020;
// WinHelp takes pairs of a control id and a help topic and stops at a pair of zeros, so a new pair
// must go before the last two numbers.
const DWORD kHelpIds[] = {kList, 5001, kLock, 5002, 0, 0};

// The dialog procedure of the "General" page. TRUE means that a message was handled, and FALSE
// leaves it to the dialog manager.
INT_PTR CALLBACK general_page(HWND hwnd, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    for (const char* item : {"Standby", "Hibernate"})
      SendDlgItemMessageA(hwnd, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Selects "Standby", the first entry, because a list starts with nothing selected and the
    // scenario expects this choice when the sheet opens.
    SendDlgItemMessageA(hwnd, kList, CB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (message == WM_HELP) {
    // For WM_HELP, lparam points to a HELPINFO whose item handle is the control that was asked
    // about. WinHelp looks that control's id up in kHelpIds: #1010 leads to topic 5001.
    const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
    WinHelpA(static_cast<HWND>(info->hItemHandle), "C:\\WINDOWS\\Help\\QXESRV.HLP", HELP_WM_HELP,
             reinterpret_cast<ULONG_PTR>(kHelpIds));
    return TRUE;
  }
  return FALSE;
}

// The dialog procedure of the "Swapbay" page, the one that can keep the user from leaving it.
INT_PTR CALLBACK swapbay_page(HWND hwnd, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lparam)->code == PSN_KILLACTIVE) {
    // A dialog procedure hands its answer to a notification over through DWLP_MSGRESULT, and
    // returning TRUE makes it count. A ticked box gives 1, which refuses to leave the page, and an
    // unticked one gives 0. The value is set in both cases, so an earlier refusal does not linger.
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, IsDlgButtonChecked(hwnd, kLock) == BST_CHECKED);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

// Builds a page in memory. Both pages get the check box under the same id, so a command that names
// #1020 shows which page is being looked at, and only "General" gets the list. The caption becomes
// the text of the page's tab.
ambrix::DialogTemplate page_template(const char* caption, bool with_list) {
  ambrix::DialogTemplate page;
  page.style = WS_CHILD | WS_CAPTION | WS_DISABLED;
  page.cx = 200;
  page.cy = 100;
  page.caption = caption;
  if (with_list)
    page.controls.push_back({"ComboBox", {}, kList, CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE, 0, 0, 8, 8, 120, 60});
  // Pushed with an empty text, which the next line fills in through back(). Nothing may be pushed
  // between the two, or the label would go to another control.
  page.controls.push_back({"Button", {}, kLock, BS_AUTOCHECKBOX | WS_VISIBLE, 0, 0, 8, 30, 120, 12});
  page.controls.back().text = ambrix::NameOrOrdinal::named("Lock");
  return page;
}

// The entry point the Control Panel calls. CPL_INIT needs a nonzero answer for the applet to be
// used at all, and CPL_GETCOUNT asks how many applets the file holds, so 1 serves for both.
LONG APIENTRY sheet_applet(HWND hwnd, UINT message, LPARAM, LPARAM second) {
  if (message == CPL_INIT || message == CPL_GETCOUNT) return 1;
  if (message == CPL_NEWINQUIRE) {
    // For this message the second parameter points to a structure that the applet fills in. The
    // size field tells the caller which layout was used.
    auto* info = reinterpret_cast<NEWCPLINFOA*>(second);
    info->dwSize = sizeof *info;
    strcpy(info->szName, "Sheet Test");
    return 0;
  }
  // Only a double click opens the sheet. The remaining messages, CPL_EXIT among them, get 0, which
  // is what the scenario finds in the trace as "CPL_EXIT -> 0".
  if (message != CPL_DBLCLK) return 0;
  // The sheet's pages point into these buffers, so they must outlive the call that shows it. Being
  // static, they are built at the first double click and reused by later ones.
  static DialogTemplateBuffer general(page_template("General", true));
  static DialogTemplateBuffer swapbay(page_template("Swapbay", false));
  // Zeroed, so the fields that are not set below read as null or 0 and ask for nothing.
  PROPSHEETPAGEA pages[2] = {};
  const struct {
    DialogTemplateBuffer* buffer;
    DLGPROC proc;
  } made[] = {{&general, general_page}, {&swapbay, swapbay_page}};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof pages[i];
    // PSP_DLGINDIRECT makes the sheet take pResource as a template in memory, so the image needs
    // no dialog resources.
    pages[i].dwFlags = PSP_DLGINDIRECT;
    pages[i].pResource = made[i].buffer->get();
    pages[i].pfnDlgProc = made[i].proc;
  }
  PROPSHEETHEADERA header{};
  header.dwSize = sizeof header;
  // PSH_PROPSHEETPAGE says that ppsp points to an array of page structures and not to page
  // handles. PSH_NOAPPLYNOW leaves out the Apply button.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = hwnd;
  header.pszCaption = "Sheet Test";
  header.nPages = 2;
  header.ppsp = pages;
  // The sheet is modal, so this returns only once it is closed. Until then the applet call stays
  // open, and the local page array and header stay valid.
  PropertySheetA(&header);
  return 0;
}

// Passed to play() like install_password_window. The Control Panel finds an applet through the
// exported name CPlApplet, so that name must stay as it is.
void install_sheet_applet(Machine& m) {
  Image image;
  image.path = "C:\\Test\\sheet.cpl";
  image.is_dll = true;
  image.exports = {{"CPlApplet", 0, reinterpret_cast<FARPROC>(&sheet_applet)}};
  m.register_image(std::move(image));
}

// The sheet as a user meets it: pages by their tabs, controls of the current page only, a page
// that refuses to be left, What's This and the WinHelp request it brings.
TEST(Runner, PropertySheetPagesControlsAndHelp) {
  const std::string open = "boot\nrun \"control.exe C:\\Test\\sheet.cpl\"\n";
  // In the first row `page "General"` is refused while Lock is ticked. The sheet stays on
  // "Swapbay", so the next line still finds Lock ticked. Once it is unticked, `page "general"`
  // succeeds whatever the case of the name, and #1020 is now the unticked box of "General". The
  // refusal does not fail the scenario: the row ends with status 0.
  const struct {
    const char* name;
    std::string scenario;
    int status;
    const char* err;
  } cases[] = {
      {"the sheet as a user meets it",
       open + "expect window \"Sheet Test\" visible\n"
              "expect control #1010 in \"Sheet Test\" selected \"Standby\"\n"
              "select \"Hibernate\" in #1010 in \"Sheet Test\"\n"
              "expect control #1010 selected \"Hibernate\"\n"
              "help #1010 in \"Sheet Test\"\n"
              "expect winhelp \"QXESRV.HLP\" wm-help ids 1020,5002 1010,5001\n"
              "expect winhelp \"C:\\WINDOWS\\Help\\qxesrv.hlp\"\n"
              "page \"Swapbay\"\n"
              "check \"Lock\" in \"Sheet Test\"\n"
              "expect control #1020 in \"Sheet Test\" checked\n"
              "page \"General\"\n"
              "expect control \"Lock\" in \"Sheet Test\" checked\n"
              "uncheck \"Lock\"\n"
              "page \"general\"\n"
              "expect control #1020 in \"Sheet Test\" unchecked\n"
              "expect control #1010 in \"Sheet Test\" selected \"Hibernate\"\n"
              "click \"OK\" in \"Sheet Test\"\n"
              "expect trace contains \"control panel: sheet.cpl CPL_EXIT -> 0\"\n"
              "expect count processes \"control.exe\" 0\n",
       0, ""},
      {"no such page", open + "page \"Nope\"\n", 1,
       "s.scn:3: the sheet \"Sheet Test\" has no page \"Nope\"; its tabs are: \"General\", \"Swapbay\""},
      {"no sheet", "boot\npage \"General\"\n", 1, "s.scn:2: no property sheet on screen"},
      {"a window that is no sheet", "boot\nrun \"msg.exe 0 hi\"\npage \"General\" in \"Message from Alice\"\n", 1,
       "s.scn:3: the window \"Message from Alice\" is not a property sheet"},
      {"a control of a hidden page", open + "page \"Swapbay\"\nhelp #1010 in \"Sheet Test\"\n", 1,
       "s.scn:4: no control #1010 in \"Sheet Test\"; the controls are:"},
      {"selected on a check box", open + "expect control #1020 selected none\n", 1,
       "found: the control is a Button, not a list"},
      {"a request that differs", open + "help #1010\nexpect winhelp \"QXESRV.HLP\" ids 1010,5002\n", 1,
       "found: the newest request (control.exe, at "},
      {"no request yet", open + "expect winhelp \"QXESRV.HLP\"\n", 1,
       "found: no program has asked WinHelp for anything"},
      {"an unknown user", "boot\ncontrol-panel as Zed\n", 2, "s.scn:2: unknown user \"Zed\""},
      {"the folder", "boot\ncontrol-panel\nexpect window \"Control Panel\" visible\nclose \"Control Panel\"\n"
       "expect count processes \"control.exe\" 0\n", 0, ""},
  };
  for (const auto& c : cases) {
    const Outcome outcome = play(c.scenario, std::nullopt, install_sheet_applet);
    // The normal output is added too, because it shows which page or window was up when a row went
    // wrong.
    EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.err << outcome.out;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.name << "\n  gave: " << outcome.err;
  }
  // Plays the refusal once more, because the table checks only the status and the error output,
  // and the refusal is reported in the normal output.
  const Outcome refused = play(open + "page \"Swapbay\"\ncheck \"Lock\"\npage \"General\"\n", std::nullopt,
                               install_sheet_applet);
  EXPECT_NE(refused.out.find("the page \"Swapbay\" refuses to be left: the sheet stays on it"), std::string::npos)
      << refused.out;
}

}  // namespace
}  // namespace ambrix::sim

// A range is a single seed or two joined by two dots, and both ends may be equal. A range that
// runs backwards is refused, and so are a missing end, a sign, a third dot and a number above
// 18446744073709551615, the largest that fits in 64 bits.
TEST(ExploreTest, SeedRanges) {
  const struct {
    const char* text;
    bool valid;
    uint64_t first, last;
  } cases[] = {
      {"1..300", true, 1, 300}, {"7", true, 7, 7},      {"5..5", true, 5, 5},     {"9..2", false, 0, 0},
      {"a..b", false, 0, 0},    {"1..", false, 0, 0},   {"", false, 0, 0},        {"-1..3", false, 0, 0},
      {"1...3", false, 0, 0},   {"99999999999999999999..1", false, 0, 0},
  };
  for (const auto& c : cases) {
    uint64_t first = 0, last = 0;
    EXPECT_EQ(c.valid, ambrix::sim::parse_seed_range(c.text, &first, &last)) << c.text;
    // The two results are compared only for a valid text, so the zeros in the refused rows are
    // fillers and promise nothing about what a refusal leaves in the variables.
    if (c.valid) {
      // Comparing pairs checks both ends in one step. A single number such as "7" must fill both,
      // giving 7 and 7.
      EXPECT_EQ(std::make_pair(c.first, c.last), std::make_pair(first, last)) << c.text;
    }
  }
}

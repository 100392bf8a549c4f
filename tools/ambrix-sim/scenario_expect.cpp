// The reference's `expect`, and the expectations of what is on screen and where the notebook sits:
// docked, undocked, window, message, no message, shortcut, file, control and count. Each entry is
// its help, its parser and its check; `expect X` and `wait until X` both use the check.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::check_with;
using runner::Expectations;

// `present` is not among the words: it is the default of ExpectWindow::state, kept when the line
// names no state, and it asks no more than that the window exists.
constexpr std::array<Word<WindowState>, 3> kWindowStates = {
    {{"visible", WindowState::visible}, {"hidden", WindowState::hidden}, {"absent", WindowState::absent}}};
// `contains` is read as a state like the others, but parse_file() then requires a text after it.
constexpr std::array<Word<FileState>, 3> kFileStates = {
    {{"present", FileState::present}, {"absent", FileState::absent}, {"contains", FileState::contains}}};
// `selected` differs from the other six states: parse_control() reads an item or `none` after it.
constexpr std::array<Word<ControlState>, 7> kControlStates = {{{"enabled", ControlState::enabled},
                                                               {"disabled", ControlState::disabled},
                                                               {"checked", ControlState::checked},
                                                               {"unchecked", ControlState::unchecked},
                                                               {"visible", ControlState::visible},
                                                               {"hidden", ControlState::hidden},
                                                               {"selected", ControlState::selected}}};
// The WinHelp commands by name, and their numbers.
constexpr std::array<Word<uint32_t>, 5> kHelpCommands = {{{"context", 0x0001},
                                                          {"quit", 0x0002},
                                                          {"contents", 0x0003},
                                                          {"context-menu", 0x000A},
                                                          {"wm-help", 0x000C}}};

// expect window "TITLE" [with "TEXT"] [visible|hidden|absent] [topmost] [centred] [in session N]
void parse_window(Cursor& in, Command& c) {
  // The title alone fills the first member and the rest keep their defaults. The clauses below are
  // tried once each, in the order of the syntax line, so a clause out of place stays unread.
  ExpectWindow args{in.string("the window title")};
  if (in.accept("with")) args.with_text = in.string("the control text");
  // Anything here that does not begin a later clause has to be a state, so a misspelt word gets an
  // error listing the states. In `expect window "A" topmost` the state is skipped and stays
  // `present`. A new clause after the state needs its first word added to this test, or it would
  // be refused as a state.
  if (!in.done() && !in.peek_word("in") && !in.peek_word("topmost") && !in.peek_word("centred"))
    args.state = in.choose(kWindowStates, "a window state");
  // `topmost` has to come before `centred`: after `centred topmost` the second word is still in
  // the cursor, where finish() would report it.
  args.topmost = in.accept("topmost");
  args.centred = in.accept("centred");
  // Tested after both flags are read, because the state comes first on the line. Without a state
  // the flags are allowed, since `present` also means a window that is there.
  if ((args.topmost || args.centred) && args.state == WindowState::absent)
    fail("`topmost` and `centred` describe a window that is there: they do not go with `absent`");
  args.session = optional_session(in);
  c.args = args;
}

void parse_dialog(Cursor& in, Command& c) {
  ExpectDialog args{in.string("the dialog title")};
  in.expect("icon", "after the dialog title");
  // The word is stored as typed, so `hand` and `error` remain different strings here although both
  // name the error icon. It is up to the check to treat them alike.
  args.icon = in.choice({"error", "hand", "warning", "exclamation", "information", "question"}, "an icon");
  args.session = optional_session(in);
  c.args = args;
}

void parse_message(Cursor& in, Command& c) {
  ExpectMessage args;
  args.contains = in.accept("contains");
  args.text = in.string("the message text");
  // Caption and icon may come in either order, and both may be left out. The loop ends at `in`,
  // which belongs to the session, or at the end of the line; any other word is refused by
  // choice(). If a clause is repeated, the later value replaces the earlier one.
  while (!in.done() && !in.peek_word("in")) {
    if (in.choice({"caption", "icon"}, "`caption`, `icon` or `in session N`") == "caption")
      args.caption = in.string("the caption");
    else
      args.icon = in.choice({"error", "hand", "warning", "exclamation", "information", "question"}, "an icon");
  }
  args.session = optional_session(in);
  c.args = args;
}

void parse_no_message(Cursor& in, Command& c) {
  in.expect("message", "after `expect no`");
  // parse_expectation() has set the kind to "expect no" from the one word it read. The full name
  // is put in its place once `message` has been seen.
  c.kind = "expect no message";
  ExpectNoMessage args;
  if (in.accept("contains")) args.containing = in.string("the text");
  args.session = optional_session(in);
  c.args = args;
}

void parse_shortcut(Cursor& in, Command& c) {
  // The braces matter: their initializers run from left to right, so the name is read before the
  // state. As arguments of an ordinary function call, the two reads could happen in either order.
  c.args = ExpectShortcut{in.string("the shortcut name"), in.choice({"present", "absent"}, "a state") == "present"};
}

void parse_file(Cursor& in, Command& c) {
  ExpectFile args{in.string("the file path"), in.choose(kFileStates, "a state or `contains`")};
  // For `present` and `absent` no text is read and the member stays empty.
  if (args.state == FileState::contains) args.text = in.string("the text");
  c.args = args;
}

// expect control "TEXT"|#ID [in "WINDOW"] STATE|selected "ITEM"|selected none [in session N]
void parse_control(Cursor& in, Command& c) {
  // The braces fix the order of the three reads: control, window, state. An `in` before the state
  // therefore names a window, and one after it a session, as in `expect control #1010 in "A"
  // enabled in session 2`.
  ExpectControl args{control_name(in, "the control's text or #ID"), optional_window(in),
                     in.choose(kControlStates, "a control state")};
  // The bare word `none` leaves `selected` without a value, which stands for no selected item. A
  // quoted "none" is a string token, so it asks for an item with that text.
  if (args.state == ControlState::selected && !in.accept("none")) args.selected = in.string("the item or `none`");
  args.session = optional_session(in);
  c.args = args;
}

// expect winhelp "FILE" [context|quit|contents|context-menu|wm-help|command N] [ids ID,HELPID ...]
void parse_winhelp(Cursor& in, Command& c) {
  ExpectWinHelp args{in.string("the help file")};
  // `command` is tried first because it is not in kHelpCommands, and choose() would refuse it.
  // With neither a number nor a name, `command` keeps no value, and any command will do.
  if (in.accept("command")) args.command = in.number32("a WinHelp command number");
  else if (!in.done() && !in.peek_word("ids")) args.command = in.choose(kHelpCommands, "a WinHelp command or `ids`");
  if (in.accept("ids")) {
    // At least one pair must follow `ids`, and the pairs run to the end of the line, so no other
    // clause can come after them.
    do {
      const std::string pair = in.word("a pair ID,HELPID such as 1010,5001");
      // A pair is a single word. In `1010, 5001` the blank splits it, the first word has nothing
      // after its comma, and the line fails.
      const size_t comma = pair.find(',');
      const auto id = comma == std::string::npos ? std::nullopt : to_number(pair.substr(0, comma));
      const auto help = comma == std::string::npos ? std::nullopt : to_number(pair.substr(comma + 1));
      // to_number() accepts 64 bits, so the range is checked before the casts below, which would
      // otherwise cut a larger id down to a different one without an error.
      if (!id || !help || *id > 0xFFFFFFFF || *help > 0xFFFFFFFF)
        fail("expected a pair ID,HELPID such as 1010,5001, found `" + pair + "`");
      args.ids.emplace_back(static_cast<uint32_t>(*id), static_cast<uint32_t>(*help));
    } while (!in.done());
  }
  c.args = args;
}

void parse_count(Cursor& in, Command& c) {
  ExpectCount args;
  const std::string what = in.choice({"processes", "windows", "trace"}, "`processes`, `windows` or `trace`");
  // Two flags hold the three choices: when both are false, windows are counted. They are set
  // before the name is read because its error message depends on them.
  args.processes = what == "processes";
  args.trace = what == "trace";
  args.name = in.string(args.processes ? "the program's image name" : args.trace ? "the text" : "the window title");
  args.count = in.number32("the count");
  // Trace lines are counted without regard to a session, so an `in session N` after such a count
  // stays unread.
  if (!args.trace) args.session = optional_session(in);
  c.args = args;
}

}  // namespace

void parse_expectation(Cursor& in, Command& command) {
  // For `expect no message` the word read here is `no`; the rest is left to that expectation's own
  // parser.
  const std::string what = in.choice(expectation_names(), "an expectation");
  command.kind = "expect " + what;
  // The command now points at the entry of the expectation, so what is played and checked later is
  // that entry and not `expect` itself. The result is used without a test, which relies on
  // find_expectation() knowing each name that expectation_names() offers. The kind is set before
  // the parser runs because parse_no_message() replaces it.
  command.entry = find_expectation(what);
  command.entry->parse(in, command);
}

// The command's parser hands the line to the expectation it names, whose entry then plays it.
CommandEntry expect_command() {
  // The expectations below have a fourth member, their check. It is left out here because `expect`
  // by itself states nothing that could be checked.
  return {{"expect",
           {"expect EXPECTATION"},
           "States what must be true at this point; the expectations follow. Each also serves `wait until`, which "
           "waits for it instead.",
           "expect docked",
           "1 when the expectation does not hold: the error names the line and what was found instead"},
          parse_expectation,
          runner::expect_holds};
}

// The entries share runner::expect_holds and differ in their parser and in the check bound by
// check_with. A parser and its check have to agree on the struct in Command::args: parse_window()
// stores an ExpectWindow, for example. `docked` and `undocked` use no_arguments(), which leaves
// the command untouched. The name after "expect " has to be a single word, since
// parse_expectation() picks the entry by one token; that is why the entry for `expect no message`
// is called "expect no".
std::vector<CommandEntry> screen_expectations() {
  return {
      {{"expect docked", {"expect docked"}, "The notebook sits on a docking station.", "expect docked",
        kExpectationStatus},
       no_arguments, runner::expect_holds, check_with<&Expectations::docked>},
      {{"expect undocked", {"expect undocked"}, "The notebook is off every docking station.", "expect undocked",
        kExpectationStatus},
       no_arguments, runner::expect_holds, check_with<&Expectations::undocked>},
      {{"expect window",
        {R"(expect window "TITLE" [with "TEXT"] [visible|hidden|absent] [topmost] [centred] [in session N])"},
        "A top-level window with exactly that title is on the session's desktop (the console's unless `in session "
        "N`), with a control showing TEXT when `with` is given, in that state. Without a state it only has to exist; "
        "`absent` holds when there is none. With `topmost` the window is topmost (`WS_EX_TOPMOST`); with `centred` "
        "its top-left corner is at ((screen width - window width) / 2, (screen height - window height) / 2), "
        "rounded toward zero, on the session's screen. Of several such windows, the first in z-order is judged.",
        R"(expect window "Undock Computer" visible topmost centred)",
        "1 when it does not hold (the error says what was found: the state, whether it is topmost, where it is)"},
       parse_window, runner::expect_holds, check_with<&Expectations::window>},
      {{"expect dialog",
        {R"(expect dialog "TITLE" icon error|hand|warning|exclamation|information|question [in session N])"},
        "A visible dialog with exactly that title on the session's desktop (the console's unless `in session N`) "
        "shows that system icon in one of its controls (`hand` is the error icon, `exclamation` the warning icon).",
        R"(expect dialog "QUILMET Ambrix" icon information)",
        "1 when no such dialog shows that icon (the error says which icons the dialogs with that title show)"},
       parse_dialog, runner::expect_holds, check_with<&Expectations::dialog>},
      {{"expect message",
        {R"(expect message [contains] "TEXT" [caption "CAPTION"] [icon )"
         R"(error|hand|warning|exclamation|information|question] [in session N])"},
        "An unanswered message box on the session's screen (the console's unless `in session N`) shows exactly TEXT, "
        "or has it in its text with `contains`, with that caption and icon when they are given (`hand` is the error "
        "icon, `exclamation` the warning icon).",
        R"(expect message contains "denied" caption "QUILMET Ambrix" icon hand)",
        "1 when there is no such message box (the error lists those on screen)"},
       parse_message, runner::expect_holds, check_with<&Expectations::message>},
      {{"expect no",
        {R"(expect no message [contains "TEXT"] [in session N])"},
        "No message box is on the session's screen (the console's unless `in session N`), or none with TEXT in its "
        "text.",
        "expect no message",
        "1 when there is one (the error shows it)"},
       parse_no_message, runner::expect_holds, check_with<&Expectations::no_message>},
      {{"expect shortcut",
        {R"(expect shortcut "NAME" present|absent)"},
        R"(The shortcut `NAME.lnk` is in the common Start menu, `C:\Documents and Settings\All Users\Start Menu`, or )"
        R"(in its `Programs` folder; or it is in neither.)",
        R"(expect shortcut "Eject PC" present)",
        kExpectationStatus},
       parse_shortcut, runner::expect_holds, check_with<&Expectations::shortcut>},
      {{"expect file",
        {R"(expect file "PATH" present|absent)", R"(expect file "PATH" contains "TEXT")"},
        "A file or folder of the machine exists, or does not; or the file holds TEXT, where a shortcut (`.lnk`) reads "
        "as its target, its arguments and its working folder.",
        R"(expect file "C:\Program Files\Quilmet\QXE3\readme.txt" present)",
        "1 when it does not hold (the error shows the start of the file's text)"},
       parse_file, runner::expect_holds, check_with<&Expectations::file>},
      {{"expect control",
        {R"(expect control "TEXT" [in "WINDOW"] enabled|disabled|checked|unchecked|visible|hidden [in session N])",
         R"(expect control #ID [in "WINDOW"] enabled|disabled|checked|unchecked|visible|hidden [in session N])",
         R"(expect control #ID [in "WINDOW"] selected "ITEM"|selected none [in session N])"},
        "A control named by its text (case and `&` ignored) or by its resource id, in WINDOW or else in the newest "
        "message box or the topmost dialog of the session (the console's unless `in session N`), is in that state. "
        "In a property sheet only the current page's controls and the sheet's own are looked at. `selected` "
        "compares the selected item of a drop-down list exactly; `selected none` holds when none is selected.",
        R"(expect control #1010 in "QUILMET Ambrix" selected "Standby")",
        "1 when it does not hold, or there is no such window or control (the error lists the controls), or "
        "`selected` names a control that is not a list"},
       parse_control, runner::expect_holds, check_with<&Expectations::control>},
      {{"expect winhelp",
        {R"(expect winhelp "FILE" [context|quit|contents|context-menu|wm-help|command N] [ids ID,HELPID ...])"},
        R"(The newest request any program made of WinHelp names the help file FILE (the whole path, or its last )"
        R"(part after a `\`, case ignored), with that command when one is given (`wm-help` is `HELP_WM_HELP`, )"
        R"(`context-menu` `HELP_CONTEXTMENU`, or any number), and its (control id, help id) pairs hold each pair )"
        R"(given, in any order.)",
        R"(expect winhelp "QXESRV.HLP" wm-help ids 1010,5001)",
        "1 when no program has asked WinHelp yet or the newest request differs (the error shows it)"},
       parse_winhelp, runner::expect_holds, check_with<&Expectations::winhelp>},
      {{"expect count",
        {R"(expect count processes "IMAGE" N [in session N])", R"(expect count windows "TITLE" N [in session N])",
         R"(expect count trace "TEXT" N)"},
        "Exactly N live processes of that image file name (case ignored) run, in any session or in session N; or "
        "exactly N top-level windows with that title, hidden ones included, are on the session's desktop (the "
        "console's unless `in session N`); or exactly N lines of the trace so far contain TEXT (the runner's own "
        "lines, which quote the scenario, left out).",
        R"(expect count processes "QXESRV3.exe" 1)",
        "1 when there are more or fewer"},
       parse_count, runner::expect_holds, check_with<&Expectations::count>},
  };
}

}  // namespace ambrix::sim

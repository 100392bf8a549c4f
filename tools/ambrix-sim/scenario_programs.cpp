// The reference's commands for programs and what a user does: run, setup, service, startmenu,
// click, check, uncheck, select, type, key, answer, close, control-panel and page. Each entry is
// its help, its parser and what plays it.
#include "maker/product.h"
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;
using runner::shown_with;

// The words of the `startmenu` command with their actions. parse_start_menu stores the value
// alone, so the kind stays `startmenu` whichever action is chosen, unlike `event` or `setup`,
// whose kinds include the second word.
constexpr std::array<Word<StartMenuAction>, 6> kStartMenuActions = {{{"open", StartMenuAction::open},
                                                                     {"close", StartMenuAction::close},
                                                                     {"undock", StartMenuAction::undock},
                                                                     {"recreate", StartMenuAction::recreate},
                                                                     {"remove", StartMenuAction::remove},
                                                                     {"hide-undock", StartMenuAction::hide_undock}}};
constexpr std::array<Word<KeyName>, 3> kKeys = {
    {{"enter", KeyName::enter}, {"escape", KeyName::escape}, {"tab", KeyName::tab}}};

// The account is read before the session, so `run "X" as Bob in session 1` is the order that
// works. With the session first, `as Bob` would still be unread when this parser returns.
void parse_run(Cursor& in, Command& c) {
  RunProgram args{in.string("the command line")};
  // There are three cases. Without `as` the account stays as RunProgram starts it; `as system`
  // stores an empty name; `as Bob` stores Bob. The word `system` is tried before a name is read,
  // so it is not taken for a user called system.
  if (in.accept("as")) args.account = in.accept("system") ? std::string() : in.string_or_word("a user name");
  args.session = optional_session(in);
  c.args = args;
}

// Builds the list of features for the help of `setup` from the same table parse_setup checks
// against, so a feature added to notebook::kFeatures shows up in both.
std::string features() {
  std::string text;
  // The separator goes in front of every name but the first, which is recognised by the text still
  // being empty. Two features a and b give "`a`, `b`", and an empty table would give an empty
  // text.
  for (const char* feature : notebook::kFeatures) text += (text.empty() ? "`" : ", `") + std::string(feature) + "`";
  return text;
}

// setup install [upgrade] [without FEATURE]... [as USER] | setup remove [upgrade] [as USER]
void parse_setup(Cursor& in, Command& c) {
  // The entry is kept whole because both halves are used: the text makes the kind `setup install`
  // or `setup remove`, and the value decides below whether `without` may follow.
  const Word<SetupMode>& mode = in.choose_word(kSetupModes, "`install` or `remove`");
  c.kind = std::string("setup ") + mode.text;
  // The mode was read above, so the next word is tested for `upgrade` here, before the loop looks
  // for `without`. Both modes accept it.
  RunSetup args{mode.value, in.accept("upgrade")};
  // Copied into strings because choice is given a vector of them. The loop below tests the mode
  // first, so after `remove` a `without` is not taken from the cursor. Each pass takes one
  // `without FEATURE`, and a feature named twice is stored twice.
  const std::vector<std::string> known(std::begin(notebook::kFeatures), std::end(notebook::kFeatures));
  while (args.mode == SetupMode::install && in.accept("without")) args.without.push_back(in.choice(known, "a feature"));
  // Unlike `run`, this has no special case for `system`: after `as`, that word is stored as an
  // ordinary user name.
  if (in.accept("as")) args.account = in.string_or_word("a user name");
  c.args = args;
}

// The verb is checked against its table while parsing, but the name is merely stored. Whether such
// a service exists depends on the machine, so that can first be told when the command is played.
void parse_service(Cursor& in, Command& c) {
  c.args = ServiceRequest{in.choose(kServiceVerbs, "a service request"), in.string_or_word("a service name")};
}

void parse_start_menu(Cursor& in, Command& c) {
  c.args = StartMenu{in.choose(kStartMenuActions, "a Start menu action")};
}

// The control may be given by text or by #ID, which control_name sorts out. As the braces run left
// to right, the control is read before the optional window.
void parse_click(Cursor& in, Command& c) {
  c.args = Click{control_name(in, "the button text or #ID"), optional_window(in)};
}

// Shares the CheckBox arguments with parse_uncheck. Both entries are played by Acts::check, so the
// last member, true here and false there, is what tells ticking from clearing.
void parse_check(Cursor& in, Command& c) {
  c.args = CheckBox{in.string("the check box text"), optional_window(in), true};
}

void parse_uncheck(Cursor& in, Command& c) {
  c.args = CheckBox{in.string("the check box text"), optional_window(in), false};
}

// The word `in` has two uses on this line. In `select "Standby" in #1010 in "Options"` the first
// leads to the list and is required, and the second leads to the window and is optional.
void parse_select(Cursor& in, Command& c) {
  Select args{in.string("the item")};
  // Must take the first `in` before optional_window runs, which would otherwise meet the `in` that
  // belongs to the list.
  in.expect("in", "after the item");
  args.list_id = in.control_id("the list's #ID");
  args.window = optional_window(in);
  c.args = args;
}

// type "TEXT" [in #ID] [in "WINDOW"]: the #ID comes first.
void parse_type(Cursor& in, Command& c) {
  Type args{in.string("the text to type")};
  // Each pass takes one `in` part, so both may be left out, and either may stand alone.
  while (in.accept("in")) {
    // The kind of the next token decides, looked at without taking it. `in #1001 in "Options"`
    // fills the edit box, then the window. The other way round, the window is already set when
    // #1001 comes, so both branches are refused and the line fails. A lone #ID therefore means the
    // edit box, not the window.
    if (in.peek_kind(TokenKind::id) && !args.edit_id && !args.window) args.edit_id = in.control_id("an edit box #ID");
    else if (!args.window) args.window = in.string("a window title or #ID");
    else fail("too many `in` parts");
  }
  c.args = args;
}

void parse_key(Cursor& in, Command& c) { c.args = KeyPress{in.choose(kKeys, "a key"), optional_window(in)}; }

// Takes no window, unlike `click` or `key`: the answer goes to the newest message box on the
// console's screen.
void parse_answer(Cursor& in, Command& c) { c.args = Answer{in.choose(kAnswerButtons, "an answer")}; }

// The title is required here, whereas `click`, `key` and others treat the window as optional and
// fall back to one on screen.
void parse_close(Cursor& in, Command& c) { c.args = Close{in.string("the window title")}; }

// control-panel [as USER] | control-panel open [qxeprop|qxeprpj] [as USER]
void parse_control_panel(Cursor& in, Command& c) {
  // Starts without an applet chosen. If `open` does not follow, it stays that way, which is the
  // form that opens the Control Panel folder.
  ControlPanel args;
  if (in.accept("open")) {
    // Set only for this form, so plain `control-panel` keeps the kind parse_tokens gave it, and
    // the two forms can be told apart by kind as well as by applet.
    c.kind = "control-panel open";
    // The applet may be left out, so `as` has to be recognised before a name is read. In
    // `control-panel open as Bob` the peek sees `as`, the applet becomes qxeprop, and `as` is
    // still there for the next step. In `control-panel open qxeprpj as Bob` the choice takes
    // qxeprpj first.
    args.applet = in.done() || in.peek_word("as") ? "qxeprop" : in.choice({"qxeprop", "qxeprpj"}, "an applet");
  }
  // Shared by both forms, with or without `open`. As in parse_setup, `system` has no special
  // meaning after `as`.
  if (in.accept("as")) args.account = in.string_or_word("a user name");
  c.args = args;
}

// The title is that of the tab, while the optional window names the sheet holding it. The first is
// required because the command always switches to a named page.
void parse_page(Cursor& in, Command& c) { c.args = Page{in.string("the page title"), optional_window(in)}; }

// Accepts the control by #ID alone, where parse_click also takes its text.
void parse_help(Cursor& in, Command& c) { c.args = Help{in.control_id("the control's #ID"), optional_window(in)}; }

}  // namespace

// Builds the table anew on each call and returns it by value. Entries follow the same layout as in
// outside_commands, and the name in the help is the first word of the line, which parse_tokens has
// taken before the parser named here runs; the parsers therefore start at the second word.
std::vector<CommandEntry> program_commands() {
  // Two entries differ from the rest. The description of `setup` is joined at run time, because
  // features() is put between its literals. `type` fills two further members, the last being
  // Acts::shown, which goes with its help's promise that text typed into a password box is printed
  // masked; a new command whose text must not be printed as written needs the same.
  return {
      {{"run",
        {R"(run "COMMAND LINE" [as USER|as system] [in session N])"},
        R"(Starts a program of the machine and lets it settle. A bare file name is looked up in the suite's folder, )"
        R"(then in `C:\WINDOWS\system32` and `C:\WINDOWS`; the program runs as the console's user in the console's )"
        R"(session (with nobody there, as the first administrator in session 0), as USER in USER's session, or as )"
        R"(LocalSystem with `as system`, and `in session N` puts it in session N.)",
        R"(run "QXESRV3.exe /Eject")",
        "2 when the machine is not running, there is no such program, it cannot start, or USER is unknown"},
       parse_run, play_with<&runner::Programs::run>},
      {{"setup",
        {"setup install [upgrade] [without FEATURE]... [as USER]", "setup remove [upgrade] [as USER]"},
        R"(Runs the product's setup program from its media, `"C:\Setup\setup.exe" /install|/remove [/upgrade] )"
        R"([/without FEATURE]... -c"C:\Setup\setup.exe"`, as the console's user in the console's session, or as )"
        R"(USER in USER's session, prints the command line it started, and lets the machine settle; it does not )"
        R"(wait for the setup to end (`wait until setup ended`). FEATURE is one of )" +
            features() +
            R"(. `install` copies the features' files into the suite's folder, creates the services and starts )"
            R"(them, and writes the Run key's values, whose programs start at each user's next logon; `remove` )"
            R"(has the uninstall helper take the running suite down (its message boxes wait for an answer) and )"
            R"(deletes the product's files and keys. `upgrade` marks the installation as replacing, or being )"
            R"(replaced by, another, so that removal keeps the display profiles. `expect setup` checks the )"
            R"(setup started last; `expect suite` what of the product is on the machine.)",
        "setup install without swapbay",
        "2 when the machine is not running, nobody is logged on at the console (or USER is unknown or not logged "
        "on), FEATURE is unknown, or the setup program is not on the machine"},
       parse_setup, play_with<&runner::Programs::setup>},
      {{"service",
        {"service start|stop|interrogate NAME"},
        "Sends the service control manager's request for the service NAME and waits up to 35s for the answer, which "
        "is printed: `done`, or why the request was refused. A refusal does not end the scenario.",
        "service stop QXESRV",
        "2 when the machine is not running, or NAME is not a service of the machine"},
       parse_service, play_with<&runner::Programs::service>},
      {{"startmenu",
        {"startmenu open|close|undock|recreate|remove|hide-undock"},
        "Acts on the Start menu of the console's shell: opens or closes it, clicks its undock button, has the shell "
        "build it anew, has the shell throw it away, or has the shell hide the undock button by itself. The shell "
        "builds the menu with the undock button hidden until a program shows it. After `remove` the session has no "
        "Start menu, so no log-off toolbar, until `recreate` or `open` builds one; building it anew, the shell tells "
        "the session's windows with the setting change \"ShellState\".",
        "startmenu remove",
        "1 when `undock` finds the button hidden, or `undock` or `hide-undock` finds the menu removed; 2 when the "
        "machine is not running or no shell runs in the console's session"},
       parse_start_menu, play_with<&runner::Acts::start_menu>},
      {{"click",
        {R"(click "TEXT" [in "WINDOW"])", R"(click #ID [in "WINDOW"])"},
        "Clicks a button named by its text (case and `&` ignored) or by its resource id, in WINDOW, or else in the "
        "console's newest message box, its topmost dialog, or its topmost window.",
        R"(click "OK" in "QUILMET Ambrix")",
        "1 when the window or the button is not on screen, or the button is disabled; 2 when the machine is not "
        "running"},
       parse_click, play_with<&runner::Acts::click>},
      {{"check",
        {R"(check "TEXT" [in "WINDOW"])"},
        "Ticks the check box with that text, in WINDOW or in the window `click` would act on.",
        R"(check "Do not show this dialog in the future." in "QUILMET Ambrix")",
        "1 when the window or the check box is not on screen, or the check box is disabled; 2 when the machine is not "
        "running"},
       parse_check, play_with<&runner::Acts::check>},
      {{"uncheck",
        {R"(uncheck "TEXT" [in "WINDOW"])"},
        "Clears the check box with that text, in WINDOW or in the window `click` would act on.",
        R"(uncheck "Do not show this dialog in the future.")",
        "1 when the window or the check box is not on screen, or the check box is disabled; 2 when the machine is not "
        "running"},
       parse_uncheck, play_with<&runner::Acts::check>},
      {{"select",
        {R"(select "ITEM" in #ID [in "WINDOW"])"},
        "Chooses ITEM in the list with resource id ID, in WINDOW or in the window `click` would act on.",
        R"(select "Standby" in #1010 in "Options")",
        "1 when the window or the list is not on screen, the list has no such item, or it is disabled; 2 when the "
        "machine is not running"},
       parse_select, play_with<&runner::Acts::select>},
      {{"type",
        {R"(type "TEXT" [in #ID] [in "WINDOW"])"},
        "Types TEXT into the edit box with resource id ID, or into the one that has the focus, in WINDOW or in the "
        "window `click` would act on. Typed into a password box, TEXT is printed, traced and quoted in errors as "
        "`\"****\"`.",
        R"(type "pw1234" in #1001)",
        "1 when the window or the edit box is not on screen, no edit box has the focus and no #ID is given, or the "
        "edit box is disabled; 2 when the machine is not running"},
       parse_type, play_with<&runner::Acts::type>, nullptr, shown_with<&runner::Acts::shown>},
      {{"key",
        {R"(key enter|escape|tab [in "WINDOW"])"},
        "Presses Enter, Escape or Tab in WINDOW, or in the window `click` would act on.",
        "key escape",
        "1 when there is no window on screen to press it in; 2 when the machine is not running"},
       parse_key, play_with<&runner::Acts::key>},
      {{"answer",
        {"answer ok|cancel|yes|no"},
        "Answers the newest message box on the console's screen with that button.",
        "answer ok",
        "1 when no message box is on the console's screen or it has no such button; 2 when the machine is not "
        "running"},
       parse_answer, play_with<&runner::Acts::answer>},
      {{"close",
        {R"(close "WINDOW")"},
        "Clicks the close box of a visible window of the console's session.",
        R"(close "QUILMET Ambrix")",
        "1 when no such window is on screen or it cannot be closed now; 2 when the machine is not running"},
       parse_close, play_with<&runner::Acts::close>},
      {{"control-panel",
        {"control-panel open [qxeprop|qxeprpj] [as USER]", "control-panel [as USER]"},
        R"(Opens the suite's settings applet as the Control Panel does: runs `control.exe qxeprop.cpl` (or )"
        R"(`qxeprpj.cpl`, which lies beside it in `C:\WINDOWS\system32`) as the console's user in the console's )"
        R"(session, or as USER in USER's session, and lets the machine settle. The Control Panel calls the applet's )"
        R"(`CPlApplet` with `CPL_INIT`, `CPL_GETCOUNT`, `CPL_NEWINQUIRE` for each applet and `CPL_DBLCLK` for the )"
        R"(first, each call traced as `control panel: FILE MESSAGE ...`; once the applet's window is closed it sends )"
        R"(`CPL_STOP` and `CPL_EXIT` and frees the file. Without `open`, opens the Control Panel folder, a window )"
        R"(titled "Control Panel" listing the name of every applet of the system folder (each traced as `control )"
        R"(panel: folder lists "NAME" (FILE applet N)`).)",
        "control-panel open qxeprpj as Bob",
        "2 when the machine is not running, nobody is logged on at the console (or USER is unknown or not logged "
        "on), or the applet file is not on the machine (the settings applet is not installed)"},
       parse_control_panel, play_with<&runner::Acts::control_panel>},
      {{"page",
        {R"(page "TITLE" [in "WINDOW"])"},
        "Clicks the tab titled TITLE of the topmost property sheet of the console (or of the sheet WINDOW), as a "
        "user switches pages. The page being left may refuse (`PSN_KILLACTIVE`): the sheet then stays where it is, "
        "which is printed, and the scenario goes on. Controls of a sheet's current page are found by `click`, "
        "`check`, `select`, `type`, `help` and `expect control` with `in \"SHEET TITLE\"`.",
        R"(page "Swapbay")",
        "1 when there is no property sheet on screen (or WINDOW is none), or it has no such page (the error lists "
        "the tabs); 2 when the machine is not running"},
       parse_page, play_with<&runner::Acts::page>},
      {{"help",
        {R"(help #ID [in "WINDOW"])"},
        "What a user does with the caption's What's This button and a click on the control ID, in WINDOW or in the "
        "window `click` would act on (in a property sheet, its current page): the dialog that holds the control "
        "receives `WM_HELP` with a `HELPINFO` for it (`HELPINFO_WINDOW`, the control's id and window). What the "
        "program asks of WinHelp then is checked with `expect winhelp`.",
        R"(help #1010 in "QUILMET Ambrix")",
        "1 when the window or the control is not on screen; 2 when the machine is not running"},
       parse_help, play_with<&runner::Acts::help>},
  };
}

}  // namespace ambrix::sim

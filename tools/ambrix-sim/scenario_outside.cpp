// The reference's commands for outside programs (event, send, post) and for looking and exporting
// (show, event-log). Each entry is its help, its parser and what plays it.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;

// The parser offers these words in this order, and the text of the chosen one also becomes part of
// the command's kind. The size is written by hand: a larger number than there are entries still
// compiles and leaves entries with a null text, which choose_word would turn into a std::string.
constexpr std::array<Word<EventAction>, 3> kEventActions = {
    {{"create", EventAction::create}, {"set", EventAction::set}, {"reset", EventAction::reset}}};

// Takes the whole Word rather than just its value, because both halves are used: for `event set
// "X"` the text gives the kind "event set" and the value gives EventAction::set.
void parse_event(Cursor& in, Command& c) {
  const Word<EventAction>& action = in.choose_word(kEventActions, "an event action");
  c.kind = std::string("event ") + action.text;
  // Initializers in braces run from left to right, so the name is read before `in session N`, as
  // the line has them. Arguments in parentheses would have no such guaranteed order.
  c.args = NamedEvent{action.value, in.string("the event name"), optional_session(in)};
}

// The optional parts are looked for once each and in a fixed order: reply, async, session. In `...
// async reply 5` the test for `reply` has already passed when `async` is read, so `reply 5` stays
// unread.
void parse_send(Cursor& in, Command& c) {
  // Only the message is given here; reply and session start as none and async as false until their
  // words turn up.
  Send args{window_message(in)};
  // Without the word the reply stays none, which is not the same as `reply 0`: that one demands an
  // answer of zero.
  if (in.accept("reply")) args.reply = in.number("the expected reply");
  args.async = in.accept("async");
  args.session = optional_session(in);
  c.args = args;
}

// The braces matter here too: the message is taken from the cursor before the session that follows
// it.
void parse_post(Cursor& in, Command& c) { c.args = Post{window_message(in), optional_session(in)}; }

// ---- show WHAT ----------------------------------------------------------------------------------

template <ShownState what>
CommandArgs show_state(Cursor&) {
  // The state comes from the template argument and the cursor is left untouched, so words such as
  // `windows` and `power` share one body and still have the signature the table below needs.
  return Show{what};
}

// The title has to be quoted, and it is read before the optional session.
CommandArgs show_window(Cursor& in) { return ShowWindow{in.string("the window title"), optional_session(in)}; }

// A key may be typed bare or quoted; quotes are needed when it holds spaces.
CommandArgs show_registry(Cursor& in) { return ShowRegistry{in.string_or_word("a registry key")}; }

CommandArgs show_trace(Cursor& in) {
  // Asked first because number() needs a token to read. An empty `lines` means the whole trace,
  // while `show trace 0` holds a zero and is a different request.
  if (in.done()) return ShowTrace{};
  return ShowTrace{in.number("a number of lines")};
}

using ShowWhat = CommandArgs (*)(Cursor& in);
// Each word stands for the function that parses the rest of its line, not for a plain value. A new
// word needs its entry here, the array size raised to match, and its form added by hand to the
// help of `show` below.
constexpr std::array<Word<ShowWhat>, 12> kShown = {{{"windows", show_state<ShownState::windows>},
                                                    {"window", show_window},
                                                    {"messages", show_state<ShownState::messages>},
                                                    {"devices", show_state<ShownState::devices>},
                                                    {"services", show_state<ShownState::services>},
                                                    {"processes", show_state<ShownState::processes>},
                                                    {"threads", show_state<ShownState::threads>},
                                                    {"registry", show_registry},
                                                    {"event-log", show_state<ShownState::event_log>},
                                                    {"trace", show_trace},
                                                    {"power", show_state<ShownState::power>},
                                                    {"suite", show_state<ShownState::suite>}}};

// Two steps on one cursor: choose() consumes the word and returns its parser, which then reads
// what is left. `show trace 20` picks show_trace, which leaves ShowTrace{20}. The kind is not set
// here, so the struct held in args is what tells the forms apart.
void parse_show(Cursor& in, Command& c) { c.args = in.choose(kShown, "what to show")(in); }

// `screenshot "TITLE" FILE.png` or `screenshot FILE.png`: a quoted first word is a window's title.
void parse_screenshot(Cursor& in, Command& c) {
  Screenshot args;
  // A quoted first token is a title only when something follows it to be the path. `screenshot
  // "Undock Computer" undock.png` has two tokens and names a window; `screenshot "my screen.png"`
  // has one, which is the path.
  if (in.peek_kind(TokenKind::string) && in.left() >= 2) {
    args.title = in.string("the window title");
    // Set only for the form with a title; the other form keeps the kind it came with.
    c.kind = "screenshot window";
  }
  // Both forms meet here: the title, if there was one, is already consumed, so the next token is
  // the path.
  args.host_path = in.string_or_word("a path of the host");
  args.session = optional_session(in);
  c.args = args;
}

void parse_event_log(Cursor& in, Command& c) {
  // `export` is the only verb, yet it must be typed; the second argument is wording for the error
  // when it is missing.
  in.expect("export", "after `event-log`");
  c.kind = "event-log export";
  // The source is read before the path. `all` is kept as the plain string it was typed as, so
  // telling it from a source's name is left to whatever plays the command.
  c.args = EventLogExport{in.string_or_word("a source, or `all`"), in.string_or_word("a path of the host")};
}

}  // namespace

// Builds this section's entries in the order the reference prints them. Each stops after its play
// function, so check and shown stay null and the line is printed as typed. `show` names four
// functions to play it because its parser can leave any of four structs in args.
std::vector<CommandEntry> outside_commands() {
  // The help strings are matched by position: name, forms, summary, example, status. The last
  // three are all plain strings, so swapping them compiles without complaint, and a comma lost
  // between two literals joins them into one.
  return {
      // ---- outside programs
      {{"event",
        {R"(event create "NAME" [in session N])", R"(event set|reset "NAME" [in session N])"},
        R"(Acts as an outside program of the console's session, or of session N. `create` makes a manual-reset named )"
        R"(event, clear, and holds it until the scenario ends; `set` and `reset` open an existing event and change )"
        R"(it, and do nothing when there is none. A name without `Global\` is in the session's own namespace, which )"
        R"(for session 0 is the global one; `{MESSAGE}` in a name stands for the number of the registered window )"
        R"(message MESSAGE.)",
        R"(event set "Global\QXE_XP.EVENT.CPL.SETTINGS")",
        "2 when the machine is not running, or `create` finds the name taken by another kind of object"},
       parse_event, play_with<&runner::Outside::event>},
      {{"send",
        {R"(send "CLASS" "TITLE" MESSAGE WPARAM LPARAM [reply N] [async] [in session N])"},
        "An outside program of the console's session, or of session N, finds the top-level window by class and title "
        "and sends it MESSAGE, a number or a registered message's name in quotes, waiting up to 30s. The reply is "
        "printed, and with `reply` it must equal N; with `async` the scenario goes on while the program waits, and "
        "the reply is printed when it comes, unchecked.",
        R"(send "QXESRV_CLASS" "QXESRV3_Srv_Wnd" "QXESRV3_CTL_MESSAGE" 0 0 reply 0x10000)",
        "1 when there is no such window, or, without `async`, it does not answer within 30s or the reply is not N; 2 "
        "when the machine is not running"},
       parse_send, play_with<&runner::Outside::send>},
      {{"post",
        {R"(post "CLASS" "TITLE" MESSAGE WPARAM LPARAM [in session N])"},
        "An outside program of the console's session, or of session N, finds the top-level window by class and title "
        "and posts MESSAGE, a number or a registered message's name in quotes, to its queue without waiting.",
        R"(post "QXESRV_CLASS" "QXESRV3_Srv_Wnd" "QXESRV3_CTL_MESSAGE" 2 0)",
        "1 when there is no such window; 2 when the machine is not running"},
       parse_post, play_with<&runner::Outside::post>},

      // ---- looking and exporting
      {{"show",
        {"show windows|messages|devices|services|processes|threads|event-log|power|suite",
         R"(show window "TITLE" [in session N])", "show registry KEY", "show trace [N]"},
        "Prints the machine's state for a person to read, also under `--quiet`: the windows of every desktop, the "
        "message boxes on screen, the device tree, the services, the processes, every live simulated thread with its "
        "state, what it waits on and how much of its stack it used, the event log, the power state with "
        "the AC line and the battery, what of the product is on the machine (one line a file, service, Run key "
        "value, key or process, as `expect suite` counts them), a window's controls (the console's session's unless "
        "`in session N`), a key with its values and every key below it, or the last N lines of the trace (all of "
        "it without N).",
        R"(show registry HKLM\SYSTEM\CurrentControlSet\Services\QXESRV\Parameter)",
        kCannotFail},
       parse_show,
       play_with<&runner::Looks::show, &runner::Looks::show_window, &runner::Looks::show_registry,
                 &runner::Looks::show_trace>},
      {{"screenshot",
        {"screenshot HOSTPATH [in session N]", R"(screenshot "TITLE" HOSTPATH [in session N])"},
        "Writes a PNG picture to HOSTPATH on the host: the screen of the console's session (or of session N) at its "
        "display mode, with the desktop's background and its windows in z-order, or one top-level window with its "
        "frame and caption, found by its title. Windows XP's classic style; the programs' own painting is in it. "
        "`run --screenshots DIR` also saves a picture of every dialog and message box as it appears.",
        R"(screenshot "Undock Computer" undock.png)",
        "1 when there is no window with that title; 2 when the machine is not running or the file cannot be "
        "written"},
       parse_screenshot, play_with<&runner::Looks::screenshot>},
      {{"event-log",
        {"event-log export SOURCE|all HOSTPATH"},
        "Writes the event log's entries of SOURCE (case ignored; quoted when it holds spaces), or of every source "
        "with `all`, to HOSTPATH on the host as an event log file of Windows XP, at any time.",
        "event-log export all system.evt",
        "2 when the host's file cannot be written"},
       parse_event_log, play_with<&runner::Looks::export_event_log>},
  };
}

}  // namespace ambrix::sim

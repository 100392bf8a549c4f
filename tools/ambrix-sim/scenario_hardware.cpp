// The reference's commands for booting and time (boot, wait) and for the hardware and its power
// (dock, eject-button, pull, bay, suspend, hibernate, resume, shutdown). Each entry is its help, its
// parser and what plays it.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;

// Station and logon are read in a fixed order. `boot` alone means docked on Station A with a
// logon, and each word changes one of these defaults.
void parse_boot(Cursor& in, Command& c) {
  // The station starts as the default, `docked NAME` replaces it, and `undocked` empties it, so an
  // empty station is what says that the notebook is not docked.
  Boot args{"Station A"};
  // A name is required after `docked`, and the next word is taken as that name whatever it is; to
  // boot on the default station without a logon, leave `docked` out and write `boot no-logon`.
  if (in.accept("docked")) args.station = in.string_or_word("a station name");
  else if (in.accept("undocked")) args.station.reset();
  args.logon = !in.accept("no-logon");
  c.args = args;
}

// wait until EXPECTATION [within DURATION]: the expectation ends where `within` begins, which no
// expectation uses as a word.
void parse_wait_until(Cursor& in, Command& c) {
  // Replaces the kind of the plain `wait`, so that the command carries the name of the form that
  // was written.
  c.kind = "wait until";
  // The expectation becomes a complete command of its own. It takes over the file and line of the
  // `wait`, so that whatever is reported about it points at the place in the scenario where it
  // stands.
  auto until = std::make_shared<Command>();
  until->file = c.file;
  until->line = c.line;
  // For `shortcut "Eject PC" present within 10s` this collects the three tokens before `within`.
  // They are cut out first because the parser of the expectation must not see the time limit,
  // which is no part of its grammar.
  std::vector<Token> rest;
  while (!in.done() && !in.peek_word("within")) rest.push_back(in.take());
  WaitUntil args;
  // Without `within`, within_ms keeps the default of WaitUntil, which the help gives as 60s.
  if (in.accept("within")) args.within_ms = in.duration("a time limit");
  // The collected tokens are moved into a second cursor, so rest must not be used after this line.
  Cursor inner(std::move(rest));
  parse_expectation(inner, *until);
  // The outer cursor has already consumed these tokens and cannot notice any that the
  // expectation's parser left over, so the inner cursor has to be finished separately.
  inner.finish();
  // The inner command is given the text of the whole `wait` line. This has to happen before the
  // next line, which moves the pointer away and leaves until empty.
  until->source = c.source;
  args.until = std::move(until);
  c.args = args;
}

// `until` is consumed here, so parse_wait_until starts at the first word of the expectation and
// must not look for `until` again.
void parse_wait(Cursor& in, Command& c) {
  if (in.accept("until")) parse_wait_until(in, c);
  else c.args = Wait{in.duration("a duration")};
}

void parse_dock(Cursor& in, Command& c) {
  // The end of the statement is tested first, so a bare `dock` takes the default name and never
  // asks the cursor for a token that is not there.
  c.args = Dock{in.done() ? "Station A" : in.string_or_word("a station name")};
}

// The line is printed and traced as it plays: the password never is.
void bay_insert(Cursor& in, Command& c) {
  // Nothing about the password is judged while parsing; an empty or overlong one is reported when
  // the command plays, as the help says.
  BayInsert args{in.string("the drive description")};
  if (in.accept("password")) {
    // The real password stays in the arguments, because the drive is locked with it. Only the
    // command's text is replaced on the next line, and without a password the text stays as
    // written.
    args.password = in.string("the password");
    c.source = "bay insert " + quote(args.drive) + " password \"****\"";
  }
  c.args = args;
}

// Has nothing to read, but keeps the cursor parameter because all entries of kBayVerbs share one
// signature.
void bay_remove(Cursor&, Command& c) { c.args = BayRemove{}; }

// bay lever [leaves after DURATION]; the reference tells the bay's own time.
static_assert(notebook::kDefaultLeverLeaveMs == 2000, "the help of `bay lever` says the drive leaves after 2s");
// leave_after_ms is assigned only when the clause is written; otherwise the bay's own default
// applies. Once `leaves` is read, `after` and a duration are required, so a half-written clause is
// an error. Changing that default breaks the assertion above until the help text is changed as
// well.
void bay_lever(Cursor& in, Command& c) {
  BayLever args;
  if (in.accept("leaves")) {
    in.expect("after", "after `leaves`");
    args.leave_after_ms = in.duration("the time the drive takes to leave");
  }
  c.args = args;
}

using BayVerb = void (*)(Cursor& in, Command& c);
// The verbs write into the command themselves, so bay_insert can also replace its source. The
// message in parse_bay lists the verbs separately and has to grow with this table.
constexpr std::array<Word<BayVerb>, 3> kBayVerbs = {
    {{"remove", bay_remove}, {"lever", bay_lever}, {"insert", bay_insert}}};

// Picks the verb, names the command after it, for example `bay lever`, and hands the rest of the
// statement to the verb's function. The reference into the table stays valid because kBayVerbs
// lives as long as the program.
void parse_bay(Cursor& in, Command& c) {
  const Word<BayVerb>& verb = in.choose_word(kBayVerbs, "`remove`, `lever` or `insert`");
  c.kind = std::string("bay ") + verb.text;
  verb.value(in, c);
}

}  // namespace

// A command with several forms names one player for each argument type its parser can store:
// `wait` has two and `bay` three. A new form therefore needs its player here as well as its
// parser. Commands without operands use no_arguments in place of a parser of their own.
std::vector<CommandEntry> hardware_commands() {
  return {
      // ---- booting and time
      {{"boot",
        {"boot [docked STATION|undocked] [no-logon]"},
        "Powers the machine on, once a scenario. The notebook is placed on `Station A` (or STATION) first unless "
        "`undocked`, the automatic services start, and `Alice` logs on at the console unless `no-logon` (on a machine "
        "without her, its first account), which starts her session's programs.",
        "boot undocked no-logon",
        "2 when the machine is running already or was shut down, or STATION is unknown"},
       parse_boot, play_with<&runner::Sessions::boot>},
      {{"wait",
        {"wait DURATION", "wait until EXPECTATION [within DURATION]"},
        "Lets virtual time pass: DURATION, or until EXPECTATION (any expectation without its `expect`) holds, for at "
        "most DURATION, 60s when `within` is left out. What the users are shown meanwhile is printed with the time it "
        "appeared.",
        R"(wait until shortcut "Eject PC" present within 10s)",
        "1 when the expectation still does not hold at the limit (the error says what was found); 2 when it cannot be "
        "checked at all (an unknown device, service or display)"},
       parse_wait, play_with<&runner::Expectations::wait, &runner::wait_until>},

      // ---- the hardware
      {{"dock",
        {"dock [STATION]"},
        "Places the notebook on a docking station, `Station A` unless STATION is given: the station's devices join, "
        "and AC power with them while the adapter is plugged in.",
        R"(dock "Station A")",
        "2 when the machine is not running, the notebook sits on a station already, or STATION is unknown"},
       parse_dock, play_with<&runner::Hardware::dock>},
      {{"eject-button",
        {"eject-button"},
        "Presses the eject button of the station the notebook sits on. The button only asks the software (the dock "
        "service); nothing undocks by itself.",
        "eject-button",
        "2 when the machine is not running or the notebook is not on a station"},
       no_arguments, play_with<&runner::Hardware::eject_button>},
      {{"pull",
        {"pull"},
        "Takes the notebook off its docking station without asking anyone: the station's devices leave at once, and "
        "the software hears of it afterwards.",
        "pull",
        "2 when the machine is not running or the notebook is not on a station"},
       no_arguments, play_with<&runner::Hardware::pull>},
      {{"bay",
        {"bay remove", "bay lever [leaves after DURATION]", R"(bay insert "DESC" [password "PW"])"},
        "Takes the drive out of the Swapbay at once; or pulls the bay's lever, as a person does: the firmware hears "
        "at once that the drive is taken out while it is still on the bus, and the drive leaves the bus 2s (or "
        "DURATION) later, as it slides out; or pushes the drive DESC in, locked with a drive password of at most 10 "
        "characters when one is given. The password is printed and traced as `\"****\"`.",
        R"(bay insert "Hard Disk Drive" password "pw1234")",
        "2 when the machine is not running, the Swapbay is empty (`remove`, `lever`), its drive is leaving already "
        "(`lever`) or it holds a drive (`insert`), or the password is empty or too long"},
       parse_bay,
       play_with<&runner::Hardware::bay_remove, &runner::Hardware::bay_lever, &runner::Hardware::bay_insert>},
      {{"suspend",
        {"suspend"},
        "The power manager asks for standby, as the sleep button does: the applications are asked first, and the "
        "machine sleeps unless one refuses or the policy denies it, in which case the runner prints why it stays "
        "awake and the scenario goes on.",
        "suspend",
        "2 when the machine is not running or is asleep already"},
       no_arguments, play_with<&runner::PowerButton::suspend>},
      {{"hibernate",
        {"hibernate"},
        "The power manager asks for hibernation: the applications are asked first, and the machine hibernates unless "
        "one refuses or the policy denies it, in which case the runner prints why it stays awake and the scenario "
        "goes on.",
        "hibernate",
        "2 when the machine is not running or is asleep already"},
       no_arguments, play_with<&runner::PowerButton::hibernate>},
      {{"resume",
        {"resume"},
        "Presses the power button of the sleeping machine: it wakes up, and the programs hear of the resume.",
        "resume",
        "2 when the machine is not running or is not asleep"},
       no_arguments, play_with<&runner::PowerButton::resume>},
      {{"shutdown",
        {"shutdown"},
        "Shuts Windows down: every user's session ends, then the windows of the processes left are asked, an "
        "interactive service's among them. A refusal keeps Windows on and is printed; otherwise the machine stays off "
        "for the rest of the scenario.",
        "shutdown",
        "2 when the machine is not running or is off already"},
       no_arguments, play_with<&runner::Sessions::shutdown>},
  };
}

}  // namespace ambrix::sim

// The reference's expectations of the machine's state: registry, event, mapping, device, bay,
// service, setup, suite, process, undock-button, power, display, event-log and trace. Each entry is
// its help, its parser and its check.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::check_with;
using runner::Expectations;

// KEY present|absent, the key's own form, is a bare word alone after the key: a value's form always
// has its data or `absent` after the name, so a value named so is still written as one.
void parse_registry(Cursor& in, Command& c) {
  // The key comes first in both forms, so it is read before the parser decides whether the
  // statement is about the key itself or about one of its values.
  ExpectRegistry args{in.string_or_word("a registry key")};
  // Both tests matter: `KEY present` has one token left and asks about the key, while `KEY present
  // dword 1` has three left and asks about a value named `present`. `KEY absent absent` has two
  // left, so it expects the value named `absent` not to exist.
  if (in.left() == 1 && (in.peek_word("present") || in.peek_word("absent"))) {
    // Only the key's form assigns key_present, and it returns before value and data are touched.
    // The value's form below leaves key_present as constructed, so the two forms stay
    // distinguishable in one argument type.
    args.key_present = in.take().text == "present";
    c.args = args;
    return;
  }
  args.value = in.string_or_word("a value name (\"\" for the default value)");
  args.data = registry_data(in, true);
  c.args = args;
}

// The state is stored as the word itself rather than as a bool, because there are three outcomes:
// an event that exists and is clear is not the same as one that does not exist.
void parse_event(Cursor& in, Command& c) {
  // Both reads consume tokens, so their order counts. A braced initializer is evaluated from left
  // to right, which guarantees that the name is taken before the state; arguments of an ordinary
  // function call would carry no such promise.
  c.args = ExpectEvent{in.string("the event name"), in.choice({"set", "clear", "absent"}, "a state")};
}

// Collects the expected words in the order they are written, which is the order they have in the
// mapping from its start. `words 0 1 0x1A2B` gives a list of three, so the mapping must hold at
// least three 32-bit words.
void parse_mapping(Cursor& in, Command& c) {
  ExpectMapping args{in.string("the mapping name")};
  in.expect("words", "after the mapping name");
  // The first word is read outside the loop so that at least one is demanded. With the loop alone,
  // `words` followed by nothing would give an empty list, an expectation with no content to
  // compare.
  args.words.push_back(in.number32("a 32-bit word"));
  while (!in.done()) args.words.push_back(in.number32("a 32-bit word"));
  // The loop above ends only when the cursor is done, so the list of words has to be the last part
  // of the statement; an option added later would have to come before `words`.
  c.args = args;
}

// As with an event, the four states are kept as text. `disabled`, `removed` and `absent` all mean
// that the device does not work, but the check reports them as different states, so they must not
// be folded together here.
void parse_device(Cursor& in, Command& c) {
  c.args = ExpectDevice{in.string("the device description"),
                        in.choice({"started", "disabled", "removed", "absent"}, "a device state")};
}

// Maps each state word to the value that both parse_bay and the check switch on. A new state needs
// the array size raised, a case in parse_bay if it takes an operand, and its form in the help of
// `expect bay`, which is written by hand.
constexpr std::array<Word<BayCheck>, 8> kBayChecks = {{{"empty", BayCheck::empty},
                                                      {"locked", BayCheck::locked},
                                                      {"unlocked", BayCheck::unlocked},
                                                      {"leaving", BayCheck::leaving},
                                                      {"holds", BayCheck::holds},
                                                      {"hot-swap", BayCheck::hot_swap},
                                                      {"reports", BayCheck::reports},
                                                      {"refused", BayCheck::refused}}};

// expect bay empty|locked|unlocked|leaving|holds "DESC"|hot-swap on|off|reports N|refused N
void parse_bay(Cursor& in, Command& c) {
  // The state word is read first because it alone decides whether an operand follows and of what
  // kind. Only the field that belongs to the state is filled in by the switch; the others keep
  // their initial values.
  ExpectBay args{in.choose(kBayChecks, "a state of the Swapbay")};
  switch (args.check) {
    // The description is quoted because it may hold spaces, as in `holds "Hard Disk Drive"`.
    case BayCheck::holds: args.drive = in.string("the drive description"); break;
    // The comparison comes after the choice has limited the word to `on` or `off`, so false here
    // means `off` and never a misspelt word.
    case BayCheck::hot_swap: args.on = in.choice({"on", "off"}, "`on` or `off`") == "on"; break;
    case BayCheck::reports:
    // The two counters share one field, and args.check tells which is meant: `refused 2` gives
    // check refused with count 2, and `reports 2` the same count with check reports.
    case BayCheck::refused: args.count = in.number32("a count"); break;
    // The states `empty`, `locked`, `unlocked` and `leaving` take no operand. Nothing is consumed
    // for them, so a stray token after them stays in the cursor.
    default: break;
  }
  c.args = args;
}

// A service name may be written bare or quoted. The three kinds of state, settled, pending and
// absent, are all kept as words for the check to compare.
void parse_service(Cursor& in, Command& c) {
  // The name is taken into a variable before the state is read, which fixes the order in which the
  // two tokens are consumed.
  const std::string name = in.string_or_word("a service name");
  c.args = ExpectService{name, in.choice({"running", "stopped", "start-pending", "stop-pending", "absent"},
                                         "a service state")};
}

// An exit code as the setup's caller reads it: signed decimal, or the 32 bits in hexadecimal
// (0xFFFFFFFF is -1).
int32_t exit_code(Cursor& in) {
  // The next token is only looked at here, and the pointer may be null at the end of the
  // statement, so the following line tests it before using it.
  const Token* next = in.peek();
  // Only a bare word that starts with a minus counts as negative; a quoted "-1" does not take this
  // path. The sign has to be known early because it decides both the permitted range and the final
  // conversion.
  const bool negative = next && next->kind == TokenKind::word && next->text.starts_with("-");
  // The minus is cut off so that to_number sees the magnitude alone: `-1` becomes `1`. take() can
  // be called directly on the negative path because peek() has just found the token; otherwise
  // word() is asked, with a description of what belongs here.
  const std::string text = negative ? in.take().text.substr(1) : in.word("an exit code");
  // The number is parsed into 64 bits, so values just beyond the 32-bit range are still seen as
  // too large by the next test instead of wrapping into it.
  const std::optional<uint64_t> number = to_number(text);
  // The limits differ by sign. A magnitude after a minus may reach 0x80000000, so -2147483648 is
  // accepted and -2147483649 fails. Without a minus all 32 bits may be used, so 4294967295 is
  // accepted and 4294967296 fails. The missing value is tested first, before it is read.
  if (!number || *number > (negative ? 0x80000000ull : 0xFFFFFFFFull))
    fail("expected an exit code, a 32-bit number such as 0, 3010, -1 or 0xFFFFFFFF, found `" +
         std::string(negative ? "-" : "") + text + "`");
  // The negation is done in unsigned arithmetic, which wraps instead of overflowing: for `-1`, 0 -
  // 1 gives 0xFFFFFFFF, which converts to -1. For `-2147483648`, 0 - 0x80000000 is 0x80000000
  // again and converts to the smallest int32_t, a value that signed negation could not reach from
  // its positive counterpart.
  return static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(*number) : static_cast<uint32_t>(*number));
}

// expect setup running|ended [N]
void parse_setup(Cursor& in, Command& c) {
  // `ended` is stored as true and `running` as false; any other word has been turned away by the
  // choice before the comparison.
  ExpectSetup args{in.choice({"running", "ended"}, "`running` or `ended`") == "ended"};
  // A code is read only after `ended`, and only if a token remains. Plain `expect setup ended`
  // leaves exit_code unassigned, which asks for the end alone, while `ended 0` asks for a
  // particular code. After `running` a number is not consumed at all.
  if (args.ended && !in.done()) args.exit_code = exit_code(in);
  c.args = args;
}

// The two words are opposites only in the statement, not in the machine: a suite that is partly
// there is neither, so the bool selects which of two full conditions is checked.
void parse_suite(Cursor& in, Command& c) {
  c.args = ExpectSuite{in.choice({"installed", "removed"}, "`installed` or `removed`") == "installed"};
}

// The session is optional and comes last. Without it `running` is satisfied by a process in any
// session, and `absent` requires that there is none in any of them.
void parse_process(Cursor& in, Command& c) {
  // The image name, the state and the session are read by the three initializers in the order
  // written, which the braces guarantee; reordering the fields of ExpectProcess would change the
  // grammar with them.
  c.args = ExpectProcess{in.string("the image name"), in.choice({"running", "absent"}, "a state") == "running",
                         optional_session(in)};
}

// Leaving the session out means something else here than for `expect process`: the check then
// looks at the console's session, not at every session.
void parse_undock_button(Cursor& in, Command& c) {
  c.args = ExpectUndockButton{in.choice({"shown", "hidden"}, "a state") == "shown", optional_session(in)};
}

// The state is stored as its word; standby, hibernation and off are kept apart, so `expect power
// off` is not met by a machine that merely sleeps.
void parse_power(Cursor& in, Command& c) {
  c.args = ExpectPower{in.choice({"awake", "standby", "hibernated", "off"}, "a power state")};
}

// "DEVICE" WxH BPP HZ
void parse_display(Cursor& in, Command& c) {
  ExpectDisplay args{in.string("the display device")};
  // `detached` is tried before the mode because it stands where the size would be. The early
  // return leaves the size, depth, rate and position as constructed, and detached tells the check
  // not to look at them.
  if (in.accept("detached")) {
    args.detached = true;
    c.args = args;
    return;
  }
  // For `1024x768 32 60` the size helper takes the first token and gives width 1024 and height
  // 768; the two numbers after it become 32 bits per pixel and 60 Hz.
  const MonitorSizeArg size = display_size(in);
  args.width = size.width;
  args.height = size.height;
  args.bits_per_pixel = in.number32("the bits per pixel");
  args.hertz = in.number32("the refresh rate in Hz");
  // The position is assigned only when `at` is written, so a mode can be expected without saying
  // where the display lies on the desktop.
  if (in.accept("at")) args.position = display_position(in);
  c.args = args;
}

// "NAME" present|absent, or "NAME" "DEVICE" mode WxH BPP HZ [attached|detached]
void parse_profile(Cursor& in, Command& c) {
  ExpectProfile args{in.string("the profile name")};
  // The kind of the next token picks the form: a quoted string can only be the display device, and
  // a bare word has to be `present` or `absent`. The device must therefore be quoted in this
  // statement.
  if (!in.peek_kind(TokenKind::string)) {
    // The message names the display device too, because a reader who left the quotes off the
    // device ends up on this path.
    args.present = in.choice({"present", "absent"}, "`present`, `absent` or a display device") == "present";
    c.args = args;
    return;
  }
  args.adapter = in.string("the display device");
  in.expect("mode", "after the display device");
  const MonitorSizeArg size = display_size(in);
  args.width = size.width;
  args.height = size.height;
  args.bits_per_pixel = in.number32("the bits per pixel");
  args.hertz = in.number32("the refresh rate in Hz");
  // With neither word written, attached is not assigned, so the mode is compared without asking
  // whether the adapter was part of the desktop.
  if (!in.done()) args.attached = in.choice({"attached", "detached"}, "`attached` or `detached`") == "attached";
  c.args = args;
}

void parse_event_log(Cursor& in, Command& c) {
  // The source may be bare or quoted, but the text searched for is read as a quoted string. The
  // word `contains` between them marks where the source ends.
  ExpectEventLog args{in.string_or_word("an event source")};
  in.expect("contains", "after the source");
  args.text = in.string("the text");
  c.args = args;
}

// expect trace [not] contains "TEXT"
void parse_trace(Cursor& in, Command& c) {
  ExpectTrace args;
  // accept() consumes `not` only when it is there, so one parser serves both forms: `trace not
  // contains "X"` sets absent and then reads the same text that `trace contains "X"` would.
  args.absent = in.accept("not");
  // The message repeats what was already read, so that an error after `not` points behind the
  // `not`.
  in.expect("contains", args.absent ? "after `expect trace not`" : "after `expect trace`");
  args.text = in.string("the text");
  c.args = args;
}

}  // namespace

// Each row joins a parser with the check that reads the argument type this parser stores, so the
// two have to change together. All rows share expect_holds and differ in the check. The usage
// lines are plain text and do not follow the parser by themselves. Raw strings whose text contains
// `)"`, as in the `expect profile` help, need the delimiter `x`, or they would end early.
std::vector<CommandEntry> state_expectations() {
  return {
      {{"expect registry",
        {R"(expect registry KEY NAME dword N|sz "TEXT"|binary HEX|absent)", "expect registry KEY present|absent"},
        "The value NAME of KEY has that type and data, or does not exist (`absent`, which also holds when the key "
        "does not); or, with `present` or `absent` alone after KEY, the key itself exists or does not.",
        R"(expect registry HKLM\SYSTEM\CurrentControlSet\Services\QXESRV\Parameter LogonStatus dword 1)",
        "1 when it does not hold (the error shows the value found)"},
       parse_registry, runner::expect_holds, check_with<&Expectations::registry>},
      {{"expect event",
        {R"(expect event "NAME" set|clear|absent)"},
        R"(The named event exists and is set, exists and is clear, or does not exist. A name without `Global\` is )"
        R"(looked up in the console's session; `{MESSAGE}` in a name stands for the number of the registered window )"
        R"(message MESSAGE.)",
        R"(expect event "Global\QXE3_Notify_UndockComplete" clear)",
        "1 when the event is in another state, or the name belongs to another kind of object"},
       parse_event, runner::expect_holds, check_with<&Expectations::event>},
      {{"expect mapping",
        {R"(expect mapping "NAME" words W0 [W1 ...])"},
        "The named file mapping exists and its first 32-bit words are W0, W1 and so on. Names are written as for "
        "`expect event`.",
        R"(expect mapping "Global\QXE3ServiceStatusSharedMemory" words 0 1 0x1A2B 0xC0DE)",
        "1 when there is no such mapping, it is shorter, or a word differs (the error shows the words found)"},
       parse_mapping, runner::expect_holds, check_with<&Expectations::mapping>},
      {{"expect device",
        {R"(expect device "DESC" started|disabled|removed|absent)"},
        "The device node of the first device with that description is started, disabled, removed (the node was taken "
        "away but the hardware is there), or absent (no node, as for a station's device while the notebook is off the "
        "station).",
        R"(expect device "USB Keyboard" started)",
        "1 when the node is in another state; 2 when neither the hardware nor the device tree has a device of that "
        "description (the error lists them)"},
       parse_device, runner::expect_holds, check_with<&Expectations::device>},
      {{"expect bay",
        {R"(expect bay empty|locked|unlocked|leaving|holds "DESC")", "expect bay hot-swap on|off",
         "expect bay reports N", "expect bay refused N"},
        "The Swapbay holds no drive (`empty`); holds a drive that waits for its password (`locked`) or one that does "
        "not (`unlocked`); holds a drive whose lever is pulled and that has not left the bus yet (`leaving`); or "
        "holds the drive DESC. Of the bay's firmware: its hot-swap events are on or off; it was asked for a report "
        "of the bay's device N times since the machine started. Of the drive: it refused N wrong passwords since it "
        "was put in.",
        "expect bay hot-swap off",
        "1 when it does not hold (the error says what the bay holds, or the number found); 2 when the machine is not "
        "running"},
       parse_bay, runner::expect_holds, check_with<&Expectations::bay>},
      {{"expect service",
        {"expect service NAME running|stopped|start-pending|stop-pending|absent"},
        "The service NAME reports that state to the service control manager; `absent`: the manager's database has "
        "no such service (a service marked for deletion is still there until its last handle closes).",
        "expect service QXESRV running",
        "1 when it reports another, or, for `absent`, the service is there; 2 when NAME is not a service of the "
        "machine (but for `absent`)"},
       parse_service, runner::expect_holds, check_with<&Expectations::service>},
      {{"expect setup",
        {"expect setup running|ended [N]"},
        "The setup program that `setup` started last still runs, or has ended, with the exit code N when it is "
        "given. N is signed decimal or 32 bits in hexadecimal, so -1 and 0xFFFFFFFF are one code: the setup's "
        "failure, or removal stopped; 0 is done, and 3010 done but for files in use that stay until a restart.",
        "expect setup ended -1",
        "1 when it does not hold (the error says whether it runs, or its exit code); 2 when no `setup` has started "
        "one"},
       parse_setup, runner::expect_holds, check_with<&Expectations::setup>},
      {{"expect suite",
        {"expect suite installed|removed"},
        R"(The product as a whole. `removed`: nothing of it is left: none of its files in the suite's folder or )"
        R"(`C:\WINDOWS\system32`, no service `QXESRV` or `QXESWB`, no Run key value of its programs, no key )"
        R"(`HKLM\SOFTWARE\Quilmet\QXE3` nor its event source `QXESWB`, no `qxeprpj.cpl` value of the Control )"
        R"(Panel's `don't load` key, and no live process of one of its programs. `installed`: every file of every )"
        R"(feature is in place, both services exist, and so does the key `HKLM\SOFTWARE\Quilmet\QXE3`. `show )"
        R"(suite` lists what is there.)",
        "expect suite removed",
        "1 when it does not hold: the error lists what is left, or what is missing"},
       parse_suite, runner::expect_holds, check_with<&Expectations::suite>},
      {{"expect process",
        {R"(expect process "IMAGE" running|absent [in session N])"},
        "A live process of that image file name (case ignored) runs in any session, or in session N; `absent`: none "
        "does.",
        R"(expect process "QXESRV3.exe" running)",
        kExpectationStatus},
       parse_process, runner::expect_holds, check_with<&Expectations::process>},
      {{"expect undock-button",
        {"expect undock-button shown|hidden [in session N]"},
        "The undock button of the Start menu in the console's session, or in session N, is shown, or hidden; a "
        "Start menu that the shell has thrown away (`startmenu remove`) has no button, which counts as hidden.",
        "expect undock-button shown in session 0",
        "1 when it is in the other state, or no shell runs in the session"},
       parse_undock_button, runner::expect_holds, check_with<&Expectations::undock_button>},
      {{"expect power",
        {"expect power awake|standby|hibernated|off"},
        "The machine is awake, stands by, hibernates, or is off after a `shutdown`.",
        "expect power standby",
        kExpectationStatus},
       parse_power, runner::expect_holds, check_with<&Expectations::power>},
      {{"expect display",
        {R"(expect display "DEVICE" WxH BPP HZ [at X,Y])", R"(expect display "DEVICE" detached)"},
        R"(The current mode of the display adapter DEVICE, written `"\\.\DISPLAY1"` as Windows names it or just )"
        R"(`"DISPLAY1"`, has that size, colour depth and refresh rate, and with `at` its place on the desktop; or )"
        R"(the adapter is not part of the desktop.)",
        R"(expect display "\\.\DISPLAY1" 1024x768 32 60)",
        "1 when the mode or place differs, or the adapter is detached (attached, for `detached`); 2 when DEVICE is "
        "not a display adapter "
        "of the machine"},
       parse_display, runner::expect_holds, check_with<&Expectations::display>},
      {{"expect profile",
        {R"(expect profile "NAME" present|absent)",
         R"(expect profile "NAME" "DEVICE" mode WxH BPP HZ [attached|detached])"},
        R"(The display profile keeper's stored profile NAME, a key below `HKLM\Software\Quilmet\QXERzCtl\Profiles` )"
        R"x(("Undocked", or "Docked(ID&SERIAL)" in eight hexadecimal digits each): whether it is there, or the mode )x"
        R"(record it holds for the display adapter DEVICE (written as in `expect display`) and its monitor, with )"
        R"(whether the adapter was part of the desktop when it was stored.)",
        R"x(expect profile "Docked(00001A2B&0000C0DE)" "\\.\DISPLAY2" mode 1280x1024 32 60 attached)x",
        "1 when it does not hold; 2 when DEVICE is not a display adapter"},
       parse_profile, runner::expect_holds, check_with<&Expectations::profile>},
      {{"expect event-log",
        {R"(expect event-log SOURCE contains "TEXT")"},
        "An entry of the event log written by SOURCE (case ignored; quoted when it holds spaces) has TEXT in its "
        "strings.",
        R"(expect event-log QXESRV contains "started")",
        "1 when none has (the error lists the source's entries)"},
       parse_event_log, runner::expect_holds, check_with<&Expectations::event_log>},
      {{"expect trace",
        {R"(expect trace [not] contains "TEXT")"},
        "A line of the machine's trace so far, as `--trace` writes it and `show trace` prints it, contains TEXT; with "
        "`not`, none does.",
        R"(expect trace contains "QXESRV3.exe\" /CreateUndockProc")",
        kExpectationStatus},
       parse_trace, runner::expect_holds, check_with<&Expectations::trace>},
  };
}

}  // namespace ambrix::sim

// The runner's expectations of the machine's state: docking, devices, displays, the registry,
// named objects, services, processes, power, files and shortcuts, the event log and the trace;
// `expect` fails on what a check found, and `wait` and `wait until` let time pass.
#include <algorithm>
#include <cstring>

#include "advapi32/eventlog.h"
#include "cfgmgr32/device_tree.h"
#include "machine/event.h"
#include "machine/filesystem.h"
#include "machine/section.h"
#include "maker/bay_components.h"
#include "runner_lookup.h"
#include "runner_play.h"
#include "runner_suite.h"
#include "shell/shell.h"
#include "shell32/shell_link.h"

namespace ambrix::sim::runner {

namespace {

// Answers a scenario's questions about the simulated machine. A check reads the machine through
// the stage and returns nullopt when the expectation holds, or a phrase saying what was found
// instead. `expect_holds` reaches the check through the command's own entry and fails with that
// phrase, and `wait_until` puts the same kind of check to a nested command repeatedly while time
// passes. What cannot be judged, such as a bay the notebook does not have, goes to `error` instead
// of coming back as a finding. The helpers in the unnamed namespaces word the states, modes and
// records for these phrases.
std::string mode_text(const gdi::DisplayMode& mode) {
  return std::to_string(mode.width) + "x" + std::to_string(mode.height) + " " + std::to_string(mode.bits_per_pixel) +
         " " + std::to_string(mode.frequency);
}

// A file's text for `expect file ... contains`: a shortcut reads as its target, arguments and
// working folder; any other file as its bytes.
std::string readable_file_text(Machine& m, const std::string& path) {
  // A file that cannot be read counts as empty text here, so the caller tests for existence first
  // to tell a missing file from an empty one.
  const std::string bytes = m.files().read_file(path).value_or("");
  shell32::LinkData link;
  // The ending is compared in lower case, so ".LNK" counts too. A shortcut that does not decode
  // falls through to its raw bytes.
  if (lower(path).ends_with(".lnk") && shell32::decode_link(std::vector<BYTE>(bytes.begin(), bytes.end()), link))
    return link.path + " " + link.arguments + " (in " + link.working_directory + ")";
  return bytes;
}

// Puts the scenario's literal into the form the registry stores, so that `registry` can compare
// two values of one kind. The name stays empty, and a literal that is neither number nor text must
// be a byte vector, or std::get throws.
RegistryValue registry_value(const RegistryData& data) {
  RegistryValue value;
  if (const auto* number = std::get_if<uint32_t>(&data)) {
    const DWORD dword = *number;
    value.type = REG_DWORD;
    value.data.resize(4);
    // The four bytes keep the host's order: on a little-endian host 1 becomes 01 00 00 00.
    memcpy(value.data.data(), &dword, 4);
  } else if (const auto* text = std::get_if<std::string>(&data)) {
    value.type = REG_SZ;
    value.data.assign(text->begin(), text->end());
    // A REG_SZ value is stored with its terminating zero, so "abc" takes four bytes; without it
    // the literal would be one byte shorter than a string stored that way.
    value.data.push_back(0);
  } else {
    value.type = REG_BINARY;
    value.data = std::get<std::vector<uint8_t>>(data);
  }
  return value;
}

// nullopt when the mapping's first words are `wanted`, else the words it holds in hex, or that it
// is shorter.
std::optional<std::string> other_words(Section& section, const std::vector<uint32_t>& wanted) {
  std::string found;
  bool same = true;
  for (size_t i = 0; i < wanted.size(); ++i) {
    uint32_t word = 0;
    // The bound is tested before the copy, since word i ends at byte (i + 1) * 4. A mapping of 10
    // bytes yields two words, and a third wanted word (12 > 10) ends in this message, whatever the
    // first two held.
    if ((i + 1) * 4 > section.size_bytes())
      return "the mapping holds only " + std::to_string(section.size_bytes()) + " bytes";
    memcpy(&word, section.data() + i * 4, 4);
    char text[16];
    snprintf(text, sizeof text, "0x%08X", word);
    found += (found.empty() ? "" : " ") + std::string(text);
    // A mismatch does not end the loop, so the message can show the whole run of words and not
    // just the first wrong one. An empty `wanted` leaves `same` true and matches.
    if (word != wanted[i]) same = false;
  }
  if (same) return std::nullopt;
  return "the words are " + found;
}

}  // namespace

// ---- expecting and waiting ------------------------------------------------------------------------

void expect_holds(Parts& parts, const Command& command) {
  // Called for its demand that a machine exists; the reference it returns is not needed here.
  parts.stage.need_machine();
  if (const auto found = command.entry->check(parts, command))
    failed(command, "expectation failed: `" + command.source + "`\n  found: " + *found);
}

void Expectations::wait(const Command&, const Wait& args) {
  // The stop condition stays false, so nothing the machine does can cut the wait short of its
  // time.
  screen_.pass_time(stage_.need_machine(), args.ms, [] { return false; });
}

// Looks once before time passes, then while it passes, and once more at the end. The nested
// command is judged by its own entry, so whatever `expect` can check this way can also be waited
// for.
void wait_until(Parts& parts, const Command& c, const WaitUntil& args) {
  Machine& m = parts.stage.need_machine();
  const Command& until = *args.until;
  const auto check = [&] { return until.entry->check(parts, until); };
  // A first look reports expectations that cannot be checked at all.
  if (!check()) return;
  parts.screen.pass_time(m, args.within_ms, [&] { return !check().has_value(); });
  // The verdict comes from a fresh look and not from how the wait ended, so a condition that
  // becomes true right at the limit still counts, and the message describes the state at that
  // moment.
  if (const auto found = check())
    failed(c, "still not true after " + format_ms(args.within_ms) + ": `" + c.source + "`\n  found: " + *found);
}

// ---- the hardware -------------------------------------------------------------------------------

std::optional<std::string> Expectations::docked(const Command&) { return dock_state(true); }

std::optional<std::string> Expectations::undocked(const Command&) { return dock_state(false); }

// Serves both directions by comparing two booleans. With `docked` false and the notebook on a
// station, true == false does not hold, so the station's name is reported; a null station reaches
// the last line only when docking was expected.
std::optional<std::string> Expectations::dock_state(bool docked) {
  const notebook::Station* on = stage_.hardware().docked_station();
  if ((on != nullptr) == docked) return std::nullopt;
  return on ? "the notebook is on " + quote(on->name) : std::string("the notebook is not on a docking station");
}

std::optional<std::string> Expectations::device(const Command& c, const ExpectDevice& args) {
  devices_.need_description(c, args.device);
  const notebook::DeviceState state = stage_.sim->system().pnp().state(args.device);
  // The comparison is between words, so the scenario must use the spelling that `to_string` gives
  // a state. Absence is one of those states and needs no separate test.
  if (args.state == notebook::to_string(state)) return std::nullopt;
  return state == notebook::DeviceState::absent ? std::string("the device has no device node (absent)")
                                                : "the device is " + std::string(notebook::to_string(state));
}

namespace {

// What the Swapbay holds, for an expectation that does not hold.
std::string bay_text(const notebook::Bay& bay) {
  // The drive is tested first because its description is read below; an empty bay has no lock to
  // describe.
  const notebook::Device* drive = bay.drive();
  if (!drive) return "the Swapbay is empty";
  return "the Swapbay holds " + quote(drive->description) +
         (bay.locked() ? ", locked: it waits for its password" : ", unlocked") +
         (bay.leaving() ? "; its lever is pulled and it is leaving" : "");
}

// Judges the bay's own states. `bay` handles the firmware and password counts before it calls
// this, so the default case is left to compare the drive's description.
bool bay_is(const notebook::Bay& bay, const ExpectBay& args) {
  const notebook::Device* drive = bay.drive();
  switch (args.check) {
    case BayCheck::empty: return !drive;
    case BayCheck::locked: return drive && bay.locked();
    // An empty bay is neither locked nor unlocked: both cases ask for a drive first.
    case BayCheck::unlocked: return drive && !bay.locked();
    case BayCheck::leaving: return bay.leaving();
    default: return drive && drive->description == args.drive;
  }
}

std::optional<std::string> other_count(int found, uint32_t wanted, const std::string& what) {
  // Widening to 64 bits keeps the sign. Compared as 32-bit unsigned, a found count of -1 would
  // equal a wanted 4294967295.
  if (found == static_cast<int64_t>(wanted)) return std::nullopt;
  return what + " " + std::to_string(found);
}

}  // namespace

// The bay is the hardware's; the firmware is as the maker's components reach it.
std::optional<std::string> Expectations::bay(const Command& c, const ExpectBay& args) {
  Machine& m = stage_.need_booted(c);
  const notebook::Bay* bay = stage_.sim->system().bay();
  // A notebook with no bay can neither meet nor miss the expectation, so this is an error and not
  // a finding. The code below dereferences `bay` and relies on `error` not returning.
  if (!bay) error(c, "this notebook has no Swapbay");
  const notebook::BayFirmware& firmware = m.extension<notebook::BayFirmware>();
  switch (args.check) {
    case BayCheck::hot_swap:
      if (firmware.hot_swap_events() == args.on) return std::nullopt;
      return std::string("the firmware's hot-swap events are ") + (firmware.hot_swap_events() ? "on" : "off");
    case BayCheck::reports:
      return other_count(firmware.device_reports(), args.count, "the device reports asked of the firmware are");
    case BayCheck::refused:
      return other_count(bay->refused_passwords(), args.count, "the wrong passwords the drive refused are");
    default: return bay_is(*bay, args) ? std::nullopt : std::optional<std::string>(bay_text(*bay));
  }
}

// Tests attachment first, then mode, then position, and reports the first difference. A detached
// adapter has no current mode worth comparing, so the order matters.
std::optional<std::string> Expectations::display(const Command& c, const ExpectDisplay& args) {
  const gdi::Adapter& adapter = devices_.need_adapter(c, args.adapter);
  if (args.detached)
    return adapter.current.attached ? std::optional<std::string>(adapter.name + " is attached to the desktop at " +
                                                                 mode_text(adapter.current.mode))
                                    : std::nullopt;
  if (!adapter.current.attached)
    return adapter.name + " is detached from the desktop: it has no current mode (its registry mode is " +
           mode_text(adapter.registry.mode) + ")";
  const gdi::DisplayMode wanted{static_cast<DWORD>(args.width), static_cast<DWORD>(args.height),
                                static_cast<DWORD>(args.bits_per_pixel), static_cast<DWORD>(args.hertz)};
  if (adapter.current.mode != wanted)
    return "the current mode of " + adapter.name + " is " + mode_text(adapter.current.mode);
  const POINTL at = adapter.current.position;
  // The position is optional in the command; left out, the adapter may sit anywhere on the
  // desktop.
  if (args.position && (at.x != args.position->first || at.y != args.position->second))
    return adapter.name + " is at " + std::to_string(at.x) + "," + std::to_string(at.y) + " on the desktop";
  return std::nullopt;
}

namespace {

constexpr const char* kProfilesKey = "Software\\Quilmet\\QXERzCtl\\Profiles";
// A record is the DEVMODEA structure followed by one byte that tells whether the adapter was
// attached.
constexpr size_t kProfileRecordSize = sizeof(DEVMODEA) + 1;

// A profile's value name: the adapter's device name, ":", the monitor's device ID, each "\" as "_".
std::string profile_value_prefix(const std::string& adapter) {
  // For "\\.\DISPLAY1" the prefix is "__._DISPLAY1:". The colon closes the name, so the values of
  // DISPLAY10 do not match the prefix of DISPLAY1.
  std::string prefix = adapter + ":";
  std::replace(prefix.begin(), prefix.end(), '\\', '_');
  return prefix;
}

// "1280x1024 32 60 attached" for a 157-byte mode record, else what the value is instead.
std::string profile_record_text(const RegistryValue& value) {
  // Type and size are both settled before the copy below, which reads sizeof(DEVMODEA) bytes from
  // the data.
  if (value.type != REG_BINARY || value.data.size() != kProfileRecordSize)
    return "not a mode record (type " + std::to_string(value.type) + ", " + std::to_string(value.data.size()) + " bytes)";
  DEVMODEA mode;
  memcpy(&mode, value.data.data(), sizeof mode);
  // The attachment word must stay last and be preceded by a space, because `profile` cuts the text
  // at its last space to compare the mode and the attachment separately.
  return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + " " +
         std::to_string(mode.dmBitsPerPel) + " " + std::to_string(mode.dmDisplayFrequency) + " " +
         (value.data.back() ? "attached" : "detached");
}

}  // namespace

// With no adapter named, this asks just whether the profile's key exists. With one, it looks for a
// record of that adapter holding the wanted mode.
std::optional<std::string> Expectations::profile(const Command& c, const ExpectProfile& args) {
  RegistryStore& registry = stage_.need_machine().registry();
  const std::string path = std::string(kProfilesKey) + "\\" + args.name;
  const RegistryKeyPtr key = registry.find(registry.local_machine(), path);
  if (args.adapter.empty()) {
    if ((key != nullptr) == args.present) return std::nullopt;
    return key ? "the profile is there" : "no key HKLM\\" + path;
  }
  // The adapter is resolved before the missing key is reported, since the values are named after
  // the adapter's device name and not after the word the scenario uses.
  const std::string prefix = profile_value_prefix(devices_.need_adapter(c, args.adapter).name);
  if (!key) return "no key HKLM\\" + path;
  const std::string wanted = std::to_string(args.width) + "x" + std::to_string(args.height) + " " +
                       std::to_string(args.bits_per_pixel) + " " + std::to_string(args.hertz);
  std::vector<std::string> records;
  for (const RegistryValue& value : key->values) {
    // Several values can share the prefix, one per monitor ID. One that matches is enough; the
    // others are collected for the message.
    if (value.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string text = profile_record_text(value);
    // "1280x1024 32 60 attached" splits into "1280x1024 32 60" and "attached". The text for a
    // value that is no mode record starts with "not", so it cannot equal the wanted mode, which
    // starts with a number.
    const size_t last = text.rfind(' ');
    if (text.substr(0, last) == wanted &&
        (!args.attached || text.substr(last + 1) == (*args.attached ? "attached" : "detached")))
      return std::nullopt;
    records.push_back(quote(value.name) + ": " + text);
  }
  if (records.empty()) return "the profile has no record of " + prefix + "...";
  return "the profile holds " + listed(records);
}

std::optional<std::string> Expectations::power(const Command&, const ExpectPower& args) {
  const std::string found = power_state_word(stage_.need_machine());
  if (found == args.state) return std::nullopt;
  return "the machine is " + found;
}

std::optional<std::string> Expectations::undock_button(const Command&, const ExpectUndockButton& args) {
  const DWORD session = args.session.value_or(stage_.console());
  const shell::Shell& explorer = shell::shell(stage_.need_machine());
  // A session without a shell fails the expectation even when the button should be hidden, so a
  // shell that did not start is not taken for a hidden button.
  if (!explorer.session(session)) return "no shell runs in session " + std::to_string(session);
  const bool shown = explorer.undock_button_shown(session);
  if (shown == args.shown) return std::nullopt;
  // Reached after a mismatch, this gives the missing Start menu as the reason in place of the
  // button's state.
  if (!explorer.start_menu(session)) return "the shell of session " + std::to_string(session) + " has no Start menu";
  return shown ? "the undock button is shown" : "the undock button is hidden";
}

// ---- the registry, the files, named objects -------------------------------------------------

std::optional<std::string> Expectations::registry(const Command&, const ExpectRegistry& args) {
  RegistryStore& registry = stage_.need_machine().registry();
  if (args.key_present) {
    const bool there = find_key(*stage_.machine, args.key) != nullptr;
    if (there == *args.key_present) return std::nullopt;
    return there ? std::string("the key is there") : "no key " + args.key;
  }
  const auto value = registry.get_value(args.key, args.value);
  // Without data the value is expected to be missing, so finding one is the failure. A missing key
  // satisfies this as well.
  if (!args.data) return value ? std::optional<std::string>("the value is " + describe_value(*value)) : std::nullopt;
  // Tells a missing value from a missing key, since the two point to different causes.
  if (!value) return registry.key_exists(args.key) ? "the key has no value " + quote(args.value) : "no key " + args.key;
  if (same_registry_value(*value, registry_value(*args.data))) return std::nullopt;
  return "the value is " + describe_value(*value);
}

std::optional<std::string> Expectations::shortcut(const Command&, const ExpectShortcut& args) {
  Machine& m = stage_.need_machine();
  const std::string path = std::string(kCommonStartMenu) + "\\" + args.name + ".lnk";
  const std::string programs = std::string(kCommonStartMenu) + "\\Programs\\" + args.name + ".lnk";
  // Either place will do, the top of the common Start menu or its Programs folder. Expecting
  // absence therefore needs both to be empty.
  const bool present = m.files().exists(path) || m.files().exists(programs);
  if (present == args.present) return std::nullopt;
  return present ? "the shortcut is there" : "no " + path;
}

std::optional<std::string> Expectations::file(const Command&, const ExpectFile& args) {
  Machine& m = stage_.need_machine();
  const bool present = m.files().exists(args.path);
  if (args.state == FileState::contains) {
    // A missing file is reported before reading, because `readable_file_text` would turn it into
    // empty text.
    if (!present) return std::string("no such file");
    const std::string text = readable_file_text(m, args.path);
    if (text.find(args.text) != std::string::npos) return std::nullopt;
    // The search above ran over the full text; the cut at 400 characters shortens the message
    // alone.
    return "the file holds " + quote(text.size() > 400 ? text.substr(0, 400) + "..." : text);
  }
  if (present == (args.state == FileState::present)) return std::nullopt;
  return present ? "the file is there" : "no such file";
}

std::optional<std::string> Expectations::event(const Command&, const ExpectEvent& args) {
  const DWORD session = stage_.console();
  // The name is resolved as seen from the console session, giving a directory and the name within
  // it. The directory can be null, and the object then counts as absent.
  auto [directory, bare] = stage_.need_machine().resolve_object_name(object_name(stage_, args.name), session);
  const ObjectPtr object = directory ? directory->find(bare) : nullptr;
  auto event = std::dynamic_pointer_cast<Event>(object);
  // An object of another kind under this name is reported even when the scenario expects `absent`:
  // the name is taken, though not by an event.
  if (object && !event) return "the name belongs to a " + std::string(object->kind_name());
  const std::string found = !event ? "absent" : event->state() ? "set" : "clear";
  if (found == args.state) return std::nullopt;
  return "the event is " + found;
}

std::optional<std::string> Expectations::mapping(const Command&, const ExpectMapping& args) {
  const DWORD session = stage_.console();
  auto [directory, bare] = stage_.need_machine().resolve_object_name(object_name(stage_, args.name), session);
  const ObjectPtr object = directory ? directory->find(bare) : nullptr;
  auto section = std::dynamic_pointer_cast<Section>(object);
  // The cast gives null both for no object and for an object of another kind, and the message
  // tells them apart. With no words listed, a mapping that exists is enough.
  if (!section) return object ? "the name belongs to a " + std::string(object->kind_name()) : "no such mapping";
  return other_words(*section, args.words);
}

// ---- services, processes, the event log, the trace --------------------------------------------

// `absent` asks the database itself, so an unknown name is no error there.
std::optional<std::string> Expectations::service(const Command& c, const ExpectService& args) {
  Machine& m = stage_.need_machine();
  if (args.state == "absent") {
    // A service marked for deletion is still found in the database and so counts as there; the
    // message adds the mark to explain why it lingers.
    const services::ServicePtr service = m.extension<services::ServiceControlManager>().find(args.service);
    if (!service) return std::nullopt;
    return "the service is there, " + std::string(service_state_word(service->status.dwCurrentState)) +
           (service->marked_for_delete ? ", marked for deletion" : "");
  }
  const std::string found = service_state_word(need_service(c, m, args.service)->status.dwCurrentState);
  if (found == args.state) return std::nullopt;
  return "the service is " + found;
}

// The setup's exit code as its caller reads it, signed: -1 (0xFFFFFFFF) when removal stopped.
std::optional<std::string> Expectations::setup(const Command& c, const ExpectSetup& args) {
  Machine& m = stage_.need_machine();
  if (!stage_.setup_process) error(c, "no setup was started: `setup install` or `setup remove` starts one");
  const Process* process = m.find_process(*stage_.setup_process);
  // A running setup satisfies an expectation that it has not ended. Past this line the process has
  // exited, so its exit code can be read.
  if (!process->exited()) return args.ended ? std::optional<std::string>("the setup is still running") : std::nullopt;
  const int32_t code = static_cast<int32_t>(process->exit_code());
  // Without an exit code in the command, any ending will do. When the setup should still be
  // running, this test fails and the message below gives the code.
  if (args.ended && (!args.exit_code || *args.exit_code == code)) return std::nullopt;
  char hex[16];
  snprintf(hex, sizeof hex, "0x%08X", process->exit_code());
  return "the setup ended with exit code " + std::to_string(code) + (code < 0 ? " (" + std::string(hex) + ")" : "");
}

// Installed and removed are not opposites. One asks that nothing is missing, the other that
// nothing is left, so a half-removed suite can fail both.
std::optional<std::string> Expectations::suite(const Command&, const ExpectSuite& args) {
  Machine& m = stage_.need_machine();
  if (args.installed) {
    const std::vector<std::string> missing = suite_missing(m);
    if (missing.empty()) return std::nullopt;
    return "the suite is not installed: missing " + listed(missing);
  }
  const std::vector<std::string> left = suite_left(m);
  if (left.empty()) return std::nullopt;
  return "the suite is not removed: " + listed(left);
}

std::optional<std::string> Expectations::process(const Command&, const ExpectProcess& args) {
  Machine& m = stage_.need_machine();
  std::vector<std::string> there;
  for (Process* process : m.processes()) {
    // A process that has exited can still be in the list, but it does not count as running and is
    // left out of the message.
    if (process->exited()) continue;
    if (args.session && process->session_id() != *args.session) continue;
    // Names are compared without regard to case, and the first match decides the answer either
    // way. Names that do not match are kept for the message.
    if (lower(process->image_name()) == lower(args.image))
      return args.running ? std::nullopt
                          : std::optional<std::string>("it runs as process " + std::to_string(process->id()));
    there.push_back(process->image_name());
  }
  if (!args.running) return std::nullopt;
  return "no such process; the processes are: " + (there.empty() ? std::string("none") : listed(there));
}

std::optional<std::string> Expectations::event_log(const Command&, const ExpectEventLog& args) {
  std::string there;
  for (const eventlog::Entry& entry : eventlog::event_log(stage_.need_machine()).entries()) {
    if (lower(entry.source) != lower(args.source)) continue;
    std::string text;
    // The entry's strings are joined with spaces before the search, so "a" and "b" read as "a b"
    // and the wanted text may span two of them.
    for (const std::string& part : entry.strings) text += (text.empty() ? "" : " ") + part;
    if (text.find(args.text) != std::string::npos) return std::nullopt;
    // The low 16 bits hold the event's code, the upper bits its severity and facility: 0xC0001B58
    // is shown as event 7000.
    there += "\n    event " + std::to_string(entry.event_id & 0xFFFF) + ": " + quote(text);
  }
  return "the entries of " + args.source + " are:" + (there.empty() ? " none" : there);
}

// The runner's own lines (the scenario's commands, this one among them) do not count.
std::optional<std::string> Expectations::trace(const Command&, const ExpectTrace& args) {
  bool there = false;
  // The runner traces the commands it plays, and this command's line contains the wanted text.
  // Without the second test the expectation would find itself.
  for (const std::string& line : stage_.need_machine().trace().lines())
    if (line.find(args.text) != std::string::npos && line.find(" runner: line ") == std::string::npos) there = true;
  // Holds when exactly one of the two is true: the text is there and wanted, or missing and
  // expected to be absent.
  if (there != args.absent) return std::nullopt;
  return there ? "a trace line contains it" : "no trace line contains it";
}

}  // namespace ambrix::sim::runner

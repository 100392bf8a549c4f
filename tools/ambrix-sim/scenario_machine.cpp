// The reference's setup commands for the notebook's hardware, before or after `boot`: station,
// device, wmi, firmware, power, battery and ac. Each entry is its help, its parser and what plays it.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;

// station "NAME" latch jammed|free
void parse_station_latch(Cursor& in, Command& c) {
  // One reference entry covers both forms of `station`; the kind records which of them was
  // written.
  c.kind = "station latch";
  StationLatch args{in.string("a station name")};
  in.expect("latch", "after the station name");
  // Only `jammed` gives true, so `free` is the same command with the flag cleared, and a latch can
  // be jammed and freed repeatedly in a scenario.
  args.jammed = in.choice({"jammed", "free"}, "`jammed` or `free`") == "jammed";
  c.args = args;
}

// station add NAME id N serial N [needs-dock-control]
void parse_station_add(Cursor& in, Command& c) {
  // Every `station` that does not start with a quoted string ends up here, so this is also where a
  // misspelt `add` is reported.
  in.expect("add", "after `station`");
  c.kind = "station add";
  // The name may be bare here because `add` has already settled the form; parse_station_latch
  // needs the quotes to be recognised at all.
  StationAdd args{in.string_or_word("a station name")};
  in.expect("id", "after the station name");
  // The words `id` and `serial` are both required, which keeps the two numbers from being swapped
  // unnoticed: `id 0x00002B3C serial 0x0000BEEF` gives dock id 0x2B3C and serial number 0xBEEF.
  args.dock_id = in.number32("a dock id");
  in.expect("serial", "after the dock id");
  args.serial_number = in.number32("a serial number");
  // The options have a fixed order. `needs-dock-control` is looked for once, before the monitor,
  // and would not be recognised after it.
  args.needs_dock_control = in.accept("needs-dock-control");
  // There are three outcomes: no monitor, a monitor of another model, or neither word, which
  // leaves the fields alone and so gives the station the default monitor.
  if (in.accept("no-monitor")) {
    args.no_monitor = true;
  } else if (in.accept("monitor")) {
    // The loop after the model treats everything up to the end of the statement as sizes, so
    // nothing can follow them. This is the one call that passes true to display_size, and the one
    // form whose help allows `@HZ` after a size: `1024x768@75 1600x1200` gives two entries.
    args.monitor_model = in.string("the monitor's model");
    while (!in.done()) args.monitor_sizes.push_back(display_size(in, true));
    // A model without sizes would be a monitor that can show nothing, so `monitor "AMB1600"` alone
    // is an error at parse time.
    if (args.monitor_sizes.empty()) fail("expected the sizes the monitor shows after its model");
  }
  c.args = args;
}

// Only looks at the first token and leaves it for the parser it chooses. The latch form starts
// with a quoted name and the other with the bare word `add`, so one token is enough to tell them
// apart.
void parse_station(Cursor& in, Command& c) {
  if (in.peek_kind(TokenKind::string)) parse_station_latch(in, c);
  else parse_station_add(in, c);
}

// ---- device "DESC" VERB ... ----------------------------------------------------------------------

CommandArgs device_fault(Cursor& in, std::string device) {
  // The fault is stored as one value per command. Several faults on a device take several
  // commands, since each adds to those already set and `none` clears them.
  return DeviceFaultSet{std::move(device), in.choose(kDeviceFaults, "a fault")};
}

// The device has already been read by parse_device, so only `on` or `off` remains.
CommandArgs device_wake(Cursor& in, std::string device) { return DeviceWake{std::move(device), on_or_off(in)}; }

// As Device Manager does it.
CommandArgs device_disable(Cursor&, std::string device) { return DeviceEnable{std::move(device), false}; }

// Enabling and disabling store the same type and differ only in its flag, which is why a single
// player, Devices::enable, serves both verbs.
CommandArgs device_enable(Cursor&, std::string device) { return DeviceEnable{std::move(device), true}; }

using DeviceVerb = CommandArgs (*)(Cursor& in, std::string device);
// Unlike the verbs of `bay`, these functions return their arguments instead of writing to the
// command, because the device description stands before the verb and has to be handed to them.
constexpr std::array<Word<DeviceVerb>, 4> kDeviceVerbs = {
    {{"fault", device_fault}, {"wake", device_wake}, {"disable", device_disable}, {"enable", device_enable}}};

// The description is read first, then the verb, which is the order of the statement. `device "USB
// Keyboard" wake on` gives the kind `device wake` and the arguments made by device_wake.
void parse_device(Cursor& in, Command& c) {
  std::string device = in.string("the device description");
  const Word<DeviceVerb>& verb = in.choose_word(kDeviceVerbs, "`fault`, `wake`, `disable` or `enable`");
  // The table entry supplies both the word for the kind and the function to call, so the name of
  // the command cannot drift from the verb that was matched.
  c.kind = std::string("device ") + verb.text;
  // The description is moved into the verb's function and is not usable in this function
  // afterwards.
  c.args = verb.value(in, std::move(device));
}

// ---- display "DEVICE" VERB ... ------------------------------------------------------------------

CommandArgs display_mode(Cursor& in, std::string adapter) {
  // Mode, attach and detach share DisplayChange, and DisplayAct says which fields count: the size,
  // depth and rate are filled in only here, and the position only by display_attach.
  DisplayChange args{std::move(adapter), DisplayAct::mode};
  // For `mode 1280x1024 32 60` this gives width 1280 and height 1024, and the two numbers that
  // follow become the depth and the refresh rate. All of them are required.
  const MonitorSizeArg size = display_size(in);
  args.width = size.width;
  args.height = size.height;
  args.bits_per_pixel = in.number32("the bits per pixel");
  args.hertz = in.number32("the refresh rate in Hz");
  return args;
}

// attach [at X,Y]
CommandArgs display_attach(Cursor& in, std::string adapter) {
  DisplayChange args{std::move(adapter), DisplayAct::attach};
  // Without `at` the position stays unassigned, which the help describes as attaching the display
  // where it was last; it does not mean 0,0.
  if (!in.accept("at")) return args;
  args.position = display_position(in);
  return args;
}

// Needs only the adapter and the act; the mode fields stay as constructed.
CommandArgs display_detach(Cursor&, std::string adapter) { return DisplayChange{std::move(adapter), DisplayAct::detach}; }

// refuse WxH|all|none
CommandArgs display_refuse(Cursor& in, std::string adapter) {
  // The two fixed words are tried before the size, so anything else is read as WxH. Exactly one of
  // the three applies: `refuse 1280x1024` fills in the size and leaves both flags alone, while
  // `all` and `none` leave the size alone.
  DisplayRefuse args{std::move(adapter)};
  if (in.accept("all")) {
    args.all = true;
  } else if (in.accept("none")) {
    // `none` has its own flag because it takes refusals back, whereas a size or `all` adds to
    // them.
    args.none = true;
  } else {
    const MonitorSizeArg size = display_size(in);
    args.width = size.width;
    args.height = size.height;
  }
  return args;
}

using DisplayVerb = CommandArgs (*)(Cursor& in, std::string adapter);
// `refuse` is in the same table although it stores DisplayRefuse rather than DisplayChange;
// CommandArgs can hold either, and the `display` entry below names a player for each.
constexpr std::array<Word<DisplayVerb>, 4> kDisplayVerbs = {{{"mode", display_mode},
                                                             {"attach", display_attach},
                                                             {"detach", display_detach},
                                                             {"refuse", display_refuse}}};

// Works as parse_device does: adapter, verb, then what the verb itself reads. A new verb needs a
// row in the table, its word in the message here, its form in the help, and a player if it stores
// a new type.
void parse_display(Cursor& in, Command& c) {
  std::string adapter = in.string("the display device");
  const Word<DisplayVerb>& verb = in.choose_word(kDisplayVerbs, "`mode`, `attach`, `detach` or `refuse`");
  c.kind = std::string("display ") + verb.text;
  c.args = verb.value(in, std::move(adapter));
}

// ---- the rest ----------------------------------------------------------------------------------------

void parse_wmi(Cursor& in, Command& c) {
  // `slow` is the only form of `wmi`, but it is still required, so the duration never stands
  // without a word that says what it means.
  in.expect("slow", "after `wmi`");
  c.kind = "wmi slow";
  c.args = WmiSlow{in.duration("a time per instance")};
}

void parse_control_driver(Cursor& in, Command& c) {
  in.expect("dock-events", "after `control-driver`");
  // The flag is true for the fault and false for `normal`, so the same command both starts and
  // ends it.
  c.args = ControlDriverFault{in.choice({"ignore-close", "normal"}, "`ignore-close` or `normal`") == "ignore-close"};
}

void parse_firmware(Cursor& in, Command& c) {
  // The choice has one word and its result is dropped: it only makes sure that the switch is
  // named. A second switch would have to keep the result, because FirmwareSwitch holds nothing but
  // on or off.
  in.choice({"docking-service"}, "a firmware switch");
  c.args = FirmwareSwitch{on_or_off(in)};
}

void parse_power(Cursor& in, Command& c) {
  // The first flag says which kind of sleep is meant and the second whether it is allowed, so
  // `power hibernate denied` gives true, false. The two choices are read in this order because
  // braces evaluate from left to right. Each command sets one of the two policies.
  c.args = PowerSetting{in.choice({"standby", "hibernate"}, "a power state") == "hibernate",
                        in.choice({"allowed", "denied"}, "`allowed` or `denied`") == "allowed"};
}

void parse_battery(Cursor& in, Command& c) {
  // The level is taken as a plain word first, since it may be one of two names or a number with a
  // percent sign.
  const std::string text = in.word("a level such as 80%, `none` or `unknown`");
  if (text == "none" || text == "unknown") {
    // Neither state has a number, so the level field is left out of the initializer. A missing
    // battery and an unknown level remain different states.
    c.args = BatteryLevel{text == "none" ? BatteryState::none : BatteryState::unknown};
    return;
  }
  // The length is tested before the last character is looked at, and a lone `%` is turned away
  // because no digits would be left. `9%` is cut to `9` and gives 9; `80` without the sign gives
  // no value and fails on the next line.
  const auto value =
      text.size() > 1 && text.back() == '%' ? to_number(text.substr(0, text.size() - 1)) : std::nullopt;
  // Tests for a missing value before reading it. Both ends are allowed, so `0%` and `100%` pass
  // and `101%` does not; the limit also ensures that the conversion to int below loses nothing.
  if (!value || *value > 100) fail("expected a level from 0% to 100%, `none` or `unknown`, found `" + text + "`");
  c.args = BatteryLevel{BatteryState::level, static_cast<int>(*value)};
}

// There is no name to read: the setting is about the one adapter and holds for all docking
// stations together.
void parse_ac(Cursor& in, Command& c) { c.args = AcPower{on_or_off(in)}; }

}  // namespace

// Ties each parser to the players for the argument types it can store, in the same way as
// hardware_commands. `device` needs three players for its four verbs, because `disable` and
// `enable` share one type, and `display` needs two. The parsers for device, display and power can
// have the same names as those in scenario_expect_state.cpp because both sets are in unnamed
// namespaces.
std::vector<CommandEntry> machine_commands() {
  return {
      {{"station",
        {R"(station add NAME id N serial N [needs-dock-control] [monitor "MODEL" WxH[@HZ]...|no-monitor])",
         R"(station "NAME" latch jammed|free)"},
        "Adds a docking station with that dock id and serial number, carrying the default station's devices, before "
        "or after `boot` (with `needs-dock-control` the two read 0 until the firmware's dock control is on); or jams "
        "a station's latch, so that it does not release the notebook, or frees it. `boot docked NAME` or `dock NAME` "
        "puts the notebook on a station. A station's monitor is Station A's (model `AMB1280`, 640x480 to 1280x1024 "
        "at 60 Hz) unless `monitor` names another model and the sizes it shows (60 Hz unless `@HZ`), or "
        "`no-monitor` leaves its monitor connector empty.",
        R"(station add "Station B" id 0x00002B3C serial 0x0000BEEF monitor "AMB1600" 1024x768@75 1600x1200)",
        "2 when `add` names a station that exists already, or `latch` one that does not"},
       parse_station, play_with<&runner::Hardware::add_station, &runner::Hardware::latch>},
      {{"device",
        {R"(device "DESC" fault refuse-stop|refuse-remove|refuse-enable|none)", R"(device "DESC" wake on|off)",
         R"(device "DESC" disable|enable)"},
        "`fault` and `wake` act at any time on every device with that description, on the notebook and on each "
        "station: a fault adds to those the device has (`refuse-stop` vetoes a disable, `refuse-remove` a removal or "
        "an eject, `refuse-enable` fails its start) until `none` clears them, and `wake` sets whether the device may "
        "wake the machine. `disable` and `enable` act on its first device node as a person does in Device Manager.",
        R"(device "USB Keyboard" fault refuse-stop)",
        "1 when Device Manager cannot disable or enable the device, or it has no device node; 2 when no device has "
        "that description (the error lists them all), `wake on` names a device that cannot wake the machine, or "
        "`disable` or `enable` comes before `boot`"},
       parse_device, play_with<&runner::Devices::fault, &runner::Devices::wake, &runner::Devices::enable>},
      {{"display",
        {R"(display "DEVICE" mode WxH BPP HZ)", R"(display "DEVICE" attach [at X,Y])", R"(display "DEVICE" detach)",
         R"(display "DEVICE" refuse WxH|all|none)"},
        R"(What a person does in Display Properties, on the display adapter DEVICE (`"\\.\DISPLAY2"` as Windows )"
        R"(names it, or `"DISPLAY2"`): `mode` sets its resolution, depth and refresh rate, `attach` extends the )"
        R"(desktop onto it (where it was last, or at X,Y), `detach` takes it off the desktop; each is stored and )"
        R"(applied at once, and the windows hear of it. `refuse` is a fault of the display driver, at any time: it )"
        R"(refuses to set that size on the adapter (adding to the sizes it refuses), or any change there (`all`), )"
        R"(until `none`.)",
        R"(display "\\.\DISPLAY2" mode 1280x1024 32 60)",
        "1 when Windows refuses the change (its DISP_CHANGE code is printed); 2 when DEVICE is not a display adapter, "
        "or a change comes before `boot`"},
       parse_display, play_with<&runner::Devices::display, &runner::Devices::refuse_display>},
      {{"wmi",
        {"wmi slow DURATION"},
        R"(The WMI provider of the devices' wake settings, `MSPower_DeviceWakeEnable` in `Root\Wmi`, hands out each )"
        R"(instance DURATION after the last, so that a program that enumerates them takes longer.)",
        "wmi slow 2s",
        "2 when the machine has no such provider: before `boot`, or `without wmi`"},
       parse_wmi, play_with<&runner::Devices::slow_wmi>},
      {{"control-driver",
        {"control-driver dock-events ignore-close|normal"},
        "A fault of the maker's control driver: with `ignore-close` its pending dock-event requests stay pending when "
        "their handle closes, so the dock service's dock I/O threads never end by themselves and its stop has to "
        "terminate them after eleven seconds; `normal` ends the fault for requests made from then on.",
        "control-driver dock-events ignore-close",
        "2 when the machine has no control driver (`without control-driver`)"},
       parse_control_driver, play_with<&runner::Hardware::control_driver>},
      {{"firmware",
        {"firmware docking-service on|off"},
        "Sets the firmware's docking-service switch, which the suite's installation turns on. The dock service reads "
        "it when it starts: finding it off, the service turns it on and stops, so that its next start runs.",
        "firmware docking-service off",
        kCannotFail},
       parse_firmware, play_with<&runner::Hardware::firmware>},
      {{"power",
        {"power standby|hibernate allowed|denied"},
        "Sets the power policy: whether the machine may stand by, and whether it may hibernate (both are allowed on "
        "the default machine). A sleep the policy denies leaves the machine awake, and the dock service offers "
        "\"Eject PC and Sleep\" only while standby is allowed.",
        "power hibernate denied",
        kCannotFail},
       parse_power, play_with<&runner::PowerButton::policy>},
      {{"battery",
        {"battery N%|none|unknown"},
        "Sets the battery's level (80% on the default machine), takes the battery out, or makes its level unknown, "
        "at any time. The system hears of it at once, with the AC line of that moment.",
        "battery 9%",
        kCannotFail},
       parse_battery, play_with<&runner::PowerButton::battery>},
      {{"ac",
        {"ac on|off"},
        "Plugs the AC adapter into the docking stations or unplugs it, at any time. The notebook has AC power exactly "
        "while it sits on a station and the adapter is plugged in.",
        "ac off",
        kCannotFail},
       parse_ac, play_with<&runner::PowerButton::ac>},
  };
}

}  // namespace ambrix::sim

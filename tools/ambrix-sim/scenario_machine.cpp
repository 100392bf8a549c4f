// The reference's setup commands for the notebook's hardware, before or after `boot`: station,
// device, wmi, firmware, power, battery and ac. Each entry is its help, its parser and what plays it.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;

// station "NAME" latch jammed|free
void parse_station_latch(Cursor& in, Command& c) {
  c.kind = "station latch";
  StationLatch args{in.string("a station name")};
  in.expect("latch", "after the station name");
  args.jammed = in.choice({"jammed", "free"}, "`jammed` or `free`") == "jammed";
  c.args = args;
}

// station add NAME id N serial N [needs-dock-control]
void parse_station_add(Cursor& in, Command& c) {
  in.expect("add", "after `station`");
  c.kind = "station add";
  StationAdd args{in.string_or_word("a station name")};
  in.expect("id", "after the station name");
  args.dock_id = in.number32("a dock id");
  in.expect("serial", "after the dock id");
  args.serial_number = in.number32("a serial number");
  args.needs_dock_control = in.accept("needs-dock-control");
  c.args = args;
}

void parse_station(Cursor& in, Command& c) {
  if (in.peek_kind(TokenKind::string)) parse_station_latch(in, c);
  else parse_station_add(in, c);
}

// ---- device "DESC" VERB ... ----------------------------------------------------------------------

CommandArgs device_fault(Cursor& in, std::string device) {
  return DeviceFaultSet{std::move(device), in.choose(kDeviceFaults, "a fault")};
}

CommandArgs device_wake(Cursor& in, std::string device) { return DeviceWake{std::move(device), on_or_off(in)}; }

// As Device Manager does it.
CommandArgs device_disable(Cursor&, std::string device) { return DeviceEnable{std::move(device), false}; }

CommandArgs device_enable(Cursor&, std::string device) { return DeviceEnable{std::move(device), true}; }

using DeviceVerb = CommandArgs (*)(Cursor& in, std::string device);
constexpr std::array<Word<DeviceVerb>, 4> kDeviceVerbs = {
    {{"fault", device_fault}, {"wake", device_wake}, {"disable", device_disable}, {"enable", device_enable}}};

void parse_device(Cursor& in, Command& c) {
  std::string device = in.string("the device description");
  const Word<DeviceVerb>& verb = in.choose_word(kDeviceVerbs, "`fault`, `wake`, `disable` or `enable`");
  c.kind = std::string("device ") + verb.text;
  c.args = verb.value(in, std::move(device));
}

// ---- the rest ----------------------------------------------------------------------------------------

void parse_wmi(Cursor& in, Command& c) {
  in.expect("slow", "after `wmi`");
  c.kind = "wmi slow";
  c.args = WmiSlow{in.duration("a time per instance")};
}

void parse_control_driver(Cursor& in, Command& c) {
  in.expect("dock-events", "after `control-driver`");
  c.args = ControlDriverFault{in.choice({"ignore-close", "normal"}, "`ignore-close` or `normal`") == "ignore-close"};
}

void parse_firmware(Cursor& in, Command& c) {
  in.choice({"docking-service"}, "a firmware switch");
  c.args = FirmwareSwitch{on_or_off(in)};
}

void parse_power(Cursor& in, Command& c) {
  c.args = PowerSetting{in.choice({"standby", "hibernate"}, "a power state") == "hibernate",
                        in.choice({"allowed", "denied"}, "`allowed` or `denied`") == "allowed"};
}

void parse_battery(Cursor& in, Command& c) {
  const std::string text = in.word("a level such as 80%, `none` or `unknown`");
  if (text == "none" || text == "unknown") {
    c.args = BatteryLevel{text == "none" ? BatteryState::none : BatteryState::unknown};
    return;
  }
  const auto value =
      text.size() > 1 && text.back() == '%' ? to_number(text.substr(0, text.size() - 1)) : std::nullopt;
  if (!value || *value > 100) fail("expected a level from 0% to 100%, `none` or `unknown`, found `" + text + "`");
  c.args = BatteryLevel{BatteryState::level, static_cast<int>(*value)};
}

void parse_ac(Cursor& in, Command& c) { c.args = AcPower{on_or_off(in)}; }

}  // namespace

std::vector<CommandEntry> machine_commands() {
  return {
      {{"station",
        {"station add NAME id N serial N [needs-dock-control]", R"(station "NAME" latch jammed|free)"},
        "Adds a docking station with that dock id and serial number, carrying the default station's devices, before "
        "or after `boot` (with `needs-dock-control` the two read 0 until the firmware's dock control is on); or jams "
        "a station's latch, so that it does not release the notebook, or frees it. `boot docked NAME` or `dock NAME` "
        "puts the notebook on a station.",
        R"(station add "Station B" id 0x00002B3C serial 0x0000BEEF)",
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

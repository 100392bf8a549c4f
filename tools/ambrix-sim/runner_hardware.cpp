// The runner's hardware part: the docking stations and their latches, docking, the eject button,
// pulling the notebook off, the firmware's docking-service switch and the Swapbay; and what the
// notebook tells of every change of its hardware, whoever makes it, reported at the next look.
#include <algorithm>

#include "maker/maker.h"
#include "runner_lookup.h"
#include "runner_parts.h"

namespace ambrix::sim::runner {

namespace {

// Pads both numbers to eight hex digits, so dock id 0x1F shows as 0x0000001F. The text is 46
// characters long whatever the values, which leaves room for the terminating null in the 64-byte
// buffer; longer wording needs that sum done again.
std::string station_ids(uint32_t dock_id, uint32_t serial_number) {
  char text[64];
  snprintf(text, sizeof text, "(dock id 0x%08X, serial number 0x%08X)", dock_id, serial_number);
  return text;
}

// An event without a station gives an empty name, so the sentences built around it still form.
std::string station_name(const notebook::HardwareEvent& event) { return event.station ? event.station->name : ""; }

// Copies each device into a pair of path and description, so a list kept from an earlier look does
// not depend on the devices still being there. Both strings take part in comparisons: the same
// description at another path counts as another device.
std::vector<std::pair<std::string, std::string>> present_devices(notebook::Notebook& notebook) {
  std::vector<std::pair<std::string, std::string>> now;
  for (const notebook::PresentDevice& device : notebook.present_devices())
    now.emplace_back(device.path, device.device->description);
  return now;
}

// The descriptions of the devices in `these` that are not in `those`, joined by ", ".
std::string missing_from(const std::vector<std::pair<std::string, std::string>>& these,
                         const std::vector<std::pair<std::string, std::string>>& those) {
  // Two devices with the same description are both named, since the search compares whole pairs
  // and only the description is kept.
  std::vector<std::string> names;
  for (const auto& device : these)
    if (std::find(those.begin(), those.end(), device) == those.end()) names.push_back(device.second);
  return listed(names);
}

}  // namespace

// Takes the first snapshot of the devices, then listens for changes. The observer holds `this`, so
// the Hardware must stay alive and at its address for as long as the notebook can report an event.
void Hardware::watch() {
  // devices_changed compares against this list. Were it left empty, the first change would report
  // every device already present as joining.
  present_ = present_devices(stage_.sim->notebook());
  stage_.sim->notebook().add_observer([this](const notebook::HardwareEvent& event) { heard(event); });
}

// What the notebook tells of a change of its hardware, as it happens.
void Hardware::heard(const notebook::HardwareEvent& event) {
  // The time is read when the event arrives, so the news carries the moment of the change even if
  // it is shown later.
  const VirtualMs now = stage_.machine->now_ms();
  switch (event.kind) {
    // A docked event has to carry its station, which is dereferenced here; the other kinds go
    // through station_name, which accepts none.
    case notebook::HardwareEventKind::docked: return screen_.news(now, docked_text(*event.station));
    case notebook::HardwareEventKind::undocked: return screen_.news(now, undocked_text(event));
    // The press alone changes nothing in the runner's picture of the docking: if the software then
    // undocks, that arrives as an undocked event of its own.
    case notebook::HardwareEventKind::eject_button:
      return screen_.news(now, "the eject button of " + station_name(event) +
                                   " is pressed: the software decides whether to undock");
    case notebook::HardwareEventKind::devices_changed: return devices_changed(now);
  }
}

// Compares the dock id the notebook reads with the station's own. When they differ, as when a
// station with id 0x12 reads as 0, the text says so. The power state is the one at the moment of
// docking.
std::string Hardware::docked_text(const notebook::Station& station) {
  notebook::Notebook& notebook = stage_.sim->notebook();
  return "the notebook sits on " + station.name + " " + station_ids(station.dock_id, station.serial_number) +
         (notebook.dock_id() == station.dock_id ? "" : ", read as 0 until dock control is on") + "; " +
         ac_text(notebook);
}

// Only a pull is told as the notebook being taken off; an undocking of another kind reads as the
// station releasing it.
std::string Hardware::undocked_text(const notebook::HardwareEvent& event) {
  const std::string station = station_name(event);
  return (event.how == notebook::UndockKind::pulled ? "the notebook is pulled off " + station
                                                    : station + " releases the notebook") +
         "; " + ac_text(stage_.sim->notebook());
}

// The devices that joined and left since the last look.
void Hardware::devices_changed(VirtualMs now) {
  // One fresh list is compared both ways with the last one. With A and B before and B and C now, C
  // joins and A leaves. If the lists hold the same pairs, nothing is reported.
  auto now_present = present_devices(stage_.sim->notebook());
  const std::string joined = missing_from(now_present, present_), left = missing_from(present_, now_present);
  if (!joined.empty()) screen_.news(now, "devices join: " + joined);
  if (!left.empty()) screen_.news(now, "devices leave: " + left);
  // Replaced last, because `left` is worked out from the old list. From here on the next change is
  // measured against what was just reported.
  present_ = std::move(now_present);
}

// ---- the stations -------------------------------------------------------------------------------

namespace {

// Three outcomes: no model means no monitor, the default model with the default sizes adds nothing
// to the sentence, and anything else is named. The default model with other sizes is therefore
// named too.
std::string monitor_text(const StationDescription& station) {
  if (station.monitor_model.empty()) return " and no monitor";
  if (station.monitor_model == notebook::default_external_monitor().monitor_model &&
      station.monitor_sizes == notebook::default_external_monitor().monitor_sizes)
    return "";
  return " and a monitor " + station.monitor_model;
}

}  // namespace

// Works before and after the machine is built: a station goes either into the description the
// machine will be built from or straight onto the live notebook. Both ways refuse a name already
// taken, before anything is added.
void Hardware::add_station(const Command& c, const StationAdd& args) {
  // The four values are given by position, so their order must match the members of
  // StationDescription. Members not given here keep their defaults, which the monitor arguments
  // below may replace.
  StationDescription station{args.name, args.dock_id, args.serial_number, args.needs_dock_control};
  if (args.no_monitor) {
    // An empty model is what monitor_text takes to mean that there is no monitor.
    station.monitor_model.clear();
    station.monitor_sizes.clear();
  } else if (args.monitor_model) {
    // Naming a model drops the default sizes as well, so the two monitors' modes do not mix; a
    // model given without sizes ends up with an empty list. Sizes given without a model are not
    // looked at.
    station.monitor_model = *args.monitor_model;
    station.monitor_sizes.clear();
    for (const MonitorSizeArg& size : args.monitor_sizes)
      station.monitor_sizes.push_back({size.width, size.height, size.hertz});
  }
  if (!stage_.machine) {
    // Before the machine is built the station joins its description, as a machine file's would.
    for (const StationDescription& each : stage_.options.machine.stations)
      if (each.name == station.name) error(c, "the station " + quote(station.name) + " exists already");
    stage_.options.machine.stations.push_back(station);
  } else {
    // Once the machine exists, the notebook is asked for the name, since stations added from now
    // on go to it and not to the description.
    if (stage_.sim->notebook().station(station.name))
      error(c, "the station " + quote(station.name) + " exists already");
    sim::add_station(*stage_.machine, stage_.sim->notebook(), station);
  }
  stage_.print(stage_.stamp_now() + "   " + quote(station.name) + " " +
               station_ids(station.dock_id, station.serial_number) +
               " joins the docking stations, with the default station's devices" + monitor_text(station));
}

// Changes the flag on the notebook's own station, through the reference. Nothing is undocked here
// and the machine is not settled, even when a jammed latch is freed.
void Hardware::latch(const Command& c, const StationLatch& args) {
  notebook::Station& station = need_station(stage_, c, args.station);
  station.latch_jammed = args.jammed;
  stage_.print(stage_.stamp_now() + "   the latch of " + quote(station.name) + " is " +
               (station.latch_jammed ? "jammed: it will not release the notebook" : "free"));
}

// The driver must be among the system's options before its fault can be switched; the check comes
// first, so a machine without it changes nothing and traces nothing.
void Hardware::control_driver(const Command& c, const ControlDriverFault& args) {
  Machine& m = stage_.need_machine();
  if (!stage_.system_options.maker.control_driver)
    error(c, "the machine has no control driver (`without control-driver`)");
  stage_.sim->system().maker().set_dock_events_ignore_close(args.ignore_close);
  const std::string what = args.ignore_close ? "keeps its dock-event requests when their handle closes" : "works normally";
  m.trace_event("hardware: the control driver " + what);
  stage_.print(stage_.stamp(m.now_ms()) + "   the control driver " + what);
}

// The switch lives in the machine's firmware: the dock service reads it when it starts.
void Hardware::firmware(const Command&, const FirmwareSwitch& args) {
  // Asks for a machine but not for a booted one, so a scenario can set the switch ahead of the
  // boot in which the service reads it.
  Machine& m = stage_.need_machine();
  const std::string state = args.docking_service_on ? "on" : "off";
  maker::set_docking_service_switch(m, args.docking_service_on);
  m.trace_event("runner: the firmware's docking-service switch is " + state);
  stage_.print(stage_.stamp(m.now_ms()) + "   the firmware's docking-service switch is " + state);
}

// ---- docking --------------------------------------------------------------------------------------

void Hardware::dock(const Command& c, const Dock& args) {
  // The station is looked up before the check for being docked, so an unknown name is reported as
  // such even while the notebook sits on another station. This command prints nothing itself: the
  // news comes through heard.
  Machine& m = stage_.need_booted(c);
  notebook::Notebook& notebook = stage_.sim->notebook();
  notebook::Station& station = need_station(stage_, c, args.station);
  if (const notebook::Station* on = notebook.docked_station())
    error(c, "the notebook is on " + quote(on->name) + " already: take it off first (`pull`)");
  notebook.dock(station);
  m.settle();
}

// Presses the button and lets the machine settle, so that the software's answer to it can run
// before the scenario's next command.
void Hardware::eject_button(const Command& c) {
  need_docked(c, "no eject button to press").press_eject_button();
  stage_.machine->settle();
}

// Unlike the eject button, this takes the notebook off without asking the software first.
void Hardware::pull(const Command& c) {
  need_docked(c, "nothing to pull it off").pull();
  stage_.machine->settle();
}

// `nothing` completes the error's sentence after "there is", as in "there is no eject button to
// press". The callers chain on the returned reference, so the check is done before the button or
// the pull is reached.
notebook::Notebook& Hardware::need_docked(const Command& c, const char* nothing) {
  stage_.need_booted(c);
  notebook::Notebook& notebook = stage_.sim->notebook();
  if (!notebook.docked()) error(c, std::string("the notebook is not on a docking station, so there is ") + nothing);
  return notebook;
}

// ---- the Swapbay ------------------------------------------------------------------------------------

notebook::Bay& Hardware::need_bay(const Command& c) {
  stage_.need_booted(c);
  notebook::Bay* bay = stage_.sim->system().bay();
  if (!bay) error(c, "this notebook has no Swapbay");
  return *bay;
}

void Hardware::bay_remove(const Command& c, const BayRemove&) {
  notebook::Bay& bay = need_bay(c);
  Machine& m = *stage_.machine;
  // Null when the bay is empty; this points at what the bay holds, so it is used only before the
  // removal.
  const notebook::Device* drive = bay.drive();
  if (!drive) error(c, "the Swapbay is empty: there is no drive to take out");
  // Copied while the drive is still in the bay, because the trace and the printed line need it
  // afterwards.
  const std::string description = drive->description;
  bay.remove();
  m.trace_event("runner: " + description + " taken out of the Swapbay");
  stage_.print(stage_.stamp(m.now_ms()) + "   " + quote(description) + " is taken out of the Swapbay");
  m.settle();
}

// The firmware hears of the pull at once; the drive stays on the bus until it has slid out, and
// its leaving is reported with the devices at the next look.
void Hardware::bay_lever(const Command& c, const BayLever& args) {
  notebook::Bay& bay = need_bay(c);
  Machine& m = *stage_.machine;
  const notebook::Device* drive = bay.drive();
  if (!drive) error(c, "the Swapbay is empty: there is no drive whose lever to pull");
  // A second pull is refused while the first is still under way, so one drive has one leaving
  // time.
  if (bay.leaving()) error(c, "the lever of " + quote(drive->description) + " is pulled already: the drive is leaving");
  const std::string description = drive->description;
  const VirtualMs leave_after_ms = args.leave_after_ms.value_or(notebook::kDefaultLeverLeaveMs);
  // The bay can still refuse after the checks above; nothing is traced or printed until it has
  // accepted.
  if (!bay.pull_lever(leave_after_ms)) error(c, "the Swapbay did not take the pull of its lever");
  m.trace_event("runner: the lever of " + description + " is pulled; it leaves the bus after " +
                format_ms(leave_after_ms));
  stage_.print(stage_.stamp(m.now_ms()) + "   the lever of " + quote(description) +
               " is pulled: the drive leaves the bus after " + format_ms(leave_after_ms));
  m.settle();
}

void Hardware::bay_insert(const Command& c, const BayInsert& args) {
  notebook::Bay& bay = need_bay(c);
  Machine& m = *stage_.machine;
  // A password left out and an empty one become the same string here, which is why the check
  // further down asks `args.password` itself to tell them apart.
  const std::string password = args.password.value_or("");
  if (const notebook::Device* drive = bay.drive())
    error(c, "the Swapbay holds " + quote(drive->description) + " already: take it out first (`bay remove`)");
  if (password.size() > notebook::kMaxDrivePasswordLength)
    error(c, "a drive password has at most " + std::to_string(notebook::kMaxDrivePasswordLength) + " characters");
  if (args.password && password.empty()) error(c, "an empty drive password locks nothing: leave `password` out");
  if (!bay.insert(args.drive, password)) error(c, "the Swapbay did not take the drive");
  // Asks the bay after the insertion and does not infer the lock from the password, so the text
  // tells the state the drive is really in.
  const std::string locked = bay.locked() ? ", locked: it waits for its password" : "";
  m.trace_event("runner: " + args.drive + " pushed into the Swapbay" + (bay.locked() ? " (locked)" : ""));
  stage_.print(stage_.stamp(m.now_ms()) + "   " + quote(args.drive) + " is pushed into the Swapbay" + locked);
  m.settle();
}

}  // namespace ambrix::sim::runner

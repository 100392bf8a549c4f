// The runner's devices part: the faults and wake settings of the hardware's devices, Device
// Manager's disable and enable, the WMI provider of their wake settings, Display Properties and the
// display driver's refusals, and the lookups of devices and display adapters by the names a
// scenario gives them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "cfgmgr32/device_tree.h"
#include "runner_parts.h"
#include "wbem/wmi_repository.h"

namespace ambrix::sim::runner {

namespace {

// Walks depth first, taking each device before its children. `owner` goes down unchanged, so a
// nested device is reported under the notebook or station that holds it, not under its parent
// device. `found` gets one entry per match, duplicates included, and its pointers lead into these
// vectors, so they hold only while the vectors are not resized.
void find_in(std::vector<notebook::Device>& devices, const std::string& owner, const std::string& description,
             std::vector<FoundDevice>& found, std::set<std::string>& all) {
  for (notebook::Device& device : devices) {
    all.insert(device.description);
    if (device.description == description) found.push_back({&device, owner});
    find_in(device.children, owner, description, found, all);
  }
}

// The devices with that description on the notebook and on every station, and every description.
void find_everywhere(notebook::Notebook& notebook, const std::string& description, std::vector<FoundDevice>& found,
                     std::set<std::string>& all) {
  find_in(notebook.own_devices(), "the notebook", description, found, all);
  for (const auto& station : notebook.stations())
    for (notebook::StationDevice& attached : station->devices) {
      // A station wraps its top-level devices in StationDevice, which find_in does not take, so
      // that level is matched here and only the children go through find_in.
      all.insert(attached.device.description);
      if (attached.device.description == description) found.push_back({&attached.device, station->name});
      find_in(attached.device.children, station->name, description, found, all);
    }
}

// The set gives the message each description once, in sorted order, even when several stations
// carry the same device.
[[noreturn]] void unknown_device(const Command& c, const std::string& description, const std::set<std::string>& all) {
  std::vector<std::string> names;
  for (const std::string& name : all) names.push_back(quote(name));
  error(c, "unknown device " + quote(description) + "; the devices are: " + listed(names));
}

const char* fault_text(DeviceFault fault) {
  switch (fault) {
    case DeviceFault::refuse_stop: return "refuses to stop (it vetoes a disable)";
    case DeviceFault::refuse_remove: return "refuses removal (it vetoes a query-remove or an eject)";
    case DeviceFault::refuse_enable: return "fails to start (an enable fails)";
    default: return "has no faults";
  }
}

// Faults add up: refuse_stop followed by refuse_remove leaves both set. Any value other than the
// three named ones puts back a default `faults`, dropping whatever was set before.
void add_fault(notebook::Device& device, DeviceFault fault) {
  if (fault == DeviceFault::refuse_stop) device.faults.refuses_stop = true;
  else if (fault == DeviceFault::refuse_remove) device.faults.refuses_removal = true;
  else if (fault == DeviceFault::refuse_enable) device.faults.fails_to_start = true;
  else device.faults = {};
}

// Display Properties applies a change the way the applet does: stored in the registry and applied
// at once, by a program of the console's user.
constexpr const char* kDisplayProgram = "C:\\Program Files\\Outside\\display-properties.exe";

struct DisplayRequest {
  std::string adapter;
  DEVMODEA mode{};
  // Starts as a failure because DISP_CHANGE_SUCCESSFUL is 0: a program that wrote no result must
  // not read as a change that worked.
  LONG result = DISP_CHANGE_FAILED;
};

// The program's win_main captures nothing, so the request reaches it through this pointer. When it
// is null, the program exits with 1 and changes no display.
DisplayRequest* display_request = nullptr;  // the request the program carries out, while it runs

void register_display_program(Machine& m) {
  // The image is registered once per machine; later `display` commands find it and reuse it.
  if (m.find_image(kDisplayProgram)) return;
  Image image;
  image.path = kDisplayProgram;
  image.win_main = [](HINSTANCE, LPSTR, int) {
    if (!display_request) return 1;
    // The exact code goes back through the request, since the exit status below tells only success
    // from failure and display() names the code in its message.
    display_request->result = ChangeDisplaySettingsExA(display_request->adapter.c_str(), &display_request->mode,
                                                       nullptr, CDS_UPDATEREGISTRY, nullptr);
    return display_request->result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
  };
  m.register_image(std::move(image));
}

// dmFields names the members that count, so each act changes only what it lists: `mode` leaves the
// position alone, and attaching leaves size and depth alone.
DEVMODEA display_mode_of(const DisplayChange& args, const gdi::Adapter& adapter) {
  DEVMODEA mode;
  // The zeros matter beyond tidiness: detaching relies on the width and height staying 0.
  memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  if (args.act == DisplayAct::mode) {
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode.dmPelsWidth = args.width;
    mode.dmPelsHeight = args.height;
    mode.dmBitsPerPel = args.bits_per_pixel;
    mode.dmDisplayFrequency = args.hertz;
  } else if (args.act == DisplayAct::attach) {
    mode.dmFields = DM_POSITION;
    // The position stored in the registry is the default; one given in the command replaces it, so
    // a position of 1024,0 attaches the display there whatever was stored.
    mode.dmPosition = adapter.registry.position;
    if (args.position) mode.dmPosition = {args.position->first, args.position->second};
  } else {
    // A position together with a width and height of 0 is how ChangeDisplaySettingsEx is asked to
    // detach a display.
    mode.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  }
  return mode;
}

// The position is read from `mode`, not from `args`, because the command may leave it out and
// display_mode_of has then filled in the stored one. A mode reads like "is set to 1024x768 16 60".
std::string display_act_text(const DisplayChange& args, const DEVMODEA& mode) {
  char text[96];
  if (args.act == DisplayAct::mode)
    snprintf(text, sizeof text, "is set to %ux%u %u %u", args.width, args.height, args.bits_per_pixel, args.hertz);
  else if (args.act == DisplayAct::attach)
    snprintf(text, sizeof text, "is attached to the desktop at %d,%d", static_cast<int>(mode.dmPosition.x),
             static_cast<int>(mode.dmPosition.y));
  else
    snprintf(text, sizeof text, "is detached from the desktop");
  return text;
}

}  // namespace

void Devices::display(const Command& c, const DisplayChange& args) {
  Machine& m = stage_.need_booted(c);
  const gdi::Adapter& adapter = need_adapter(c, args.adapter);
  register_display_program(m);
  DisplayRequest request{adapter.name, display_mode_of(args, adapter)};
  ProcessStart start;
  start.command_line = std::string("\"") + kDisplayProgram + "\"";
  start.account = stage_.console_user();
  start.session_id = stage_.console();
  const ProcessStartResult started = m.start_process(start);
  if (!started.process) error(c, "Display Properties could not start: error " + std::to_string(started.error));
  display_request = &request;
  m.run_until([&] { return started.process->exited(); }, kRequestLimitMs);
  display_request = nullptr;
  m.settle();
  // Every code but DISP_CHANGE_SUCCESSFUL ends the command here, DISP_CHANGE_RESTART included.
  if (request.result != DISP_CHANGE_SUCCESSFUL)
    failed(c, "Windows refused the change: ChangeDisplaySettingsExA returned " + std::to_string(request.result));
  stage_.print(stage_.stamp(m.now_ms()) + "   " + adapter.name + " " + display_act_text(args, request.mode) +
               " in Display Properties");
}

void Devices::refuse_display(const Command& c, const DisplayRefuse& args) {
  Machine& m = stage_.need_machine();
  // need_adapter turns the scenario's spelling into the adapter's full name but returns it const;
  // find() with that name gives the entry that can be changed. The name comes from the same
  // display state, so the result is used without a null check.
  gdi::DriverRefusal& refusal = gdi::display_state(m).find(need_adapter(c, args.adapter).name.c_str())->refusal;
  std::string what;
  // Refusals pile up until `none` resets them: refusing 1024x768 and then 800x600 keeps both
  // sizes, and refusing a size after `all` still leaves every change refused.
  if (args.none) {
    refusal = {};
    what = "sets every mode again";
  } else if (args.all) {
    refusal.everything = true;
    what = "refuses every change";
  } else {
    refusal.sizes.push_back({args.width, args.height});
    what = "refuses to set " + std::to_string(args.width) + "x" + std::to_string(args.height);
  }
  const std::string line = "the display driver of " + need_adapter(c, args.adapter).name + " " + what;
  m.trace_event("hardware: " + line);
  stage_.print(stage_.stamp(m.now_ms()) + "   " + line);
}

void Devices::fault(const Command& c, const DeviceFaultSet& args) {
  stage_.need_machine();
  // The fault goes to every device with this description, on the notebook and on all stations,
  // docked or not.
  change(c, need_devices(c, args.device), fault_text(args.fault),
         [&](notebook::Device& device) { add_fault(device, args.fault); });
}

void Devices::wake(const Command& c, const DeviceWake& args) {
  stage_.need_machine();
  const std::vector<FoundDevice> found = need_devices(c, args.device);
  // All matches are checked before the first is changed, so one device without the capability
  // leaves the others as they were. Turning wake off needs no capability.
  if (args.on)
    for (const FoundDevice& each : found)
      if (!each.device->wake_capable)
        error(c, quote(args.device) + " cannot wake the machine: it has no wake capability");
  change(c, found, args.on ? "may wake the machine" : "may not wake the machine",
         [&](notebook::Device& device) { device.wake_enabled = args.on; });
}

// `found` must not be empty, as the printed line takes its description from the first entry;
// need_devices ensures this by ending the command when nothing matches. Each device gets its own
// trace event, but the output is one line with each owner named once: two matches on the notebook
// and one on a station give three events and two owners.
void Devices::change(const Command& c, const std::vector<FoundDevice>& found, const std::string& what,
                     const std::function<void(notebook::Device&)>& apply) {
  Machine& m = *stage_.machine;
  // Counts calls, not devices: a change to three devices adds one.
  ++stage_.device_changes;
  std::vector<std::string> owners;
  for (const FoundDevice& each : found) {
    apply(*each.device);
    m.trace_event("hardware: " + each.device->description + " of " + each.owner + " " + what);
    if (std::find(owners.begin(), owners.end(), each.owner) == owners.end()) owners.push_back(each.owner);
  }
  stage_.print(stage_.stamp(m.now_ms()) + "   " + quote(found.front().device->description) + " of " + listed(owners) +
               " " + what);
}

// The person disables or enables a device in Device Manager: its first node with that description.
void Devices::enable(const Command& c, const DeviceEnable& args) {
  Machine& m = stage_.need_booted(c);
  // Sorts out two outcomes: a description nobody knows is an error here, while a known device
  // without a visible node, such as one on a station that is not docked, reaches the failure after
  // the loop.
  need_description(c, args.device);
  // Both words end in "e", so the message below makes "enabled" or "disabled" by adding a "d".
  const std::string act = args.enable ? "enable" : "disable";
  DeviceTree& tree = m.extension<DeviceTree>();
  for (const DeviceNode* each : tree.all_nodes()) {
    if (each->spec.description != args.device || !DeviceTree::visible(*each)) continue;
    // The loop's pointer is const, so the node to change is looked up again by its instance ID.
    DeviceNode& node = *tree.find(each->spec.instance_id);
    const CONFIGRET result = args.enable ? tree.enable(node) : tree.disable(node, 0);
    if (result != CR_SUCCESS)
      failed(c, "Device Manager could not " + act + " it: configuration manager error " + std::to_string(result));
    m.settle();
    stage_.print(stage_.stamp(m.now_ms()) + "   " + quote(args.device) + " is " + act + "d in Device Manager");
    // Stops at the first visible match; further nodes with the same description keep their state.
    return;
  }
  failed(c, "no device node " + quote(args.device) + " to " + act);
}

// The device wake class's WMI provider hands out each instance this much later than the last.
void Devices::slow_wmi(const Command& c, const WmiSlow& args) {
  Machine& m = stage_.need_machine();
  WmiRepository& wmi = m.extension<WmiRepository>();
  const WmiClassProvider* provider = wmi.find_class("Root\\Wmi", "MSPower_DeviceWakeEnable");
  if (!provider) not_available(c, "the machine has no provider of MSPower_DeviceWakeEnable (is `without wmi` set?)");
  // Works on a copy, so the provider's other settings carry over when it is registered again under
  // the same name. The delay is set, not added: with 200 ms in place, a command for 500 ms gives
  // 500 ms.
  WmiClassProvider slow = *provider;
  slow.delay_per_instance_ms = args.per_instance_ms;
  wmi.register_class("Root\\Wmi", "MSPower_DeviceWakeEnable", slow);
  stage_.print(stage_.stamp(m.now_ms()) + "   WMI hands out each MSPower_DeviceWakeEnable instance " +
               format_ms(args.per_instance_ms) + " after the last");
}

// ---- lookups ------------------------------------------------------------------------------------

std::vector<FoundDevice> Devices::need_devices(const Command& c, const std::string& description) {
  // Searches the hardware only, not the device tree, since callers change the notebook::Device
  // itself through the returned pointers.
  std::vector<FoundDevice> found;
  std::set<std::string> all;
  find_everywhere(stage_.hardware(), description, found, all);
  if (found.empty()) unknown_device(c, description, all);
  return found;
}

// Accepts a description from either the hardware or the device tree. Only `all` decides; `found`
// is there because find_everywhere fills it. The machine must already exist, which enable() sees
// to with need_booted.
void Devices::need_description(const Command& c, const std::string& description) {
  std::vector<FoundDevice> found;
  std::set<std::string> all;
  find_everywhere(stage_.hardware(), description, found, all);
  for (const DeviceNode* node : stage_.machine->extension<DeviceTree>().all_nodes())
    if (!node->spec.description.empty()) all.insert(node->spec.description);
  if (!all.count(description)) unknown_device(c, description, all);
}

const gdi::Adapter& Devices::need_adapter(const Command& c, const std::string& name) {
  Machine& m = stage_.need_machine();
  // Compares only what follows the last backslash, ignoring case, so "display1" finds
  // \\.\DISPLAY1. Without a backslash, find_last_of returns npos, adding 1 wraps to 0, and the
  // whole name is compared.
  auto last_part = [](const std::string& each) { return lower(each.substr(each.find_last_of('\\') + 1)); };
  std::vector<std::string> names;
  for (const gdi::Adapter& adapter : gdi::display_state(m).adapters()) {
    if (last_part(adapter.name) == last_part(name)) return adapter;
    names.push_back(quote(adapter.name));
  }
  error(c, "unknown display device " + quote(name) + "; the display devices are: " + listed(names));
}

}  // namespace ambrix::sim::runner

// The docking part of the demonstration: the default notebook is placed on its docking station,
// the station's devices join it and the AC adapter on the station powers it; the eject button
// asks, the station releases it, and a second station that needs dock control shows its id only
// once the firmware switch is on; last, the notebook is pulled off without asking.
//
// The hardware is driven as the driver (a test or the runner) works it, and Plug and Play follows
// it: the station's device nodes join the device tree at the dock and leave it at the undock.
// Nothing else runs on the machine, so nobody answers the eject button and nothing vetoes the pull.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo.h"
#include "hardware/battery.h"
#include "hardware/default_machine.h"
#include "hardware/notebook.h"
#include "machine/machine.h"
#include "machine/power.h"
#include "cfgmgr32/device_tree.h"
#include "notebook_system.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

const char* event_name(const notebook::HardwareEvent& event) {
  switch (event.kind) {
    case notebook::HardwareEventKind::docked: return "docked";
    case notebook::HardwareEventKind::undocked:
      return event.how == notebook::UndockKind::pulled ? "undocked (pulled)" : "undocked (released)";
    case notebook::HardwareEventKind::eject_button: return "eject button";
    case notebook::HardwareEventKind::devices_changed: return "devices changed";
  }
  return "?";
}

// What the notebook looks like now: where it sits, what the firmware reads, what power the system
// sees, and how many devices are present (and how many of them are the station's).
void describe(Machine& machine, notebook::Notebook& notebook) {
  int own = 0, station = 0;
  for (const notebook::PresentDevice& device : notebook.present_devices()) ++(device.station ? station : own);
  const SYSTEM_POWER_STATUS status = machine.extension<Power>().status();
  printf("  now: %s; the firmware reads dock id 0x%08X, serial number 0x%08X; AC line %s, battery %u%%%s; %d "
         "devices of the notebook and %d of the station present\n",
         notebook.docked() ? ("on " + notebook.docked_station()->name).c_str() : "off any station",
         notebook.dock_id(), notebook.serial_number(), status.ACLineStatus == AC_LINE_ONLINE ? "online" : "offline",
         status.BatteryLifePercent, (status.BatteryFlag & BATTERY_FLAG_CHARGING) ? " charging" : "", own, station);
  // A second passes between steps, so that the trace's stamps tell them apart.
  machine.run_for(1000);
}

// The device tree's nodes, as "description (instance id)", in tree order.
std::vector<std::string> device_nodes(Machine& machine) {
  std::vector<std::string> nodes;
  for (const DeviceNode* node : machine.extension<DeviceTree>().all_nodes())
    if (!node->spec.description.empty()) nodes.push_back(node->spec.description + "  (" + node->spec.instance_id + ")");
  return nodes;
}

// What changed in the device tree since `before`: how many nodes joined and left, and with `list`
// which ones.
void print_tree_change(Machine& machine, std::vector<std::string>& before, bool list = true) {
  const std::vector<std::string> after = device_nodes(machine);
  int joined = 0, left = 0;
  for (const std::string& node : after)
    if (std::find(before.begin(), before.end(), node) == before.end()) {
      if (list) printf("  + %s\n", node.c_str());
      ++joined;
    }
  for (const std::string& node : before)
    if (std::find(after.begin(), after.end(), node) == after.end()) {
      if (list) printf("  - %s\n", node.c_str());
      ++left;
    }
  printf("  the device tree: %zu nodes before, %zu after (%d joined, %d left)\n", before.size(), after.size(), joined,
         left);
  before = after;
}

}  // namespace

int run_docking_demo() {
  MachineConfig config;
  XpMachine machine(config);
  std::unique_ptr<notebook::Notebook> notebook = notebook::build_default_notebook(machine);
  notebook::BatterySpec spec;
  spec.percent = 80;
  notebook::Battery battery(machine, spec);
  // Plug and Play and the maker's components, as Windows presents the hardware.
  auto system = std::make_unique<notebook::NotebookSystem>(machine, *notebook);
  std::vector<std::string> nodes = device_nodes(machine);
  print_trace(machine);
  // An observer is what Plug and Play and the control driver will be: told of every change at the
  // moment it happens.
  const int observer = notebook->add_observer([](const notebook::HardwareEvent& event) {
    printf("  observer: %s%s%s\n", event_name(event), event.station ? " - " : "",
           event.station ? event.station->name.c_str() : "");
  });

  printf("\nAmbrix demo: the notebook's docking hardware.\n\n"
         "The notebook starts off any docking station. Its AC adapter is plugged into the station, so it has\n"
         "no AC power yet and runs on its battery.\n");
  describe(machine, *notebook);

  printf("\nThe notebook is placed on Station A: the station's devices (a PCI bridge with a network adapter,\n"
         "USB ports with a keyboard and a hub, a printer, a monitor, the AC adapter) join its device tree,\n"
         "and the AC adapter reaches it.\n");
  notebook->dock("Station A");
  describe(machine, *notebook);
  printf("\nPlug and Play gave each of the station's devices a node in the device tree:\n");
  print_tree_change(machine, nodes);

  printf("\nThe AC adapter is unplugged from the wall and plugged back in while the notebook sits there.\n");
  notebook->ac().unplug();
  notebook->ac().plug();
  describe(machine, *notebook);

  printf("\nThe user presses the station's eject button. That is only a request: the suite's software decides\n"
         "whether to undock, and nothing runs here to answer, so the notebook stays.\n");
  notebook->press_eject_button();
  describe(machine, *notebook);

  printf("\nThe station releases the notebook, as it does when the dock library asks after stopping the\n"
         "station's devices: they leave, and so does the AC.\n");
  notebook->release();
  describe(machine, *notebook);
  printf("\nTheir device nodes left the tree with them:\n");
  print_tree_change(machine, nodes);

  printf("\nStation B needs dock control: the firmware reads its id and serial number as 0 until the switch\n"
         "is on.\n");
  notebook::add_default_station(*notebook, "Station B", 0x00002B3C, 0x0000BEEF, true);
  notebook->dock("Station B");
  describe(machine, *notebook);
  printf("\nThe same device places on Station B give the same instance ids, so the nodes come back as they were.\n");
  print_tree_change(machine, nodes, false);
  notebook->set_dock_control(true);
  describe(machine, *notebook);

  printf("\nLast, the notebook is pulled off Station B without asking: a surprise removal for the software.\n");
  const bool pulled = notebook->pull();
  describe(machine, *notebook);
  print_tree_change(machine, nodes, false);
  notebook->remove_observer(observer);
  machine.trace().set_listener(nullptr);

  const bool ok = pulled && !notebook->docked() &&
                  machine.extension<Power>().status().ACLineStatus == AC_LINE_OFFLINE &&
                  system->pnp().state("Xelic100 Ethernet Adapter") == notebook::DeviceState::absent;
  system.reset();
  printf("\nThe docking hardware %s.\n", ok ? "behaved as described" : "did not behave as described");
  return ok ? 0 : 1;
}

}  // namespace ambrix::sim

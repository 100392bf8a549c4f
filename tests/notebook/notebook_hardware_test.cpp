// The notebook's docking hardware: which devices are present docked and undocked, the events a
// dock, an eject button, a pull and a release give, dock control gating the station's id, the AC
// following the dock, and fault knobs per device.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hardware/default_machine.h"
#include "hardware/notebook.h"
#include "machine/power.h"
#include "xp_machine.h"

using ambrix::AcLine;
using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::Power;
using ambrix::notebook::add_default_station;
using ambrix::notebook::build_default_notebook;
using ambrix::notebook::Device;
using ambrix::notebook::HardwareEvent;
using ambrix::notebook::HardwareEventKind;
using ambrix::notebook::Notebook;
using ambrix::notebook::PresentDevice;
using ambrix::notebook::Station;
using ambrix::notebook::UndockKind;

namespace {

std::string describe(const HardwareEvent& event) {
  std::string text;
  switch (event.kind) {
    case HardwareEventKind::docked: text = "docked"; break;
    case HardwareEventKind::undocked: text = event.how == UndockKind::pulled ? "pulled" : "released"; break;
    case HardwareEventKind::eject_button: text = "eject button"; break;
    case HardwareEventKind::devices_changed: text = "devices changed"; break;
  }
  return text + " " + (event.station ? event.station->name : "-");
}

class NotebookHardware : public ::testing::Test {
 protected:
  NotebookHardware() : notebook(build_default_notebook(machine)) {
    notebook->add_observer([this](const HardwareEvent& event) { events.push_back(describe(event)); });
  }
  std::vector<std::string> take_events() { return std::exchange(events, {}); }

  const PresentDevice* present(const std::string& description) {
    devices = notebook->present_devices();
    for (const PresentDevice& device : devices)
      if (device.device->description == description) return &device;
    return nullptr;
  }

  XpMachine machine;
  std::unique_ptr<Notebook> notebook;
  std::vector<std::string> events;
  std::vector<PresentDevice> devices;
};

}  // namespace

TEST_F(NotebookHardware, PresentDevicesFollowTheDock) {
  struct Case {
    const char* description;
    const char* path;
    bool on_station;
  } cases[] = {
      {"USB Optical Mouse", "PCI/USB0/Port1/Mouse", false},
      {"DVD-ROM Drive", "PCI/IDE1/Drive0", false},
      {"ECP Printer Port", "LPT1", false},
      {"Built-in Panel", "DISPLAY1/Panel", false},
      {"Xelic100 PCI Bridge", "PCI/DockBridge", true},
      {"Xelic100 Ethernet Adapter", "PCI/DockBridge/Ethernet", true},
      {"Xelic100 IDE Controller", "PCI/DockIde", true},
      {"USB Keyboard", "PCI/USB0/Port2/Keyboard", true},
      {"USB Hub", "PCI/USB0/Port3/Hub", true},
      {"USB Mass Storage Device", "PCI/USB0/Port3/Hub/Port1/Storage", true},
      {"1394 Digital Camera", "PCI/DockBridge/Ieee1394/Camera", true},
      {"Printer", "LPT1/Printer", true},
      {"External Monitor", "DISPLAY2/Monitor", true},
      {"AC Adapter", "AC", true},
  };
  for (bool docked : {false, true}) {
    if (docked) {
      ASSERT_TRUE(notebook->dock("Station A"));
    }
    for (const Case& c : cases) {
      const PresentDevice* device = present(c.description);
      if (c.on_station && !docked) {
        EXPECT_EQ(nullptr, device) << c.description << " is on the station";
        continue;
      }
      ASSERT_NE(nullptr, device) << c.description << (docked ? " docked" : " undocked");
      EXPECT_EQ(c.path, device->path) << c.description;
      EXPECT_EQ(device->device, notebook->device_at(c.path)) << c.description;
      EXPECT_EQ(c.on_station ? notebook->station("Station A") : nullptr, device->station) << c.description;
    }
    // Every parent comes before its children, and every path names one device.
    std::set<std::string> seen{""};
    for (const PresentDevice& device : notebook->present_devices()) {
      EXPECT_TRUE(seen.contains(device.parent_path)) << device.path << " before its parent";
      EXPECT_TRUE(seen.insert(device.path).second) << device.path << " twice";
    }
  }
  EXPECT_EQ("\\\\.\\DISPLAY2", present("External Display Output")->device->display_name);
  EXPECT_TRUE(present("USB Keyboard")->device->removable);
  EXPECT_TRUE(present("USB Keyboard")->device->wake_enabled);
  EXPECT_TRUE(present("Xelic100 Ethernet Adapter")->device->wake_enabled);
  EXPECT_EQ("PCIIDE\\IDECHANNEL\\4&1aa01916&0&1", present("Secondary IDE Channel")->device->instance_id);

  notebook->pull();
  EXPECT_EQ(nullptr, present("USB Keyboard")) << "a pull takes the station's devices away";
  EXPECT_EQ(nullptr, notebook->device_at("PCI/USB0/Port2/Keyboard"));
}

TEST_F(NotebookHardware, ActionsAndTheEventsTheyGive) {
  struct Step {
    const char* what;
    std::function<bool()> act;
    bool done;
    bool docked_after;
    std::vector<std::string> expected;
  } steps[] = {
      {"eject button while undocked", [&] { return notebook->press_eject_button(); }, false, false, {}},
      {"pull while undocked", [&] { return notebook->pull(); }, false, false, {}},
      {"release while undocked", [&] { return notebook->release(); }, false, false, {}},
      {"dock on an unknown station", [&] { return notebook->dock("Station Z"); }, false, false, {}},
      {"dock", [&] { return notebook->dock("Station A"); }, true, true,
       {"docked Station A", "devices changed Station A"}},
      {"dock while docked", [&] { return notebook->dock("Station A"); }, false, true, {}},
      {"the eject button does not undock", [&] { return notebook->press_eject_button(); }, true, true,
       {"eject button Station A"}},
      {"release", [&] { return notebook->release(); }, true, false,
       {"released Station A", "devices changed Station A"}},
      {"dock again", [&] { return notebook->dock("Station A"); }, true, true,
       {"docked Station A", "devices changed Station A"}},
      {"pull", [&] { return notebook->pull(); }, true, false, {"pulled Station A", "devices changed Station A"}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.done, step.act()) << step.what;
    EXPECT_EQ(step.docked_after, notebook->docked()) << step.what;
    EXPECT_EQ(step.expected, take_events()) << step.what;
  }
  EXPECT_TRUE(machine.trace().contains("hardware: notebook pulled off Station A"));
  EXPECT_TRUE(machine.trace().contains("hardware: eject button of Station A pressed"));

  // The bay drive leaves by itself; a removed observer hears nothing more.
  Device* drive = notebook->find_devices("DVD-ROM Drive").at(0);
  EXPECT_TRUE(notebook->set_device_present(*drive, false));
  EXPECT_FALSE(notebook->set_device_present(*drive, false));
  EXPECT_EQ(std::vector<std::string>{"devices changed -"}, take_events());
  EXPECT_EQ(nullptr, present("DVD-ROM Drive"));
  EXPECT_NE(nullptr, present("Secondary IDE Channel"));
  int other = notebook->add_observer([](const HardwareEvent&) { ADD_FAILURE() << "removed observer told"; });
  notebook->remove_observer(other);
  notebook->set_device_present(*drive, true);
  EXPECT_NE(nullptr, present("DVD-ROM Drive"));
}

TEST_F(NotebookHardware, DockControlGatesTheIdOnStationsThatNeedIt) {
  add_default_station(*notebook, "Station B", 0x00002222, 0x00003333, true);
  struct Case {
    const char* station;
    bool dock_control;
    uint32_t id, serial;
  } cases[] = {
      {nullptr, true, 0, 0},
      {"Station A", false, 0x1A2B, 0xC0DE},
      {"Station A", true, 0x1A2B, 0xC0DE},
      {"Station B", false, 0, 0},
      {"Station B", true, 0x2222, 0x3333},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.station ? c.station : "undocked") + (c.dock_control ? ", control on" : "");
    notebook->pull();
    if (c.station) {
      ASSERT_TRUE(notebook->dock(c.station)) << what;
    }
    notebook->set_dock_control(c.dock_control);
    EXPECT_EQ(c.id, notebook->dock_id()) << what;
    EXPECT_EQ(c.serial, notebook->serial_number()) << what;
  }
  // Switching the control off again hides the id of a station that needs it.
  notebook->set_dock_control(false);
  EXPECT_EQ(0u, notebook->dock_id());
  EXPECT_TRUE(machine.trace().contains("hardware: dock control off"));
}

TEST_F(NotebookHardware, AcIsPresentExactlyWhileDockedAndPluggedIn) {
  Power& power = machine.extension<Power>();
  struct Step {
    const char* what;
    std::function<void()> act;
    AcLine expected;
  } steps[] = {
      {"undocked, plugged in", [] {}, AcLine::offline},
      {"docked", [&] { notebook->dock("Station A"); }, AcLine::online},
      {"ac off", [&] { notebook->ac().unplug(); }, AcLine::offline},
      {"undocked with the adapter unplugged", [&] { notebook->pull(); }, AcLine::offline},
      {"ac on while undocked", [&] { notebook->ac().plug(); }, AcLine::offline},
      {"docked again", [&] { notebook->dock("Station A"); }, AcLine::online},
      {"released", [&] { notebook->release(); }, AcLine::offline},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(step.expected, power.ac_line()) << step.what;
  }
}

TEST_F(NotebookHardware, FaultKnobsBelongToEachDeviceOfEachStation) {
  add_default_station(*notebook, "Station B", 0x00002222, 0x00003333);
  std::vector<Device*> keyboards = notebook->find_devices("USB Keyboard");
  ASSERT_EQ(2u, keyboards.size()) << "one per station";
  EXPECT_TRUE(notebook->find_devices("No Such Device").empty());
  keyboards[0]->faults.refuses_removal = true;
  notebook->find_devices("Xelic100 Ethernet Adapter")[1]->faults.refuses_stop = true;
  notebook->find_devices("DVD-ROM Drive")[0]->faults.fails_to_start = true;
  notebook->find_devices("Xelic100 Ethernet Adapter")[1]->wake_enabled = false;

  struct Case {
    const char* station;
    const char* description;
    bool refuses_stop, refuses_removal, fails_to_start, wake;
  } cases[] = {
      {"Station A", "USB Keyboard", false, true, false, true},
      {"Station A", "Xelic100 Ethernet Adapter", false, false, false, true},
      {"Station A", "DVD-ROM Drive", false, false, true, false},
      {"Station B", "USB Keyboard", false, false, false, true},
      {"Station B", "Xelic100 Ethernet Adapter", true, false, false, false},
      {"Station B", "DVD-ROM Drive", false, false, true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.station) + ": " + c.description;
    notebook->pull();
    ASSERT_TRUE(notebook->dock(c.station));
    const PresentDevice* device = present(c.description);
    ASSERT_NE(nullptr, device) << what;
    EXPECT_EQ(c.refuses_stop, device->device->faults.refuses_stop) << what;
    EXPECT_EQ(c.refuses_removal, device->device->faults.refuses_removal) << what;
    EXPECT_EQ(c.fails_to_start, device->device->faults.fails_to_start) << what;
    EXPECT_EQ(c.wake, device->device->wake_enabled) << what;
  }
}

TEST_F(NotebookHardware, TwoStationsShareTheirPlacesButNotTheirDevices) {
  Station& b = add_default_station(*notebook, "Station B", 0x00002222, 0x00003333);
  ASSERT_TRUE(notebook->dock(b));
  EXPECT_EQ(std::vector<std::string>({"docked Station B", "devices changed Station B"}), take_events());
  EXPECT_EQ(&b, notebook->docked_station());
  const std::vector<PresentDevice> on_b = notebook->present_devices();
  notebook->pull();
  ASSERT_TRUE(notebook->dock("Station A"));
  const std::vector<PresentDevice> on_a = notebook->present_devices();
  ASSERT_EQ(on_a.size(), on_b.size());
  for (size_t i = 0; i < on_a.size(); ++i) {
    EXPECT_EQ(on_a[i].path, on_b[i].path) << i;
    if (on_a[i].station) {
      EXPECT_NE(on_a[i].device, on_b[i].device) << on_a[i].path << ": each station has its own";
    } else {
      EXPECT_EQ(on_a[i].device, on_b[i].device) << on_a[i].path << ": the notebook's own";
    }
  }
}

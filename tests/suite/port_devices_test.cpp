// The port device classes over the default notebook docked on Station A: the dock's USB ports
// (keyboard on port 2, a hub with a storage device on port 3) and its IEEE 1394 port (a camera).
#include <windows.h>
#include <cfgmgr32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dock_service/device_classes.h"
#include "dock_service/port_devices.h"
#include "dock_service/settings.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "suite_fixture.h"

namespace ambrix {
namespace {

using notebook::DeviceState;
using suite_testing::ScopedReplacement;
using suite_testing::SuiteMachine;
using suite_testing::SuiteMachineOptions;
using suite_testing::one_entry_list;

// The text the operations leave in the message buffer when no single device is to blame. It is 23
// characters long, so it needs a buffer of 24 bytes to stand there uncut.
constexpr const char* kLabel = "USB or IEEE1394 devices";
constexpr const char* kKeyboard = "USB Keyboard";
constexpr const char* kHub = "USB Hub";
constexpr const char* kStorage = "USB Mass Storage Device";
constexpr const char* kCamera = "1394 Digital Camera";
// The mouse hangs on port 1 of the same USB controller, but that port is not one of the dock's, so
// it serves as the control: every check of the states expects it started.
constexpr const char* kMouse = "USB Optical Mouse";

// Runs `body` in the dock service with the dock lists built and both port classes made, as the
// service's window thread has them during a dock or undock run.
void with_port_classes(SuiteMachine& suite, std::function<void()> body) {
  suite.in_service([&] {
    ScopedReplacement<CDockDevList> list(ReplaceDockDevList, new CDockDevList);
    ScopedReplacement<CUsbPortDevices> usb_ports(ReplaceUsbPorts, new CUsbPortDevices);
    ScopedReplacement<C1394PortDevices> ieee1394_ports(ReplaceIeee1394Ports, new C1394PortDevices);
    ieee1394_ports->Open1394Driver();
    BuildDockDeviceLists();
    body();
    FreeDockDeviceLists();
    ieee1394_ports->Close1394Driver();
  });
}

// The description must match at least one device, since front() of an empty result is undefined.
// It also works before docking, which is how the tests set capabilities and faults.
notebook::Device& device(SuiteMachine& suite, const char* description) {
  return *suite.notebook->find_devices(description).front();
}

// A snapshot by description, taken inside the service so that the state after the stop can be kept
// and compared once the restore has changed it again.
std::map<std::string, DeviceState> states(SuiteMachine& suite) {
  std::map<std::string, DeviceState> result;
  for (const char* description : {kKeyboard, kHub, kStorage, kCamera, kMouse})
    result[description] = suite.system->pnp().state(description);
  return result;
}

// Which devices the stop takes, by their capabilities. The hub is made non-removable in every case,
// so its storage device is reached only through the walk below a skipped node.
TEST(PortDevicesTest, StopDisablesRemovableDevicesBelowDockPortsAndRestoreGivesThemBack) {
  // `disabled` lists just the devices the stop must take. The others, the hub and the mouse among
  // them, must stay started, so a device taken by mistake fails the case as well as one missed.
  struct Case {
    const char* name;
    std::function<void(SuiteMachine&)> change;
    std::vector<std::string> disabled;
  } cases[] = {
      {"default", [](SuiteMachine&) {}, {kKeyboard, kStorage, kCamera}},
      {"surprise-removal-OK keyboard",
       [](SuiteMachine& s) { device(s, kKeyboard).surprise_removal_ok = true; },
       {kStorage, kCamera}},
      {"non-removable storage", [](SuiteMachine& s) { device(s, kStorage).removable = false; },
       {kKeyboard, kCamera}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteMachine suite;
    device(suite, kHub).removable = false;
    c.change(suite);
    ASSERT_TRUE(suite.notebook->dock("Station A"));
    std::map<std::string, DeviceState> stopped, restored;
    with_port_classes(suite, [&] {
      // The old text shows that the call itself writes the label; a call that left the buffer
      // alone would fail the comparison. The restore gets the same treatment below.
      CHAR message[1024] = "stale";
      EXPECT_TRUE(StopPortDevices(message, sizeof message));
      EXPECT_STREQ(kLabel, message);
      stopped = states(suite);
      lstrcpyA(message, "stale");
      EXPECT_TRUE(RestorePortDevices(message, sizeof message));
      EXPECT_STREQ(kLabel, message);
      restored = states(suite);
    });
    for (const auto& [description, state] : stopped) {
      // In the "non-removable storage" case, for example, the storage device is not in the list,
      // so it must read started after the stop, while the keyboard and camera must read disabled.
      const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), description) != c.disabled.end();
      EXPECT_EQ(disabled ? DeviceState::disabled : DeviceState::started, state) << description;
      EXPECT_EQ(DeviceState::started, restored[description]) << description;
    }
  }
}

TEST(PortDevicesTest, AKeyboardThatRefusesToStopFailsTheStopAndIsNamed) {
  SuiteMachine suite;
  device(suite, kHub).removable = false;
  device(suite, kKeyboard).faults.refuses_stop = true;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_port_classes(suite, [&] {
    CHAR message[1024] = "";
    EXPECT_FALSE(StopPortDevices(message, sizeof message));
    EXPECT_STREQ(kKeyboard, message);
    EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kKeyboard));
    // A restore after a failed stop still succeeds, replaces the keyboard's name with the label
    // and leaves all five devices started, including those the stop had disabled.
    EXPECT_TRUE(RestorePortDevices(message, sizeof message));
    EXPECT_STREQ(kLabel, message);
    for (const auto& [description, state] : states(suite))
      EXPECT_EQ(DeviceState::started, state) << description;
  });
}

// A description that does not fit cannot be read into a buffer of the caller's size: the buffer
// keeps the label, cut to that size, and nothing is written beyond it.
TEST(PortDevicesTest, ADescriptionLongerThanTheBufferLeavesTheLabel) {
  SuiteMachine suite;
  device(suite, kKeyboard).faults.refuses_stop = true;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_port_classes(suite, [&] {
    CHAR message[8];
    memset(message, 'x', sizeof message);
    // The array has 8 bytes but the call is told 6. "USB Keyboard" would need 13, so the label
    // stays, cut to five characters and a terminator in bytes 0 to 5; bytes 6 and 7 must keep
    // their 'x'.
    EXPECT_FALSE(StopPortDevices(message, 6));
    EXPECT_STREQ("USB o", message);
    EXPECT_EQ('x', message[6]);
    EXPECT_EQ('x', message[7]);
  });
}

TEST(PortDevicesTest, EjectWhileDockingOnlyLoadsTheLabel) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_port_classes(suite, [&] {
    CHAR message[1024] = "stale";
    // TRUE says that a docking is under way: the call succeeds and writes the label, but no device
    // may change state.
    EXPECT_TRUE(EjectPortDevices(TRUE, message, sizeof message));
    EXPECT_STREQ(kLabel, message);
    for (const auto& [description, state] : states(suite))
      EXPECT_EQ(DeviceState::started, state) << description;
  });
}

TEST(PortDevicesTest, EjectTakesTheKeyboardAwayAndNamesAVetoingDevice) {
  SuiteMachine suite;
  // With the hub itself passed over, the walk goes on below it, so the refusal comes from the
  // storage device and that name, not the hub's, ends up in the message.
  device(suite, kHub).removable = false;
  device(suite, kStorage).faults.refuses_removal = true;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_port_classes(suite, [&] {
    CHAR message[1024] = "";
    EXPECT_FALSE(EjectPortDevices(FALSE, message, sizeof message));
    EXPECT_STREQ(kStorage, message);
    // The operation goes on over the other entries.
    EXPECT_NE(DeviceState::started, suite.system->pnp().state(kKeyboard));
    EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kStorage));
  });
}

TEST(PortDevicesTest, The1394StopFollowsTheCapabilityCheckSetting) {
  for (DWORD check : {0u, 1u, 2u}) {
    SCOPED_TRACE(check);
    SuiteMachine suite;
    device(suite, kHub).removable = false;
    ASSERT_TRUE(suite.notebook->dock("Station A"));
    with_port_classes(suite, [&] {
      // Set after the classes are made and before the stop, so the stop has to go by the current
      // setting and not by one noted when the classes were created.
      Settings().enable_1394_cap_check = check == 1;
      CHAR message[1024] = "";
      EXPECT_TRUE(StopPortDevices(message, sizeof message));
      // Only exactly 1 turns the check on, and the camera reports surprise-removal-OK.
      EXPECT_EQ(check == 1 ? DeviceState::started : DeviceState::disabled, suite.system->pnp().state(kCamera));
      // The restore must succeed in both situations: with the camera disabled by the stop, and
      // with it passed over and never stopped.
      EXPECT_TRUE(RestorePortDevices(message, sizeof message));
      EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kCamera));
    });
  }
}

TEST(PortDevicesTest, WithoutThe1394LibraryOrDriverThe1394RequestsFail) {
  struct Case {
    const char* name;
    bool library, driver;
  } cases[] = {{"no library", false, true}, {"no driver", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteMachineOptions options;
    options.system.maker.ieee1394_library = c.library;
    options.system.maker.ieee1394_driver = c.driver;
    SuiteMachine suite(options);
    device(suite, kKeyboard).faults.refuses_stop = true;
    ASSERT_TRUE(suite.notebook->dock("Station A"));
    with_port_classes(suite, [&] {
      EXPECT_EQ(c.driver, Ieee1394Ports()->Open1394Driver() != FALSE);
      CHAR message[1024] = "";
      EXPECT_FALSE(EjectPortDevices(FALSE, message, sizeof message));
      EXPECT_FALSE(StopPortDevices(message, sizeof message));
      EXPECT_FALSE(RestorePortDevices(message, sizeof message));
      EXPECT_STREQ(kLabel, message);
      EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kCamera));
    });
  }
}

// Entries made by hand: one whose controller is an IDE controller, one without a comma, and ports
// with nothing plugged in; every operation passes over them.
TEST(PortDevicesTest, EntriesThatNameNoPortDeviceAreSkipped) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  const std::string ide = suite.system->pnp().instance_id("PCI/DockIde");
  const std::string usb = suite.system->pnp().instance_id("PCI/USB0");
  const std::string keyboard = suite.system->pnp().instance_id("PCI/USB0/Port2/Keyboard");
  with_port_classes(suite, [&] {
    LPSTR entries = NewMultiString();
    for (const std::string& entry : {ide + ",2", std::string("NOCOMMA"), usb + ",5", std::string("NO\\SUCH,2")})
      PushFrontMultiString(&entries, entry.c_str());
    FreeMultiString(ReplacePortEntries(entries));
    device(suite, kKeyboard).faults.refuses_stop = true;
    CHAR message[1024] = "";
    EXPECT_TRUE(StopPortDevices(message, sizeof message));
    EXPECT_TRUE(EjectPortDevices(FALSE, message, sizeof message));
    EXPECT_TRUE(RestorePortDevices(message, sizeof message));
    EXPECT_STREQ(kLabel, message);
    EXPECT_FALSE(FindWakeDeviceOnPorts(one_entry_list(keyboard).c_str()));
    for (const auto& [description, state] : states(suite))
      EXPECT_EQ(DeviceState::started, state) << description;
  });
}

TEST(PortDevicesTest, WakeDevicesAreFoundBelowDockUsbPortsOnly) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  notebook::PlugAndPlay& pnp = suite.system->pnp();
  // The storage device shows that the search goes down through a hub. The mouse shares the
  // controller but not a dock port, and the camera belongs to the dock but is not on USB, so
  // neither counts.
  struct Case {
    std::string id;
    bool found;
  } cases[] = {{pnp.instance_id("PCI/USB0/Port2/Keyboard"), true},
               {pnp.instance_id("PCI/USB0/Port3/Hub/Port1/Storage"), true},
               {pnp.instance_id("PCI/USB0/Port1/Mouse"), false},
               {pnp.instance_id("PCI/DockBridge/Ieee1394/Camera"), false}};
  with_port_classes(suite, [&] {
    for (const Case& c : cases) {
      EXPECT_EQ(c.found, FindWakeDeviceOnPorts(one_entry_list(c.id).c_str()) != FALSE) << c.id;
    }
  });
}

TEST(PortDevicesTest, ThePortDeviceIsFoundThroughTheHostControllerAndRootHub) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  notebook::PlugAndPlay& pnp = suite.system->pnp();
  const std::string usb = pnp.instance_id("PCI/USB0");
  const DEVINST keyboard = pnp.devinst("PCI/USB0/Port2/Keyboard");
  const DEVINST hub = pnp.devinst("PCI/USB0/Port3/Hub");
  with_port_classes(suite, [&] {
    CUsbPortDevices& ports = *UsbPorts();
    DEVINST node = 0;
    EXPECT_TRUE(ports.FindPortDevice(usb.c_str(), "2", &node));
    EXPECT_EQ(keyboard, node);
    EXPECT_TRUE(ports.FindPortDevice(usb.c_str(), "3", &node));
    EXPECT_EQ(hub, node);
    EXPECT_FALSE(ports.FindPortDevice(usb.c_str(), "5", &node));
    EXPECT_FALSE(ports.FindPortDevice("NO\\SUCH\\NODE", "2", &node));
    CHAR message[16] = "";
    EXPECT_TRUE(ports.OnDocked(message, sizeof message, usb.c_str(), "2"));
  });
}

}  // namespace
}  // namespace ambrix

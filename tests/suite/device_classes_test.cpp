// The device classes of the dock service: their creation, the parallel port's devices, the dock's
// PCI functions and the notification after a dock or undock, over the default notebook.
#include <windows.h>
#include <cfgmgr32.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dock_service/device_classes.h"
#include "dock_service/dock_functions.h"
#include "dock_service/port_devices.h"
#include "dock_service/settings.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "dockdev/pci_root_bus.h"
#include "suite_fixture.h"

namespace ambrix {
namespace {

using notebook::DeviceState;
using suite_testing::ScopedReplacement;
using suite_testing::SuiteMachine;
using suite_testing::SuiteMachineOptions;
using suite_testing::one_entry_list;

constexpr const char* kParallelLabel = "Parallel port devices";
constexpr const char* kDockPciLabel = "Xelic100 devices";
constexpr const char* kPrinter = "Printer";
constexpr const char* kRawPort = "Printer Port Logical Interface";
constexpr const char* kBridge = "Xelic100 PCI Bridge";
constexpr const char* kIde = "Xelic100 IDE Controller";

void destroy_device_classes() {
  if (C1394PortDevices* ieee1394_ports = Ieee1394Ports()) ieee1394_ports->Close1394Driver();
  delete ReplaceIeee1394Ports(nullptr);
  delete ReplaceUsbPorts(nullptr);
  delete ReplaceParallelPort(nullptr);
  delete ReplaceDockPciFunctions(nullptr);
  delete ReplacePciRootBus(nullptr);
}

// Runs `body` in the dock service with the device classes created and the dock lists built.
void with_device_classes(SuiteMachine& suite, std::function<void()> body) {
  suite.in_service([&] {
    ScopedReplacement<CDockDevList> list(ReplaceDockDevList, new CDockDevList);
    EXPECT_TRUE(CreateDeviceClasses());
    BuildDockDeviceLists();
    body();
    FreeDockDeviceLists();
    destroy_device_classes();
  });
}

notebook::Device& device(SuiteMachine& suite, const char* description) {
  return *suite.notebook->find_devices(description).front();
}

TEST(DeviceClassesTest, CreationWaitsFiveSecondsAndMakesEachObjectOnce) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  suite.in_service([] {
    EXPECT_FALSE(ReenumerateAll());
    CLptDevices* existing = new CLptDevices;
    ReplaceParallelPort(existing);
    const DWORD start = GetTickCount();
    EXPECT_TRUE(CreateDeviceClasses());
    EXPECT_GE(GetTickCount() - start, 5000u);
    EXPECT_EQ(existing, ParallelPort());
    EXPECT_NE(nullptr, UsbPorts());
    EXPECT_NE(nullptr, Ieee1394Ports());
    EXPECT_NE(nullptr, DockPciFunctions());
    EXPECT_TRUE(ReenumerateAll());
    // The 1394 driver was opened along the way.
    EXPECT_TRUE(Ieee1394Ports()->Open1394Driver());
    destroy_device_classes();
  });
}

TEST(DeviceClassesTest, ParallelDevicesTakePartOnlyWithTheSetting) {
  struct Case {
    const char* name;
    DWORD setting;
    bool docked;
    bool printer_refuses;
    bool printer_disabled_first;
    BOOL result;
    DeviceState printer;
  } cases[] = {
      {"setting off", 0, true, false, false, TRUE, DeviceState::started},
      {"setting 2 counts as off", 2, true, false, false, TRUE, DeviceState::started},
      {"removed", 1, true, false, false, TRUE, DeviceState::removed},
      {"removal vetoed", 1, true, true, false, FALSE, DeviceState::started},
      {"already disabled", 1, true, false, true, TRUE, DeviceState::disabled},
      {"only the raw port", 1, false, false, false, TRUE, DeviceState::absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteMachine suite;
    device(suite, kPrinter).faults.refuses_removal = c.printer_refuses;
    if (c.docked) {
      ASSERT_TRUE(suite.notebook->dock("Station A"));
    }
    const DEVINST printer = c.docked ? suite.system->pnp().devinst("LPT1/Printer") : 0;
    with_device_classes(suite, [&] {
      if (c.printer_disabled_first) {
        ASSERT_EQ(CR_SUCCESS, CM_Disable_DevNode(printer, 0));
      }
      Settings().enable_lpt_control = c.setting == 1;
      CHAR message[1024] = "stale";
      EXPECT_EQ(c.result, ProcessParallelDevices(FALSE, message, sizeof message));
      EXPECT_STREQ(kParallelLabel, message);
      EXPECT_EQ(c.printer, suite.system->pnp().state(kPrinter));
      EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kRawPort));
      lstrcpyA(message, "stale");
      EXPECT_TRUE(ProcessParallelDevices(TRUE, message, sizeof message));
      EXPECT_STREQ(kParallelLabel, message);
    });
  }
}

TEST(DeviceClassesTest, TheParallelStopDisablesAndEnablesAgain) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_device_classes(suite, [&] {
    CHAR message[64] = "";
    EXPECT_TRUE(ParallelPort()->StopDevices(message, sizeof message));
    EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kPrinter));
    EXPECT_FALSE(ParallelPort()->FindWakeDevice(""));
  });
}

TEST(DeviceClassesTest, WithoutAParallelPortEveryOperationSucceeds) {
  SuiteMachineOptions options;
  options.devices = notebook::default_notebook_devices();
  std::erase_if(options.devices, [](const notebook::Device& d) { return d.name == "LPT1"; });
  SuiteMachine suite(options);
  with_device_classes(suite, [&] {
    CLptDevices& parallel = *ParallelPort();
    EXPECT_STREQ("", parallel.PortId());
    CHAR message[64] = "";
    EXPECT_TRUE(parallel.OnDocked(message, sizeof message));
    EXPECT_TRUE(parallel.StopDevices(message, sizeof message));
    EXPECT_TRUE(parallel.RemoveDevices(message, sizeof message));
  });
}

TEST(DeviceClassesTest, DockPciRemovalNamesTheVetoingFunctionAndDockingGivesThemBack) {
  SuiteMachine suite;
  device(suite, kIde).faults.refuses_removal = true;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_device_classes(suite, [&] {
    CHAR message[1024] = "";
    EXPECT_FALSE(ProcessDockPciDevices(FALSE, message, sizeof message));
    EXPECT_STREQ(kIde, message);
    // Every entry is processed: the bridge went in spite of the failure.
    EXPECT_NE(DeviceState::started, suite.system->pnp().state(kBridge));
    EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kIde));
    // After the next detection the bridge waits, disabled, for the dock run to enable it.
    EXPECT_TRUE(ReenumerateAll());
    EXPECT_EQ(DeviceState::disabled, suite.system->pnp().state(kBridge));
    EXPECT_TRUE(ProcessDockPciDevices(TRUE, message, sizeof message));
    EXPECT_STREQ(kDockPciLabel, message);
    EXPECT_EQ(DeviceState::started, suite.system->pnp().state(kBridge));
  });
}

TEST(DeviceClassesTest, DockPciEntriesWithoutObjectOrNodeFail) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  with_device_classes(suite, [&] {
    CHAR message[1024] = "";
    LPSTR ids = NewMultiString();
    PushFrontMultiString(&ids, "NO\\SUCH\\NODE");
    FreeMultiString(ReplacePciDeviceIds(ids));
    EXPECT_FALSE(ProcessDockPciDevices(FALSE, message, sizeof message));
    EXPECT_STREQ(kDockPciLabel, message);
    EXPECT_FALSE(ProcessDockPciDevices(TRUE, message, sizeof message));
    EXPECT_STREQ(kDockPciLabel, message);

    FreeMultiString(ReplacePciDeviceIds(NewMultiString()));
    EXPECT_TRUE(ProcessDockPciDevices(FALSE, message, sizeof message));

    BuildDockDeviceLists();
    CDockPciDevices* functions = ReplaceDockPciFunctions(nullptr);
    EXPECT_FALSE(ProcessDockPciDevices(TRUE, message, sizeof message));
    EXPECT_STREQ(kDockPciLabel, message);
    ReplaceDockPciFunctions(functions);
  });
}

TEST(DeviceClassesTest, WakeDevicesAreFoundBelowDockPciFunctionsOnly) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  notebook::PlugAndPlay& pnp = suite.system->pnp();
  struct Case {
    std::string id;
    bool found;
  } cases[] = {{pnp.instance_id("PCI/DockBridge/Ethernet"), true},
               {pnp.instance_id("PCI/DockBridge"), false},
               {pnp.instance_id("PCI/USB0/Port2/Keyboard"), false}};
  with_device_classes(suite, [&] {
    for (const Case& c : cases) {
      EXPECT_EQ(c.found, FindWakeDeviceBelowDockPci(one_entry_list(c.id).c_str()) != FALSE) << c.id;
    }
  });
}

TEST(DeviceClassesTest, NotifyConfigChangedReachesThePointingDriver) {
  for (bool pointing : {true, false}) {
    SCOPED_TRACE(pointing);
    SuiteMachineOptions options;
    options.system.maker.pointing_driver = pointing;
    SuiteMachine suite(options);
    const int before = suite.system->maker().pointing_requests();
    suite.in_service([&] { EXPECT_EQ(pointing, NotifyConfigChanged() != FALSE); });
    EXPECT_EQ(before + (pointing ? 1 : 0), suite.system->maker().pointing_requests());
  }
}

}  // namespace
}  // namespace ambrix

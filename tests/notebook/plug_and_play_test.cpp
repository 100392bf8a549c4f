// The notebook's hardware as device nodes: docking adds the station's nodes and tells the windows,
// undocking takes them away for good, nodes removed by software while the hardware stays come back
// on re-enumeration, ids and driver keys follow the device's place, capabilities and fault knobs
// reach the configuration manager, and PCI location texts follow the UI language.
#include <cfgmgr32.h>
#include <dbt.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/support/machine_fixture.h"
#include "hardware/default_machine.h"
#include "hardware/plug_and_play.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::ProcessPtr;
using ambrix::UiLanguage;
using ambrix::notebook::add_default_station;
using ambrix::notebook::build_default_notebook;
using ambrix::notebook::DeviceState;
using ambrix::notebook::Notebook;
using ambrix::notebook::PlugAndPlay;

namespace {

constexpr const char* kKeyboard = "PCI/USB0/Port2/Keyboard";
constexpr const char* kStorage = "PCI/USB0/Port3/Hub/Port1/Storage";
constexpr const char* kBridge = "PCI/DockBridge";

class PlugAndPlayTest : public ::testing::Test {
 protected:
  explicit PlugAndPlayTest(MachineConfig config = {})
      : machine(std::move(config)), notebook(build_default_notebook(machine)), pnp(machine, *notebook) {}

  void in_program(std::function<void()> body) { ambrix::testing::run_program(machine, std::move(body)); }

  XpMachine machine;
  std::unique_ptr<Notebook> notebook;
  PlugAndPlay pnp;
};

std::string id_of(DEVINST node) {
  char id[MAX_DEVICE_ID_LEN] = {};
  return CM_Get_Device_IDA(node, id, sizeof id, 0) == CR_SUCCESS ? id : "";
}

std::string parent_id(DEVINST node) {
  DEVINST parent = 0;
  return CM_Get_Parent(&parent, node, 0) == CR_SUCCESS ? id_of(parent) : "";
}

// The first node in walk order whose id begins with `prefix`, compared without case.
DEVINST find_by_prefix(DEVINST node, const std::string& prefix) {
  if (strncasecmp(id_of(node).c_str(), prefix.c_str(), prefix.size()) == 0) return node;
  DEVINST next = 0;
  if (CM_Get_Child(&next, node, 0) == CR_SUCCESS)
    if (DEVINST found = find_by_prefix(next, prefix)) return found;
  if (CM_Get_Sibling(&next, node, 0) == CR_SUCCESS) return find_by_prefix(next, prefix);
  return 0;
}

DEVINST root() {
  DEVINST node = 0;
  CM_Locate_DevNodeA(&node, nullptr, 0);
  return node;
}

std::vector<WPARAM> device_changes;

LRESULT CALLBACK listening_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DEVICECHANGE) {
    device_changes.push_back(wparam);
    PostQuitMessage(0);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

TEST_F(PlugAndPlayTest, DockingAddsTheStationsNodesAndTellsTheWindows) {
  EXPECT_EQ(DeviceState::absent, pnp.state("USB Keyboard"));
  EXPECT_EQ(0u, pnp.devinst(kKeyboard));
  device_changes.clear();
  ProcessPtr listener = ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, [] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = listening_proc;
    window_class.lpszClassName = "Listener";
    RegisterClassA(&window_class);
    CreateWindowExA(0, "Listener", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  }));
  machine.run_for(100);

  ASSERT_TRUE(notebook->dock("Station A"));
  ASSERT_TRUE(machine.run_until([&] { return listener->exited(); }, 1000));
  EXPECT_EQ(std::vector<WPARAM>{DBT_DEVNODES_CHANGED}, device_changes);  // one broadcast for the dock

  for (const char* description : {"USB Keyboard", "USB Hub", "USB Mass Storage Device", "Xelic100 PCI Bridge",
                                   "Xelic100 Ethernet Adapter", "1394 Digital Camera", "Printer", "External Monitor"})
    EXPECT_EQ(DeviceState::started, pnp.state(description)) << description;
  EXPECT_EQ(DeviceState::absent, pnp.state("USB Port"));
  EXPECT_EQ(kKeyboard, pnp.path_of(pnp.devinst(kKeyboard)));

  in_program([&] {
    // Ports are no nodes: the keyboard hangs below the controller's root hub, the storage below the hub.
    EXPECT_EQ(0, parent_id(pnp.devinst(kKeyboard)).find("USB\\ROOT_HUB\\"));
    EXPECT_EQ(pnp.instance_id("PCI/USB0/Port3/Hub"), parent_id(pnp.devinst(kStorage)));
    EXPECT_EQ(pnp.instance_id("PCI/USB0"), parent_id(pnp.devinst("PCI/USB0/RootHub")));
    EXPECT_EQ("ACPI\\PNP0A03\\0", parent_id(pnp.devinst("PCI/USB0")));
    char guid[40] = {};
    ULONG length = sizeof guid;
    ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyA(pnp.devinst("PCI/DockBridge/Ieee1394"), CM_DRP_CLASSGUID,
                                                            nullptr, guid, &length, 0));
    EXPECT_STREQ("{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}", guid);
  });
}

TEST_F(PlugAndPlayTest, IdsAndDriverKeysFollowTheDevicesPlace) {
  add_default_station(*notebook, "Station B", 0x2222, 0x3333);
  const char* paths[] = {kKeyboard, kStorage, kBridge, "PCI/DockBridge/Ethernet", "LPT1/Printer"};
  ASSERT_TRUE(notebook->dock("Station A"));
  std::vector<std::string> ids, keys;
  for (const char* path : paths) {
    ids.push_back(pnp.instance_id(path));
    keys.push_back(pnp.driver_key(path));
    EXPECT_FALSE(ids.back().empty()) << path;
  }
  EXPECT_EQ(0, keys[0].find("{36FC9E60-C465-11CF-8056-444553540000}\\"));
  EXPECT_EQ(0, keys[3].find("{4D36E972-E325-11CE-BFC1-08002BE10318}\\"));  // Net
  const DEVINST keyboard = pnp.devinst(kKeyboard);

  ASSERT_TRUE(notebook->pull());
  EXPECT_EQ("", pnp.driver_key(kKeyboard));
  EXPECT_EQ(0u, pnp.devinst(kKeyboard));
  ASSERT_TRUE(notebook->dock("Station B"));
  for (size_t i = 0; i < std::size(paths); ++i) {
    EXPECT_EQ(ids[i], pnp.instance_id(paths[i])) << paths[i];
    EXPECT_EQ(keys[i], pnp.driver_key(paths[i])) << paths[i];
  }
  EXPECT_EQ(keyboard, pnp.devinst(kKeyboard));
}

TEST_F(PlugAndPlayTest, AReleasedStationsNodesDoNotComeBackOnReenumeration) {
  ASSERT_TRUE(notebook->dock("Station A"));
  ASSERT_TRUE(notebook->release());
  EXPECT_EQ(DeviceState::absent, pnp.state("USB Keyboard"));
  in_program([] { EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(root(), CM_REENUMERATE_SYNCHRONOUS)); });
  EXPECT_EQ(DeviceState::absent, pnp.state("USB Keyboard"));
  EXPECT_EQ(DeviceState::absent, pnp.state("Xelic100 Ethernet Adapter"));
  EXPECT_EQ(DeviceState::started, pnp.state("USB Optical Mouse"));
}

TEST_F(PlugAndPlayTest, NodesRemovedBeforeAFailedUndockComeBackOnReenumeration) {
  ASSERT_TRUE(notebook->dock("Station A"));
  in_program([&] {
    for (const char* path : {kKeyboard, kBridge}) {
      PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
      WCHAR name[MAX_PATH];
      EXPECT_EQ(CR_SUCCESS, CM_Query_And_Remove_SubTreeW(pnp.devinst(path), &veto, name, MAX_PATH, 0)) << path;
    }
  });
  EXPECT_EQ(DeviceState::removed, pnp.state("USB Keyboard"));
  EXPECT_EQ(DeviceState::removed, pnp.state("Xelic100 Ethernet Adapter"));
  EXPECT_NE(std::string::npos, pnp.describe().find("\"USB Keyboard\"  removed"));

  // The undock did not happen: the hardware is still there.
  in_program([] { EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(root(), 0)); });
  EXPECT_EQ(DeviceState::started, pnp.state("USB Keyboard"));
  EXPECT_EQ(DeviceState::started, pnp.state("Xelic100 Ethernet Adapter"));
}

TEST_F(PlugAndPlayTest, CapabilitiesAndFaultKnobsReachTheNodes) {
  ASSERT_TRUE(notebook->dock("Station A"));
  notebook->find_devices("USB Keyboard").front()->faults.refuses_stop = true;
  notebook->find_devices("USB Mass Storage Device").front()->faults.refuses_removal = true;
  notebook->find_devices("Xelic100 IDE Controller").front()->faults.fails_to_start = true;
  in_program([&] {
    struct Case {
      const char* path;
      ULONG capabilities;
    } cases[] = {{"PCI/USB0/Port1/Mouse", CM_DEVCAP_REMOVABLE | CM_DEVCAP_SURPRISEREMOVALOK},
                 {kKeyboard, CM_DEVCAP_REMOVABLE},
                 {kBridge, 0}};
    for (const Case& c : cases) {
      ULONG capabilities = 0xdead, length = sizeof capabilities;
      ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyA(pnp.devinst(c.path), CM_DRP_CAPABILITIES, nullptr,
                                                              &capabilities, &length, 0))
          << c.path;
      EXPECT_EQ(c.capabilities, capabilities) << c.path;
    }
    EXPECT_EQ(CR_REMOVE_VETOED, CM_Disable_DevNode(pnp.devinst(kKeyboard), CM_DISABLE_UI_NOT_OK));
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    WCHAR name[MAX_PATH] = {};
    EXPECT_EQ(CR_REMOVE_VETOED, CM_Request_Device_EjectW(pnp.devinst("PCI/USB0/Port3/Hub"), &veto, name, MAX_PATH, 0));
    const std::string storage = pnp.instance_id(kStorage);
    EXPECT_EQ(std::u16string(storage.begin(), storage.end()), std::u16string(name));

    const DEVINST ide = pnp.devinst("PCI/DockIde");
    EXPECT_EQ(CR_SUCCESS, CM_Disable_DevNode(ide, CM_DISABLE_HARDWARE));
    EXPECT_EQ(CR_FAILURE, CM_Enable_DevNode(ide, 0));
  });
  EXPECT_EQ(DeviceState::failed, pnp.state("Xelic100 IDE Controller"));

  // A bay drive that leaves takes its node along.
  ASSERT_TRUE(notebook->set_device_present(*notebook->find_devices("DVD-ROM Drive").front(), false));
  EXPECT_EQ(DeviceState::absent, pnp.state("DVD-ROM Drive"));
}

TEST_F(PlugAndPlayTest, ThePrefixOfTheParallelPortsFindsItWithItsChildren) {
  ASSERT_TRUE(notebook->dock("Station A"));
  in_program([] {
    const DEVINST port = find_by_prefix(root(), "acpi\\pnp040");
    EXPECT_EQ("ACPI\\PNP0401\\1", id_of(port));
    DEVINST child = 0, sibling = 0;
    ASSERT_EQ(CR_SUCCESS, CM_Get_Child(&child, port, 0));
    EXPECT_EQ(0, id_of(child).find("LPTENUM\\MicrosoftRawPort\\"));
    ASSERT_EQ(CR_SUCCESS, CM_Get_Sibling(&sibling, child, 0));
    EXPECT_EQ(0, id_of(sibling).find("LPTENUM\\"));
    EXPECT_EQ(std::string::npos, id_of(sibling).find("MicrosoftRawPort"));
  });
}

TEST(PlugAndPlayLocation, PciLocationTextsFollowTheUiLanguage) {
  struct Case {
    UiLanguage language;
    const char* text;
  } cases[] = {{UiLanguage::en, "PCI bus 0, device 29, function 0"},
               {UiLanguage::ja, "PCI バス 0、デバイス 29、機能 0"}};
  for (const Case& c : cases) {
    MachineConfig config;
    config.language = c.language;
    XpMachine machine(config);
    auto notebook = build_default_notebook(machine);
    PlugAndPlay pnp(machine, *notebook);
    ambrix::testing::run_program(machine, [&] {
      char text[200] = {};
      ULONG type = 0, length = sizeof text;
      ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyA(pnp.devinst("PCI/USB0"), CM_DRP_LOCATION_INFORMATION,
                                                              &type, text, &length, 0));
      EXPECT_STREQ(c.text, text);
    });
  }
}

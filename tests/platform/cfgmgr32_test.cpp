// The configuration manager over a small hand-built device tree: walk order, ids and properties
// with their buffer rules, locating present and removed nodes, disable and enable with vetoes and
// start failures, query-and-remove and eject naming the refusing device, re-enumeration bringing
// back removed nodes but not vanished ones, and the libraries a machine may lack.
#include <cfgmgr32.h>
#include <gtest/gtest.h>
#include <setupapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cfgmgr32/device_tree.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::DeviceNodeSpec;
using ambrix::DeviceTree;
using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::PciPlace;
using ambrix::testing::run_program;

namespace {

constexpr const char* kBus = "ACPI\\PNP0A03\\0";
constexpr const char* kController = "PCI\\VEN_10C4&DEV_24C2\\3&11&0&E8";
constexpr const char* kKeyboard = "USB\\VID_045E&PID_00DB\\5&22&0&1";
constexpr const char* kStorage = "USB\\VID_0781&PID_5151\\5&22&0&2";
constexpr const char* kNetwork = "PCI\\VEN_1A2B&DEV_0101\\3&11&0&00";
constexpr const char* kPort = "ACPI\\PNP0401\\1";
constexpr const char* kRawPort = "LPTENUM\\MicrosoftRawPort\\5&33&0&LPT1";

// root
//   bus
//     controller (PCI 0/29/0)
//       keyboard (removable)
//       storage (removable, surprise-removal-ok)
//     network
//   parallel port
//     raw port
class Cfgmgr32Test : public ::testing::Test {
 protected:
  Cfgmgr32Test() : Cfgmgr32Test(MachineConfig{}) {}
  explicit Cfgmgr32Test(MachineConfig config) : machine(std::move(config)), tree(machine.extension<DeviceTree>()) {
    specs.reserve(8);
    add(kBus, "", "PCI bus");
    DeviceNodeSpec& controller = add(kController, kBus, "USB Universal Host Controller");
    controller.pci = PciPlace{0, 29, 0};
    controller.class_guid = "{36FC9E60-C465-11CF-8056-444553540000}";
    controller.driver_key = "{36FC9E60-C465-11CF-8056-444553540000}\\0000";
    add(kKeyboard, kController, "USB Keyboard").capabilities = CM_DEVCAP_REMOVABLE;
    add(kStorage, kController, "USB Mass Storage Device").capabilities =
        CM_DEVCAP_REMOVABLE | CM_DEVCAP_SURPRISEREMOVALOK;
    add(kNetwork, kBus, "Xelic100 Ethernet Adapter");
    add(kPort, "", "ECP Printer Port");
    add(kRawPort, kPort, "Printer Port Logical Interface");
    for (DeviceNodeSpec& spec : specs) tree.add(spec);
  }

  DeviceNodeSpec& add(const char* id, const char* parent, const char* description) {
    DeviceNodeSpec spec;
    spec.instance_id = id;
    spec.parent_id = parent;
    spec.description = description;
    const std::string key = id;
    spec.hooks.refuses_stop = [this, key] { return refuses_stop.count(key) > 0; };
    spec.hooks.refuses_removal = [this, key] { return refuses_removal.count(key) > 0; };
    spec.hooks.fails_to_start = [this, key] { return fails_to_start.count(key) > 0; };
    specs.push_back(spec);
    return specs.back();
  }

  void in_program(std::function<void()> body) { run_program(machine, std::move(body)); }

  XpMachine machine;
  DeviceTree& tree;
  std::vector<DeviceNodeSpec> specs;
  std::set<std::string> refuses_stop, refuses_removal, fails_to_start;
};

DEVINST locate(const char* id, ULONG flags = CM_LOCATE_DEVNODE_NORMAL) {
  DEVINST node = 0;
  return CM_Locate_DevNodeA(&node, const_cast<char*>(id), flags) == CR_SUCCESS ? node : 0;
}

std::string id_of(DEVINST node) {
  char id[MAX_DEVICE_ID_LEN] = {};
  return CM_Get_Device_IDA(node, id, sizeof id, 0) == CR_SUCCESS ? id : "?";
}

// The visible tree in walk order, as the suite walks it: node, first child, next sibling.
void walk(DEVINST node, std::vector<std::string>& out) {
  out.push_back(id_of(node));
  DEVINST next = 0;
  if (CM_Get_Child(&next, node, 0) == CR_SUCCESS) walk(next, out);
  if (CM_Get_Sibling(&next, node, 0) == CR_SUCCESS) walk(next, out);
}

std::vector<std::string> walk_all() {
  std::vector<std::string> out;
  walk(locate(""), out);
  return out;
}

std::pair<ULONG, ULONG> status_of(DEVINST node) {
  ULONG status = 0, problem = 0;
  EXPECT_EQ(CR_SUCCESS, CM_Get_DevNode_Status(&status, &problem, node, 0));
  return {status, problem};
}

}  // namespace

TEST_F(Cfgmgr32Test, WalkGoesParentsFirstInInsertionOrderAndStopsAtTheEnds) {
  in_program([] {
    const std::vector<std::string> expected = {DeviceTree::kRootId, kBus, kController, kKeyboard, kStorage, kNetwork,
                                               kPort, kRawPort};
    EXPECT_EQ(expected, walk_all());

    DEVINST found = 0xdead;
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Parent(&found, locate(""), 0));
    EXPECT_EQ(0u, found);
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Sibling(&found, locate(kPort), 0));
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Child(&found, locate(kKeyboard), 0));
    ASSERT_EQ(CR_SUCCESS, CM_Get_Parent(&found, locate(kStorage), 0));
    EXPECT_EQ(kController, id_of(found));
    EXPECT_EQ(CR_INVALID_DEVNODE, CM_Get_Child(&found, 0, 0));
    EXPECT_EQ(CR_INVALID_POINTER, CM_Get_Child(nullptr, locate(""), 0));
  });
}

TEST_F(Cfgmgr32Test, LocateFindsPresentNodesWithoutCaseAndRemovedOnesOnlyAsPhantoms) {
  tree.remove(*tree.find(kNetwork));
  in_program([] {
    struct Case {
      const char* id;
      ULONG flags;
      CONFIGRET result;
      const char* found;
    } cases[] = {
        {nullptr, 0, CR_SUCCESS, DeviceTree::kRootId},
        {"", 0, CR_SUCCESS, DeviceTree::kRootId},
        {"acpi\\pnp0401\\1", 0, CR_SUCCESS, kPort},
        {"ACPI\\PNP0401", 0, CR_NO_SUCH_DEVNODE, nullptr},
        {kNetwork, CM_LOCATE_DEVNODE_NORMAL, CR_NO_SUCH_DEVNODE, nullptr},
        {kNetwork, CM_LOCATE_DEVNODE_PHANTOM, CR_SUCCESS, kNetwork},
        {kPort, 0x100, CR_INVALID_FLAG, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      DEVINST node = 0xdead;
      EXPECT_EQ(cases[i].result, CM_Locate_DevNodeA(&node, const_cast<char*>(cases[i].id), cases[i].flags)) << i;
      if (cases[i].found)
        EXPECT_EQ(cases[i].found, id_of(node)) << i;
      else
        EXPECT_EQ(0u, node) << i;
    }
  });
}

TEST_F(Cfgmgr32Test, DeviceIdNeedsRoomForItsTerminator) {
  in_program([] {
    const DEVINST port = locate(kPort);
    const ULONG length = static_cast<ULONG>(strlen(kPort));
    struct Case {
      ULONG size;
      CONFIGRET result;
      const char* text;  // what the buffer holds, up to `size` bytes
    } cases[] = {
        {length + 1, CR_SUCCESS, kPort},
        {length, CR_BUFFER_SMALL, kPort},  // the whole id, no terminator
        {4, CR_BUFFER_SMALL, "ACPI"},
    };
    for (const Case& c : cases) {
      char buffer[64];
      memset(buffer, '#', sizeof buffer);
      EXPECT_EQ(c.result, CM_Get_Device_IDA(port, buffer, c.size, 0)) << c.size;
      EXPECT_EQ(std::string(c.text, std::min<size_t>(strlen(c.text), c.size)), std::string(buffer, strlen(c.text)))
          << c.size;
      EXPECT_EQ(c.result == CR_SUCCESS ? '\0' : '#', buffer[strlen(c.text)]) << c.size;
    }
  });
}

TEST_F(Cfgmgr32Test, PropertiesGiveTypeLengthAndMissingValues) {
  in_program([] {
    const DEVINST controller = locate(kController);
    char buffer[200];
    ULONG type = 0, length = sizeof buffer;
    ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyA(controller, CM_DRP_LOCATION_INFORMATION, &type, buffer,
                                                            &length, 0));
    EXPECT_EQ(static_cast<ULONG>(REG_SZ), type);
    EXPECT_STREQ("PCI bus 0, device 29, function 0", buffer);
    EXPECT_EQ(strlen(buffer) + 1, length);

    length = 5;
    EXPECT_EQ(CR_BUFFER_SMALL,
              CM_Get_DevNode_Registry_PropertyA(controller, CM_DRP_DEVICEDESC, &type, buffer, &length, 0));
    EXPECT_EQ(strlen("USB Universal Host Controller") + 1, length);
    length = 0;
    EXPECT_EQ(CR_BUFFER_SMALL,
              CM_Get_DevNode_Registry_PropertyA(controller, CM_DRP_CLASSGUID, nullptr, nullptr, &length, 0));
    EXPECT_EQ(39u, length);

    ULONG capabilities = 0;
    length = sizeof capabilities;
    ASSERT_EQ(CR_SUCCESS, CM_Get_DevNode_Registry_PropertyA(locate(kStorage), CM_DRP_CAPABILITIES, &type,
                                                            &capabilities, &length, 0));
    EXPECT_EQ(static_cast<ULONG>(REG_DWORD), type);
    EXPECT_EQ(static_cast<ULONG>(CM_DEVCAP_REMOVABLE | CM_DEVCAP_SURPRISEREMOVALOK), capabilities);

    length = sizeof buffer;
    EXPECT_EQ(CR_NO_SUCH_VALUE, CM_Get_DevNode_Registry_PropertyA(locate(kPort), CM_DRP_LOCATION_INFORMATION, &type,
                                                                  buffer, &length, 0));
    EXPECT_EQ(CR_NO_SUCH_VALUE,
              CM_Get_DevNode_Registry_PropertyA(locate(kPort), CM_DRP_DRIVER, &type, buffer, &length, 0));
    EXPECT_EQ(CR_INVALID_PROPERTY, CM_Get_DevNode_Registry_PropertyA(locate(kPort), 0, &type, buffer, &length, 0));
  });
}

TEST_F(Cfgmgr32Test, DisableIsVetoedByARefusingDeviceInTheSubtree) {
  refuses_stop.insert(kKeyboard);
  in_program([] {
    for (ULONG flags : {static_cast<ULONG>(CM_DISABLE_UI_NOT_OK), static_cast<ULONG>(CM_DISABLE_POLITE)}) {
      EXPECT_EQ(CR_REMOVE_VETOED, CM_Disable_DevNode(locate(kKeyboard), flags)) << flags;
      EXPECT_EQ(CR_REMOVE_VETOED, CM_Disable_DevNode(locate(kController), flags)) << flags;
      EXPECT_TRUE(status_of(locate(kKeyboard)).first & DN_STARTED) << flags;
    }
    // A device beside the refusing one is free to go.
    EXPECT_EQ(CR_SUCCESS, CM_Disable_DevNode(locate(kStorage), CM_DISABLE_UI_NOT_OK));
    EXPECT_EQ(CR_NOT_DISABLEABLE, CM_Disable_DevNode(locate(""), 0));
    EXPECT_EQ(CR_INVALID_FLAG, CM_Disable_DevNode(locate(kNetwork), 0x80));
  });
}

TEST_F(Cfgmgr32Test, DisablingRemovesTheSubtreeAndEnablingBringsItBack) {
  in_program([] {
    const DEVINST controller = locate(kController);
    ASSERT_EQ(CR_SUCCESS, CM_Disable_DevNode(controller, CM_DISABLE_UI_NOT_OK));
    auto [status, problem] = status_of(controller);
    EXPECT_EQ(static_cast<ULONG>(CM_PROB_DISABLED), problem);
    EXPECT_TRUE(status & DN_HAS_PROBLEM);
    EXPECT_FALSE(status & DN_STARTED);
    DEVINST child = 0;
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Child(&child, controller, 0));
    EXPECT_EQ(0u, locate(kKeyboard));
    // Re-enumerating above a disabled device does not start what it would enumerate.
    EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(locate(""), CM_REENUMERATE_SYNCHRONOUS));
    EXPECT_EQ(0u, locate(kKeyboard));

    ASSERT_EQ(CR_SUCCESS, CM_Enable_DevNode(controller, 0));
    EXPECT_EQ(0u, status_of(controller).second);
    ASSERT_EQ(CR_SUCCESS, CM_Get_Child(&child, controller, 0));
    EXPECT_EQ(kKeyboard, id_of(child));
    EXPECT_TRUE(status_of(child).first & DN_STARTED);
  });
}

TEST_F(Cfgmgr32Test, EnablingADeviceThatFailsToStartLeavesAProblem) {
  fails_to_start.insert(kNetwork);
  in_program([] {
    const DEVINST network = locate(kNetwork);
    ASSERT_EQ(CR_SUCCESS, CM_Disable_DevNode(network, CM_DISABLE_HARDWARE));
    EXPECT_EQ(CR_FAILURE, CM_Enable_DevNode(network, 0));
    auto [status, problem] = status_of(network);
    EXPECT_EQ(static_cast<ULONG>(CM_PROB_FAILED_START), problem);
    EXPECT_TRUE(status & DN_HAS_PROBLEM);
  });
}

TEST_F(Cfgmgr32Test, QueryAndRemoveAndEjectNameTheVetoingDevice) {
  refuses_removal.insert(kStorage);
  in_program([] {
    using Remove = CONFIGRET(WINAPI*)(DEVINST, PPNP_VETO_TYPE, LPWSTR, ULONG, ULONG);
    struct Case {
      const char* what;
      Remove call;
    } cases[] = {{"query and remove", &CM_Query_And_Remove_SubTreeW}, {"eject", &CM_Request_Device_EjectW}};
    for (const Case& c : cases) {
      PNP_VETO_TYPE type = PNP_VetoTypeUnknown;
      WCHAR name[MAX_PATH] = {};
      EXPECT_EQ(CR_REMOVE_VETOED, c.call(locate(kController), &type, name, MAX_PATH, 0)) << c.what;
      EXPECT_EQ(PNP_VetoDevice, type) << c.what;
      EXPECT_EQ(std::u16string(kStorage, kStorage + strlen(kStorage)), std::u16string(name)) << c.what;
      // A short buffer holds what fits and its terminator.
      WCHAR short_name[5];
      EXPECT_EQ(CR_REMOVE_VETOED, c.call(locate(kController), nullptr, short_name, 5, 0)) << c.what;
      EXPECT_EQ(u"USB\\", std::u16string(short_name)) << c.what;
      EXPECT_NE(0u, locate(kStorage)) << c.what;
    }
    EXPECT_EQ(CR_REMOVE_VETOED, CM_Query_Remove_SubTree(locate(kController), 0));
    EXPECT_NE(0u, locate(kStorage));
  });
}

TEST_F(Cfgmgr32Test, RemovedNodesComeBackOnReenumerationVanishedOnesDoNot) {
  in_program([] {
    const DEVINST controller = locate(kController);
    const DEVINST keyboard = locate(kKeyboard);
    PNP_VETO_TYPE type = PNP_VetoTypeUnknown;
    ASSERT_EQ(CR_SUCCESS, CM_Query_And_Remove_SubTreeW(controller, &type, nullptr, 0, CM_REMOVE_UI_NOT_OK));
    EXPECT_EQ(0u, locate(kController));
    EXPECT_EQ(0u, locate(kKeyboard));
    ULONG status = 0, problem = 0;
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_DevNode_Status(&status, &problem, keyboard, 0));
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Reenumerate_DevNode(controller, 0));

    ASSERT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(locate(kBus), 0));
    EXPECT_EQ(controller, locate(kController));  // the same handle as before
    EXPECT_EQ(keyboard, locate(kKeyboard));
    EXPECT_TRUE(status_of(keyboard).first & DN_STARTED);
  });

  tree.hardware_gone(kKeyboard);
  in_program([] {
    EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(locate(""), 0));
    EXPECT_EQ(0u, locate(kKeyboard, CM_LOCATE_DEVNODE_PHANTOM));
    EXPECT_EQ(CR_SUCCESS, CM_Remove_SubTree(locate(kStorage), 0));
    EXPECT_EQ(0u, locate(kStorage));
    EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(locate(kController), 0));
    EXPECT_NE(0u, locate(kStorage));
  });
}

TEST_F(Cfgmgr32Test, GlobalStateAndHardwareProfile) {
  tree.set_profile_flags(kKeyboard, CSCONFIGFLAG_DISABLED);
  in_program([] {
    ULONG state = 0;
    ASSERT_EQ(CR_SUCCESS, CM_Get_Global_State(&state, 0));
    EXPECT_EQ(static_cast<ULONG>(CM_GLOBAL_STATE_CAN_DO_UI | CM_GLOBAL_STATE_SERVICES_AVAILABLE), state);

    HWPROFILEINFO_A info;
    ASSERT_EQ(CR_SUCCESS, CM_Get_Hardware_Profile_InfoA(0xFFFFFFFF, &info, 0));
    EXPECT_EQ(CR_NO_MORE_HW_PROFILES, CM_Get_Hardware_Profile_InfoA(1, &info, 0));
    ULONG flags = 0xdead;
    ASSERT_EQ(CR_SUCCESS, CM_Get_HW_Prof_FlagsA(const_cast<char*>(kKeyboard), info.HWPI_ulHWProfile, &flags, 0));
    EXPECT_EQ(static_cast<ULONG>(CSCONFIGFLAG_DISABLED), flags);
    ASSERT_EQ(CR_SUCCESS, CM_Get_HW_Prof_FlagsA(const_cast<char*>(kStorage), 0, &flags, 0));
    EXPECT_EQ(0u, flags);
  });
}

TEST(Cfgmgr32Images, TheLibrariesExportTheirFunctionsAndMayBeMissing) {
  const char* cfgmgr32_exports[] = {
      "CM_Disable_DevNode", "CM_Enable_DevNode", "CM_Get_Child", "CM_Get_Device_IDA",
      "CM_Get_DevNode_Status", "CM_Get_Global_State", "CM_Get_Parent", "CM_Get_Sibling",
      "CM_Get_DevNode_Registry_PropertyA", "CM_Locate_DevNodeA", "CM_Query_And_Remove_SubTreeW",
      "CM_Query_Remove_SubTree", "CM_Reenumerate_DevNode", "CM_Remove_SubTree", "CM_Get_HW_Prof_FlagsA",
      "CM_Get_Hardware_Profile_InfoA"};
  struct Case {
    std::vector<std::string> missing;
    bool cfgmgr32, setupapi;
  } cases[] = {{{}, true, true}, {{"CFGMGR32.DLL"}, false, true}, {{"setupapi.dll"}, true, false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    MachineConfig config;
    config.missing_system_dlls = cases[i].missing;
    XpMachine machine(config);
    run_program(machine, [&] {
      SetLastError(0xdeadbeef);
      HMODULE cfgmgr32 = LoadLibraryA("Cfgmgr32.dll");
      EXPECT_EQ(cases[i].cfgmgr32, cfgmgr32 != nullptr) << i;
      if (!cfgmgr32) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError()) << i;
      } else {
        for (const char* name : cfgmgr32_exports) EXPECT_NE(nullptr, GetProcAddress(cfgmgr32, name)) << i << " " << name;
      }
      HMODULE setupapi = LoadLibraryA("SetupAPI.dll");
      EXPECT_EQ(cases[i].setupapi, setupapi != nullptr) << i;
      if (setupapi) {
        EXPECT_NE(nullptr, GetProcAddress(setupapi, "CM_Request_Device_EjectW")) << i;
      }
    });
  }
}

// The dock device engine over the simulated notebook: the configuration-manager binding and its
// tree searches, the dock information library binding, and the dock device lists built from the
// station's records.
#include <windows.h>
#include <cfgmgr32.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dockdev/cfg_mgr.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "dockdev/pci_root_bus.h"
#include "suite_fixture.h"

namespace ambrix {
namespace {

using suite_testing::ScopedReplacement;
using suite_testing::SuiteMachine;
using suite_testing::SuiteMachineOptions;

std::vector<std::string> entries_of(LPCSTR list) {
  std::vector<std::string> entries;
  if (!list) return entries;
  for (LPCSTR entry = list; *entry; entry += lstrlenA(entry) + 1) entries.push_back(entry);
  return entries;
}

// Both lists as the dock and undock runs see them, built by a fresh dock device list object.
struct DockLists {
  std::vector<std::string> pci_ids;
  std::vector<std::string> port_entries;
  BOOL has_pci = FALSE;
};

DockLists build_lists() {
  ScopedReplacement<CDockDevList> list(ReplaceDockDevList, new CDockDevList);
  DockLists lists;
  EXPECT_TRUE(BuildDockDeviceLists());
  lists.pci_ids = entries_of(PciDeviceIds());
  lists.port_entries = entries_of(PortEntries());
  lists.has_pci = HasDockPciDevices();
  EXPECT_TRUE(FreeDockDeviceLists());
  EXPECT_EQ(nullptr, PciDeviceIds());
  return lists;
}

// The ids the lists must hold, named from the hardware side.
struct StationIds {
  std::string bridge, ide, usb, ieee1394;
};

StationIds station_ids(SuiteMachine& suite) {
  notebook::PlugAndPlay& pnp = suite.system->pnp();
  return {pnp.instance_id("PCI/DockBridge"), pnp.instance_id("PCI/DockIde"), pnp.instance_id("PCI/USB0"),
          pnp.instance_id("PCI/DockBridge/Ieee1394")};
}

TEST(CfgMgrTest, EmptyIdLocatesTheRootAndEmptyPrefixGivesItsId) {
  SuiteMachine suite;
  suite.in_service([] {
    CCfgMgr cfg;
    DEVINST node = 0, root = 0;
    ASSERT_TRUE(cfg.LocateNode("", &node));
    ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL));
    EXPECT_EQ(root, node);
    CHAR root_id[kDeviceTextSize] = {}, found[kDeviceTextSize] = "stale";
    ASSERT_EQ(CR_SUCCESS, CM_Get_Device_IDA(root, root_id, sizeof root_id, 0));
    EXPECT_TRUE(cfg.FindIdByPrefix("", found));
    EXPECT_STREQ(root_id, found);
  });
}

// Two parallel ports, in either order: the prefix matches both and the first in walk order wins,
// whatever the letter case of the prefix.
TEST(CfgMgrTest, PrefixSearchTakesTheFirstMatchInWalkOrder) {
  for (bool pnp0400_first : {false, true}) {
    SCOPED_TRACE(pnp0400_first ? "PNP0400 first" : "PNP0401 first");
    SuiteMachineOptions options;
    options.devices = notebook::default_notebook_devices();
    notebook::Device second = notebook::simple_device(notebook::DeviceKind::parallel_port, "LPT2", "Printer Port");
    second.hardware_id = "ACPI\\PNP0400";
    second.instance_id = "ACPI\\PNP0400\\2";
    if (pnp0400_first)
      options.devices.insert(options.devices.begin(), second);
    else
      options.devices.push_back(second);
    SuiteMachine suite(options);
    suite.in_service([&] {
      CCfgMgr cfg;
      CHAR found[kDeviceTextSize] = {};
      for (LPCSTR prefix : {"ACPI\\PNP040", "acpi\\pnp040"}) {
        ASSERT_TRUE(cfg.FindIdByPrefix(prefix, found)) << prefix;
        EXPECT_STREQ(pnp0400_first ? "ACPI\\PNP0400\\2" : "ACPI\\PNP0401\\1", found) << prefix;
      }
    });
  }
}

TEST(CfgMgrTest, SearchesThatMatchNothingLeaveTheOutputEmpty) {
  SuiteMachine suite;
  suite.in_service([] {
    CCfgMgr cfg;
    CHAR found[kDeviceTextSize] = "stale";
    EXPECT_FALSE(cfg.FindIdByPrefix("ACPI\\PNP0401\\1\\MORE", found));
    EXPECT_STREQ("", found);
    lstrcpyA(found, "stale");
    // The dock's IDE controller while undocked, and a place with no device at all.
    EXPECT_FALSE(cfg.FindIdByPciLocation(0, 13, 0, found));
    EXPECT_STREQ("", found);
    EXPECT_FALSE(cfg.FindIdByPciLocation(7, 1, 2, found));
    DEVINST node = 99;
    EXPECT_FALSE(cfg.FindNodeByDriverKey("{00000000-0000-0000-0000-000000000000}\\0000", &node));
    EXPECT_EQ(0u, node);
  });
}

TEST(CfgMgrTest, ControllerKindComesFromTheClassGuid) {
  SuiteMachineOptions options;
  options.devices = notebook::default_notebook_devices();
  struct Case {
    const char* name;
    const char* class_guid;
  } cases[] = {
      {"Short", "{36FC9E60-C465-11CF-8056-44455354000}"},  // one digit missing
      {"Braces", "36FC9E60-C465-11CF-8056-444553540000"},
      {"Letters", "{36FC9E60-C465-11CF-8056-44455354000G}"},
      {"Lower", "{36fc9e60-c465-11cf-8056-444553540000}"},
  };
  for (const Case& c : cases) {
    notebook::Device device = notebook::simple_device(notebook::DeviceKind::printer, c.name, c.name);
    device.hardware_id = std::string("ROOT\\") + c.name;
    device.instance_id = std::string("ROOT\\") + c.name + "\\0000";
    device.class_guid = c.class_guid;
    options.devices.push_back(device);
  }
  SuiteMachine suite(options);
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  const StationIds ids = station_ids(suite);
  suite.in_service([&] {
    CCfgMgr cfg;
    EXPECT_EQ(CONTROLLER_USB, cfg.GetControllerKind(ids.usb.c_str()));
    EXPECT_EQ(CONTROLLER_1394, cfg.GetControllerKind(ids.ieee1394.c_str()));
    EXPECT_EQ(CONTROLLER_OTHER, cfg.GetControllerKind(ids.ide.c_str()));
    EXPECT_EQ(CONTROLLER_OTHER, cfg.GetControllerKind("NO\\SUCH\\NODE"));
    EXPECT_EQ(CONTROLLER_OTHER, cfg.GetControllerKind("ROOT\\Short\\0000"));
    EXPECT_EQ(CONTROLLER_OTHER, cfg.GetControllerKind("ROOT\\Braces\\0000"));
    EXPECT_EQ(CONTROLLER_OTHER, cfg.GetControllerKind("ROOT\\Letters\\0000"));
    EXPECT_EQ(CONTROLLER_USB, cfg.GetControllerKind("ROOT\\Lower\\0000"));
  });
}

TEST(CfgMgrTest, DriverKeysAndProfileFlagsOfAStationDevice) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  const StationIds ids = station_ids(suite);
  std::string key = suite.system->pnp().driver_key("PCI/DockIde");
  ASSERT_FALSE(key.empty());
  suite.in_service([&] {
    CCfgMgr cfg;
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(cfg.NodeHasDriverKey(ids.ide.c_str(), lower.c_str()));
    EXPECT_FALSE(cfg.NodeHasDriverKey(ids.bridge.c_str(), key.c_str()));
    DEVINST by_key = 0, by_id = 0;
    ASSERT_TRUE(cfg.FindNodeByDriverKey(key.c_str(), &by_key));
    ASSERT_TRUE(cfg.LocateNode(ids.ide.c_str(), &by_id));
    EXPECT_EQ(by_id, by_key);
    ULONG flags = 0xFFFF;
    EXPECT_TRUE(cfg.GetProfileFlags(ids.ide.c_str(), &flags));
    EXPECT_EQ(0u, flags);
  });
}

// A walk from a node covers its subtree and its later siblings; an entry matches when it begins
// with a node's id, as WMI instance names ("<id>_0") do.
TEST(CfgMgrTest, SubtreeSearchMatchesEntriesThatBeginWithANodeId) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  const StationIds ids = station_ids(suite);
  const std::string camera = suite.system->pnp().instance_id("PCI/DockBridge/Ieee1394/Camera");
  suite.in_service([&] {
    CCfgMgr cfg;
    DEVINST bridge = 0, ide = 0;
    ASSERT_TRUE(cfg.LocateNode(ids.bridge.c_str(), &bridge));
    ASSERT_TRUE(cfg.LocateNode(ids.ide.c_str(), &ide));
    auto list_of = [](std::vector<std::string> entries) {
      std::string list;
      for (const std::string& entry : entries) list += entry + '\0';
      return list + '\0';
    };
    const std::string camera_list = list_of({"NOT\\A\\NODE_0", camera + "_0"});
    EXPECT_TRUE(cfg.SubtreeHasListedId(bridge, camera_list.c_str()));
    EXPECT_FALSE(cfg.SubtreeHasListedId(ide, camera_list.c_str()));
    // Entries after an empty one are not read.
    const std::string hidden = std::string("NOT\\A\\NODE_0") + '\0' + '\0' + camera + "_0" + '\0' + '\0';
    EXPECT_FALSE(cfg.SubtreeHasListedId(bridge, hidden.c_str()));
  });
}

TEST(CfgMgrTest, WithoutCfgmgr32EveryWrapperGives0x1013) {
  SuiteMachineOptions options;
  options.machine.missing_system_dlls = {"cfgmgr32.dll"};
  SuiteMachine suite(options);
  suite.in_service([] {
    CCfgMgr cfg;
    DEVINST node = 0;
    ULONG value = 0, problem = 0;
    CHAR text[kDeviceTextSize] = {};
    HWPROFILEINFO_A profile = {};
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    WCHAR veto_name[16] = {};
    const CONFIGRET results[] = {
        cfg.DisableDevNode(1, 0),
        cfg.EnableDevNode(1, 0),
        cfg.GetChild(&node, 1, 0),
        cfg.GetDeviceId(1, text, sizeof text, 0),
        cfg.GetDevNodeStatus(&value, &problem, 1, 0),
        cfg.GetGlobalState(&value, 0),
        cfg.GetParent(&node, 1, 0),
        cfg.GetSibling(&node, 1, 0),
        cfg.GetDevNodeProperty(1, CM_DRP_DEVICEDESC, nullptr, text, &value, 0),
        cfg.LocateDevNode(&node, text, 0),
        cfg.QueryAndRemoveSubTree(1, &veto, veto_name, 16, 0),
        cfg.QueryRemoveSubTree(1, 0),
        cfg.ReenumerateDevNode(1, 0),
        cfg.RemoveSubTree(1, 0),
        cfg.GetHwProfFlags(text, 0, &value, 0),
        cfg.GetHardwareProfileInfo(0xFFFFFFFF, &profile, 0),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(0x1013u, results[i]) << "wrapper " << i;
    EXPECT_FALSE(cfg.LocateNode("", &node));
    EXPECT_FALSE(cfg.FindIdByPrefix("", text));
    EXPECT_FALSE(cfg.ReenumerateNode(""));
  });
}

TEST(CfgMgrTest, NothingIsBoundOnAnotherWindowsVersion) {
  SuiteMachineOptions options;
  options.machine.windows = WindowsVersion::win2000;
  SuiteMachine suite(options);
  suite.in_service([] {
    CCfgMgr cfg;
    DEVINST node = 0;
    EXPECT_EQ(0x1013u, cfg.LocateDevNode(&node, nullptr, 0));
    EXPECT_EQ(0x1013u, cfg.RequestNodeEject(1));
    CPciRootBus bus;
    EXPECT_STREQ("", bus.RootBusId());
  });
}

TEST(DockDeviceListTest, DockedListsFollowTheStationRecordsInReverse) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  const StationIds ids = station_ids(suite);
  DockLists lists;
  suite.in_service([&] { lists = build_lists(); });
  EXPECT_EQ((std::vector<std::string>{ids.ide, ids.bridge}), lists.pci_ids);
  // The station's records list the 1394 controller's port before the two USB ports.
  EXPECT_EQ((std::vector<std::string>{ids.usb + ",3", ids.usb + ",2", ids.ieee1394 + ",1"}), lists.port_entries);
  EXPECT_TRUE(lists.has_pci);
}

// Undocked, the library still describes the station it last sat on, but only the notebook's own
// USB controller has a node: its two dock ports stay in the list, the dock's PCI functions do not.
TEST(DockDeviceListTest, UndockedListsHoldOnlyWhatTheTreeHas) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  ASSERT_TRUE(suite.notebook->pull());
  const std::string usb = suite.system->pnp().instance_id("PCI/USB0");
  DockLists lists;
  suite.in_service([&] { lists = build_lists(); });
  EXPECT_TRUE(lists.pci_ids.empty());
  EXPECT_FALSE(lists.has_pci);
  EXPECT_EQ((std::vector<std::string>{usb + ",3", usb + ",2"}), lists.port_entries);
}

// Records made by hand: only in-use records of the two types count, and a port number is written
// in upper-case hexadecimal.
class HandMadeRecords : public CDockDevList {
 public:
  // `count`: what the library says it holds, when that is not the truth.
  explicit HandMadeRecords(std::vector<DockDevRecord> records, std::optional<DWORD> count = std::nullopt)
      : records_(std::move(records)), count_(count) {
    refreshed_ = Refresh();
  }
  DWORD GetDockDevInfoSize(DWORD* count) override {
    *count = count_.value_or(static_cast<DWORD>(records_.size()));
    return 0;
  }
  BOOL refreshed() const { return refreshed_; }
  DWORD GetDockDevInfo(void* buffer, DWORD* size) override {
    if (*size < records_.size() * sizeof(DockDevRecord)) return ERROR_INSUFFICIENT_BUFFER;
    CopyMemory(buffer, records_.data(), records_.size() * sizeof(DockDevRecord));
    return 0;
  }

 private:
  std::vector<DockDevRecord> records_;
  std::optional<DWORD> count_;
  BOOL refreshed_ = FALSE;
};

DockDevRecord record(BYTE flags, BYTE type, BYTE port, int bus, int device, int function) {
  DockDevRecord r = {};
  r.flags = flags;
  r.type = type;
  r.port = port;
  r.device_function = static_cast<BYTE>(device << 3 | function);
  r.bus[0] = static_cast<BYTE>(bus);
  r.bus[1] = static_cast<BYTE>(bus >> 8);
  return r;
}

TEST(DockDeviceListTest, HandMadeRecordsGiveEntriesOnlyForInUseRecordsOfTheirType) {
  SuiteMachine suite;
  const std::string usb = suite.system->pnp().instance_id("PCI/USB0");
  suite.in_service([&] {
    HandMadeRecords list({
        record(0x80, 12, 10, 0, 29, 0),  // port 10
        record(0x00, 12, 4, 0, 29, 0),   // not in use
        record(0x7F, 6, 0, 0, 29, 0),    // not in use whatever the other bits
        record(0x81, 12, 0x1F, 0, 29, 0),
        record(0x80, 7, 5, 0, 29, 0),  // another type
        record(0x80, 6, 0, 0, 29, 0),
    });
    EXPECT_EQ(6u, list.RecordCount());
    LPSTR ports = NewMultiString();
    LPSTR pci = NewMultiString();
    EXPECT_TRUE(list.BuildIdList(&ports, DOCK_LIST_PORT_ENTRIES));
    EXPECT_TRUE(list.BuildIdList(&pci, DOCK_LIST_PCI_IDS));
    EXPECT_FALSE(list.BuildIdList(&pci, 2));
    EXPECT_EQ((std::vector<std::string>{usb + ",1F", usb + ",A"}), entries_of(ports));
    EXPECT_EQ((std::vector<std::string>{usb}), entries_of(pci));
    FreeMultiString(ports);
    FreeMultiString(pci);
    EXPECT_TRUE(list.Clear());
    EXPECT_EQ(0u, list.RecordCount());
  });
}

// A library that claims more records than it holds: a count whose bytes overflow the buffer's
// size, or that no station comes near, leaves no records; up to 65,536 the count is believed and
// the records the library did not write read as unused.
TEST(DockDeviceListTest, ACountBeyondAnyStationLeavesNoRecords) {
  SuiteMachine suite;
  const std::string usb = suite.system->pnp().instance_id("PCI/USB0");
  const struct {
    DWORD count;
    BOOL refreshed;
    DWORD records;
    std::vector<std::string> ports;
  } cases[] = {
      {0x10000001, FALSE, 0, {}},  // 16 bytes a record: the size wraps round to 16
      {0xFFFFFFFF, FALSE, 0, {}},
      {0x10001, FALSE, 0, {}},
      {0x10000, TRUE, 0x10000, {usb + ",A"}},
  };
  suite.in_service([&] {
    for (const auto& c : cases) {
      HandMadeRecords list({record(0x80, 12, 10, 0, 29, 0)}, c.count);
      EXPECT_EQ(c.refreshed, list.refreshed()) << c.count;
      EXPECT_EQ(c.records, list.RecordCount()) << c.count;
      LPSTR ports = NewMultiString();
      EXPECT_TRUE(list.BuildIdList(&ports, DOCK_LIST_PORT_ENTRIES));
      EXPECT_EQ(c.ports, entries_of(ports)) << c.count;
      FreeMultiString(ports);
    }
  });
}

TEST(DockDeviceListTest, WithoutTheDockLibraryBothListsAreEmpty) {
  SuiteMachineOptions options;
  options.system.maker.dock_library = false;
  SuiteMachine suite(options);
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  DockLists lists;
  suite.in_service([&] {
    CDockDevList list;
    EXPECT_EQ(0u, list.RecordCount());
    DWORD dock_id = 0;
    EXPECT_EQ(0x7FFFFFFFu, list.GetDockID(&dock_id));
    EXPECT_EQ(0u, dock_id);
    lists = build_lists();
  });
  EXPECT_TRUE(lists.pci_ids.empty());
  EXPECT_TRUE(lists.port_entries.empty());
  EXPECT_FALSE(lists.has_pci);
}

TEST(DockDeviceListTest, BeforeAnyDeviceObjectTheRoutinesFindNothing) {
  SuiteMachine suite;
  ASSERT_TRUE(suite.notebook->dock("Station A"));
  suite.in_service([] {
    EXPECT_FALSE(HasDockPciDevices());
    EXPECT_TRUE(BuildDockDeviceLists());
    EXPECT_STREQ("", PciDeviceIds());
    EXPECT_STREQ("", PortEntries());
    EXPECT_FALSE(HasDockPciDevices());
    EXPECT_TRUE(FreeDockDeviceLists());
    EXPECT_FALSE(ReenumerateAll());
    EXPECT_FALSE(ReenumeratePciBus());
  });
}

// The location texts are the system's own words: the program's string table must carry them in the
// machine's language for the dock's devices to be found.
TEST(DockDeviceListTest, EveryLanguageFindsTheSameDevices) {
  for (UiLanguage language : {UiLanguage::en, UiLanguage::ja, UiLanguage::zh}) {
    SCOPED_TRACE(static_cast<int>(language));
    SuiteMachineOptions options;
    options.machine.language = language;
    SuiteMachine suite(options);
    ASSERT_TRUE(suite.notebook->dock("Station A"));
    const StationIds ids = station_ids(suite);
    DockLists lists;
    suite.in_service([&] { lists = build_lists(); });
    EXPECT_EQ((std::vector<std::string>{ids.ide, ids.bridge}), lists.pci_ids);
    EXPECT_EQ(3u, lists.port_entries.size());
  }
}

TEST(DockDeviceListTest, PciRootBusReenumeratesTheBusOrTheRoot) {
  SuiteMachine suite;
  suite.in_service([] {
    CPciRootBus* bus = new CPciRootBus;
    EXPECT_STREQ("ACPI\\PNP0A03\\0", bus->RootBusId());
    ReplacePciRootBus(bus);
    EXPECT_TRUE(ReenumerateAll());
    EXPECT_TRUE(ReenumeratePciBus());
    EXPECT_FALSE(bus->ReenumerateBus("NO\\SUCH\\NODE"));
    delete ReplacePciRootBus(nullptr);
  });
}

}  // namespace
}  // namespace ambrix

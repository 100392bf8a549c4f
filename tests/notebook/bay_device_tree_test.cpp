// The Swapbay's drive as the configuration manager sees it: a subtree below the bay's IDE channel
// that software takes away with CM_Query_And_Remove_SubTreeW (unless a device in it refuses) and
// brings back by re-enumerating, while the hardware decides what is there to come back: a drive
// taken out stays away, a locked drive has no node until it is unlocked, and a drive whose lever
// is pulled keeps its node until it has left.
#include <cfgmgr32.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "../platform/support/machine_fixture.h"
#include "hardware/bay.h"
#include "hardware/default_machine.h"
#include "hardware/plug_and_play.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using namespace ambrix::notebook;

namespace {

constexpr char kChannelId[] = "PCIIDE\\IDECHANNEL\\4&1aa01916&0&1";
constexpr char kDrivePath[] = "PCI/IDE1/Drive0";

std::string id_of(DEVINST node) {
  char id[MAX_DEVICE_ID_LEN] = {};
  return CM_Get_Device_IDA(node, id, sizeof id, 0) == CR_SUCCESS ? id : "";
}

DEVINST locate(const char* id) {
  DEVINST node = 0;
  return CM_Locate_DevNodeA(&node, const_cast<DEVINSTID_A>(id), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS ? node : 0;
}

// The id of the channel's first child, or "" when the channel is not there or has none.
std::string bay_child() {
  const DEVINST channel = locate(kChannelId);
  DEVINST child = 0;
  if (!channel || CM_Get_Child(&child, channel, 0) != CR_SUCCESS) return "";
  return id_of(child);
}

class BayDeviceTree : public ::testing::Test {
 protected:
  BayDeviceTree()
      : notebook(build_default_notebook(machine)), pnp(machine, *notebook), bay(Bay::create(machine, *notebook)) {}

  void in_program(std::function<void()> body) { ambrix::testing::run_program(machine, std::move(body)); }
  std::string child_now() {
    std::string id;
    in_program([&] { id = bay_child(); });
    return id;
  }
  Device& drive() { return *notebook->find_devices(bay->drive()->description).front(); }

  XpMachine machine;
  std::unique_ptr<Notebook> notebook;
  PlugAndPlay pnp;
  std::unique_ptr<Bay> bay;
};

}  // namespace

TEST_F(BayDeviceTree, SubtreeRemovedAndBroughtBack) {
  enum class Target { channel, drive };
  enum class From { root, channel };
  struct Case {
    const char* what;
    Target removed;            // the node whose subtree is asked for
    bool refuses;              // the drive's fault knob: it refuses removal
    bool taken_out;            // the drive is taken out while its node is away
    From reenumerated;         // the node re-enumerated afterwards
    CONFIGRET result;
    bool back;                 // the drive's node is there after the re-enumeration
  } cases[] = {
      {"channel subtree, root re-enumerated", Target::channel, false, false, From::root, CR_SUCCESS, true},
      {"drive subtree, channel re-enumerated", Target::drive, false, false, From::channel, CR_SUCCESS, true},
      {"drive refuses removal", Target::channel, true, false, From::root, CR_REMOVE_VETOED, true},
      {"drive taken out meanwhile", Target::channel, false, true, From::root, CR_SUCCESS, false},
  };
  for (const Case& c : cases) {
    const std::string drive_id = pnp.instance_id(kDrivePath);
    ASSERT_FALSE(drive_id.empty()) << c.what;
    drive().faults.refuses_removal = c.refuses;
    in_program([&] {
      EXPECT_EQ(drive_id, bay_child()) << c.what << ": the drive hangs right below the channel";
      const DEVINST target = c.removed == Target::channel ? locate(kChannelId) : locate(drive_id.c_str());
      PNP_VETO_TYPE veto_type = PNP_VetoTypeUnknown;
      WCHAR veto_name[256] = {};
      EXPECT_EQ(c.result, CM_Query_And_Remove_SubTreeW(target, &veto_type, veto_name, 256, 0)) << c.what;
      if (c.result == CR_REMOVE_VETOED) {
        EXPECT_EQ(PNP_VetoDevice, veto_type) << c.what;
        EXPECT_EQ(std::u16string(drive_id.begin(), drive_id.end()), std::u16string(veto_name)) << c.what;
      } else {
        EXPECT_EQ("", bay_child()) << c.what;
        EXPECT_EQ(c.removed == Target::drive, locate(kChannelId) != 0) << c.what;
      }
    });
    if (c.taken_out) {
      ASSERT_TRUE(bay->remove()) << c.what;
    }
    in_program([&] {
      const DEVINST node = c.reenumerated == From::channel ? locate(kChannelId) : locate(nullptr);
      EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(node, CM_REENUMERATE_SYNCHRONOUS)) << c.what;
      EXPECT_EQ(c.back ? drive_id : "", bay_child()) << c.what;
    });
    if (c.back) {
      EXPECT_EQ(DeviceState::started, pnp.state(bay->drive()->description)) << c.what;
    }
    // Next case: the DVD drive in the bay again, running.
    if (!bay->occupied()) {
      ASSERT_TRUE(bay->insert("DVD-ROM Drive")) << c.what;
    }
    drive().faults.refuses_removal = false;
  }
}

TEST_F(BayDeviceTree, LockedDriveIsOnTheBusWhileItWaitsForItsPassword) {
  ASSERT_TRUE(bay->remove());
  ASSERT_TRUE(bay->insert("Hard Disk Drive", "pw"));
  EXPECT_EQ(pnp.instance_id(kDrivePath), child_now()) << "a locked drive answers on the bus";
  EXPECT_EQ(DeviceState::started, pnp.state("Hard Disk Drive"));
  ASSERT_TRUE(bay->unlock());
  EXPECT_EQ(pnp.instance_id(kDrivePath), child_now());
  EXPECT_EQ(DeviceState::started, pnp.state("Hard Disk Drive"));
}

TEST_F(BayDeviceTree, PulledLeverLeavesTheNodeUntilTheDriveHasGone) {
  const std::string drive_id = pnp.instance_id(kDrivePath);
  ASSERT_TRUE(bay->pull_lever(2000));
  EXPECT_EQ(drive_id, child_now()) << "software that looks at once finds the drive";
  in_program([] {
    EXPECT_EQ(CR_SUCCESS, CM_Query_And_Remove_SubTreeW(locate(kChannelId), nullptr, nullptr, 0, 0));
  });
  machine.run_for(2000);
  EXPECT_FALSE(bay->occupied());
  in_program([] {
    EXPECT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(locate(nullptr), CM_REENUMERATE_SYNCHRONOUS));
    EXPECT_NE(0u, locate(kChannelId)) << "the channel comes back";
    EXPECT_EQ("", bay_child()) << "the drive does not";
  });
  EXPECT_EQ(DeviceState::absent, pnp.state("DVD-ROM Drive"));
}

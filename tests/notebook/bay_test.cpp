// The Swapbay as hardware: the drive in the bay, taking it out and putting drives in (also drives
// locked with a password), what the Notebook's and the bay's observers hear, and the drive's lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hardware/bay.h"
#include "hardware/default_machine.h"
#include "hardware/notebook.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::notebook::Bay;
using ambrix::notebook::BayEvent;
using ambrix::notebook::BayEventKind;
using ambrix::notebook::build_default_notebook;
using ambrix::notebook::Device;
using ambrix::notebook::DeviceKind;
using ambrix::notebook::HardwareEvent;
using ambrix::notebook::HardwareEventKind;
using ambrix::notebook::Notebook;
using ambrix::notebook::PresentDevice;
using ambrix::notebook::simple_device;

namespace {

std::string describe(const BayEvent& event) {
  const char* kind = event.kind == BayEventKind::lever_pulled ? "lever of"
                     : event.kind == BayEventKind::removed    ? "removed"
                     : event.kind == BayEventKind::inserted   ? "inserted"
                                                              : "unlocked";
  return std::string(kind) + " " + event.drive->description + (event.after_lever ? " after the lever" : "");
}

class SwapbayHardware : public ::testing::Test {
 protected:
  SwapbayHardware() : notebook(build_default_notebook(machine)), bay(Bay::create(machine, *notebook)) {
    notebook->add_observer([this](const HardwareEvent& event) {
      if (event.kind == HardwareEventKind::devices_changed) events.push_back("devices changed");
    });
    bay->add_observer([this](const BayEvent& event) { events.push_back(describe(event)); });
  }
  std::vector<std::string> take_events() { return std::exchange(events, {}); }

  // The description of the present device at the bay's drive path, or "" when there is none.
  std::string drive_in_tree() const {
    const Device* device = notebook->device_at("PCI/IDE1/Drive0");
    return device ? device->description : "";
  }

  XpMachine machine;
  std::unique_ptr<Notebook> notebook;
  std::unique_ptr<Bay> bay;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(SwapbayHardware, DefaultBayHoldsTheDvdDrive) {
  ASSERT_TRUE(bay);
  EXPECT_EQ("PCIIDE\\IDECHANNEL\\4&1aa01916&0&1", bay->channel().instance_id);
  ASSERT_TRUE(bay->drive());
  EXPECT_EQ("DVD-ROM Drive", bay->drive()->description);
  EXPECT_FALSE(bay->locked());
  EXPECT_EQ("DVD-ROM Drive", drive_in_tree());
}

TEST_F(SwapbayHardware, OnlyAnIdeChannelCanBeTheBay) {
  for (const char* path : {"PCI/USB0", "PCI/IDE9", "IDE1", ""})
    EXPECT_EQ(nullptr, Bay::create(machine, *notebook, path)) << path;
}

TEST_F(SwapbayHardware, RemovingAndInsertingAreHardwareEvents) {
  EXPECT_TRUE(bay->remove());
  EXPECT_EQ((std::vector<std::string>{"devices changed", "removed DVD-ROM Drive"}), take_events());
  EXPECT_FALSE(bay->occupied());
  EXPECT_EQ("", drive_in_tree());
  EXPECT_FALSE(bay->remove()) << "the bay is empty";
  EXPECT_TRUE(take_events().empty());

  EXPECT_TRUE(bay->insert("Swapbay Hard Disk Drive"));
  EXPECT_EQ((std::vector<std::string>{"devices changed", "inserted Swapbay Hard Disk Drive"}), take_events());
  EXPECT_EQ("Swapbay Hard Disk Drive", drive_in_tree()) << "the new drive takes the bay's place in the tree";
  EXPECT_FALSE(bay->locked());
  EXPECT_FALSE(bay->insert("Second Drive")) << "the bay is taken";
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(machine.trace().contains("hardware: DVD-ROM Drive removed"));
  EXPECT_TRUE(machine.trace().contains("hardware: Swapbay Hard Disk Drive inserted"));
}

TEST_F(SwapbayHardware, LockedDriveWaitsForItsPassword) {
  ASSERT_TRUE(bay->remove());
  EXPECT_FALSE(bay->insert("Too Long", "elevenchars")) << "a drive takes at most ten keys";
  EXPECT_FALSE(bay->occupied());
  ASSERT_TRUE(bay->insert("Locked Disk", "tenletters"));
  take_events();
  EXPECT_TRUE(bay->locked());
  EXPECT_EQ("Locked Disk", drive_in_tree()) << "a locked drive is there all the same";

  EXPECT_TRUE(bay->refuse_password());
  EXPECT_TRUE(bay->refuse_password());
  EXPECT_EQ(2, bay->refused_passwords());
  EXPECT_TRUE(bay->locked());
  EXPECT_TRUE(bay->unlock());
  EXPECT_EQ((std::vector<std::string>{"unlocked Locked Disk"}), take_events()) << "the device set stays";
  EXPECT_FALSE(bay->locked());
  EXPECT_FALSE(bay->unlock());
  EXPECT_FALSE(bay->refuse_password()) << "an unlocked drive takes no password";

  // Out and in again: locked again, with a fresh count.
  ASSERT_TRUE(bay->remove());
  EXPECT_FALSE(bay->unlock()) << "nothing to unlock in an empty bay";
  ASSERT_TRUE(bay->insert("Locked Disk", "tenletters"));
  EXPECT_TRUE(bay->locked());
  EXPECT_EQ(0, bay->refused_passwords());
  EXPECT_FALSE(machine.trace().contains("tenletters")) << "the password stays out of the trace";
}

// The lever tells first; the drive leaves the bus later, once, however it ends up out.
TEST_F(SwapbayHardware, PulledLeverAnnouncesTheDriveBeforeItLeaves) {
  struct Case {
    const char* what;
    const char* password;        // the drive put in first ("" keeps the DVD drive)
    bool take_out_early;         // the drive is yanked out before its time is up
    std::vector<std::string> leaving;  // what is heard when it goes
  } cases[] = {
      {"an unlocked drive slides out", "", false, {"devices changed", "removed DVD-ROM Drive after the lever"}},
      {"an unlocked drive yanked out", "", true, {"devices changed", "removed DVD-ROM Drive after the lever"}},
      {"a locked drive slides out", "pw", false, {"devices changed", "removed DVD-ROM Drive after the lever"}},
  };
  for (const Case& c : cases) {
    if (*c.password) {
      ASSERT_TRUE(bay->remove()) << c.what;
      ASSERT_TRUE(bay->insert("DVD-ROM Drive", c.password)) << c.what;
    }
    const std::string on_bus = drive_in_tree();
    take_events();
    ASSERT_TRUE(bay->pull_lever(2000)) << c.what;
    EXPECT_EQ((std::vector<std::string>{"lever of DVD-ROM Drive"}), take_events()) << c.what;
    EXPECT_TRUE(bay->leaving()) << c.what;
    EXPECT_FALSE(bay->pull_lever()) << c.what << ": the lever is out already";
    EXPECT_FALSE(bay->insert("Other Drive")) << c.what << ": the drive is still in";
    machine.run_for(1999);
    EXPECT_EQ(on_bus, drive_in_tree()) << c.what << ": still there just before it goes";
    EXPECT_TRUE(take_events().empty()) << c.what;
    if (c.take_out_early) {
      EXPECT_TRUE(bay->remove()) << c.what;
    }
    machine.run_for(1);
    EXPECT_EQ(c.leaving, take_events()) << c.what;
    EXPECT_FALSE(bay->occupied()) << c.what;
    EXPECT_FALSE(bay->leaving()) << c.what;
    EXPECT_FALSE(bay->pull_lever()) << c.what << ": the bay is empty";

    // A drive put in at once is not taken along by the departure of the last one.
    ASSERT_TRUE(bay->insert("DVD-ROM Drive")) << c.what;
    machine.run_for(5000);
    EXPECT_EQ("DVD-ROM Drive", drive_in_tree()) << c.what;
    take_events();
  }
  EXPECT_TRUE(machine.trace().contains("hardware: Swapbay lever pulled (DVD-ROM Drive)"));
}

TEST_F(SwapbayHardware, BayGoneBeforeTheDriveLeaves) {
  ASSERT_TRUE(bay->pull_lever(100));
  bay.reset();
  machine.run_for(1000);
  EXPECT_EQ("DVD-ROM Drive", drive_in_tree()) << "nobody is left to take it out";
}

TEST(SwapbayEmptyChannel, FirstDriveMakesTheSlot) {
  XpMachine machine;
  Device pci = simple_device(DeviceKind::pci_bridge, "PCI", "PCI bus");
  pci.add(simple_device(DeviceKind::ide_channel, "IDE1", "Secondary IDE Channel"));
  Notebook notebook(machine, {pci});
  std::unique_ptr<Bay> bay = Bay::create(machine, notebook);
  ASSERT_TRUE(bay);
  EXPECT_FALSE(bay->occupied());
  EXPECT_FALSE(bay->remove());
  ASSERT_TRUE(bay->insert("Floppy Disk Drive"));
  const Device* drive = notebook.device_at("PCI/IDE1/Drive0");
  ASSERT_TRUE(drive);
  EXPECT_EQ(DeviceKind::bay_drive, drive->kind);
  EXPECT_TRUE(drive->removable);
  EXPECT_EQ(drive, bay->drive());
}

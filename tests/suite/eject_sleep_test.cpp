// "Eject PC and Sleep": the undock, then standby or hibernation as EjectAndSleepMode says, and the
// question asked when a device on the dock could wake the PC.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "dock_service/eject_sleep.h"
#include "dock_service/resource.h"
#include "machine/power.h"
#include "sequencer_fixture.h"

namespace ambrix {
namespace {

using suite_testing::SequencerMachine;
using suite_testing::SequencerMachineOptions;
using suite_testing::ShownMessage;

// Runs EjectAndSleep with a clock alarm set, so that a sleep it asks for ends a minute later.
LRESULT eject_and_sleep(SequencerMachine& m) {
  m.suite.machine.extension<Power>().wake_at(GetTickCount() + 60000);
  return EjectAndSleep();
}

TEST(EjectSleepTest, TheModeChoosesTheSleepAfterTheUndock) {
  struct Case {
    const char* name;
    DWORD mode;
    bool docked;
    PowerPolicy policy;
    LRESULT result;
    bool undocked;
    std::optional<SleepKind> sleep;
  } cases[] = {
      {"standby", 1, true, {true, true}, 1, true, SleepKind::standby},
      {"standby not allowed", 1, true, {false, true}, 0, true, std::nullopt},
      {"hibernate", 2, true, {true, true}, 1, true, SleepKind::hibernate},
      {"hibernate switched off", 2, true, {true, false}, 1, true, SleepKind::standby},
      {"eject only", 3, true, {true, true}, 1, true, std::nullopt},
      {"off", 0, true, {true, true}, 0, false, std::nullopt},
      {"not docked", 1, false, {true, true}, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequencerMachine m;
    Power& power = m.suite.machine.extension<Power>();
    power.set_policy(c.policy);
    m.run([&] {
      Settings().eject_and_sleep_mode = c.mode;
      SetServiceDocked(c.docked ? 1 : 0);
      EXPECT_EQ(c.result, eject_and_sleep(m));
      EXPECT_EQ(c.undocked, !m.suite.notebook->docked());
      EXPECT_EQ(!c.undocked && c.docked, IsServiceDocked() != FALSE);
    });
    EXPECT_EQ(c.sleep ? 1 : 0, power.sleep_count());
    if (c.sleep) {
      EXPECT_EQ(*c.sleep, power.sleep_kind());
    }
    EXPECT_TRUE(m.messages().empty());
  }
}

TEST(EjectSleepTest, AWakeDeviceOnTheDockAsksWhetherToSleepWithoutTheUndock) {
  struct Case {
    const char* name;
    bool wake_check;
    bool logon;
    int answer;
    bool asked;
    bool undocked;
  } cases[] = {
      {"yes: sleep on the dock", true, true, IDYES, true, false},
      {"nobody at the console to ask counts as yes", true, false, IDYES, false, false},
      {"no: eject and sleep", true, true, IDNO, true, true},
      {"check switched off", false, true, IDYES, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequencerMachineOptions options;
    options.logon = c.logon;
    SequencerMachine m(options);
    m.answer = c.answer;
    m.run([&] {
      Settings().eject_and_sleep_mode = 1;
      Settings().enable_wake_on_check = c.wake_check;
      EXPECT_EQ(1, eject_and_sleep(m));
      EXPECT_EQ(!c.undocked, IsServiceDocked() != FALSE);
    });
    EXPECT_EQ(c.undocked, !m.suite.notebook->docked());
    EXPECT_EQ(1, m.suite.machine.extension<Power>().sleep_count());
    if (c.asked) {
      const ShownMessage question = {m.service_text(IDS_WAKE_DEVICE_ON_DOCK), "warning", {"Yes", "No"}};
      EXPECT_EQ(std::vector<ShownMessage>{question}, m.messages());
    } else {
      EXPECT_TRUE(m.messages().empty());
    }
  }
}

TEST(EjectSleepTest, AFailedUndockMeansNoSleep) {
  SequencerMachineOptions options;
  options.battery_percent = 5;
  SequencerMachine m(options);
  m.run([&] {
    Settings().eject_and_sleep_mode = 1;
    EXPECT_EQ(0, eject_and_sleep(m));
    EXPECT_TRUE(IsServiceDocked());
  });
  EXPECT_EQ(0, m.suite.machine.extension<Power>().sleep_count());
  EXPECT_EQ(std::vector<ShownMessage>{m.failure(IDS_BATTERY_LOW)}, m.messages());
}

}  // namespace
}  // namespace ambrix

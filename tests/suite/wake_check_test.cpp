// The wake check: which devices WMI reports as enabled to wake the machine, whether one of them
// sits on the dock, and the 60-second guard around the check's thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sequencer_fixture.h"
#include "wbem/wmi_repository.h"

namespace ambrix {
namespace {

using namespace suite_testing;

constexpr const char* kMouse = "USB Optical Mouse";
constexpr const char* kWakeClass = "MSPower_DeviceWakeEnable";

TEST(WakeCheckTest, OnlyWakeEnabledDevicesBelowDockFunctionsOrOnDockUsbPortsCount) {
  struct Case {
    const char* name;
    std::set<std::string> enabled;
    bool found;
  } cases[] = {
      {"nothing enabled", {}, false},
      {"network adapter below the dock bridge", {kEthernet}, true},
      {"keyboard on a dock USB port", {kKeyboard}, true},
      {"device on the notebook's own USB port", {kMouse}, false},
      // Station A's 1394 controller sits behind the dock bridge: its camera is found below the
      // bridge, not through the 1394 port, which the check never reports.
      {"camera behind the dock bridge's 1394 controller", {kCamera}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequencerMachine m;
    for (const char* description : {kEthernet, kKeyboard, kMouse, kCamera}) {
      m.device(description).wake_capable = true;
      m.device(description).wake_enabled = c.enabled.count(description) != 0;
    }
    m.run([&] { EXPECT_EQ(c.found, RunWakeCheck() != 0) << c.name; });
  }
}

TEST(WakeCheckTest, WithoutTheWmiClassNothingIsFound) {
  SequencerMachine m;
  m.suite.machine.extension<WmiRepository>().remove_class("Root\\Wmi", kWakeClass);
  m.run([&] { EXPECT_EQ(0u, RunWakeCheck()); });
}

// A provider that hands out 40 other instances before the real ones, each after `delay_ms`.
void slow_down_provider(SequencerMachine& m, VirtualMs delay_ms) {
  WmiRepository& wmi = m.suite.machine.extension<WmiRepository>();
  WmiClassProvider slow = *wmi.find_class("Root\\Wmi", kWakeClass);
  auto real = slow.instances;
  slow.instances = [real] {
    std::vector<WmiInstance> instances;
    for (int i = 0; i < 40; ++i)
      instances.push_back({{"InstanceName", "ROOT\\OTHER\\" + std::to_string(i) + "_0"}, {"Enable", true}});
    for (WmiInstance& instance : real()) instances.push_back(instance);
    return instances;
  };
  slow.delay_per_instance_ms = delay_ms;
  wmi.register_class("Root\\Wmi", kWakeClass, slow);
}

TEST(WakeCheckTest, ACheckRunningLongerThanAMinuteIsAbandoned) {
  struct Case {
    VirtualMs delay_ms;
    bool found;
    DWORD min_ms, max_ms;
  } cases[] = {
      {1000, true, 40000, 50000},   // slow, but done within the minute
      {1900, false, 60000, 60000},  // would take 80 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay_ms);
    SequencerMachine m;
    slow_down_provider(m, c.delay_ms);
    m.run([&] {
      const DWORD start = GetTickCount();
      EXPECT_EQ(c.found, RunWakeCheck() != 0);
      EXPECT_GE(GetTickCount() - start, c.min_ms);
      EXPECT_LE(GetTickCount() - start, c.max_ms);
    });
  }
}

}  // namespace
}  // namespace ambrix

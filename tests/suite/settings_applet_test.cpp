// The settings applet's device search, which decides whether the dock page offers the parallel
// port check: depth first, case ignored over the prefix, and the buffer never overrun.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "hardware/default_machine.h"
// The qxeprop build of the applet's code.
#define QXE_APPLET_NAMESPACE qxeprop
#include "settings_applet/applet.h"
#include "suite_fixture.h"

namespace ambrix {
namespace {

TEST(SettingsAppletTest, FindDeviceByPrefix) {
  suite_testing::SuiteMachine suite;
  const struct {
    const char* prefix;
    DWORD size;   // of a buffer of 64 bytes; 0 passes none
    int result;
    const char* id;
  } cases[] = {
      {"ACPI\\PNP040", 64, 0, "ACPI\\PNP0401\\1"},
      {"acpi\\pnp040", 64, 0, "ACPI\\PNP0401\\1"},           // case ignored
      {"HTREE\\ROOT", 64, 0, "HTREE\\ROOT\\0"},                // the root itself comes first
      {"LPTENUM\\MicrosoftRawPort", 64, 0, "LPTENUM\\MicrosoftRawPort\\5&911f443a&0&LPT1"},  // below a child
      {"ACPI\\PNP040", 15, 0, "ACPI\\PNP0401\\1"},           // the id and its terminator just fit
      {"ACPI\\PNP040", 14, 1, ""},                           // one byte short: nothing copied
      {"ACPI\\PNP9999", 64, -1, ""},
      {"ACPI\\PNP040", 0, -1, ""},
  };
  for (const auto& c : cases) {
    char buffer[64] = "";
    int result = 99;
    suite.in_service([&] { result = qxeprop::FindDeviceByPrefix(c.prefix, c.size ? buffer : nullptr, c.size); });
    EXPECT_EQ(c.result, result) << c.prefix << " in " << c.size;
    EXPECT_STREQ(c.id, buffer) << c.prefix << " in " << c.size;
  }
}

TEST(SettingsAppletTest, NoParallelPortIsFound) {
  suite_testing::SuiteMachineOptions options;
  for (notebook::Device& device : notebook::default_notebook_devices())
    if (device.kind != notebook::DeviceKind::parallel_port) options.devices.push_back(std::move(device));
  suite_testing::SuiteMachine suite(options);
  char buffer[64] = "";
  int result = 99;
  suite.in_service([&] { result = qxeprop::FindDeviceByPrefix("ACPI\\PNP040", buffer, sizeof buffer); });
  EXPECT_EQ(-1, result);
}

}  // namespace
}  // namespace ambrix

// Displays: adapters and monitors docked and undocked, modes, attach and detach of the external
// output, refused modes, pending changes applied together, and WM_DISPLAYCHANGE.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gdi32/display.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

namespace {

// With the escapes resolved this is \\.\DISPLAY1. The tests expect this adapter at index 0 and the
// external one at index 1.
constexpr const char* kPanel = "\\\\.\\DISPLAY1";
constexpr const char* kExternal = "\\\\.\\DISPLAY2";

// One adapter with its monitors as name and state flags. The defaulted comparison lets a test
// check a whole listing, order included, in a single EXPECT_EQ.
struct Device {
  std::string name;
  DWORD flags;
  std::vector<std::pair<std::string, DWORD>> monitors;
  bool operator==(const Device&) const = default;
};

// Walks adapters and their monitors the way a display profile keeper does.
std::vector<Device> enumerate() {
  std::vector<Device> devices;
  // There is no call for the count, so the index runs upwards until EnumDisplayDevicesA fails; the
  // inner loop ends in the same way.
  for (DWORD i = 0;; ++i) {
    DISPLAY_DEVICEA adapter;
    memset(&adapter, 0, sizeof adapter);
    // cb has to hold the structure's size before the call; a wrong value makes it fail, which
    // would end the walk as if no devices were left.
    adapter.cb = sizeof adapter;
    if (!EnumDisplayDevicesA(nullptr, i, &adapter, 0)) break;
    Device device{adapter.DeviceName, adapter.StateFlags, {}};
    for (DWORD j = 0;; ++j) {
      DISPLAY_DEVICEA monitor;
      memset(&monitor, 0, sizeof monitor);
      monitor.cb = sizeof monitor;
      // Given an adapter's name instead of null, the same function lists the monitors on that
      // adapter. An adapter without one fails at index 0 and keeps an empty list.
      if (!EnumDisplayDevicesA(adapter.DeviceName, j, &monitor, 0)) break;
      device.monitors.push_back({monitor.DeviceName, monitor.StateFlags});
    }
    devices.push_back(device);
  }
  return devices;
}

// Takes a mode index or one of the ENUM_ constants. The structure is zeroed first, so it holds no
// stray stack values if the call fails without writing to it. Callers that expect a failure pass
// ok and check it.
DEVMODEA settings(const char* device, DWORD which, BOOL* ok = nullptr) {
  DEVMODEA mode;
  memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  const BOOL result = EnumDisplaySettingsA(device, which, &mode);
  if (ok) *ok = result;
  return mode;
}

// Only the members named in fields count as requested; the others are ignored even though they are
// zero. dmPosition starts at 0,0, and a caller that wants another place sets it afterwards.
DEVMODEA request(DWORD fields, DWORD width = 0, DWORD height = 0, DWORD bpp = 0) {
  DEVMODEA mode;
  memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmFields = fields;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  mode.dmBitsPerPel = bpp;
  return mode;
}

constexpr DWORD kAttached = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
constexpr DWORD kPrimary = DISPLAY_DEVICE_PRIMARY_DEVICE;
// Both bits are set for a monitor in use. A monitor that is plugged in while its adapter is off
// the desktop has only DISPLAY_DEVICE_ATTACHED.
constexpr DWORD kMonitorOn = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
constexpr DWORD kSize = DM_PELSWIDTH | DM_PELSHEIGHT;

// Callers pass these sizes in cb and dmSize, and the flags travel as plain numbers, so the values
// must match the Windows ABI. For example 0x20 for the position, 0x80000 for the width and
// 0x100000 for the height make 0x00180020.
TEST(Gdi32Display, StructureSizes) {
  EXPECT_EQ(424u, sizeof(DISPLAY_DEVICEA));
  EXPECT_EQ(156u, sizeof(DEVMODEA));
  EXPECT_EQ(0x00180020u, static_cast<DWORD>(DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT));
  EXPECT_EQ(0x005C0000u, static_cast<DWORD>(DM_BITSPERPEL | kSize | DM_DISPLAYFREQUENCY));
  EXPECT_EQ(0x10000001u, static_cast<DWORD>(CDS_UPDATEREGISTRY | CDS_NORESET));
}

// The programs run one after another on the same machine, so each starts from the display state
// that the previous one and the calls in between have left behind.
TEST(Gdi32Display, EnumerationFollowsTheExternalMonitorAndAttachment) {
  XpMachine machine;
  using Devices = std::vector<Device>;
  run_program(machine, [] {
    EXPECT_EQ((Devices{{kPanel, kAttached | kPrimary, {{"\\\\.\\DISPLAY1\\Monitor0", kMonitorOn}}},
                       {kExternal, 0, {}}}),
              enumerate());
  });
  ambrix::gdi::display_state(machine).set_external_monitor_present(true);
  run_program(machine, [] {
    // The monitor is there but its adapter is not on the desktop: listed, not active.
    EXPECT_EQ((Device{kExternal, 0, {{"\\\\.\\DISPLAY2\\Monitor0", DISPLAY_DEVICE_ATTACHED}}}), enumerate().at(1));
    // Only a position is requested and no size, so the adapter comes up in its registry mode; the
    // check after undocking finds that mode to be 1024 wide.
    DEVMODEA attach = request(DM_POSITION);
    attach.dmPosition = {1024, 0};
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsExA(kExternal, &attach, nullptr, CDS_UPDATEREGISTRY, nullptr));
    EXPECT_EQ((Device{kExternal, kAttached, {{"\\\\.\\DISPLAY2\\Monitor0", kMonitorOn}}}), enumerate().at(1));

    // cb is checked; past the end and unknown devices fail.
    DISPLAY_DEVICEA device{};
    device.cb = 10;
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 0, &device, 0));
    device.cb = sizeof device;
    // The two adapters have indexes 0 and 1, so 2 is the first one past the end. In the same way
    // the panel has one monitor, at index 0, and 1 fails.
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 2, &device, 0));
    EXPECT_FALSE(EnumDisplayDevicesA(kPanel, 1, &device, 0));
    EXPECT_FALSE(EnumDisplayDevicesA("\\\\.\\DISPLAY9", 0, &device, 0));
  });
  // Undocking takes the monitor away: the adapter leaves the desktop, its registry mode stays.
  ambrix::gdi::display_state(machine).set_external_monitor_present(false);
  run_program(machine, [] {
    EXPECT_EQ((Device{kExternal, 0, {}}), enumerate().at(1));
    BOOL ok = TRUE;
    // A detached adapter has no current mode, so this call fails while the registry one below
    // still succeeds. ok starts as TRUE so that the failure has to be reported.
    settings(kExternal, ENUM_CURRENT_SETTINGS, &ok);
    EXPECT_FALSE(ok);
    const DEVMODEA registry = settings(kExternal, ENUM_REGISTRY_SETTINGS, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(1024u, registry.dmPelsWidth);
    EXPECT_EQ(1024, registry.dmPosition.x);
  });
  // Docking again does not attach it by itself.
  ambrix::gdi::display_state(machine).set_external_monitor_present(true);
  // The registry still holds a mode and a position for this adapter, yet its flags stay 0 until a
  // program asks for the change.
  run_program(machine, [] { EXPECT_EQ(0u, enumerate()[1].flags); });
}

TEST(Gdi32Display, ModesCurrentAndRegistrySettings) {
  XpMachine machine;
  run_program(machine, [] {
    std::vector<std::string> modes;
    for (DWORD i = 0;; ++i) {
      BOOL ok = FALSE;
      const DEVMODEA mode = settings(kPanel, i, &ok);
      if (!ok) break;
      EXPECT_EQ(sizeof(DEVMODEA), mode.dmSize);
      modes.push_back(std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "x" +
                      std::to_string(mode.dmBitsPerPel));
    }
    // Two sizes at two depths each give four modes, ordered by size and then by depth. There is no
    // 24-bit mode, which is why asking for that depth is refused in the next test.
    EXPECT_EQ((std::vector<std::string>{"800x600x16", "800x600x32", "1024x768x16", "1024x768x32"}), modes);

    // On a new machine the current and the registry settings agree. The null device name stands
    // for the default display, here with the panel's 1024 x 768.
    for (DWORD which : {ENUM_CURRENT_SETTINGS, ENUM_REGISTRY_SETTINGS}) {
      BOOL ok = FALSE;
      const DEVMODEA mode = settings(nullptr, which, &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(1024u, mode.dmPelsWidth);
      EXPECT_EQ(768u, mode.dmPelsHeight);
      EXPECT_EQ(32u, mode.dmBitsPerPel);
      EXPECT_EQ(60u, mode.dmDisplayFrequency);
      EXPECT_TRUE(mode.dmFields & DM_POSITION);
      EXPECT_EQ(0, mode.dmPosition.x);
    }
    DEVMODEA small;
    memset(&small, 0, sizeof small);
    // Smaller than the real structure, so the call must fail instead of writing past what the
    // caller declared.
    small.dmSize = 40;
    EXPECT_FALSE(EnumDisplaySettingsA(kPanel, 0, &small));
  });
}

TEST(Gdi32Display, RefusedChanges) {
  XpMachine machine;
  struct Case {
    const char* what;
    const char* device;
    DEVMODEA mode;
    DWORD flags;
    LONG expected;
  };
  // A request that names both size fields but leaves them 0 asks the adapter to leave the desktop,
  // which the primary may not do. An external adapter without a monitor has no mode to show and
  // gives BADMODE, while an unknown name gives BADPARAM.
  const std::vector<Case> cases = {
      {"panel cannot show 1280x1024", kPanel, request(kSize, 1280, 1024), CDS_UPDATEREGISTRY, DISP_CHANGE_BADMODE},
      {"unknown depth", kPanel, request(DM_BITSPERPEL, 0, 0, 24), 0, DISP_CHANGE_BADMODE},
      {"attach without a monitor", kExternal, request(DM_POSITION), CDS_UPDATEREGISTRY, DISP_CHANGE_BADMODE},
      {"no reset without the registry", kPanel, request(kSize, 800, 600), CDS_NORESET, DISP_CHANGE_BADFLAGS},
      {"primary cannot leave", kPanel, request(DM_POSITION | kSize), CDS_UPDATEREGISTRY, DISP_CHANGE_BADPARAM},
      {"unknown adapter", "\\\\.\\DISPLAY7", request(kSize, 800, 600), 0, DISP_CHANGE_BADPARAM},
      {"test only", kPanel, request(kSize, 800, 600), CDS_TEST, DISP_CHANGE_SUCCESSFUL},
  };
  run_program(machine, [&] {
    // Each case is copied because ChangeDisplaySettingsExA takes a pointer to a mode that is not
    // const.
    for (Case c : cases) {
      EXPECT_EQ(c.expected, ChangeDisplaySettingsExA(c.device, &c.mode, nullptr, c.flags, nullptr)) << c.what;
      // The panel must still be 1024 wide after each case, including the CDS_TEST one that
      // succeeds. This also lets all the cases share one machine without disturbing each other.
      EXPECT_EQ(1024u, settings(kPanel, ENUM_CURRENT_SETTINGS).dmPelsWidth) << c.what;
      EXPECT_EQ(1024u, settings(kPanel, ENUM_REGISTRY_SETTINGS).dmPelsWidth) << c.what;
    }
  });
}

// The display driver's refusal: the call fails and neither the current nor the registry settings move,
// whether the change was to take effect at once, stay pending, or only be tested.
TEST(Gdi32Display, DriverRefusesModes) {
  struct Case {
    const char* what;
    // Holds a flag that refuses every change, followed by the list of sizes refused one by one;
    // {false, {{800, 600}}} turns down only 800 x 600.
    ambrix::gdi::DriverRefusal refusal;
    const char* device;
    DEVMODEA mode;
    DWORD flags;
    LONG expected;
  };
  DEVMODEA attach = request(DM_POSITION | kSize, 1280, 1024);
  attach.dmPosition = {1024, 0};
  const DWORD pending = CDS_UPDATEREGISTRY | CDS_NORESET;
  // The last case shows the order of the checks: the panel cannot show 1280 x 1024 at all, so the
  // call returns BADMODE even though the driver would refuse everything.
  const std::vector<Case> cases = {
      {"refused size", {false, {{800, 600}}}, kPanel, request(kSize, 800, 600), CDS_UPDATEREGISTRY, DISP_CHANGE_FAILED},
      {"refused size, pending", {false, {{800, 600}}}, kPanel, request(kSize, 800, 600), pending, DISP_CHANGE_FAILED},
      {"refused size, test only", {false, {{800, 600}}}, kPanel, request(kSize, 800, 600), CDS_TEST,
       DISP_CHANGE_FAILED},
      {"other size passes", {false, {{1280, 1024}}}, kPanel, request(kSize, 800, 600), CDS_TEST,
       DISP_CHANGE_SUCCESSFUL},
      {"attach at a refused size", {false, {{1280, 1024}}}, kExternal, attach, pending, DISP_CHANGE_FAILED},
      {"every change, even depth", {true, {}}, kPanel, request(DM_BITSPERPEL, 0, 0, 16), 0, DISP_CHANGE_FAILED},
      {"every change, even attach", {true, {}}, kExternal, attach, CDS_UPDATEREGISTRY, DISP_CHANGE_FAILED},
      {"an unknown mode stays a bad mode", {true, {}}, kPanel, request(kSize, 1280, 1024), 0, DISP_CHANGE_BADMODE},
  };
  for (const Case& c : cases) {
    XpMachine machine;
    auto& state = ambrix::gdi::display_state(machine);
    // Without a monitor the attach cases would end in BADMODE before the driver's refusal came
    // into play.
    state.set_external_monitor_present(true);
    state.find(c.device)->refusal = c.refusal;
    // A copy and not a reference, since it has to keep the old settings for the comparison after
    // the program has run.
    const ambrix::gdi::Adapter before = *state.find(c.device);
    run_program(machine, [&] {
      DEVMODEA mode = c.mode;
      EXPECT_EQ(c.expected, ChangeDisplaySettingsExA(c.device, &mode, nullptr, c.flags, nullptr)) << c.what;
    });
    EXPECT_EQ(before.current, state.find(c.device)->current) << c.what;
    EXPECT_EQ(before.registry, state.find(c.device)->registry) << c.what;
  }
}

// A pending change the driver comes to refuse before the reset: that adapter stays, the others change.
TEST(Gdi32Display, RefusedPendingChangeAtTheReset) {
  XpMachine machine;
  auto& state = ambrix::gdi::display_state(machine);
  state.set_external_monitor_present(true);
  run_program(machine, [&] {
    DEVMODEA panel = request(kSize, 800, 600);
    DEVMODEA attach = request(DM_POSITION);
    // The external display is placed where the panel will end once it is 800 wide, not at its
    // present width of 1024.
    attach.dmPosition = {800, 0};
    const DWORD pending = CDS_UPDATEREGISTRY | CDS_NORESET;
    ASSERT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsExA(kPanel, &panel, nullptr, pending, nullptr));
    ASSERT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsExA(kExternal, &attach, nullptr, pending, nullptr));
    // Set only after both changes were accepted as pending; set any earlier, the refusal would
    // already fail the second call, as the previous test shows.
    state.find(kExternal)->refusal.everything = true;
    // The result reports the refusal, but the call is not all or nothing: the panel has moved to
    // 800 while the external adapter is still off the desktop.
    EXPECT_EQ(DISP_CHANGE_FAILED, ChangeDisplaySettingsA(nullptr, 0));
    EXPECT_EQ(800u, settings(kPanel, ENUM_CURRENT_SETTINGS).dmPelsWidth);
    EXPECT_EQ(0u, enumerate()[1].flags);
    state.find(kExternal)->refusal = {};
    // The refused change was not dropped. With the refusal lifted, the same call applies it
    // without a new request.
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(nullptr, 0));
    EXPECT_EQ(kAttached, enumerate()[1].flags);
  });
}

// The external output shows the monitor that is plugged in: its model in the device ID (numbered in
// the order the models were first met) and its sizes as the adapter's modes. A registry mode the
// monitor cannot show moves to the same size at the monitor's rate.
TEST(Gdi32Display, ExternalMonitorModelAndModes) {
  XpMachine machine;
  auto& state = ambrix::gdi::display_state(machine);
  // Each size appears in the adapter's list at 16 and at 32 bits, so these two sizes make four
  // modes, at 75 Hz for 1024 x 768 and at 60 Hz for 1600 x 1200.
  const ambrix::gdi::Monitor wide{"AMB1600", {{1024, 768, 0, 75}, {1600, 1200, 0, 60}}};
  struct Step {
    // An empty value unplugs the monitor.
    std::optional<ambrix::gdi::Monitor> monitor;
    std::string device_id;  // empty: no monitor listed
    std::vector<std::string> modes;
    std::string registry;
  };
  const std::string monitor_class = "{4d36e96e-e325-11ce-bfc1-08002be10318}";
  // Each step starts from the state left by the one before. The registry mode goes from 60 to 75
  // Hz for the wide monitor, stays when it is unplugged, drops to 60 for the default one and
  // returns to 75. The wide monitor gets number 0001 again because numbers stay with the model.
  const std::vector<Step> steps = {
      {wide, "MONITOR\\AMB1600\\" + monitor_class + "\\0001",
       {"1024x768x16@75", "1024x768x32@75", "1600x1200x16@60", "1600x1200x32@60"}, "1024x768x32@75"},
      {std::nullopt, "", {"1024x768x16@75", "1024x768x32@75", "1600x1200x16@60", "1600x1200x32@60"},
       "1024x768x32@75"},
      {ambrix::gdi::default_external_monitor(), "MONITOR\\AMB1280\\" + monitor_class + "\\0002",
       {"640x480x16@60", "640x480x32@60", "800x600x16@60", "800x600x32@60", "1024x768x16@60", "1024x768x32@60",
        "1280x1024x16@60", "1280x1024x32@60"},
       "1024x768x32@60"},
      {wide, "MONITOR\\AMB1600\\" + monitor_class + "\\0001",
       {"1024x768x16@75", "1024x768x32@75", "1600x1200x16@60", "1600x1200x32@60"}, "1024x768x32@75"},
  };
  int index = 0;
  for (const Step& step : steps) {
    state.set_external_monitor(step.monitor);
    run_program(machine, [&] {
      DISPLAY_DEVICEA monitor;
      memset(&monitor, 0, sizeof monitor);
      monitor.cb = sizeof monitor;
      // Fails when no monitor is plugged in. The adapter's modes are still listed in that case,
      // those of the last monitor, as the second step expects.
      const BOOL listed = EnumDisplayDevicesA(kExternal, 0, &monitor, 0);
      EXPECT_EQ(!step.device_id.empty(), listed != FALSE) << "step " << index;
      EXPECT_EQ(step.device_id, listed ? monitor.DeviceID : "") << "step " << index;
      auto text = [](const DEVMODEA& mode) {
        return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "x" +
               std::to_string(mode.dmBitsPerPel) + "@" + std::to_string(mode.dmDisplayFrequency);
      };
      std::vector<std::string> modes;
      BOOL ok = TRUE;
      // settings clears ok at the first index past the end, which stops the loop; that last result
      // is not added to the list.
      for (DWORD i = 0; ok; ++i) {
        const DEVMODEA mode = settings(kExternal, i, &ok);
        if (ok) modes.push_back(text(mode));
      }
      EXPECT_EQ(step.modes, modes) << "step " << index;
      EXPECT_EQ(step.registry, text(settings(kExternal, ENUM_REGISTRY_SETTINGS))) << "step " << index;
    });
    ++index;
  }
}

// WM_DISPLAYCHANGE seen by a top-level window, with bpp and width|height<<16.
std::vector<std::pair<WPARAM, LPARAM>> display_changes;

// Notes the message and still passes it on, so the window otherwise behaves like one with the
// default procedure.
LRESULT CALLBACK recorder(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DISPLAYCHANGE) display_changes.push_back({wparam, lparam});
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The window has no parent because WM_DISPLAYCHANGE goes to top-level windows. It is never shown,
// as a hidden window gets the message too.
HWND make_window() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = recorder;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "DisplayRecorder";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "DisplayRecorder", "displays", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

TEST(Gdi32Display, PendingChangesTakeEffectTogetherAndAreAnnounced) {
  XpMachine machine;
  ambrix::gdi::display_state(machine).set_external_monitor_present(true);
  // The list is a global shared with recorder, so entries from an earlier run have to be cleared
  // away first.
  display_changes.clear();
  using Changes = std::vector<std::pair<WPARAM, LPARAM>>;
  run_program(machine, [] {
    ASSERT_NE(nullptr, make_window());
    // A mode change at once.
    DEVMODEA mode = request(kSize | DM_BITSPERPEL, 800, 600, 16);
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsExA(kPanel, &mode, nullptr, CDS_UPDATEREGISTRY, nullptr));
    // The low word is the width and the high word the height: 800 is 0x320 and 600 is 0x258,
    // giving 0x02580320. The program runs no message loop, so the message must have reached
    // recorder before the change call returned.
    EXPECT_EQ(Changes({{16, MAKELONG(800, 600)}}), display_changes);
    EXPECT_EQ(800, GetSystemMetrics(SM_CXSCREEN));

    // Two pending changes: nothing happens until ChangeDisplaySettingsA(NULL, 0).
    display_changes.clear();
    mode = request(kSize | DM_BITSPERPEL, 1024, 768, 32);
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL,
              ChangeDisplaySettingsExA(kPanel, &mode, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET, nullptr));
    DEVMODEA attach = request(DM_POSITION | kSize, 1280, 1024);
    attach.dmPosition = {1024, 0};
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL,
              ChangeDisplaySettingsExA(kExternal, &attach, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET, nullptr));
    EXPECT_EQ(Changes{}, display_changes);
    // A pending change writes the registry at once and leaves the current mode alone, so the two
    // differ here: 800 now, 1024 after the reset.
    EXPECT_EQ(800u, settings(kPanel, ENUM_CURRENT_SETTINGS).dmPelsWidth);
    EXPECT_EQ(1024u, settings(kPanel, ENUM_REGISTRY_SETTINGS).dmPelsWidth);
    EXPECT_EQ(0u, enumerate()[1].flags);

    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(nullptr, 0));
    // Both adapters change, but only one message is sent, and it carries the panel's depth and
    // size rather than the external display's 1280 x 1024.
    EXPECT_EQ(Changes({{32, MAKELONG(1024, 768)}}), display_changes);
    EXPECT_EQ(kAttached, enumerate()[1].flags);
    const DEVMODEA external = settings(kExternal, ENUM_CURRENT_SETTINGS);
    EXPECT_EQ(1280u, external.dmPelsWidth);
    EXPECT_EQ(1024, external.dmPosition.x);

    // Nothing pending: no change, no message.
    display_changes.clear();
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(nullptr, 0));
    EXPECT_EQ(Changes{}, display_changes);

    // Detach with a zero size; the registry keeps the mode, and DM_POSITION alone brings it back.
    DEVMODEA detach = request(DM_POSITION | kSize, 0, 0);
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL,
              ChangeDisplaySettingsExA(kExternal, &detach, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET, nullptr));
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(nullptr, 0));
    // The panel keeps its mode here, yet a display leaving the desktop is announced as well.
    EXPECT_EQ(1u, display_changes.size());
    EXPECT_EQ(0u, enumerate()[1].flags);
    EXPECT_EQ(1280u, settings(kExternal, ENUM_REGISTRY_SETTINGS).dmPelsWidth);
    DEVMODEA back = request(DM_POSITION);
    back.dmPosition = {1024, 0};
    EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsExA(kExternal, &back, nullptr, CDS_UPDATEREGISTRY, nullptr));
    EXPECT_EQ(kAttached, enumerate()[1].flags);
    // The size was not part of the request, so 1280 comes from the registry, which the detach left
    // untouched.
    EXPECT_EQ(1280u, settings(kExternal, ENUM_CURRENT_SETTINGS).dmPelsWidth);
    // The list was last cleared before the detach, so it holds one message for the detach and one
    // for the return.
    EXPECT_EQ(2u, display_changes.size());
  });
}

}  // namespace

// The display profile keeper: the names and layout of its profile records, what applying a stored
// profile does to the displays, records it must not trust, and how it ends its control-event thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "display_keeper/display_keeper.h"
#include "display_keeper/display_profile.h"
#include "gdi32/display.h"
#include "machine/registry.h"
#include "shared/named_events.h"
#include "shared/names.h"
#include "suite_fixture.h"
#include "suite_install.h"

namespace ambrix {
namespace {

using gdi::AdapterSettings;
using gdi::DisplayMode;
using suite_testing::SuiteMachine;

const std::string kProfiles = "HKLM\\SOFTWARE\\Quilmet\\QXERzCtl\\Profiles";
const std::string kUndocked = kProfiles + "\\Undocked";
const std::string kPanelValue = "__._DISPLAY1:MONITOR_AMB1024_{4d36e96e-e325-11ce-bfc1-08002be10318}_0000";
const std::string kExternalValue = "__._DISPLAY2:MONITOR_AMB1280_{4d36e96e-e325-11ce-bfc1-08002be10318}_0001";

const DisplayMode kPanelMode{1024, 768, 32, 60};
const DisplayMode kSmallMode{800, 600, 16, 60};
const DisplayMode kLargeMode{1280, 1024, 32, 60};

TEST(DisplayKeeperTest, ValueNamesTurnBackslashesIntoUnderscores) {
  const struct {
    const char* adapter;
    const char* monitor;
    DWORD size;
    const char* expected;
  } cases[] = {
      {"\\\\.\\DISPLAY1", "MONITOR\\AMB1024\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", PROFILE_VALUE_NAME_SIZE,
       "__._DISPLAY1:MONITOR_AMB1024_{4d36e96e-e325-11ce-bfc1-08002be10318}_0000"},
      {"Plain", "id&with:other/chars", PROFILE_VALUE_NAME_SIZE, "Plain:id&with:other/chars"},
      {"", "", PROFILE_VALUE_NAME_SIZE, ":"},
      {"\\\\.\\DISPLAY1", "MONITOR", 8, "__._DIS"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    char name[PROFILE_VALUE_NAME_SIZE];
    memset(name, 'x', sizeof name);
    ProfileValueName(cases[i].adapter, cases[i].monitor, name, cases[i].size);
    EXPECT_STREQ(cases[i].expected, name) << "case " << i;
  }
}

// A machine with the keeper installed, the notebook off its dock, and an empty "Undocked" profile.
// The profile key is made here because the keeper's own creation of it below its read-only handle
// of the root is refused by this platform (see the report on RegCreateKeyExA).
struct KeeperMachine {
  KeeperMachine() {
    install::install_suite(suite.machine, {.dock_service = false, .eject_helper = false, .swapbay = false});
    suite.machine.registry().create_key(kUndocked);
  }
  gdi::DisplayState& displays() { return gdi::display_state(suite.machine); }
  size_t display_changes() {
    size_t count = 0;
    for (const std::string& line : suite.machine.trace().lines())
      if (line.find("display change") != std::string::npos) ++count;
    return count;
  }
  SuiteMachine suite;
};

struct Stored {
  DisplayMode mode;
  POINTL position;
  BYTE attached;
  DWORD type = REG_BINARY;
  size_t size_bytes = MODE_RECORD_SIZE;
};

std::vector<uint8_t> RecordBytes(const Stored& stored) {
  ModeRecord record;
  memset(&record, 0, sizeof record);
  record.mode.dmSize = sizeof record.mode;
  record.mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_POSITION;
  record.mode.dmPelsWidth = stored.mode.width;
  record.mode.dmPelsHeight = stored.mode.height;
  record.mode.dmBitsPerPel = stored.mode.bits_per_pixel;
  record.mode.dmDisplayFrequency = stored.mode.frequency;
  record.mode.dmPosition = stored.position;
  record.attached = stored.attached;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  std::vector<uint8_t> data(bytes, bytes + sizeof record);
  data.resize(stored.size_bytes, 0);
  return data;
}

TEST(DisplayKeeperTest, SaveWritesTheRegistryModeThenTheAttachedFlag) {
  static_assert(offsetof(ModeRecord, attached) == 156);
  KeeperMachine keeper;
  BOOL saved = FALSE;
  keeper.suite.in_service([&] { saved = CDisplayProfile(NULL).Save(FALSE); });
  EXPECT_TRUE(saved);
  const auto value = keeper.suite.machine.registry().get_value(kUndocked, kPanelValue);
  ASSERT_TRUE(value);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), value->type);
  ASSERT_EQ(157u, value->data.size());
  DEVMODEA mode;
  memcpy(&mode, value->data.data(), sizeof mode);
  EXPECT_EQ(156, mode.dmSize);
  EXPECT_EQ(0, mode.dmDriverExtra);
  EXPECT_EQ((DisplayMode{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel, mode.dmDisplayFrequency}), kPanelMode);
  EXPECT_EQ(1, value->data[156]);
  // The external output has no monitor off the dock, so it has no pair to store.
  EXPECT_FALSE(keeper.suite.machine.registry().get_value(kUndocked, kExternalValue));
}

struct ApplyCase {
  const char* name;
  bool external_monitor;
  bool external_attached;
  std::optional<Stored> panel;
  std::optional<Stored> external;
  BOOL applied;
  DisplayMode panel_after;
  AdapterSettings external_after;
};

TEST(DisplayKeeperTest, ApplyChangesWhatTheStoredProfileSaysAndNothingElse) {
  const POINTL origin{0, 0};
  const POINTL right{1024, 0};
  const AdapterSettings detached{};
  const ApplyCase cases[] = {
      {"the stored mode is the current one", false, false, Stored{kPanelMode, origin, 1}, {}, TRUE, kPanelMode,
       detached},
      {"size and depth differ", false, false, Stored{kSmallMode, origin, 1}, {}, TRUE, kSmallMode, detached},
      {"only the position differs", false, false, Stored{kPanelMode, {5, 5}, 1}, {}, TRUE, kPanelMode, detached},
      {"no record for the active monitor", false, false, {}, {}, FALSE, kPanelMode, detached},
      {"a record one byte short", false, false, Stored{kSmallMode, origin, 1, REG_BINARY, 156}, {}, FALSE,
       kPanelMode, detached},
      {"a record one byte long", false, false, Stored{kSmallMode, origin, 1, REG_BINARY, 158}, {}, FALSE, kPanelMode,
       detached},
      {"a record of another type", false, false, Stored{kSmallMode, origin, 1, REG_NONE}, {}, FALSE, kPanelMode,
       detached},
      {"an adapter stored as attached comes back where it was, then gets its mode", true, false,
       Stored{kPanelMode, origin, 1}, Stored{kLargeMode, right, 1}, TRUE, kPanelMode, {true, kLargeMode, right}},
      {"an adapter stored as detached leaves the desktop", true, true, Stored{kPanelMode, origin, 1},
       Stored{kPanelMode, right, 0}, TRUE, kPanelMode, detached},
  };
  for (const ApplyCase& c : cases) {
    KeeperMachine keeper;
    gdi::Adapter& external = keeper.displays().adapters()[1];
    if (c.external_monitor) keeper.displays().set_external_monitor_present(true);
    if (c.external_attached) external.current = external.registry = {true, kPanelMode, right};
    RegistryStore& registry = keeper.suite.machine.registry();
    if (c.panel) registry.set_value(kUndocked, kPanelValue, c.panel->type, RecordBytes(*c.panel));
    if (c.external) registry.set_value(kUndocked, kExternalValue, c.external->type, RecordBytes(*c.external));
    const size_t changes_before = keeper.display_changes();

    BOOL applied = 2;
    keeper.suite.in_service([&] { applied = CDisplayProfile(NULL).Apply(FALSE); });

    EXPECT_EQ(c.applied, applied) << c.name;
    EXPECT_EQ(c.panel_after, keeper.displays().adapters()[0].current.mode) << c.name;
    EXPECT_TRUE(c.external_after == external.current) << c.name;
    if (c.panel_after == kPanelMode && c.external_attached == c.external_after.attached) {
      EXPECT_EQ(changes_before, keeper.display_changes()) << c.name << ": no mode may change";
    }
  }
}

TEST(DisplayKeeperTest, WithoutTheRootKeyNothingIsAppliedOrStored) {
  KeeperMachine keeper;
  keeper.suite.machine.registry().delete_key(kProfiles);
  const size_t changes_before = keeper.display_changes();
  keeper.suite.in_service([] {
    CDisplayProfile profile(NULL);
    RefreshProfile(&profile, FALSE);
  });
  EXPECT_EQ(changes_before, keeper.display_changes());
  EXPECT_FALSE(keeper.suite.machine.registry().key_exists(kProfiles));
}

TEST(DisplayKeeperTest, OnlyTheServiceSwitchStartsTheKeeper) {
  const struct {
    const char* arguments;
    bool runs;
  } cases[] = {{"", false}, {"/Servic", false}, {"/Service /Debug", false}, {"/Service", true}, {"/service", true}};
  for (const auto& c : cases) {
    KeeperMachine keeper;
    ProcessStart start;
    start.command_line = std::string("\"") + install::kSuiteFolder + "\\QXERzCtl.exe\"" +
                         (*c.arguments ? std::string(" ") + c.arguments : "");
    ProcessPtr process = keeper.suite.machine.start_process(start).process;
    ASSERT_TRUE(process) << c.arguments;
    keeper.suite.machine.run_for(1000);
    EXPECT_EQ(!c.runs, process->exited()) << "\"" << c.arguments << "\"";
    if (process->exited()) {
      EXPECT_EQ(0u, process->exit_code()) << c.arguments;
    }
  }
}

// The control-event thread is inside its send to the main window when the window closes: the
// close answers that send instead of leaving the thread blocked until it has to be terminated.
TEST(DisplayKeeperTest, ClosingWhileARequestIsBeingSentEndsTheThreadWithoutTerminating) {
  KeeperMachine keeper;
  DWORD close_ms = 0;
  keeper.suite.in_service([&] {
    KeeperState& s = Keeper();
    ZeroMemory(&s, sizeof s);
    ASSERT_TRUE(RegisterKeeperClass(GetModuleHandleA(NULL)));
    HWND window = CreateKeeperWindow(GetModuleHandleA(NULL));
    ASSERT_TRUE(window);
    Sleep(10);  // the control-event thread now waits for its event
    char name[64];
    wsprintfA(name, QXE_RZCTL_CONTROL_EVENT_FORMAT, s.session);
    ASSERT_TRUE(SignalNamedEvent(name));
    Sleep(10);  // ... and is now blocked sending its request to this thread, which does not answer
    const DWORD start = GetTickCount();
    SendMessageA(window, WM_CLOSE, 0, 0);
    close_ms = GetTickCount() - start;
  });
  EXPECT_LT(close_ms, kControlStopWaitMs);
  EXPECT_TRUE(keeper.suite.machine.trace().contains("SetEvent \"\\BaseNamedObjects\\QXERzCtlWait\""));
  EXPECT_FALSE(keeper.suite.machine.trace().contains("TerminateThread"));
}

}  // namespace
}  // namespace ambrix

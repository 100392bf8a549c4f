// The Start-menu shortcuts "Eject PC" and "Eject PC and Sleep": when they exist, that every update
// makes them anew, and what the saved links hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dock_service/message_events.h"
#include "dock_service/service_control.h"
#include "dock_service/settings.h"
#include "dock_service/shortcuts.h"
#include <wtsapi32.h>

#include "machine/filesystem.h"
#include "machine/power.h"
#include "machine/registry.h"
#include "shell32/shell_link.h"
#include "suite_fixture.h"
#include "suite_install.h"
#include "winlogon/session_manager.h"

namespace ambrix {
namespace {

using suite_testing::SuiteMachine;
using suite_testing::SuiteMachineOptions;

const std::string kStartMenu = "C:\\Documents and Settings\\All Users\\Start Menu";
const std::string kStale = "stale bytes";

struct Conditions {
  DWORD logon_status = 1;
  DWORD warm_undock = 1;
  DWORD sleep_mode = 1;
  bool suspend_allowed = true;
  bool window_alive = true;
  bool menu_status_set = false;
  DWORD state = 1;
};

// An installed notebook with Alice at the console, both shortcut files present with stale bytes.
// Runs one update in a service-side process under `conditions`; returns the program's file name.
// The eject helper is left out, so that its menu status event is set only where `menu_status_set`
// asks for it.
std::string UpdateOnce(SuiteMachine& suite, const Conditions& conditions) {
  install::install_suite(suite.machine, {.eject_helper = false, .display_keeper = false, .swapbay = false});
  suite.machine.registry().set_dword(install::kDockServiceParameters, "LogonStatus", conditions.logon_status);
  suite.machine.registry().set_dword(install::kDockServiceParameters, "EnableWarmUndockService", conditions.warm_undock);
  suite.machine.registry().set_dword(install::kDockServiceParameters, "EjectAndSleepMode", conditions.sleep_mode);
  PowerPolicy policy = suite.machine.extension<Power>().policy();
  policy.suspend_allowed = conditions.suspend_allowed;
  suite.machine.extension<Power>().set_policy(policy);
  session_manager(suite.machine).logon("Alice");
  EXPECT_TRUE(suite.machine.files().write_file(kStartMenu + "\\Eject PC.lnk", kStale));
  EXPECT_TRUE(suite.machine.files().write_file(kStartMenu + "\\Eject PC and Sleep.lnk", kStale));
  std::string program;
  suite.in_service([&] {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    program = path;
    HANDLE menu = nullptr;
    if (conditions.menu_status_set) {
      char name[64];
      wsprintfA(name, "Global\\QXE_XP.EVENT.LUNA_MENU.STATUS.%04X", WTSGetActiveConsoleSessionId());
      menu = CreateEventA(nullptr, TRUE, TRUE, name);
    }
    Service().window_alive = conditions.window_alive;
    ReloadSettings();
    UpdateShortcuts(conditions.state);
    if (menu) CloseHandle(menu);
  });
  return program;
}

// The link saved at `file`, or nothing when the file is missing or not a link.
std::optional<shell32::LinkData> ReadLink(SuiteMachine& suite, const std::string& file) {
  const std::optional<std::string> bytes = suite.machine.files().read_file(kStartMenu + "\\" + file);
  if (!bytes) return std::nullopt;
  shell32::LinkData link;
  if (!shell32::decode_link(std::vector<BYTE>(bytes->begin(), bytes->end()), link)) return std::nullopt;
  return link;
}

TEST(ShortcutsTest, WhichShortcutsAnUpdateLeaves) {
  const struct {
    const char* label;
    Conditions conditions;
    bool eject;
    bool eject_sleep;
  } cases[] = {
      {"docked, logged on, standby after eject", {}, true, true},
      {"hibernate after eject", {.sleep_mode = 2}, true, true},
      {"eject without sleeping (mode 3)", {.sleep_mode = 3}, true, true},
      {"eject and sleep off", {.sleep_mode = 0}, true, false},
      {"warm undock off", {.warm_undock = 0}, true, false},
      {"warm undock stored as 2", {.warm_undock = 2}, true, false},
      {"standby not allowed", {.suspend_allowed = false}, true, false},
      {"Start-menu undock button active", {.menu_status_set = true}, false, false},
      {"undocked", {.state = 0}, false, false},
      {"nobody logged on", {.logon_status = 0}, false, false},
      {"control window gone", {.window_alive = false}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SuiteMachine suite;
    UpdateOnce(suite, c.conditions);
    // A file left in place would still hold the stale bytes: each present shortcut was made anew.
    EXPECT_EQ(c.eject, ReadLink(suite, "Eject PC.lnk").has_value());
    EXPECT_EQ(c.eject_sleep, ReadLink(suite, "Eject PC and Sleep.lnk").has_value());
    EXPECT_EQ(c.eject, suite.machine.files().exists(kStartMenu + "\\Eject PC.lnk"));
    EXPECT_EQ(c.eject_sleep, suite.machine.files().exists(kStartMenu + "\\Eject PC and Sleep.lnk"));
  }
}

TEST(ShortcutsTest, LinksRunTheProgramWithTheirSwitchAndIcon) {
  SuiteMachine suite;
  const std::string program = UpdateOnce(suite, {});
  ASSERT_FALSE(program.empty());
  const struct {
    const char* file;
    const char* arguments;
    const char* description;
    int icon_index;
  } links[] = {{"Eject PC.lnk", "/Eject", "Eject PC", 1}, {"Eject PC and Sleep.lnk", "/EjectSleep", "Eject PC and Sleep", 2}};
  for (const auto& expected : links) {
    SCOPED_TRACE(expected.file);
    const std::optional<shell32::LinkData> link = ReadLink(suite, expected.file);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(program, link->path);
    EXPECT_EQ(expected.arguments, link->arguments);
    EXPECT_EQ(expected.description, link->description);
    EXPECT_EQ(program, link->icon_path);
    EXPECT_EQ(expected.icon_index, link->icon_index);
  }
  // The program itself reads them back through the shell link object.
  suite.in_service([&] {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IShellLinkA* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&link))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Load(WSTR("C:\\Documents and Settings\\All Users\\Start Menu\\Eject PC and Sleep.lnk"), 0)));
    char text[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(link->GetArguments(text, MAX_PATH)));
    EXPECT_STREQ("/EjectSleep", text);
    int icon = -1;
    EXPECT_TRUE(SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &icon)));
    EXPECT_EQ(2, icon);
    file->Release();
    link->Release();
    CoUninitialize();
  });
}

TEST(ShortcutsTest, JapaneseMachineUsesTheJapaneseNames) {
  SuiteMachineOptions options;
  options.machine.language = UiLanguage::ja;
  SuiteMachine suite(options);
  UpdateOnce(suite, {});
  const std::optional<shell32::LinkData> eject = ReadLink(suite, "PC の取り外し.lnk");
  const std::optional<shell32::LinkData> eject_sleep = ReadLink(suite, "PC の取り外しとスリープ.lnk");
  ASSERT_TRUE(eject.has_value());
  ASSERT_TRUE(eject_sleep.has_value());
  EXPECT_EQ("PC の取り外し", eject->description);
  EXPECT_EQ("PC の取り外しとスリープ", eject_sleep->description);
  EXPECT_EQ("/EjectSleep", eject_sleep->arguments);
  // The English files of an earlier installation are not this machine's shortcuts: left alone.
  EXPECT_EQ(kStale, suite.machine.files().read_file(kStartMenu + "\\Eject PC.lnk"));
}

}  // namespace
}  // namespace ambrix

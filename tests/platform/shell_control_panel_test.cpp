// The Control Panel host: control.exe and rundll32's Control_RunDLL drive a test applet file
// through its CPlApplet in the order Windows does (CPL_INIT, CPL_GETCOUNT, CPL_NEWINQUIRE or
// CPL_INQUIRE per applet, CPL_DBLCLK, CPL_STOP per applet, CPL_EXIT) and free it at the end; a
// file without CPlApplet, a missing file and an applet that refuses CPL_INIT open nothing; the
// folder lists the applets it finds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cpl.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "shell32/control_panel.h"
#include "support/machine_fixture.h"
#include "user32/automation.h"
#include "xp_machine.h"

namespace {

using ambrix::Machine;
using ambrix::XpMachine;

// How the test applet answers.
struct Behaviour {
  LONG init_answer = 1;
  bool fills_new_inquire = true;
};

// One call the applet file saw: a CPlApplet message, or its DllMain's detach (kDetach).
struct Call {
  UINT message;
  LPARAM applet;
  LPARAM data;  // lParam2 of CPL_DBLCLK and CPL_STOP
  bool operator==(const Call&) const = default;
};
constexpr UINT kDetach = 0xFFFF;

Behaviour behaviour;
std::vector<Call> calls;
// What the applet saw of the window it was given, at CPL_DBLCLK.
HWND host_window;
bool host_hidden_top_level_of_caller;

void PrintTo(const Call& call, std::ostream* out) {
  *out << "{" << call.message << ", " << call.applet << ", " << call.data << "}";
}

const char* const kNames[] = {"First", "Second"};

LONG APIENTRY test_applet(HWND hwnd, UINT message, LPARAM first, LPARAM second) {
  switch (message) {
    case CPL_INIT: calls.push_back({message, 0, 0}); return behaviour.init_answer;
    case CPL_GETCOUNT: calls.push_back({message, 0, 0}); return 2;
    case CPL_NEWINQUIRE: {
      calls.push_back({message, first, 0});
      if (!behaviour.fills_new_inquire) return 0;
      auto* info = reinterpret_cast<NEWCPLINFOA*>(second);
      info->dwSize = sizeof(NEWCPLINFOA);
      info->lData = 100 + first;
      strcpy(info->szName, kNames[first]);
      strcpy(info->szInfo, "Sets things");
      return 0;
    }
    case CPL_INQUIRE: {
      calls.push_back({message, first, 0});
      auto* info = reinterpret_cast<CPLINFO*>(second);
      info->idName = CPL_DYNAMIC_RES;
      info->lData = 200 + first;
      return 0;
    }
    case CPL_DBLCLK: {
      calls.push_back({message, first, second});
      DWORD process = 0;
      GetWindowThreadProcessId(hwnd, &process);
      host_window = hwnd;
      host_hidden_top_level_of_caller =
          hwnd && IsWindow(hwnd) && !IsWindowVisible(hwnd) && !GetParent(hwnd) && process == GetCurrentProcessId();
      return 0;
    }
    default: calls.push_back({message, first, second}); return 0;
  }
}

class ControlPanelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    behaviour = {};
    calls.clear();
    host_window = nullptr;
    host_hidden_top_level_of_caller = false;
    add_applet_file("C:\\WINDOWS\\system32\\test.cpl", true);
    add_applet_file("C:\\Elsewhere\\far.cpl", true);
    add_applet_file("C:\\WINDOWS\\system32\\empty.cpl", false);
  }

  void add_applet_file(const std::string& path, bool exports_applet) {
    ambrix::Image image;
    image.path = path;
    image.is_dll = true;
    if (exports_applet) image.exports = {{"CPlApplet", 0, reinterpret_cast<FARPROC>(&test_applet)}};
    image.dll_main = [](HINSTANCE, DWORD reason, LPVOID) {
      if (reason == DLL_PROCESS_DETACH) calls.push_back({kDetach, 0, 0});
      return TRUE;
    };
    machine_.register_image(std::move(image));
  }

  // Runs a program of the machine to its end; its exit code.
  DWORD run(const std::string& command_line) {
    ambrix::ProcessStart start;
    start.command_line = command_line;
    start.account = machine_.find_account("Alice");
    const ambrix::ProcessStartResult result = machine_.start_process(start);
    if (!result.process) return 0xFFFFFFFF;
    EXPECT_TRUE(machine_.run_until([&] { return result.process->exited(); }, 60'000)) << command_line;
    return result.process->exit_code();
  }

  XpMachine machine_;
};

TEST_F(ControlPanelHost, OpensTheAppletInWindowsOrder) {
  const std::vector<Call> new_inquiries = {{CPL_NEWINQUIRE, 0, 0}, {CPL_NEWINQUIRE, 1, 0}};
  const std::vector<Call> old_inquiries = {{CPL_NEWINQUIRE, 0, 0}, {CPL_INQUIRE, 0, 0},
                                           {CPL_NEWINQUIRE, 1, 0}, {CPL_INQUIRE, 1, 0}};
  const struct {
    const char* command_line;
    bool fills_new_inquire;
    LPARAM chosen;
  } cases[] = {
      {R"("C:\WINDOWS\system32\control.exe" test.cpl)", true, 0},
      {R"("C:\WINDOWS\system32\control.exe" test.cpl,@1)", true, 1},
      {R"("C:\WINDOWS\system32\control.exe" test.cpl,second)", true, 1},
      {R"("C:\WINDOWS\system32\control.exe" "C:\Elsewhere\far.cpl",@1)", true, 1},
      {R"("C:\WINDOWS\system32\rundll32.exe" shell32.dll,Control_RunDLL test.cpl)", true, 0},
      {R"("C:\WINDOWS\system32\control.exe" test.cpl,@1)", false, 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.command_line) + (each.fills_new_inquire ? "" : " (CPL_INQUIRE only)"));
    behaviour = {};
    behaviour.fills_new_inquire = each.fills_new_inquire;
    calls.clear();
    host_window = nullptr;
    EXPECT_EQ(0u, run(each.command_line));
    std::vector<Call> expected = {{CPL_INIT, 0, 0}, {CPL_GETCOUNT, 0, 0}};
    const auto& inquiries = each.fills_new_inquire ? new_inquiries : old_inquiries;
    expected.insert(expected.end(), inquiries.begin(), inquiries.end());
    const LPARAM data = each.fills_new_inquire ? 100 : 200;
    const std::vector<Call> rest = {{CPL_DBLCLK, each.chosen, data + each.chosen},
                                    {CPL_STOP, 0, data},
                                    {CPL_STOP, 1, data + 1},
                                    {CPL_EXIT, 0, 0},
                                    {kDetach, 0, 0}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(expected, calls);
    EXPECT_TRUE(host_hidden_top_level_of_caller) << "the applet's window is a hidden top-level window of the host";
  }
  EXPECT_TRUE(machine_.trace().contains("control panel: test.cpl CPL_NEWINQUIRE applet 1 -> 0 \"Second\""))
      << machine_.trace().text();
  EXPECT_TRUE(machine_.trace().contains("control panel: test.cpl CPL_DBLCLK applet 1 -> 0"));
}

TEST_F(ControlPanelHost, OpensNothingWhereThereIsNoApplet) {
  const struct {
    const char* command_line;
    LONG init_answer;
    std::vector<Call> calls;
    const char* traced;
  } cases[] = {
      {R"("C:\WINDOWS\system32\control.exe" empty.cpl)", 1, {{kDetach, 0, 0}}, "empty.cpl has no CPlApplet"},
      {R"("C:\WINDOWS\system32\control.exe" missing.cpl)", 1, {}, "missing.cpl cannot be loaded"},
      {R"("C:\WINDOWS\system32\control.exe" test.cpl)", 0, {{CPL_INIT, 0, 0}, {kDetach, 0, 0}},
       "test.cpl CPL_INIT -> 0"},
      {R"("C:\WINDOWS\system32\control.exe" test.cpl,@2)", 1,
       {{CPL_INIT, 0, 0}, {CPL_GETCOUNT, 0, 0}, {CPL_NEWINQUIRE, 0, 0}, {CPL_NEWINQUIRE, 1, 0},
        {CPL_STOP, 0, 100}, {CPL_STOP, 1, 101}, {CPL_EXIT, 0, 0}, {kDetach, 0, 0}},
       "test.cpl has no applet @2"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.command_line);
    behaviour = {};
    behaviour.init_answer = each.init_answer;
    calls.clear();
    EXPECT_EQ(0u, run(each.command_line));
    EXPECT_EQ(each.calls, calls);
    EXPECT_TRUE(machine_.trace().contains(std::string("control panel: ") + each.traced)) << machine_.trace().text();
  }
}

TEST_F(ControlPanelHost, FolderListsTheAppletsOfTheSystemFolder) {
  ambrix::ProcessStart start;
  start.command_line = ambrix::control_panel::kControlPath;
  start.account = machine_.find_account("Alice");
  const ambrix::ProcessPtr process = machine_.start_process(start).process;
  ASSERT_TRUE(process);
  machine_.run_for(100);
  ambrix::user::SimulatedUser user(machine_);
  ASSERT_TRUE(user.has_window(0, "Control Panel"));
  const HWND folder = user.find_window(0, "Control Panel");
  std::vector<std::string> shown;
  for (const auto& row : user.controls(folder)) shown.push_back(row.text);
  EXPECT_EQ((std::vector<std::string>{"First", "Second"}), shown) << "far.cpl lies outside the system folder";
  EXPECT_TRUE(machine_.trace().contains("control panel: folder lists \"Second\" (test.cpl applet 1)"));
  EXPECT_EQ((std::vector<Call>{{CPL_INIT, 0, 0}, {CPL_GETCOUNT, 0, 0}, {CPL_NEWINQUIRE, 0, 0},
                               {CPL_NEWINQUIRE, 1, 0}, {CPL_STOP, 0, 100}, {CPL_STOP, 1, 101}, {CPL_EXIT, 0, 0},
                               {kDetach, 0, 0}, {kDetach, 0, 0}}),
            calls)
      << "the folder only asks test.cpl, and loads and frees empty.cpl, which has no CPlApplet";
  ASSERT_TRUE(user.close(folder));
  EXPECT_TRUE(machine_.run_until([&] { return process->exited(); }, 10'000));
}

}  // namespace

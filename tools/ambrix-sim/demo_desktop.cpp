// The desktop part of the demonstration: what a user of the docked notebook sees of the Start
// menu, the Swapbay and the displays.
//
// - The shell builds its Start menu with the undock button hidden, since it knows of no dock; a
//   program shows the button by sending TB_HIDEBUTTON to the menu's log-off toolbar, and a click
//   on it gives the taskbar the undock command.
// - The drive in the Swapbay is taken out and a locked one pushed in; a program registered with
//   the hot-key utility hears of each change.
// - A program changes the panel's mode with ChangeDisplaySettingsExA, and every top-level window
//   hears of it with WM_DISPLAYCHANGE.
#include <commctrl.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "advapi32/service_manager.h"
#include "demo.h"
#include "gdi32/display.h"
#include "hardware/default_machine.h"
#include "machine/machine.h"
#include "maker/bay_components.h"
#include "maker/hotkey_utility.h"
#include "notebook_system.h"
#include "shell/shell.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

constexpr UINT kDeskReady = WM_APP + 1;

LRESULT CALLBACK desk_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case notebook::WM_QHK_HOTSWAP:
      printf("  desk.exe: the hot-key utility says: a drive was %s the Swapbay\n",
             wparam == notebook::kHotswapRemoved ? "taken out of" : "pushed into");
      return 0;
    case notebook::WM_QHK_DRIVELOCK:
      printf("  desk.exe: the hot-key utility says: the drive waits for its password\n");
      return 0;
    case WM_DISPLAYCHANGE:
      printf("  desk.exe: WM_DISPLAYCHANGE: the screen is now %ux%u at %u bits per pixel\n",
             static_cast<unsigned>(LOWORD(lparam)), static_cast<unsigned>(HIWORD(lparam)),
             static_cast<unsigned>(wparam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// A program of the user's desktop: a window that registers with the hot-key utility and reports
// what it hears until it is closed.
int desk(HINSTANCE instance, LPSTR, int) {
  HWND hwnd = create_demo_window(instance, "AmbrixDemoDesk", "Desk", desk_proc);
  HWND hotkey = FindWindowA(notebook::kHotkeyClass, notebook::kHotkeyTitle);
  if (!hwnd || !hotkey) return 1;
  PostMessageA(hotkey, notebook::WM_QHK_REGISTER, reinterpret_cast<WPARAM>(hwnd), 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

// Shows the Start menu's undock button, as a docking program does once it knows of a dock.
int show_undock(HINSTANCE, LPSTR, int) {
  HWND menu = FindWindowA(shell::kStartMenuClass, nullptr);
  HWND pane = menu ? FindWindowExA(menu, nullptr, shell::kLogoffPaneClass, nullptr) : nullptr;
  HWND toolbar = pane ? FindWindowExA(pane, nullptr, TOOLBARCLASSNAMEA, nullptr) : nullptr;
  if (!toolbar) return 1;
  const LRESULT shown = SendMessageA(toolbar, TB_HIDEBUTTON, shell::kUndockButton, MAKELONG(FALSE, 0));
  printf("  show-undock.exe: TB_HIDEBUTTON(Undock Computer, FALSE) to the log-off toolbar returns %ld\n",
         static_cast<long>(shown));
  return shown ? 0 : 1;
}

// Sets the panel to 800x600 at 32 bits per pixel.
int set_mode(HINSTANCE, LPSTR, int) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  mode.dmPelsWidth = 800;
  mode.dmPelsHeight = 600;
  mode.dmBitsPerPel = 32;
  const LONG result = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
  printf("  set-mode.exe: ChangeDisplaySettingsExA(primary, 800x600x32) returns %ld%s\n", static_cast<long>(result),
         result == DISP_CHANGE_SUCCESSFUL ? " (DISP_CHANGE_SUCCESSFUL)" : "");
  return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

bool run_to_end(Machine& machine, const ProcessPtr& process) {
  if (!process) return false;
  machine.run_until([&] { return process->exited(); }, 10'000);
  return process->exited() && process->exit_code() == 0;
}

}  // namespace

int run_desktop_demo() {
  MachineConfig config;
  XpMachine machine(config);
  std::unique_ptr<notebook::Notebook> notebook = notebook::build_default_notebook(machine);
  auto system = std::make_unique<notebook::NotebookSystem>(machine, *notebook);
  watch_for_pictures(machine);
  register_programs(machine, {{"desk.exe", desk}, {"show-undock.exe", show_undock}, {"set-mode.exe", set_mode}});

  printf("\nAmbrix demo: the Start menu, the Swapbay and the displays, as a user of the docked notebook sees them.\n\n"
         "The notebook sits on Station A; Windows starts and Alice logs on. Logon starts the shell (explorer.exe)\n"
         "and the hot-key utility in her session.\n");
  notebook->dock("Station A");
  machine.extension<services::ServiceControlManager>().boot();
  machine.settle();
  const DWORD session = session_manager(machine).logon("Alice");
  machine.run_for(1'000);
  shell::Shell& explorer = shell::shell(machine);
  const ProcessPtr desk_process = start_program(machine, "desk.exe", "Alice", session);
  machine.run_for(1'000);

  printf("\nAlice opens the Start menu. The shell built it with the undock button hidden: it knows of no dock.\n");
  explorer.open_start_menu(session);
  printf("  the menu is %s; the undock button is %s\n", explorer.start_menu_open(session) ? "open" : "closed",
         explorer.undock_button_shown(session) ? "shown" : "hidden");
  const bool hidden_at_first = !explorer.undock_button_shown(session);
  printf("A program that knows of the dock shows the button with TB_HIDEBUTTON; Alice clicks it.\n");
  const bool shown = run_to_end(machine, start_program(machine, "show-undock.exe", "Alice", session));
  printf("  the undock button is %s\n", explorer.undock_button_shown(session) ? "shown" : "hidden");
  explorer.click_undock_button(session);
  const shell::ShellSession* shell_session = explorer.session(session);
  const int undock_commands = shell_session ? shell_session->undock_commands : 0;
  printf("  the menu is %s, and the taskbar got the undock command %d time(s): the suite's dock service\n"
         "  would take it from there\n",
         explorer.start_menu_open(session) ? "still open" : "closed again", undock_commands);

  printf("\nThe bay's hot-swap events are switched on (the Swapbay service does so through the firmware). Alice\n"
         "takes the DVD drive out of the Swapbay and pushes in a hard disk locked with a drive password.\n");
  notebook::BayFirmware& firmware = machine.extension<notebook::BayFirmware>();
  firmware.set_hot_swap_events(true);
  notebook::Bay& bay = *system->bay();
  bay.remove();
  machine.run_for(1'000);
  printf("  Plug and Play: \"DVD-ROM Drive\" is %s\n", notebook::to_string(system->pnp().state("DVD-ROM Drive")));
  bay.insert("Hard Disk Drive", "demo");
  machine.run_for(1'000);
  printf("  the bay holds %s, %s; Plug and Play: \"Hard Disk Drive\" is %s\n", bay.drive()->description.c_str(),
         bay.locked() ? "locked" : "unlocked", notebook::to_string(system->pnp().state("Hard Disk Drive")));
  const bool swapped = bay.locked() && bay.drive()->description == "Hard Disk Drive";

  gdi::DisplayState& displays = gdi::display_state(machine);
  const gdi::DisplayMode& panel = displays.adapters()[0].current.mode;
  printf("\nThe panel (%s) shows %ux%u at %u bits per pixel. A program changes its mode.\n",
         displays.adapters()[0].name.c_str(), panel.width, panel.height, panel.bits_per_pixel);
  const bool changed = run_to_end(machine, start_program(machine, "set-mode.exe", "Alice", session));
  machine.run_for(1'000);
  printf("  the panel now shows %ux%u at %u bits per pixel\n", panel.width, panel.height, panel.bits_per_pixel);

  printf("\nAlice logs off: her programs and her shell end.\n");
  session_manager(machine).logoff(session);
  machine.settle();
  printf("  desk.exe %s\n", desk_process && desk_process->exited() ? "has ended" : "still runs");
  system.reset();

  const bool ok = hidden_at_first && shown && undock_commands == 1 && swapped && changed && panel.width == 800;
  printf("\nThe Start menu, the bay and the display %s.\n", ok ? "behaved as described" : "did not behave as described");
  return ok ? 0 : 1;
}

}  // namespace ambrix::sim

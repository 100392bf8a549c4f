// The demonstration: a real run of the simulated machine, printed as it happens.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include <windows.h>

#include "machine/machine.h"

namespace ambrix::sim {

// With `demo --screenshots DIR`, saves a picture of each dialog `machine` shows (pictures.h).
void watch_for_pictures(Machine& machine);
// A machine whose trace is printed as it happens (and whose dialogs are pictured).
void print_trace(Machine& machine);
// Registers each demo program under "C:\Program Files\Ambrix Demo\<file>".
void register_programs(Machine& machine, std::initializer_list<std::pair<const char*, WinMainFn>> programs);
// Registers the window class `class_name` with `procedure` and makes its top-level window; null
// when either fails. A demo program's window, hidden like those of the programs it stands for.
HWND create_demo_window(HINSTANCE instance, const char* class_name, const char* title, WNDPROC procedure);
// Starts the demo program `file` as `account` (null: LocalSystem) in `session_id`.
ProcessPtr start_program(Machine& machine, const char* file, const char* account, DWORD session_id);

// The dock service at work: Eject PC from the Start menu and a re-dock, as the user sees them.
int run_dock_service_demo();
// Two processes of different sessions meet through a global event and a shared mapping.
int run_demo();
// A window of one process is found and talked to by another; another session cannot see it.
int run_windows_demo();
// A service is started, asked and stopped; its reports and its event log entry are shown.
int run_services_demo();
// Users log on, switch, lock and log off; a logon program hears of every change.
int run_sessions_demo();
// The notebook is docked, ejected, released, docked on a second station and pulled, at the
// hardware level; the AC follows the dock.
int run_docking_demo();
// The Start menu's undock button is shown by a program and clicked, a drive of the Swapbay is
// swapped for a locked one, and a program changes the panel's display mode.
int run_desktop_demo();

}  // namespace ambrix::sim

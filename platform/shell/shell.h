// The Windows XP shell of the machine: the program "C:\WINDOWS\explorer.exe", which logon starts
// in every interactive session, with its taskbar and its Start menu, and the driver's handle on it
// (`Shell`, the machine's `extension<Shell>()`).
//
// Windows of one session's shell, all made and served by the shell's main thread, an ordinary
// simulated thread with a message loop (so global hooks enter it as they enter any other):
//   - the taskbar, class "Shell_TrayWnd", a visible top-level window of the session's default
//     desktop. WM_COMMAND 410 is the shell's undock command; the taskbar only counts it.
//   - the Start menu, a hidden top-level window of class kStartMenuClass, built at start-up. It
//     holds the log-off pane (class "DesktopLogoffPane", empty title), which holds the log-off
//     toolbar ("ToolbarWindow32", empty title) with the buttons Log Off (kLogOffButton), Turn Off
//     Computer (kTurnOffButton) and Undock Computer (kUndockButton). The shell builds the toolbar
//     with the undock button hidden (it does not know of any dock itself), by TB_HIDEBUTTON.
//     Laying the pane out (at creation and at every opening of the menu) asks the toolbar for the
//     rectangle of item 1 (TB_GETITEMRECT).
//   - A click on the undock button closes the menu and posts WM_COMMAND 410 to the taskbar; Log
//     Off and Turn Off Computer close the menu and are only recorded.
// The shell's windows are not topmost: a session's windows are asked to end in z-order, and the
// shell, whose windows are the oldest, is then asked last, after the programs it started, as on
// Windows, which ends the shell after them.
// The shell tells every top-level window of the session of a change of its state with
// WM_SETTINGCHANGE, lParam "ShellState" (sent as notifications): once the taskbar and Start menu
// exist at start-up, and after the Start menu has been built anew (a rebuild, or an opening that
// finds the menu thrown away).
//
// The driver (a test or the runner, holding the baton) acts through the shell's own thread: each
// action runs there as the shell would do it and returns once the machine has settled. Actions
// return false when the session has no running shell (or, for the click, when the undock button
// is not shown, the Start menu having been removed included).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "machine/image.h"
#include "machine/machine.h"

namespace ambrix::shell {

inline constexpr const char* kImagePath = "C:\\WINDOWS\\explorer.exe";
inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
inline constexpr const char* kStartMenuClass = "ShellStartMenu";
inline constexpr const char* kLogoffPaneClass = "DesktopLogoffPane";
inline constexpr const char* kShellStateSetting = "ShellState";

inline constexpr int kLogOffButton = 1;
inline constexpr int kTurnOffButton = 2;
inline constexpr int kUndockButton = 4;
// The taskbar command the undock button gives.
inline constexpr WPARAM kUndockCommand = 410;

// One session's shell as its thread keeps it; the driver reads it.
struct ShellSession {
  DWORD session_id = 0;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  HWND taskbar = nullptr;
  HWND start_menu = nullptr;
  HWND logoff_pane = nullptr;
  HWND toolbar = nullptr;
  bool menu_open = false;
  int menus_built = 0;       // Start menus built so far, the first one included
  int pane_layouts = 0;      // times the pane has been laid out
  int undock_commands = 0;   // WM_COMMAND 410 the taskbar has handled
  int other_commands = 0;    // Log Off and Turn Off Computer clicks
};

class Shell {
 public:
  static constexpr int kExtensionTag = 0;
  explicit Shell(Machine& machine) : machine_(machine) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Driver side: actions -------------------------------------------------------------------------
  bool open_start_menu(DWORD session_id);
  bool close_start_menu(DWORD session_id);
  // The user opens the Start menu (when it is closed) and clicks Undock Computer. False, with
  // nothing clicked, when the button is hidden.
  bool click_undock_button(DWORD session_id);
  // The shell throws its Start menu away (destroying the pane and the toolbar) and builds a new
  // one, open again when the old one was open.
  bool rebuild_start_menu(DWORD session_id);
  // The shell throws its Start menu away and builds none: the session has no log-off toolbar until
  // a rebuild, or an opening of the menu, builds one.
  bool remove_start_menu(DWORD session_id);
  // The shell hides the undock button by itself: TB_HIDEBUTTON(kUndockButton, TRUE) to its toolbar.
  bool hide_undock_button(DWORD session_id);

  // Driver side: queries -------------------------------------------------------------------------
  // The session's shell while its process runs, or null.
  const ShellSession* session(DWORD session_id) const;
  HWND taskbar(DWORD session_id) const;
  HWND toolbar(DWORD session_id) const;
  HWND start_menu(DWORD session_id) const;
  bool start_menu_open(DWORD session_id) const;
  // Whether the log-off toolbar's undock button is there and not hidden.
  bool undock_button_shown(DWORD session_id) const;

  // The shell's side: the record of the calling shell's session, made on first use.
  ShellSession& own_session(DWORD session_id);

 private:
  // Runs `task` on the session's shell thread and lets the machine settle.
  bool run_on_shell(DWORD session_id, std::function<void(ShellSession&)> task);
  ShellSession* live(DWORD session_id);

  Machine& machine_;
  std::map<DWORD, ShellSession> sessions_;
};

Shell& shell(Machine& machine);

// The explorer program as an image of the machine (imports comctl32.dll).
Image explorer_image();
// The pictures of the taskbar, the Start menu and its log-off pane (shell_paint.cpp).
void register_painters();

// The shell's own operations, on its thread (explorer.cpp).
namespace program {
void open_start_menu(ShellSession& session);
void close_start_menu(ShellSession& session);
void rebuild_start_menu(ShellSession& session);
void remove_start_menu(ShellSession& session);
}  // namespace program

}  // namespace ambrix::shell

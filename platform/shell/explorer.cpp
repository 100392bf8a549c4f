// The explorer program: its windows, their procedures and its message loop, written against the
// Windows API like any program of the machine. It publishes what it has made in its session's
// record of the Shell extension, where the driver reads it.
#include <windows.h>

#include <commctrl.h>

#include "machine/api.h"
#include "shell/shell.h"

namespace ambrix::shell {

namespace {

constexpr int kTaskbarHeight = 30;
constexpr int kMenuWidth = 380;
constexpr int kMenuHeight = 480;
constexpr int kPaneHeight = 40;

ShellSession* session_of(HWND hwnd) { return reinterpret_cast<ShellSession*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// Keeps the ShellSession given as creation data with the window.
void keep_session(HWND hwnd, LPARAM create) {
  const auto* data = reinterpret_cast<const CREATESTRUCTA*>(create);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data->lpCreateParams));
}

void broadcast_shell_state() {
  SendNotifyMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kShellStateSetting));
}

// The log-off toolbar: every button made visible, then the undock button hidden by the shell's own
// judgement, as it does for a machine it sees no dock for.
HWND make_toolbar(HWND pane, ShellSession& session) {
  HWND toolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "",
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE,
                                 0, 4, kMenuWidth, kPaneHeight - 8, pane, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!toolbar) return nullptr;
  static const char kTexts[] = "Log Off\0Turn Off Computer\0Undock Computer\0";
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  const LRESULT first = SendMessageA(toolbar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(kTexts));
  TBBUTTON buttons[3] = {};
  const int ids[3] = {kLogOffButton, kTurnOffButton, kUndockButton};
  for (int i = 0; i < 3; ++i) {
    buttons[i].iBitmap = I_IMAGENONE;
    buttons[i].idCommand = ids[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
    buttons[i].iString = first + i;
  }
  SendMessageA(toolbar, TB_ADDBUTTONSA, 3, reinterpret_cast<LPARAM>(buttons));
  SendMessageA(toolbar, TB_HIDEBUTTON, kUndockButton, MAKELPARAM(TRUE, 0));
  session.toolbar = toolbar;
  return toolbar;
}

// Lays the pane out: the toolbar sits on the pane's right, as tall as its buttons.
void layout_pane(HWND pane) {
  ShellSession* session = session_of(pane);
  if (!session || !session->toolbar) return;
  RECT item{};
  if (!SendMessageA(session->toolbar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)))
    item = RECT{0, 0, 0, kPaneHeight - 8};
  MoveWindow(session->toolbar, 0, (kPaneHeight - (item.bottom - item.top)) / 2, kMenuWidth, item.bottom - item.top, FALSE);
  ++session->pane_layouts;
}

LRESULT CALLBACK pane_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: keep_session(hwnd, lparam); break;
    case WM_CREATE:
      if (!session_of(hwnd) || !make_toolbar(hwnd, *session_of(hwnd))) return -1;
      layout_pane(hwnd);
      return 0;
    case WM_COMMAND: {
      ShellSession* session = session_of(hwnd);
      if (!session || reinterpret_cast<HWND>(lparam) != session->toolbar) break;
      program::close_start_menu(*session);
      if (LOWORD(wparam) == kUndockButton)
        PostMessageA(session->taskbar, WM_COMMAND, kUndockCommand, 0);
      else
        ++session->other_commands;
      return 0;
    }
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK start_menu_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) keep_session(hwnd, lparam);
  if (message == WM_CREATE) {
    ShellSession* session = session_of(hwnd);
    HWND pane = CreateWindowExA(0, kLogoffPaneClass, "", WS_CHILD | WS_VISIBLE, 0, kMenuHeight - kPaneHeight,
                                kMenuWidth, kPaneHeight, hwnd, nullptr, GetModuleHandleA(nullptr), session);
    if (!pane) return -1;
    session->logoff_pane = pane;
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK taskbar_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: keep_session(hwnd, lparam); break;
    case WM_COMMAND:
      // The undock command: what happens next is left to whoever watches for it.
      if (wparam == kUndockCommand) {
        if (ShellSession* session = session_of(hwnd)) ++session->undock_commands;
        return 0;
      }
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

bool register_classes(HINSTANCE instance) {
  struct {
    const char* name;
    WNDPROC proc;
  } classes[] = {{kTaskbarClass, taskbar_proc}, {kStartMenuClass, start_menu_proc}, {kLogoffPaneClass, pane_proc}};
  for (const auto& c : classes) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = c.proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = c.name;
    if (!RegisterClassA(&window_class)) return false;
  }
  return true;
}

bool build_start_menu(ShellSession& session) {
  const int bottom = GetSystemMetrics(SM_CYSCREEN) - kTaskbarHeight;
  session.start_menu = CreateWindowExA(WS_EX_TOOLWINDOW, kStartMenuClass, "",
                                       WS_POPUP | WS_CLIPCHILDREN, 0, bottom - kMenuHeight, kMenuWidth, kMenuHeight,
                                       nullptr, nullptr, GetModuleHandleA(nullptr), &session);
  if (!session.start_menu) return false;
  ++session.menus_built;
  return true;
}

int explorer_main(HINSTANCE instance, LPSTR, int) {
  InitCommonControls();
  if (!register_classes(instance)) return 1;
  ShellSession& session = shell(current_machine()).own_session(current_process().session_id());
  session = ShellSession{};
  session.session_id = current_process().session_id();
  session.process_id = GetCurrentProcessId();
  session.thread_id = GetCurrentThreadId();
  session.taskbar = CreateWindowExA(WS_EX_TOOLWINDOW, kTaskbarClass, "", WS_POPUP | WS_VISIBLE,
                                    0, GetSystemMetrics(SM_CYSCREEN) - kTaskbarHeight, GetSystemMetrics(SM_CXSCREEN),
                                    kTaskbarHeight, nullptr, nullptr, instance, &session);
  if (!session.taskbar || !build_start_menu(session)) return 1;
  broadcast_shell_state();
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

namespace program {

void open_start_menu(ShellSession& session) {
  if (!session.start_menu) {
    // Thrown away earlier: the menu is built anew, which the session hears of as after a rebuild.
    if (!build_start_menu(session)) return;
    broadcast_shell_state();
  }
  ShowWindow(session.start_menu, SW_SHOW);
  SetForegroundWindow(session.start_menu);
  session.menu_open = true;
  if (session.logoff_pane) layout_pane(session.logoff_pane);
}

void close_start_menu(ShellSession& session) {
  if (session.start_menu) ShowWindow(session.start_menu, SW_HIDE);
  session.menu_open = false;
}

void remove_start_menu(ShellSession& session) {
  close_start_menu(session);
  if (session.start_menu) DestroyWindow(session.start_menu);
  session.start_menu = session.logoff_pane = session.toolbar = nullptr;
}

void rebuild_start_menu(ShellSession& session) {
  const bool was_open = session.menu_open;
  remove_start_menu(session);
  if (!build_start_menu(session)) return;
  if (was_open) open_start_menu(session);
  broadcast_shell_state();
}

}  // namespace program

Image explorer_image() {
  // The shell's windows are drawn by the window manager when a picture is taken.
  register_painters();
  Image image;
  image.path = kImagePath;
  image.win_main = explorer_main;
  image.imports = {{"comctl32.dll", {"InitCommonControls"}, {}}};
  return image;
}

}  // namespace ambrix::shell

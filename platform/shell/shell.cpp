// The driver's side of the shell: actions run on the shell's thread, queries read its record.
#include "shell/shell.h"

#include <memory>

#include "comctl32/toolbar.h"
#include "user32/window_manager.h"

namespace ambrix::shell {

namespace {

constexpr VirtualMs kActionLimitMs = 10'000;

}  // namespace

Shell& shell(Machine& machine) { return machine.extension<Shell>(); }

ShellSession& Shell::own_session(DWORD session_id) {
  ShellSession& session = sessions_[session_id];
  session.session_id = session_id;
  return session;
}

ShellSession* Shell::live(DWORD session_id) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end() || !machine_.extension<user::WindowManager>().window(it->second.taskbar)) return nullptr;
  return &it->second;
}

const ShellSession* Shell::session(DWORD session_id) const { return const_cast<Shell*>(this)->live(session_id); }

HWND Shell::taskbar(DWORD session_id) const {
  const ShellSession* s = session(session_id);
  return s ? s->taskbar : nullptr;
}

HWND Shell::toolbar(DWORD session_id) const {
  const ShellSession* s = session(session_id);
  return s && machine_.extension<user::WindowManager>().window(s->toolbar) ? s->toolbar : nullptr;
}

HWND Shell::start_menu(DWORD session_id) const {
  const ShellSession* s = session(session_id);
  return s && machine_.extension<user::WindowManager>().window(s->start_menu) ? s->start_menu : nullptr;
}

bool Shell::start_menu_open(DWORD session_id) const {
  const ShellSession* s = session(session_id);
  return s && s->menu_open;
}

bool Shell::undock_button_shown(DWORD session_id) const {
  const HWND hwnd = toolbar(session_id);
  const user::Window* window = hwnd ? machine_.extension<user::WindowManager>().window(hwnd) : nullptr;
  const comctl::Toolbar* state = window ? comctl::toolbar_state(*window) : nullptr;
  if (!state) return false;
  const int index = state->index_of(kUndockButton);
  return index >= 0 && !state->hidden(index);
}

bool Shell::run_on_shell(DWORD session_id, std::function<void(ShellSession&)> task) {
  ShellSession* s = live(session_id);
  if (!s) return false;
  user::WindowManager& manager = machine_.extension<user::WindowManager>();
  auto done = std::make_shared<bool>(false);
  manager.run_on_thread(*manager.window(s->taskbar)->thread, [this, session_id, done, task] {
    if (ShellSession* own = live(session_id)) task(*own);
    *done = true;
  });
  return machine_.run_until([done] { return *done; }, kActionLimitMs);
}

bool Shell::open_start_menu(DWORD session_id) { return run_on_shell(session_id, program::open_start_menu); }

bool Shell::close_start_menu(DWORD session_id) { return run_on_shell(session_id, program::close_start_menu); }

bool Shell::rebuild_start_menu(DWORD session_id) { return run_on_shell(session_id, program::rebuild_start_menu); }

bool Shell::remove_start_menu(DWORD session_id) { return run_on_shell(session_id, program::remove_start_menu); }

bool Shell::hide_undock_button(DWORD session_id) {
  return run_on_shell(session_id, [](ShellSession& session) {
    SendMessageA(session.toolbar, TB_HIDEBUTTON, kUndockButton, MAKELPARAM(TRUE, 0));
  });
}

bool Shell::click_undock_button(DWORD session_id) {
  if (!undock_button_shown(session_id)) return false;
  if (!start_menu_open(session_id) && !open_start_menu(session_id)) return false;
  const HWND hwnd = toolbar(session_id);
  return hwnd && comctl::click_toolbar_button(machine_, hwnd, kUndockButton);
}

}  // namespace ambrix::shell

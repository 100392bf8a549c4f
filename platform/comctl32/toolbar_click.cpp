// The simulated user's click on a toolbar button: toolbar buttons are not windows, so the click is
// aimed at the middle of the button's rectangle inside the toolbar, delivered as a person's mouse
// input is (press, then release, each taken by the toolbar's thread before the next).
#include "comctl32/toolbar.h"
#include "user32/automation.h"
#include "user32/message_queue.h"
#include "user32/window_manager.h"

namespace ambrix::comctl {

namespace {

bool shown_and_enabled(const user::Window& window) {
  for (const user::Window* w = &window; w; w = w->is_child() ? w->parent : nullptr)
    if (!w->visible() || !w->enabled()) return false;
  return true;
}

bool deliver(Machine& machine, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, VirtualMs patience_ms) {
  user::WindowManager& manager = machine.extension<user::WindowManager>();
  user::Window* window = manager.window(hwnd);
  if (!window) return false;
  Thread& thread = *window->thread;
  user::focus_link::input_received(machine, thread);
  manager.post_input(*window, message, wparam, lparam);
  return machine.run_until(
      [&] {
        const user::MessageQueue* queue = manager.existing_queue(thread);
        return !queue || queue->input.empty();
      },
      patience_ms);
}

}  // namespace

bool click_toolbar_button(Machine& machine, HWND toolbar, int id, VirtualMs patience_ms) {
  user::WindowManager& manager = machine.extension<user::WindowManager>();
  const user::Window* window = manager.window(toolbar);
  const Toolbar* state = window ? toolbar_state(*window) : nullptr;
  if (!state || !shown_and_enabled(*window)) return false;
  const int index = state->index_of(id);
  if (index < 0 || state->hidden(index)) return false;
  const Toolbar::Button& button = state->buttons[static_cast<size_t>(index)];
  if ((button.style & TBSTYLE_SEP) || !(button.state & TBSTATE_ENABLED)) return false;
  const LPARAM at = MAKELPARAM((button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2);
  machine.trace_event("user: click toolbar button " + std::to_string(id));
  user::focus_link::clicked(machine, toolbar);
  if (!deliver(machine, toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at, patience_ms)) return false;
  return deliver(machine, toolbar, WM_LBUTTONUP, 0, at, patience_ms);
}

}  // namespace ambrix::comctl

// Focus, activation and the foreground.
//
// THE FOREGROUND LOCK, as this system models Windows XP's.
//
// The foreground of an interactive desktop (a desktop of window station WinSta0) may be taken by
// a thread -- with SetForegroundWindow, or by showing one of its windows -- when:
//   1. the desktop has no foreground window; or
//   2. the thread shares its input with the foreground thread (it is that thread, or attached to
//      it with AttachThreadInput); or
//   3. its process is the foreground process.
// Otherwise, and only while the foreground is not locked with LockSetForegroundWindow(LSFW_LOCK),
// also when:
//   4. its process received the last input event (the simulated user's note_user_input); or
//   5. its process was started by the foreground process; or
//   6. a process that could take the foreground allowed it with AllowSetForegroundWindow (or
//      ASFW_ANY); the user's next input that goes to another process ends that; or
//   7. the foreground lock time-out (SPI_SETFOREGROUNDLOCKTIMEOUT) has passed since the last input
//      event (since logon when there was none); a time-out of zero has always passed.
// Anything else is refused: SetForegroundWindow returns FALSE and the window is only flashed
// (flashes() records it); a window of the caller's own input is still activated within that
// input. The lock, the time-out, the allowed process and the last input are kept per session.
// A thread may bring only a window of its own desktop to the foreground; non-interactive window
// stations (services) have no foreground at all. When the simulated user clicks a window
// (user_activate), the system itself changes the foreground: always allowed, and it releases the
// lock. SetActiveWindow and SetFocus never take the foreground from another input: they activate
// within the caller's input, which is the foreground one only if it already was, or if the desktop
// had none.
//
// MESSAGES. Within one input (a thread, or threads attached together) activation and focus
// messages are sent and waited for; to another input they are sent without waiting, so the
// foreground changes at once and the other thread hears of it when it next looks at its queue.
// Activating W after O within one input:
//   O: WM_NCACTIVATE(FALSE), WM_ACTIVATE(WA_INACTIVE, W)
//   W: WM_ACTIVATEAPP(TRUE, previous thread) to each top-level window of W's thread when the
//      active thread changes; WM_NCACTIVATE(TRUE), WM_ACTIVATE(WA_ACTIVE, O)
//      DefWindowProc's WM_ACTIVATE then calls SetFocus(W): old focus WM_KILLFOCUS(W),
//      W WM_SETFOCUS(old focus).
// An input losing the foreground to another one hears, on its active window O and its focus F:
//   O: WM_NCACTIVATE(FALSE), WM_ACTIVATE(WA_INACTIVE, W), WM_ACTIVATEAPP(FALSE, W's thread) to each
//   top-level window of O's thread; F: WM_KILLFOCUS(NULL). Its active and focus windows are then
//   NULL, as GetActiveWindow and GetFocus report in a background thread.
// A window whose WM_ACTIVATE leaves the focus outside it (no DefWindowProc) leaves nobody focused.
// When the active window is hidden or destroyed, activation moves to its owner if that is visible
// and enabled, else to the topmost visible, enabled top-level window (of any thread when the
// window was the foreground one, else of the same input); with none, nothing is active. A
// destroyed window loses the focus without a WM_KILLFOCUS.
#include "user32/focus.h"

#include "user32/automation.h"

#include <algorithm>
#include <cstdio>

#include "machine/api.h"
#include "user32/user_api.h"
#include "user32/window_manager.h"

namespace ambrix::user {

namespace {

// Moves a top-level window to the top of its band: topmost windows stay above the others.
void raise(Window& window) {
  auto& list = window.desktop->top_level;
  if (std::find(list.begin(), list.end(), &window) == list.end()) return;
  std::erase(list, &window);
  auto at = list.begin();
  if (!(window.ex_style & WS_EX_TOPMOST))
    while (at != list.end() && ((*at)->ex_style & WS_EX_TOPMOST)) ++at;
  list.insert(at, &window);
}

bool is_within(const Window* window, const Window& ancestor) {
  for (; window; window = window->is_child() ? window->parent : nullptr)
    if (window == &ancestor) return true;
  return false;
}

}  // namespace

FocusManager& focus_manager(Machine& machine) { return machine.extension<FocusManager>(); }

void note_user_input(Machine& machine, DWORD thread_id) { focus_manager(machine).note_user_input(thread_id); }

FocusManager::FocusManager(Machine& machine) : machine_(machine) {
  machine_.add_thread_end_observer([this](Thread& thread) { thread_ended(thread); });
}

WindowManager& FocusManager::windows() { return machine_.extension<WindowManager>(); }

// Input states ------------------------------------------------------------------------------------

InputStatePtr FocusManager::state_ptr(const Thread& thread) {
  auto& slot = states_[&thread];
  if (!slot) slot = std::make_shared<InputState>();
  return slot;
}

InputState& FocusManager::state_of(const Thread& thread) { return *state_ptr(thread); }

bool FocusManager::same_input(const Thread& a, const Thread& b) { return &a == &b || state_ptr(a) == state_ptr(b); }

Window* FocusManager::live(HWND hwnd) { return hwnd ? windows().window(hwnd) : nullptr; }

HWND FocusManager::focus(const Thread& thread) {
  Window* window = live(state_of(thread).focus);
  return window ? window->handle : nullptr;
}

HWND FocusManager::active(const Thread& thread) {
  Window* window = live(state_of(thread).active);
  return window ? window->handle : nullptr;
}

HWND FocusManager::foreground(const Desktop& desktop) const {
  return desktop.foreground && !desktop.foreground->destroyed ? desktop.foreground->handle : nullptr;
}

Thread* FocusManager::find_thread(DWORD thread_id) const { return machine_.find_live_thread(thread_id); }

Desktop& FocusManager::desktop_of(const Thread& thread) { return windows().desktop_of(const_cast<Thread&>(thread)); }

SessionInput& FocusManager::session(const Thread& thread) { return session(thread.process().session_id()); }

bool FocusManager::is_foreground_state(const InputStatePtr& state, const Desktop& desktop) {
  return desktop.foreground && desktop.foreground->thread && state_ptr(*desktop.foreground->thread) == state;
}

void FocusManager::set_foreground_window(Desktop& desktop, Window* window) {
  if (desktop.foreground == window) return;
  desktop.foreground = window;
  char line[160];
  if (window)
    snprintf(line, sizeof line, "foreground window %p of p%u t%u", static_cast<void*>(window->handle),
             window->process ? window->process->id() : 0, window->thread ? window->thread->id() : 0);
  else
    snprintf(line, sizeof line, "no foreground window on %s", desktop.path().c_str());
  machine_.trace_event(line);
}

// Messages ----------------------------------------------------------------------------------------

LRESULT FocusManager::deliver(Thread* caller, Window& window, UINT message, WPARAM wparam, LPARAM lparam) {
  Thread* receiver = window.thread;
  if (!receiver || receiver->ended()) return 0;
  WindowManager& manager = windows();
  if (!caller) {
    // The system itself (the simulated user's click): the thread hears of it from its queue.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window.handle;
    sent->message = message;
    sent->wparam = wparam;
    sent->lparam = lparam;
    sent->kind = SendKind::notify;
    MessageQueue& queue = manager.queue_of(*receiver);
    queue.sent.push_back(sent);
    queue.changed();
    return 0;
  }
  const SendKind kind = same_input(*caller, *receiver) ? SendKind::send : SendKind::notify;
  return manager.send(*caller, window, message, wparam, lparam, kind, nullptr, 0, INFINITE, nullptr);
}

void FocusManager::send_activate_app(Thread* caller, Thread& thread, bool active, DWORD other_thread_id) {
  std::vector<HWND> handles;
  for (Desktop* desktop : windows().desktops())
    for (Window* window : desktop->top_level)
      if (window->thread == &thread) handles.push_back(window->handle);
  for (HWND hwnd : handles)
    if (Window* window = live(hwnd)) deliver(caller, *window, WM_ACTIVATEAPP, active, other_thread_id);
}

void FocusManager::kill_focus(Thread* caller, InputState& state) {
  Window* focus = live(state.focus);
  state.focus = nullptr;
  if (focus) deliver(caller, *focus, WM_KILLFOCUS, 0, 0);
}

// Activation --------------------------------------------------------------------------------------

void FocusManager::deactivate(Thread* caller, const InputStatePtr& state, Window* next) {
  Window* old = live(state->active);
  if (old) {
    const HWND hwnd = old->handle;
    Thread* thread = old->thread;
    const HWND next_hwnd = next ? next->handle : nullptr;
    deliver(caller, *old, WM_NCACTIVATE, FALSE, 0);
    if (Window* still = live(hwnd)) deliver(caller, *still, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                                            reinterpret_cast<LPARAM>(next_hwnd));
    if (next && next->thread != thread && thread) send_activate_app(caller, *thread, false, next->thread->id());
  }
  kill_focus(caller, *state);
  state->active = nullptr;
}

void FocusManager::activate(Thread* caller, const InputStatePtr& state, Window& window, WORD how,
                            bool to_foreground) {
  const HWND hwnd = window.handle;
  Desktop& desktop = *window.desktop;
  Window* old_active = live(state->active);
  if (old_active == &window && (!to_foreground || desktop.foreground == &window)) return;
  Window* previous = old_active;
  // The input that had the foreground loses it first.
  if (to_foreground && desktop.foreground && desktop.foreground != &window && desktop.foreground->thread) {
    InputStatePtr other = state_ptr(*desktop.foreground->thread);
    if (other != state) {
      previous = desktop.foreground;
      deactivate(caller, other, &window);
    }
  }
  const HWND previous_hwnd = previous ? previous->handle : nullptr;
  Thread* previous_thread = previous ? previous->thread : nullptr;
  if (!live(hwnd)) return;
  if (to_foreground) {
    set_foreground_window(desktop, &window);
    raise(window);
  }
  if (old_active && old_active != &window) {
    const HWND old_hwnd = old_active->handle;
    Thread* old_thread = old_active->thread;
    deliver(caller, *old_active, WM_NCACTIVATE, FALSE, 0);
    if (Window* still = live(old_hwnd))
      deliver(caller, *still, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    // Attached threads: activation moving between them is a change of application too.
    if (old_thread && old_thread != window.thread && live(hwnd))
      send_activate_app(caller, *old_thread, false, window.thread->id());
  }
  if (!live(hwnd)) return;
  state->active = hwnd;
  if (previous_thread != window.thread)
    send_activate_app(caller, *window.thread, true, previous_thread ? previous_thread->id() : 0);
  if (!live(hwnd)) return;
  deliver(caller, window, WM_NCACTIVATE, TRUE, 0);
  if (!live(hwnd)) return;
  deliver(caller, window, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(previous_hwnd));
  // The focus stays inside the active window: left elsewhere by WM_ACTIVATE, nobody has it.
  const bool waited = caller && same_input(*caller, *window.thread);
  if (waited && state->active == hwnd && live(hwnd)) {
    Window* focus = live(state->focus);
    if (focus && !is_within(focus, window)) kill_focus(caller, *state);
  }
}

void FocusManager::activate_by_thread(Thread& caller, Window& window, bool may_promote) {
  InputStatePtr state = state_ptr(*window.thread);
  Desktop& desktop = *window.desktop;
  const bool to_foreground = interactive(desktop) && &desktop == &desktop_of(caller) &&
                             (!desktop.foreground || is_foreground_state(state, desktop) ||
                              (may_promote && may_take_foreground(caller)));
  activate(&caller, state, window, WA_ACTIVE, to_foreground);
}

void FocusManager::activate_window(Thread& caller, Window& window) {
  Window& top = *window.top_level();
  if (!top.thread || top.message_only || !same_input(caller, *top.thread)) return;
  activate_by_thread(caller, top, false);
}

Window* FocusManager::next_to_activate(Window& leaving, bool foreground) {
  auto usable = [&](Window* window) {
    return window && window != &leaving && !window->destroyed && !window->destroying && window->visible() &&
           window->enabled() && !window->is_child() && !window->message_only && window->thread &&
           (foreground || same_input(*window->thread, *leaving.thread));
  };
  if (usable(leaving.owner)) return leaving.owner;
  for (Window* window : leaving.desktop->top_level)
    if (usable(window)) return window;
  return nullptr;
}

void FocusManager::pass_activation(Thread* caller, const InputStatePtr& state, Window& leaving) {
  Desktop& desktop = *leaving.desktop;
  const bool foreground = desktop.foreground == &leaving;
  if (Window* next = next_to_activate(leaving, foreground)) {
    InputStatePtr next_state = state_ptr(*next->thread);
    activate(caller, next_state, *next, WA_ACTIVE, foreground || next_state != state);
    return;
  }
  deactivate(caller, state, nullptr);
  if (desktop.foreground == &leaving) set_foreground_window(desktop, nullptr);
}

// SetFocus, SetActiveWindow, SetForegroundWindow ----------------------------------------------

HWND FocusManager::set_focus(Thread& caller, Window* window, bool* failed) {
  *failed = false;
  InputStatePtr state = state_ptr(caller);
  Window* entry_focus = live(state->focus);
  const HWND entry_hwnd = entry_focus ? entry_focus->handle : nullptr;
  if (window) {
    if (!window->thread || window->message_only || !same_input(caller, *window->thread)) {
      *failed = true;
      return nullptr;
    }
    // Focusing a window of an inactive top-level window activates that first.
    Window& top = *window->top_level();
    if (live(state->active) != &top) {
      const HWND hwnd = window->handle;
      activate_by_thread(caller, top, false);
      if (!live(hwnd) || live(state->active) != &top) {
        *failed = true;
        return nullptr;
      }
    }
  }
  // An activation on the way may have moved the focus already; the answer is the focus before.
  Window* old = live(state->focus);
  const HWND old_hwnd = old ? old->handle : nullptr;
  if (old == window) return entry_hwnd;
  const HWND new_hwnd = window ? window->handle : nullptr;
  // As in Windows, GetFocus already names the new window while the old one hears WM_KILLFOCUS;
  // if that handler moves the focus elsewhere, the new window never hears WM_SETFOCUS.
  state->focus = new_hwnd;
  if (old) deliver(&caller, *old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(new_hwnd), 0);
  if (window && state->focus == new_hwnd && live(new_hwnd))
    deliver(&caller, *window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old_hwnd), 0);
  return entry_hwnd;
}

HWND FocusManager::set_active(Thread& caller, Window* window, bool* failed) {
  *failed = false;
  InputStatePtr state = state_ptr(caller);
  Window* old = live(state->active);
  const HWND old_hwnd = old ? old->handle : nullptr;
  if (!window) {
    if (old) {
      Desktop& desktop = *old->desktop;
      const bool foreground = desktop.foreground == old;
      deactivate(&caller, state, nullptr);
      if (foreground) set_foreground_window(desktop, nullptr);
    }
    return old_hwnd;
  }
  Window& top = *window->top_level();
  if (!top.thread || top.message_only || !same_input(caller, *top.thread)) {
    *failed = true;
    return nullptr;
  }
  activate_by_thread(caller, top, false);
  return old_hwnd;
}

bool FocusManager::set_foreground(Thread& caller, Window& window) {
  Window& top = *window.top_level();
  if (!top.thread || top.message_only) return false;
  Desktop& desktop = *top.desktop;
  if (!interactive(desktop) || &desktop != &desktop_of(caller)) return false;
  if (desktop.foreground == &top) return true;
  if (!may_take_foreground(caller)) {
    flashes_.push_back({top.handle, caller.process().id(), machine_.now_ms()});
    char line[160];
    snprintf(line, sizeof line, "window %p flashed: foreground refused to p%u", static_cast<void*>(top.handle),
             caller.process().id());
    machine_.trace_event(line);
    if (same_input(caller, *top.thread)) activate(&caller, state_ptr(caller), top, WA_ACTIVE, false);
    return false;
  }
  activate(&caller, state_ptr(*top.thread), top, WA_ACTIVE, true);
  return true;
}

bool FocusManager::may_take_foreground(const Thread& caller) {
  const Desktop& desktop = desktop_of(caller);
  if (!interactive(desktop)) return false;
  const Window* foreground = desktop.foreground;
  if (!foreground || !foreground->thread || !foreground->process) return true;
  if (same_input(caller, *foreground->thread)) return true;
  const Process& process = caller.process();
  if (&process == foreground->process) return true;
  const SessionInput& input = session(caller);
  if (input.locked) return false;
  if (input.had_input && input.last_input_process == process.id()) return true;
  if (process.parent_id != 0 && process.parent_id == foreground->process->id()) return true;
  if (input.allowed_process == ASFW_ANY || (input.allowed_process != 0 && input.allowed_process == process.id()))
    return true;
  const VirtualMs since_ms = machine_.now_ms() - (input.had_input ? input.last_input_ms : 0);
  return since_ms >= input.lock_timeout_ms;
}

// AttachThreadInput -------------------------------------------------------------------------------

bool FocusManager::attach(Thread& from, Thread& to, bool join) {
  auto it = std::find_if(attachments_.begin(), attachments_.end(), [&](const auto& pair) {
    return (pair.first == &from && pair.second == &to) || (pair.first == &to && pair.second == &from);
  });
  if (!join) {
    if (it == attachments_.end()) return false;
    attachments_.erase(it);
    InputStatePtr old = state_ptr(from);
    std::vector<const Thread*> members;
    for (const auto& [thread, state] : states_)
      if (state == old) members.push_back(thread);
    regroup(members, old);
    return true;
  }
  if (it != attachments_.end()) return true;
  InputStatePtr a = state_ptr(from), b = state_ptr(to);
  attachments_.emplace_back(&from, &to);
  if (a == b) return true;
  // The joined input keeps the windows of the foreground input, else of the thread attached to.
  const Desktop& desktop = desktop_of(to);
  InputStatePtr keep = b;
  if (is_foreground_state(a, desktop) || (!is_foreground_state(b, desktop) && !live(b->active))) keep = a;
  const InputStatePtr other = keep == a ? b : a;
  for (auto& [thread, state] : states_)
    if (state == other) state = keep;
  return true;
}

void FocusManager::regroup(const std::vector<const Thread*>& threads, const InputStatePtr& old_state) {
  // Each group of threads still attached together gets its own state, with the windows of its
  // own threads.
  std::map<const Thread*, InputStatePtr> fresh;
  for (const Thread* first : threads) {
    if (fresh.count(first)) continue;
    auto state = std::make_shared<InputState>();
    std::vector<const Thread*> pending{first};
    while (!pending.empty()) {
      const Thread* thread = pending.back();
      pending.pop_back();
      if (fresh.count(thread)) continue;
      fresh[thread] = state;
      for (const auto& [a, b] : attachments_) {
        if (a == thread) pending.push_back(b);
        if (b == thread) pending.push_back(a);
      }
    }
  }
  Window* active = live(old_state->active);
  Window* focus = live(old_state->focus);
  for (const auto& [thread, state] : fresh) {
    if (active && active->thread == thread) state->active = active->handle;
    if (focus && focus->thread == thread) state->focus = focus->handle;
    states_[thread] = state;
  }
}

void FocusManager::thread_ended(Thread& thread) {
  std::erase_if(attachments_, [&](const auto& pair) { return pair.first == &thread || pair.second == &thread; });
  auto it = states_.find(&thread);
  if (it == states_.end()) return;
  const InputStatePtr old = it->second;
  states_.erase(it);
  std::vector<const Thread*> members;
  for (const auto& [other, state] : states_)
    if (state == old) members.push_back(other);
  if (!members.empty()) regroup(members, old);
}

// Hooks of the window manager --------------------------------------------------------------------

void FocusManager::window_shown(Thread& caller, Window& window) {
  if (window.is_child() || window.message_only || !window.thread || window.destroying) return;
  if (!same_input(caller, *window.thread)) return;
  activate_by_thread(caller, window, true);
}

void FocusManager::window_hidden(Thread& caller, Window& window) {
  if (!window.thread) return;
  InputStatePtr state = state_ptr(*window.thread);
  if (live(state->active) == &window) pass_activation(&caller, state, window);
}

void FocusManager::window_destroying(Thread& caller, Window& window) {
  if (!window.thread) return;
  InputStatePtr state = state_ptr(*window.thread);
  if (live(state->active) == &window) pass_activation(&caller, state, window);
  if (state->active == window.handle) state->active = nullptr;
  if (is_within(live(state->focus), window)) state->focus = nullptr;
}

// System parameters and the driver side -----------------------------------------------------------

RECT FocusManager::work_area(DWORD session_id) {
  const SessionInput& input = session(session_id);
  if (input.work_area_set) return input.work_area;
  return RECT{0, 0, screen_width_, screen_height_};
}

void FocusManager::set_screen_size(int width, int height) {
  screen_width_ = width;
  screen_height_ = height;
  for (Desktop* desktop : windows().desktops())
    if (desktop->desktop_window) desktop->desktop_window->rect = {0, 0, width, height};
  // A work area that no longer fits the screen goes back to the whole screen.
  for (auto& [id, input] : sessions_)
    if (input.work_area.right > width || input.work_area.bottom > height) input.work_area_set = false;
}

void FocusManager::note_user_input(DWORD thread_id) {
  Thread* thread = find_thread(thread_id);
  if (!thread) return;
  SessionInput& input = session(*thread);
  const DWORD process_id = thread->process().id();
  input.had_input = true;
  input.last_input_ms = machine_.now_ms();
  input.last_input_thread = thread_id;
  input.last_input_process = process_id;
  if (input.allowed_process != process_id) input.allowed_process = 0;
}

void FocusManager::user_activate(HWND hwnd) {
  Window* window = live(hwnd);
  if (!window) return;
  Window& top = *window->top_level();
  if (!top.thread || top.message_only || !interactive(*top.desktop)) return;
  note_user_input(top.thread->id());
  session(top.desktop->session_id).locked = false;
  activate(nullptr, state_ptr(*top.thread), top, WA_CLICKACTIVE, true);
}

HWND FocusManager::foreground_window(DWORD session_id, const std::string& desktop_path) {
  for (Desktop* desktop : windows().desktops())
    if (desktop->session_id == session_id && desktop->path() == desktop_path) return foreground(*desktop);
  return nullptr;
}

HWND FocusManager::focus_of_thread(DWORD thread_id) {
  Thread* thread = find_thread(thread_id);
  return thread && states_.count(thread) ? focus(*thread) : nullptr;
}

HWND FocusManager::active_of_thread(DWORD thread_id) {
  Thread* thread = find_thread(thread_id);
  return thread && states_.count(thread) ? active(*thread) : nullptr;
}

}  // namespace ambrix::user

// The exports -------------------------------------------------------------------------------------

using namespace ambrix;
using namespace ambrix::user;

namespace {

FocusManager& focus_of(const UserCall& call) { return focus_manager(call.thread->machine()); }

}  // namespace

extern "C" {

HWND WINAPI SetFocus(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* window = nullptr;
  if (hWnd && !(window = call.manager->window_for(*call.thread, hWnd))) return nullptr;
  bool failed = false;
  return focus_of(call).set_focus(*call.thread, window, &failed);
}

HWND WINAPI GetFocus(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  return focus_of(call).focus(*call.thread);
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* window = nullptr;
  if (hWnd && !(window = call.manager->window_for(*call.thread, hWnd))) return nullptr;
  bool failed = false;
  return focus_of(call).set_active(*call.thread, window, &failed);
}

HWND WINAPI GetActiveWindow(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  return focus_of(call).active(*call.thread);
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return FALSE;
  return focus_of(call).set_foreground(*call.thread, *window) ? TRUE : FALSE;
}

HWND WINAPI GetForegroundWindow(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  return focus_of(call).foreground(call.manager->desktop_of(*call.thread));
}

BOOL WINAPI AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL fAttach) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  FocusManager& focus = focus_of(call);
  Thread* from = focus.find_thread(idAttach);
  Thread* to = focus.find_thread(idAttachTo);
  // A thread cannot attach to itself, and only threads with message queues have input to share.
  if (idAttach == idAttachTo || !from || !to || !call.manager->existing_queue(*from) ||
      !call.manager->existing_queue(*to)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (&call.manager->desktop_of(*from) != &call.manager->desktop_of(*to)) {
    set_last_error(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!focus.attach(*from, *to, fAttach != FALSE)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return FALSE;
  const bool child = window->is_child();
  if (!SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)) return FALSE;
  // For a child window, its top-level window is the one activated.
  if (child && (window = call.manager->window(hWnd))) focus_of(call).activate_window(*call.thread, *window);
  return TRUE;
}

BOOL WINAPI LockSetForegroundWindow(UINT uLockCode) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (uLockCode != LSFW_LOCK && uLockCode != LSFW_UNLOCK) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FocusManager& focus = focus_of(call);
  if (!focus.may_take_foreground(*call.thread)) {
    set_last_error(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  focus.lock_foreground(*call.thread, uLockCode == LSFW_LOCK);
  return TRUE;
}

BOOL WINAPI AllowSetForegroundWindow(DWORD dwProcessId) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (dwProcessId != ASFW_ANY) {
    Process* process = call.thread->machine().find_process(dwProcessId);
    if (!process || process->exited()) {
      set_last_error(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  FocusManager& focus = focus_of(call);
  if (!focus.may_take_foreground(*call.thread)) {
    set_last_error(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  focus.allow_foreground(*call.thread, dwProcessId);
  return TRUE;
}

}  // extern "C"

// What the simulated user needs of the focus layer.
namespace ambrix::user::focus_link {

HWND focus_of(Machine& machine, const Thread& thread) { return focus_manager(machine).focus_of_thread(thread.id()); }

void input_received(Machine& machine, Thread& thread) { note_user_input(machine, thread.id()); }

void clicked(Machine& machine, HWND hwnd) { focus_manager(machine).user_activate(hwnd); }

}  // namespace ambrix::user::focus_link

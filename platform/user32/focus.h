// FocusManager: focus, activation and the foreground of one machine (its `extension<FocusManager>()`).
//
// Every thread that has a message queue has an input state: its active window and its focus
// window. Threads joined by AttachThreadInput share one state. Each interactive desktop has at
// most one foreground window, which is always the active window of some input state: that state
// is the foreground one. Who may take the foreground is decided by the foreground lock described
// at the top of focus.cpp.
//
// It also keeps what SystemParametersInfoA and GetSystemMetrics report: the screen size (machine
// wide, until a display layer exists), and per session the foreground lock time-out and the work
// area. The driver side (tests, the runner, the simulated user) reads and sets these with the
// members marked "driver side", while it holds the baton.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "user32/window.h"

namespace ambrix::user {

class WindowManager;

// What threads sharing their input have in common. Handles, not pointers: a window that dies
// simply stops being found.
struct InputState {
  HWND active = nullptr;
  HWND focus = nullptr;
};
using InputStatePtr = std::shared_ptr<InputState>;

// Per session: the system parameters and what the foreground lock remembers.
struct SessionInput {
  DWORD lock_timeout_ms = 200000;  // XP's default ForegroundLockTimeout
  bool work_area_set = false;      // otherwise the work area is the whole screen
  RECT work_area{};
  bool shutting_down = false;
  bool had_input = false;
  VirtualMs last_input_ms = 0;
  DWORD last_input_thread = 0;
  DWORD last_input_process = 0;
  bool locked = false;             // LockSetForegroundWindow(LSFW_LOCK)
  DWORD allowed_process = 0;       // AllowSetForegroundWindow; ASFW_ANY for every process
};

// A SetForegroundWindow that was refused: the window's taskbar button flashes instead.
struct Flash {
  HWND hwnd = nullptr;
  DWORD process_id = 0;  // the caller that was refused
  VirtualMs time_ms = 0;
};

class FocusManager {
 public:
  static constexpr int kExtensionTag = 0;
  explicit FocusManager(Machine& machine);

  // ---- Simulated threads (the user32 exports, on the calling thread) ----
  InputState& state_of(const Thread& thread);
  bool same_input(const Thread& a, const Thread& b);
  HWND focus(const Thread& thread);   // nullptr when it names no live window
  HWND active(const Thread& thread);
  HWND foreground(const Desktop& desktop) const;
  // SetFocus: `window` nullptr removes the focus. Returns the previous focus; `failed` tells a
  // refusal apart from a previous focus of nullptr.
  HWND set_focus(Thread& caller, Window* window, bool* failed);
  // SetActiveWindow: the window must share the caller's input. Returns the previous active window.
  HWND set_active(Thread& caller, Window* window, bool* failed);
  bool set_foreground(Thread& caller, Window& window);
  bool attach(Thread& from, Thread& to, bool join);
  // Activates the top-level window of `window` when it shares the caller's input (BringWindowToTop).
  void activate_window(Thread& caller, Window& window);
  Thread* find_thread(DWORD thread_id) const;
  // The foreground lock: may `caller` take the foreground of its desktop now?
  bool may_take_foreground(const Thread& caller);
  void lock_foreground(const Thread& caller, bool lock) { session(caller).locked = lock; }
  void allow_foreground(const Thread& caller, DWORD process_id) { session(caller).allowed_process = process_id; }

  // ---- Hooks of the window manager ----
  // A top-level window shown with an activating command (ShowWindow, SetWindowPos).
  void window_shown(Thread& caller, Window& window);
  // A window that has just been hidden, or that is being destroyed: activation moves on to
  // another window and the focus leaves it.
  void window_hidden(Thread& caller, Window& window);
  void window_destroying(Thread& caller, Window& window);

  // ---- System parameters ----
  SessionInput& session(DWORD session_id) { return sessions_[session_id]; }
  SessionInput& session(const Thread& thread);
  int screen_width() const { return screen_width_; }
  int screen_height() const { return screen_height_; }
  RECT work_area(DWORD session_id);

  // ---- Driver side ----
  // The simulated user clicked or typed into a window of `thread_id`: its process received the
  // last input event, and the lock time-out runs from now.
  void note_user_input(DWORD thread_id);
  // The simulated user clicked `hwnd`: the system itself activates it and brings it to the
  // foreground (this also releases LockSetForegroundWindow). Its messages are queued for its thread.
  void user_activate(HWND hwnd);
  HWND foreground_window(DWORD session_id, const std::string& desktop_path = "WinSta0\\Default");
  HWND focus_of_thread(DWORD thread_id);
  HWND active_of_thread(DWORD thread_id);
  const std::vector<Flash>& flashes() const { return flashes_; }
  void set_screen_size(int width, int height);
  void set_shutting_down(DWORD session_id, bool shutting_down) { session(session_id).shutting_down = shutting_down; }

 private:
  WindowManager& windows();
  InputStatePtr state_ptr(const Thread& thread);
  Window* live(HWND hwnd);
  Desktop& desktop_of(const Thread& thread);
  bool interactive(const Desktop& desktop) const { return desktop.station == "WinSta0"; }
  // Delivery of one focus or activation message, as Windows does it between input queues.
  LRESULT deliver(Thread* caller, Window& window, UINT message, WPARAM wparam, LPARAM lparam);
  void send_activate_app(Thread* caller, Thread& thread, bool active, DWORD other_thread_id);
  // Makes `window` the active window of `state`; with `to_foreground` also the foreground window
  // of its desktop, deactivating the previous foreground state.
  void activate(Thread* caller, const InputStatePtr& state, Window& window, WORD how, bool to_foreground);
  // `state` loses its active window to `next` (nullptr: to nobody) and its focus.
  void deactivate(Thread* caller, const InputStatePtr& state, Window* next);
  void kill_focus(Thread* caller, InputState& state);
  // Activation by the thread itself (SetActiveWindow, SetFocus, showing a window): the foreground
  // comes along when the state has it already or the desktop has none, or, with `may_promote`,
  // when the caller may take it.
  void activate_by_thread(Thread& caller, Window& window, bool may_promote);
  Window* next_to_activate(Window& leaving, bool foreground);
  void pass_activation(Thread* caller, const InputStatePtr& state, Window& leaving);
  bool is_foreground_state(const InputStatePtr& state, const Desktop& desktop);
  void set_foreground_window(Desktop& desktop, Window* window);
  void regroup(const std::vector<const Thread*>& threads, const InputStatePtr& old_state);
  void thread_ended(Thread& thread);

  Machine& machine_;
  std::map<const Thread*, InputStatePtr> states_;
  std::vector<std::pair<const Thread*, const Thread*>> attachments_;
  std::map<DWORD, SessionInput> sessions_;
  std::vector<Flash> flashes_;
  int screen_width_ = 1024;
  int screen_height_ = 768;
};

FocusManager& focus_manager(Machine& machine);

// Driver side, for the simulated user: see FocusManager::note_user_input.
void note_user_input(Machine& machine, DWORD thread_id);

}  // namespace ambrix::user

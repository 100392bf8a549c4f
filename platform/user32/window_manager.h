// WindowManager: the window layer of one machine (its `extension<WindowManager>()`).
//
// It owns the desktops, window classes, windows, message queues, timers, hooks and the registered
// message table, and implements what the user32 functions share: finding windows, delivering sent
// and posted messages, calling window procedures with their hooks, and destroying windows. The
// user32 exports are thin wrappers over it. Everything runs on the thread holding the baton.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "user32/message_queue.h"
#include "user32/window.h"

namespace ambrix::user {

struct Timer {
  HWND hwnd = nullptr;
  Thread* thread = nullptr;
  UINT_PTR id = 0;
  UINT interval_ms = 0;
  TIMERPROC proc = nullptr;
  bool due = false;
  Scheduler::DeadlineId deadline = 0;
  // False once a tick came while the last WM_TIMER was still waiting to be taken: the ticks of a
  // thread that does not look at its queue would make nothing new, so none is scheduled until it
  // takes that one.
  bool armed = false;
};

struct Hook {
  HHOOK handle = nullptr;
  int id = 0;
  HOOKPROC proc = nullptr;
  HINSTANCE module = nullptr;  // the DLL of a global hook
  Thread* owner = nullptr;
  Thread* target = nullptr;    // nullptr: every thread of `desktop`
  Desktop* desktop = nullptr;
  bool removed = false;
};

// A snapshot row of a window, for the simulated user and the runner.
struct WindowInfo {
  HWND hwnd = nullptr;
  std::string class_name;
  std::string text;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  bool visible = false;
  bool enabled = false;
  HWND parent = nullptr;
  UINT_PTR id = 0;
};

class WindowManager {
 public:
  static constexpr int kExtensionTag = 0;
  explicit WindowManager(Machine& machine);
  ~WindowManager();

  Machine& machine() { return machine_; }

  // Desktops
  Desktop& desktop_of(Thread& thread);
  Desktop& desktop(DWORD session_id, const std::string& path);
  std::vector<Desktop*> desktops();

  // Classes
  const WindowClass* find_class(Process& process, LPCSTR name_or_atom, HINSTANCE instance) const;
  ATOM register_class(Process& process, const WindowClass& window_class, DWORD* error);
  bool unregister_class(Process& process, LPCSTR name_or_atom, HINSTANCE instance, DWORD* error);
  // Built-in classes (dialogs, controls) are registered by the libraries that implement them.
  void register_system_class(const WindowClass& window_class);

  // Windows
  Window* window(HWND hwnd) const;  // nullptr when not a live window
  // A live window reachable from `thread` (same session); sets ERROR_INVALID_WINDOW_HANDLE if not.
  Window* window_for(Thread& thread, HWND hwnd) const;
  HWND create_window(Thread& thread, const CREATESTRUCTA& create, DWORD* error);
  bool destroy_window(Thread& thread, Window& window);
  std::vector<Window*> top_level_windows(const Desktop& desktop) const;
  std::vector<Window*> message_only_windows(const Desktop& desktop) const;
  std::vector<WindowInfo> list_windows(DWORD session_id, const std::string& desktop_path) const;
  std::vector<WindowInfo> list_children(HWND parent) const;
  WindowInfo info(const Window& window) const;
  void invalidate(Window& window, bool internal);
  void validate(Window& window);

  // Calling window procedures: through WH_CALLWNDPROC hooks for sent messages.
  // `hooks`: a sent message, seen by WH_CALLWNDPROC first; `from_other_thread` is what the hook is
  // told about its sender.
  LRESULT call_window_proc(Thread& thread, Window& window, UINT message, WPARAM wparam, LPARAM lparam, bool hooks,
                           bool from_other_thread = false);

  // Messages
  MessageQueue& queue_of(Thread& thread);
  MessageQueue* existing_queue(const Thread& thread) const;
  // SendMessage and friends from a simulated thread. `timeout_ms` INFINITE for SendMessage.
  LRESULT send(Thread& sender, Window& window, UINT message, WPARAM wparam, LPARAM lparam, SendKind kind,
               SENDASYNCPROC callback, ULONG_PTR data, DWORD timeout_ms, bool* timed_out);
  bool post(Window* window, Thread& receiver, UINT message, WPARAM wparam, LPARAM lparam);
  // Input from the simulated user: queued behind posted messages of the window's thread.
  void post_input(Window& window, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs `task` on `thread` when it next handles sent messages, without waiting for it.
  void run_on_thread(Thread& thread, std::function<void()> task);
  // Handles every sent message waiting for `thread`; returns how many.
  int handle_sent_messages(Thread& thread);
  // GetMessage / PeekMessage core. Returns false when nothing matched (peek) or WM_QUIT (get).
  bool retrieve(Thread& thread, MSG* msg, HWND filter, UINT min, UINT max, UINT remove, bool wait);
  LRESULT dispatch(Thread& thread, const MSG& msg);
  UINT register_message(const std::string& name);
  std::string message_name(UINT message) const;

  // Timers
  UINT_PTR set_timer(Thread& thread, Window* window, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
  bool kill_timer(Thread& thread, Window* window, UINT_PTR id);

  // Hooks
  HHOOK set_hook(Thread& thread, int id, HOOKPROC proc, HINSTANCE module, Thread* target, DWORD* error);
  bool unhook(HHOOK hook);
  // Runs the hooks of `id` that apply to `thread`; returns the first hook's result, or 0.
  LRESULT call_hooks(Thread& thread, int id, int code, WPARAM wparam, LPARAM lparam);
  LRESULT call_next_hook(Thread& thread, HHOOK current, int code, WPARAM wparam, LPARAM lparam);
  // A global hook's DLL stays in a process it was loaded into until no hook needs it any more;
  // then the first of the process's threads to look for a message (each is woken for that, with a
  // poke of its queue) frees it, so that its DllMain sees that process.
  void release_hook_modules(Thread& thread);

  // Observers of top-level windows that become visible, for pictures taken as windows appear.
  void add_shown_observer(std::function<void(const Window&)> observer) { shown_observers_.push_back(std::move(observer)); }
  // Tells them: `window` has just become visible.
  void shown(const Window& window) const {
    if (window.parent || window.message_only) return;
    for (const auto& observer : shown_observers_) observer(window);
  }

  // Observers of windows coming and going, for the runner's log of what users are shown.
  void add_window_observer(std::function<void(const Window&, bool created)> observer) {
    window_observers_.push_back(std::move(observer));
  }

 private:
  // What a window about to be made hangs from.
  struct WindowPlace {
    const WindowClass* window_class = nullptr;
    Window* parent = nullptr;
    bool message_only = false;
  };
  DWORD check_creation(Thread& thread, const CREATESTRUCTA& create, WindowPlace* place);
  Window& link_window(Thread& thread, const CREATESTRUCTA& create, const WindowPlace& place);
  bool send_creation_messages(Thread& thread, Window& window, const CREATESTRUCTA& create);
  void thread_ended(Thread& thread);
  void destroy_tree(Thread& thread, Window& window);
  void free_window(Window& window);
  void unlink(Window& window);
  bool matches_filter(const MSG& msg, HWND filter, UINT min, UINT max) const;
  bool take_timer(Thread& thread, MSG* msg, HWND filter, UINT min, UINT max, bool remove);
  bool take_paint(Thread& thread, MSG* msg, HWND filter, UINT min, UINT max);
  void handle_one_sent(Thread& thread, const SentMessagePtr& message);
  void arm_timer(Timer& timer);
  static Thread* window_thread_or(Thread& thread, Window* window) { return window ? window->thread : &thread; }
  void trace_message(const char* what, Thread& from, const Window* window, Thread& to, UINT message);

  Machine& machine_;
  std::map<std::string, std::unique_ptr<Desktop>> desktops_;
  std::vector<std::unique_ptr<WindowClass>> classes_;
  std::map<uintptr_t, std::unique_ptr<Window>> windows_;
  // Destroyed windows leave windows_ (whose walks would otherwise grow with every window a long
  // run ever made) at the next look for a message, and stay here, so that a pointer still held
  // somewhere never dangles. Handles are never reused.
  std::vector<HWND> destroyed_handles_;
  std::vector<std::unique_ptr<Window>> destroyed_windows_;
  void move_destroyed_windows();
  uintptr_t next_handle_ = 0x000100A2;
  std::map<const Thread*, std::shared_ptr<MessageQueue>> queues_;
  std::vector<std::unique_ptr<Timer>> timers_;
  UINT_PTR next_thread_timer_id_ = 1;
  std::vector<std::unique_ptr<Hook>> hooks_;
  uintptr_t next_hook_ = 0x000200A3;
  std::map<std::string, UINT> registered_messages_;
  std::map<UINT, std::string> registered_names_;
  UINT next_registered_message_ = 0xC000;
  ATOM next_class_atom_ = 0xC000;
  // The hook chains each thread is running, innermost last, with the hook each has reached, for
  // CallNextHookEx (whose handle Windows XP ignores: the chain goes on from where it is).
  struct RunningHookChain {
    std::vector<Hook*> hooks;
    size_t at = 0;
  };
  std::map<const Thread*, std::vector<RunningHookChain>> hook_chains_;
  // Loads the DLLs of a chain's global hooks into the hooked thread's process.
  void load_hook_modules(Thread& thread, const std::vector<Hook*>& chain);
  // The DLLs hooks loaded, with the process each was loaded into.
  struct HookLoad {
    DWORD process_id;
    HMODULE module;
  };
  std::vector<HookLoad> hook_loads_;
  bool module_hooked(HMODULE module) const;
  // Drops the hooks marked removed that no chain runs and, when any went, wakes the threads of
  // the processes whose hook DLLs are no longer needed.
  void drop_removed_hooks();
  std::vector<std::function<void(const Window&, bool)>> window_observers_;
  std::vector<std::function<void(const Window&)>> shown_observers_;

  // ---- dialogs and controls: the system's own classes ("#32770", "Button", "Static", "Edit",
  // "ComboBox") exist from the start, as on Windows. Declared last: registering needs the members
  // above. Defined in user32/builtin_classes.cpp.
  struct BuiltinClasses {
    explicit BuiltinClasses(WindowManager& manager);
  };
  BuiltinClasses builtin_classes_{*this};
  // ---- end of dialogs and controls
};

// The calling thread's window manager, and its queue made on first use as Windows does.
WindowManager& window_manager();

}  // namespace ambrix::user

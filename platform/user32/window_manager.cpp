#include "user32/window_manager.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "machine/api.h"
#include "user32/focus.h"

namespace ambrix::user {

Window* Window::top_level() {
  Window* window = this;
  while (window->is_child()) window = window->parent;
  return window;
}

WindowManager& window_manager() { return current_machine().extension<WindowManager>(); }

WindowManager::WindowManager(Machine& machine) : machine_(machine) {
  machine_.add_thread_end_observer([this](Thread& thread) { thread_ended(thread); });
}

WindowManager::~WindowManager() = default;

// Desktops ---------------------------------------------------------------------------------------

Desktop& WindowManager::desktop(DWORD session_id, const std::string& path) {
  const std::string key = std::to_string(session_id) + ":" + path;
  auto& slot = desktops_[key];
  if (!slot) {
    slot = std::make_unique<Desktop>();
    slot->session_id = session_id;
    const size_t slash = path.find('\\');
    slot->station = slash == std::string::npos ? "WinSta0" : path.substr(0, slash);
    slot->name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto window = std::make_unique<Window>();
    window->handle = reinterpret_cast<HWND>(next_handle_);
    next_handle_ += 2;
    window->desktop = slot.get();
    window->text = "";
    window->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    const FocusManager& screen = focus_manager(machine_);
    window->rect = {0, 0, screen.screen_width(), screen.screen_height()};
    slot->desktop_window = window.get();
    windows_[reinterpret_cast<uintptr_t>(window->handle)] = std::move(window);
  }
  return *slot;
}

Desktop& WindowManager::desktop_of(Thread& thread) {
  return desktop(thread.process().session_id(), thread.process().desktop);
}

std::vector<Desktop*> WindowManager::desktops() {
  std::vector<Desktop*> list;
  for (auto& [key, desktop] : desktops_) list.push_back(desktop.get());
  return list;
}

// Classes ----------------------------------------------------------------------------------------

namespace {

bool class_matches(const WindowClass& window_class, LPCSTR name_or_atom) {
  if (IS_INTRESOURCE(name_or_atom)) return window_class.atom == LOWORD(reinterpret_cast<ULONG_PTR>(name_or_atom));
  return strcasecmp(window_class.name.c_str(), name_or_atom) == 0;
}

}  // namespace

const WindowClass* WindowManager::find_class(Process& process, LPCSTR name_or_atom, HINSTANCE instance) const {
  if (!name_or_atom) return nullptr;
  // The process's own classes of that module, then its global classes, then the system's.
  for (const auto& window_class : classes_)
    if (window_class->process == &process && window_class->instance == instance && class_matches(*window_class, name_or_atom))
      return window_class.get();
  for (const auto& window_class : classes_)
    if (window_class->process == &process && (window_class->style & CS_GLOBALCLASS) &&
        class_matches(*window_class, name_or_atom))
      return window_class.get();
  for (const auto& window_class : classes_)
    if (window_class->process == &process && class_matches(*window_class, name_or_atom)) return window_class.get();
  for (const auto& window_class : classes_)
    if (!window_class->process && class_matches(*window_class, name_or_atom)) return window_class.get();
  return nullptr;
}

ATOM WindowManager::register_class(Process& process, const WindowClass& window_class, DWORD* error) {
  for (const auto& existing : classes_) {
    if (existing->process == &process && strcasecmp(existing->name.c_str(), window_class.name.c_str()) == 0 &&
        (existing->instance == window_class.instance || (existing->style & CS_GLOBALCLASS))) {
      *error = ERROR_CLASS_ALREADY_EXISTS;
      return 0;
    }
  }
  auto copy = std::make_unique<WindowClass>(window_class);
  copy->process = &process;
  copy->atom = next_class_atom_++;
  classes_.push_back(std::move(copy));
  return classes_.back()->atom;
}

bool WindowManager::unregister_class(Process& process, LPCSTR name_or_atom, HINSTANCE instance, DWORD* error) {
  for (auto it = classes_.begin(); it != classes_.end(); ++it) {
    WindowClass& window_class = **it;
    if (window_class.process != &process || !class_matches(window_class, name_or_atom)) continue;
    if (window_class.instance != instance && !(window_class.style & CS_GLOBALCLASS)) continue;
    for (const auto& [handle, window] : windows_) {
      if (window->window_class == &window_class && !window->destroyed) {
        *error = ERROR_CLASS_HAS_WINDOWS;
        return false;
      }
    }
    classes_.erase(it);
    return true;
  }
  *error = ERROR_CLASS_DOES_NOT_EXIST;
  return false;
}

void WindowManager::register_system_class(const WindowClass& window_class) {
  for (const auto& existing : classes_)
    if (!existing->process && strcasecmp(existing->name.c_str(), window_class.name.c_str()) == 0) return;
  auto copy = std::make_unique<WindowClass>(window_class);
  copy->process = nullptr;
  copy->atom = next_class_atom_++;
  classes_.push_back(std::move(copy));
}

// Windows ----------------------------------------------------------------------------------------

Window* WindowManager::window(HWND hwnd) const {
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == windows_.end() || it->second->destroyed) return nullptr;
  return it->second.get();
}

Window* WindowManager::window_for(Thread& thread, HWND hwnd) const {
  Window* found = window(hwnd);
  // Window handles live in their session: another session's handle names nothing here.
  if (!found || found->desktop->session_id != thread.process().session_id()) {
    set_last_error(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return found;
}

std::vector<Window*> WindowManager::top_level_windows(const Desktop& desktop) const { return desktop.top_level; }

std::vector<Window*> WindowManager::message_only_windows(const Desktop& desktop) const {
  std::vector<Window*> list;
  for (const auto& [handle, window] : windows_)
    if (window->message_only && !window->destroyed && window->desktop == &desktop) list.push_back(window.get());
  return list;
}

WindowInfo WindowManager::info(const Window& window) const {
  WindowInfo row;
  row.hwnd = window.handle;
  row.class_name = window.window_class ? window.window_class->name : "#32769";
  row.text = window.text;
  row.process_id = window.process ? window.process->id() : 0;
  row.thread_id = window.thread ? window.thread->id() : 0;
  row.visible = window.visible();
  row.enabled = window.enabled();
  row.parent = window.parent ? window.parent->handle : nullptr;
  row.id = window.id;
  return row;
}

std::vector<WindowInfo> WindowManager::list_windows(DWORD session_id, const std::string& desktop_path) const {
  std::vector<WindowInfo> rows;
  auto it = desktops_.find(std::to_string(session_id) + ":" + desktop_path);
  if (it == desktops_.end()) return rows;
  for (const Window* window : it->second->top_level) rows.push_back(info(*window));
  return rows;
}

std::vector<WindowInfo> WindowManager::list_children(HWND parent) const {
  std::vector<WindowInfo> rows;
  if (Window* window = this->window(parent))
    for (const Window* child : window->children) rows.push_back(info(*child));
  return rows;
}

void WindowManager::invalidate(Window& window, bool internal) {
  if (!window.needs_paint && !window.internal_paint && window.thread) {
    ++queue_of(*window.thread).windows_to_paint;
    queue_of(*window.thread).changed();
  }
  if (internal)
    window.internal_paint = true;
  else
    window.needs_paint = true;
}

void WindowManager::validate(Window& window) {
  if ((window.needs_paint || window.internal_paint) && window.thread) {
    if (MessageQueue* queue = existing_queue(*window.thread)) --queue->windows_to_paint;
  }
  window.needs_paint = false;
  window.internal_paint = false;
}

namespace {

RECT requested_rect(const CREATESTRUCTA& create) {
  const int x = create.x == CW_USEDEFAULT ? 0 : create.x;
  const int y = create.y == CW_USEDEFAULT ? 0 : create.y;
  const int cx = create.cx == CW_USEDEFAULT ? 640 : create.cx;
  const int cy = create.cy == CW_USEDEFAULT ? 480 : create.cy;
  return {x, y, x + cx, y + cy};
}

}  // namespace

// The class and the parent a new window names, or the error that refuses it.
DWORD WindowManager::check_creation(Thread& thread, const CREATESTRUCTA& create, WindowPlace* place) {
  place->window_class = find_class(thread.process(), create.lpszClass, create.hInstance);
  if (!place->window_class) return ERROR_CANNOT_FIND_WND_CLASS;
  if (create.hwndParent == HWND_MESSAGE) {
    place->message_only = true;
  } else if (create.hwndParent) {
    place->parent = window_for(thread, create.hwndParent);
    if (!place->parent) return ERROR_INVALID_WINDOW_HANDLE;
  }
  if ((create.style & WS_CHILD) && !place->parent) return ERROR_TLW_WITH_WSCHILD;
  return ERROR_SUCCESS;
}

// Makes the window, still hidden, and links it under its parent or into its desktop's z-order.
Window& WindowManager::link_window(Thread& thread, const CREATESTRUCTA& create, const WindowPlace& place) {
  Window* parent = place.parent;
  auto owned = std::make_unique<Window>();
  Window& window = *owned;
  window.handle = reinterpret_cast<HWND>(next_handle_);
  next_handle_ += 2;
  window.desktop = parent ? parent->desktop : &desktop_of(thread);
  window.thread = &thread;
  window.process = &thread.process();
  window.window_class = place.window_class;
  window.class_by_atom = IS_INTRESOURCE(create.lpszClass);
  window.proc = place.window_class->proc;
  window.message_only = place.message_only;
  window.style = static_cast<DWORD>(create.style) & ~WS_VISIBLE;
  window.ex_style = create.dwExStyle;
  window.instance = create.hInstance;
  window.rect = requested_rect(create);
  if (window.style & WS_CHILD) {
    window.parent = parent;
    window.id = reinterpret_cast<UINT_PTR>(create.hMenu);
    parent->children.push_back(&window);
  } else {
    window.owner = parent ? parent->top_level() : nullptr;
    auto& list = window.desktop->top_level;
    if (!place.message_only) {
      // New windows go on top of their band: topmost windows stay above the others.
      auto at = list.begin();
      if (!(window.ex_style & WS_EX_TOPMOST))
        while (at != list.end() && ((*at)->ex_style & WS_EX_TOPMOST)) ++at;
      list.insert(at, &window);
    }
  }
  windows_[reinterpret_cast<uintptr_t>(window.handle)] = std::move(owned);
  return window;
}

// WM_NCCREATE to WM_SHOWWINDOW, as CreateWindowEx sends them. False when the window refused its
// creation or is gone (its procedure may destroy it at any of them).
bool WindowManager::send_creation_messages(Thread& thread, Window& window, const CREATESTRUCTA& create) {
  const HWND hwnd = window.handle;
  CREATESTRUCTA copy = create;
  copy.style = static_cast<LONG>(window.style);
  if (!call_window_proc(thread, window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&copy), true)) {
    if (this->window(hwnd)) destroy_window(thread, window);
    return false;
  }
  if (!this->window(hwnd)) return false;
  RECT client = window.rect;
  call_window_proc(thread, window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client), true);
  if (call_window_proc(thread, window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy), true) == -1) {
    if (this->window(hwnd)) destroy_window(thread, window);
    return false;
  }
  if (!this->window(hwnd)) return false;
  // The size and place asked for, whatever the procedure has made of them meanwhile.
  const RECT rect = requested_rect(create);
  call_window_proc(thread, window, WM_SIZE, 0, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top), true);
  call_window_proc(thread, window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top), true);
  if (window.parent && !(window.ex_style & WS_EX_NOPARENTNOTIFY))
    call_window_proc(thread, *window.parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, window.id),
                     reinterpret_cast<LPARAM>(hwnd), true);
  if (!this->window(hwnd)) return false;
  if (create.style & WS_VISIBLE) {
    window.style |= WS_VISIBLE;
    call_window_proc(thread, window, WM_SHOWWINDOW, TRUE, 0, true);
    invalidate(window, false);
  }
  return true;
}

HWND WindowManager::create_window(Thread& thread, const CREATESTRUCTA& create, DWORD* error) {
  WindowPlace place;
  *error = check_creation(thread, create, &place);
  if (*error != ERROR_SUCCESS) return nullptr;
  Window& window = link_window(thread, create, place);
  const HWND hwnd = window.handle;
  if (!send_creation_messages(thread, window, create)) return nullptr;
  if (!window.parent && !window.message_only) {
    char line[400];
    snprintf(line, sizeof line, "window %p created: class \"%s\" title \"%s\"", static_cast<void*>(hwnd),
             window.window_class->name.c_str(), window.text.c_str());
    machine_.trace_event(line);
    for (const auto& observer : window_observers_) observer(window, true);
  }
  if (window.visible()) shown(window);
  return hwnd;
}

void WindowManager::unlink(Window& window) {
  if (window.parent) std::erase(window.parent->children, &window);
  std::erase(window.desktop->top_level, &window);
  if (window.desktop->foreground == &window) window.desktop->foreground = nullptr;
}

void WindowManager::free_window(Window& window) {
  validate(window);
  std::erase_if(timers_, [&](const std::unique_ptr<Timer>& timer) {
    if (timer->hwnd != window.handle) return false;
    machine_.scheduler().cancel_deadline(timer->deadline);
    if (timer->due)
      if (MessageQueue* queue = existing_queue(*timer->thread)) --queue->timers_due;
    return true;
  });
  window.destroyed = true;
  window.control.reset();
  window.dialog.reset();
  destroyed_handles_.push_back(window.handle);
}

void WindowManager::move_destroyed_windows() {
  for (HWND handle : destroyed_handles_) {
    auto it = windows_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == windows_.end() || !it->second->destroyed) continue;
    destroyed_windows_.push_back(std::move(it->second));
    windows_.erase(it);
  }
  destroyed_handles_.clear();
}

void WindowManager::destroy_tree(Thread& thread, Window& window) {
  // WM_DESTROY goes to the parent before its children, WM_NCDESTROY to the children first.
  const HWND hwnd = window.handle;
  call_window_proc(thread, window, WM_DESTROY, 0, 0, true);
  std::vector<Window*> children = window.children;
  for (Window* child : children)
    if (!child->destroying) {
      child->destroying = true;
      destroy_tree(thread, *child);
    }
  if (this->window(hwnd)) call_window_proc(thread, window, WM_NCDESTROY, 0, 0, true);
  unlink(window);
  free_window(window);
}

bool WindowManager::destroy_window(Thread& thread, Window& window) {
  if (window.thread != &thread) {
    set_last_error(ERROR_ACCESS_DENIED);
    return false;
  }
  if (window.destroying) return true;
  window.destroying = true;
  const bool top = !window.parent && !window.message_only;
  // Owned windows go first.
  std::vector<Window*> owned;
  for (const auto& [handle, other] : windows_)
    if (other->owner == &window && !other->destroyed && !other->destroying) owned.push_back(other.get());
  for (Window* other : owned) {
    if (other->thread == &thread)
      destroy_window(thread, *other);
    else
      other->owner = nullptr;
  }
  if (window.visible()) {
    call_window_proc(thread, window, WM_SHOWWINDOW, FALSE, 0, true);
    window.style &= ~WS_VISIBLE;
  }
  // Activation and the focus leave the window before it hears WM_DESTROY.
  focus_manager(machine_).window_destroying(thread, window);
  if (window.parent && !(window.ex_style & WS_EX_NOPARENTNOTIFY) && !window.parent->destroying)
    call_window_proc(thread, *window.parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, window.id),
                     reinterpret_cast<LPARAM>(window.handle), true);
  if (top) {
    char line[400];
    snprintf(line, sizeof line, "window %p destroyed: class \"%s\" title \"%s\"", static_cast<void*>(window.handle),
             window.window_class->name.c_str(), window.text.c_str());
    machine_.trace_event(line);
    for (const auto& observer : window_observers_) observer(window, false);
  }
  destroy_tree(thread, window);
  return true;
}

// Calling window procedures ----------------------------------------------------------------------

LRESULT WindowManager::call_window_proc(Thread& thread, Window& window, UINT message, WPARAM wparam, LPARAM lparam,
                                        bool hooks, bool from_other_thread) {
  if (hooks) {
    CWPSTRUCT cwp{lparam, wparam, message, window.handle};
    call_hooks(thread, WH_CALLWNDPROC, HC_ACTION, from_other_thread ? 0 : 1, reinterpret_cast<LPARAM>(&cwp));
    if (!this->window(window.handle) && message != WM_NCDESTROY && message != WM_DESTROY) return 0;
  }
  WNDPROC proc = window.proc;
  if (!proc) return 0;
  return proc(window.handle, message, wparam, lparam);
}

// Threads ------------------------------------------------------------------------------------------

MessageQueue& WindowManager::queue_of(Thread& thread) {
  auto& slot = queues_[&thread];
  if (!slot) slot = std::make_shared<MessageQueue>(thread);
  return *slot;
}

MessageQueue* WindowManager::existing_queue(const Thread& thread) const {
  auto it = queues_.find(&thread);
  return it == queues_.end() ? nullptr : it->second.get();
}

void WindowManager::thread_ended(Thread& thread) {
  // A thread's windows, timers and hooks go with it, without messages: it cannot run any more.
  for (auto& [handle, window] : windows_) {
    if (window->thread != &thread || window->destroyed) continue;
    if (!window->parent && !window->message_only)
      for (const auto& observer : window_observers_) observer(*window, false);
    unlink(*window);
    free_window(*window);
    ++thread.process().reclaimed().windows;
  }
  std::erase_if(timers_, [&](const std::unique_ptr<Timer>& timer) {
    if (timer->thread != &thread) return false;
    machine_.scheduler().cancel_deadline(timer->deadline);
    return true;
  });
  for (auto& hook : hooks_)
    if (hook->owner == &thread || hook->target == &thread) hook->removed = true;
  hook_chains_.erase(&thread);
  drop_removed_hooks();
  // Whoever waits for this thread's answer gets 0.
  auto it = queues_.find(&thread);
  if (it == queues_.end()) return;
  std::shared_ptr<MessageQueue> queue = it->second;
  queues_.erase(it);
  for (const auto& message : queue->sent) {
    message->replied = true;
    message->reply->set();
  }
  for (const auto& message : queue->receiving) {
    message->replied = true;
    message->reply->set();
  }
}

std::string WindowManager::message_name(UINT message) const {
  static const std::map<UINT, const char*> names = {
      {WM_NULL, "WM_NULL"},       {WM_CREATE, "WM_CREATE"},           {WM_DESTROY, "WM_DESTROY"},
      {WM_CLOSE, "WM_CLOSE"},     {WM_QUIT, "WM_QUIT"},               {WM_SETTEXT, "WM_SETTEXT"},
      {WM_GETTEXT, "WM_GETTEXT"}, {WM_QUERYENDSESSION, "WM_QUERYENDSESSION"}, {WM_ENDSESSION, "WM_ENDSESSION"},
      {WM_SETTINGCHANGE, "WM_SETTINGCHANGE"}, {WM_COMMAND, "WM_COMMAND"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
      {WM_TIMER, "WM_TIMER"},     {WM_POWERBROADCAST, "WM_POWERBROADCAST"}, {WM_DEVICECHANGE, "WM_DEVICECHANGE"},
      {WM_DISPLAYCHANGE, "WM_DISPLAYCHANGE"}, {WM_WTSSESSION_CHANGE, "WM_WTSSESSION_CHANGE"},
      {WM_NOTIFY, "WM_NOTIFY"},   {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"},             {WM_CHAR, "WM_CHAR"},
      {WM_USER, "WM_USER"},
  };
  auto it = names.find(message);
  if (it != names.end()) return it->second;
  auto registered = registered_names_.find(message);
  if (registered != registered_names_.end()) return "\"" + registered->second + "\"";
  char text[32];
  if (message > WM_USER && message < WM_APP)
    snprintf(text, sizeof text, "WM_USER+%u", message - WM_USER);
  else
    snprintf(text, sizeof text, "0x%04X", message);
  return text;
}

UINT WindowManager::register_message(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  auto it = registered_messages_.find(key);
  if (it != registered_messages_.end()) return it->second;
  registered_messages_[key] = next_registered_message_;
  registered_names_[next_registered_message_] = name;
  return next_registered_message_++;
}

}  // namespace ambrix::user

// The window manager's records: desktops, window classes and windows.
//
// A window belongs to one desktop and to the thread that created it; its handle is valid
// machine-wide, but only threads of the same session may reach it. Built-in controls keep their
// own state in `control`, the dialog manager in `dialog`.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ambrix {
class Thread;
class Process;
}  // namespace ambrix

namespace ambrix::user {

class Window;

struct Desktop {
  DWORD session_id = 0;
  std::string station;  // "WinSta0"
  std::string name;     // "Default"
  Window* desktop_window = nullptr;
  // Top-level windows, topmost first, then in z-order from the top.
  std::vector<Window*> top_level;
  Window* foreground = nullptr;

  std::string path() const { return station + "\\" + name; }
};

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int class_extra = 0;
  int window_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  Process* process = nullptr;  // nullptr for the system's own classes
};

// State a built-in control or the dialog manager attaches to a window.
struct WindowState {
  virtual ~WindowState() = default;
};

class Window {
 public:
  HWND handle = nullptr;
  Desktop* desktop = nullptr;
  Thread* thread = nullptr;
  Process* process = nullptr;
  const WindowClass* window_class = nullptr;
  bool class_by_atom = false;
  WNDPROC proc = nullptr;
  Window* parent = nullptr;  // for child windows
  Window* owner = nullptr;   // for owned top-level windows
  std::vector<Window*> children;  // z-order, top first
  bool message_only = false;
  std::string text;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR user_data = 0;
  std::map<int, LONG_PTR> extra;  // cbWndExtra slots by byte offset
  HICON icons[2] = {nullptr, nullptr};
  HFONT font = nullptr;
  bool destroying = false;
  bool destroyed = false;
  bool needs_paint = false;
  bool internal_paint = false;
  std::unique_ptr<WindowState> control;
  std::unique_ptr<WindowState> dialog;

  bool visible() const { return (style & WS_VISIBLE) != 0; }
  bool enabled() const { return (style & WS_DISABLED) == 0; }
  bool is_child() const { return (style & WS_CHILD) != 0 && parent; }
  Window* top_level();
};

}  // namespace ambrix::user

// The runner's expectations of what is on screen: windows, message boxes, controls, and how many
// windows or processes there are.
#include "runner_lookup.h"
#include "runner_parts.h"
#include "user32/msgbox.h"
#include "user32/window_manager.h"

namespace ambrix::sim::runner {

namespace {

// The message box record's name for the icon a scenario names: the words the output uses
// (`error`, `warning`, `information`, `question`), or the Windows names of the first two (`hand`,
// `exclamation`).
const char* icon_of(const std::string& word) {
  if (word == "hand" || word == "error") return "error";
  if (word == "exclamation" || word == "warning") return "warning";
  return word == "information" ? "information" : "question";
}

bool shows(const ExpectMessage& args, const user::MessageBoxRecord& box) {
  const bool text_ok = args.contains ? box.text.find(args.text) != std::string::npos : box.text == args.text;
  if (!text_ok) return false;
  if (args.caption && box.caption != *args.caption) return false;
  return !args.icon || box.icon == icon_of(*args.icon);
}

bool has_control_text(user::SimulatedUser& user, HWND window, const std::string& text) {
  for (const user::ControlRow& control : user.controls(window))
    if (control.display == text || control.text == text) return true;
  return false;
}

bool in_state(const user::ControlRow& row, ControlState state) {
  switch (state) {
    case ControlState::enabled: return row.enabled;
    case ControlState::disabled: return !row.enabled;
    case ControlState::visible: return row.visible;
    case ControlState::hidden: return !row.visible;
    case ControlState::checked: return row.check.value_or(BST_UNCHECKED) == BST_CHECKED;
    default: return row.check.value_or(BST_UNCHECKED) != BST_CHECKED;
  }
}

std::string control_state(const user::ControlRow& row) {
  return "the control is " + std::string(row.enabled ? "enabled" : "disabled") + ", " +
         (row.visible ? "visible" : "hidden") +
         (row.check ? (*row.check == BST_CHECKED ? ", checked" : ", unchecked") : "");
}

std::string size_text(const RECT& rect) {
  return std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

std::string point_text(LONG x, LONG y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

bool named(const user::ControlRow& row, const ControlName& control) {
  if (const int* id = std::get_if<int>(&control)) return row.id == *id;
  return same_label(row.display, std::get<std::string>(control));
}

}  // namespace

// nullopt when the top-level window's top-left corner is where centring it on its desktop's screen
// puts it, as integer halves give it; else where it is and where it would be.
std::optional<std::string> Expectations::off_centre(HWND hwnd) {
  const user::Window* window = stage_.machine->extension<user::WindowManager>().window(hwnd);
  if (!window || !window->desktop || !window->desktop->desktop_window) return std::string("the window is gone");
  const RECT& screen = window->desktop->desktop_window->rect;
  const RECT& own = window->rect;
  const LONG x = ((screen.right - screen.left) - (own.right - own.left)) / 2;
  const LONG y = ((screen.bottom - screen.top) - (own.bottom - own.top)) / 2;
  if (own.left == x && own.top == y) return std::nullopt;
  return "the " + size_text(own) + " window's top-left corner is at " + point_text(own.left, own.top) +
         "; centred on the " + size_text(screen) + " screen it would be at " + point_text(x, y);
}

std::optional<std::string> Expectations::window(const Command&, const ExpectWindow& args) {
  const DWORD session = args.session.value_or(stage_.console());
  for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop)) {
    if (row.title != args.title) continue;
    if (!args.with_text.empty() && !has_control_text(*stage_.user, row.hwnd, args.with_text)) continue;
    if (args.state == WindowState::absent) return "the window is there";
    if (args.state == WindowState::visible && !row.visible) return "the window is hidden";
    if (args.state == WindowState::hidden && row.visible) return "the window is visible";
    if (args.topmost && !row.topmost) return "the window is not topmost";
    if (args.centred) return off_centre(row.hwnd);
    return std::nullopt;
  }
  if (args.state == WindowState::absent) return std::nullopt;
  return "no such window in session " + std::to_string(session) + "; the windows are:" + window_list(stage_, session);
}

std::optional<std::string> Expectations::dialog(const Command&, const ExpectDialog& args) {
  const DWORD session = args.session.value_or(stage_.console());
  const std::string wanted = std::string("system:") + icon_of(args.icon);
  std::string shown;
  bool found = false;
  for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop)) {
    if (row.title != args.title || row.class_name != "#32770" || !row.visible) continue;
    found = true;
    for (const user::ControlRow& control : stage_.user->controls(row.hwnd)) {
      if (control.icon == wanted) return std::nullopt;
      if (!control.icon.empty()) shown += (shown.empty() ? "" : ", ") + control.icon;
    }
  }
  if (!found) return "no dialog " + quote(args.title) + " on screen; the windows are:" + window_list(stage_, session);
  return "the dialog shows " + (shown.empty() ? std::string("no icon") : "the icons " + shown);
}

std::optional<std::string> Expectations::message(const Command&, const ExpectMessage& args) {
  const DWORD session = args.session.value_or(stage_.console());
  for (const user::MessageBoxRecord& box : user::message_boxes(*stage_.machine))
    if (on_screen(*stage_.machine, box) && box.session_id == session && shows(args, box)) return std::nullopt;
  return "the messages on screen are:" + message_list(stage_, session);
}

std::optional<std::string> Expectations::no_message(const Command&, const ExpectNoMessage& args) {
  const DWORD session = args.session.value_or(stage_.console());
  for (const user::MessageBoxRecord& box : user::message_boxes(*stage_.machine)) {
    if (!on_screen(*stage_.machine, box) || box.session_id != session) continue;
    if (args.containing.empty() || box.text.find(args.containing) != std::string::npos)
      return "on screen: " + quote(box.caption) + " " + quote(box.text);
  }
  return std::nullopt;
}

// Found without failing, so that `wait until` can wait for it.
std::optional<std::string> Expectations::control(const Command&, const ExpectControl& args) {
  const DWORD session = args.session.value_or(stage_.console());
  user::SimulatedUser& user = *stage_.user;
  HWND window = nullptr;
  if (args.window) {
    if (!user.has_window(session, *args.window)) return "no window " + quote(*args.window) + " on screen";
    window = user.find_window(session, *args.window);
  } else {
    window = user.current_message_box(session);
    for (const user::WindowRow& row : user.windows(session, kDefaultDesktop))
      if (!window && row.visible && row.class_name == "#32770") window = row.hwnd;
    if (!window) return std::string("no dialog on screen");
  }
  std::string there;
  for (const user::ControlRow& row : user.controls(window)) {
    if (named(row, args.control)) return in_state(row, args.state) ? std::nullopt : std::optional(control_state(row));
    if (!row.display.empty()) there += "\n    " + quote(without_ampersand(row.display)) + " #" + std::to_string(row.id);
  }
  return "no such control in " + quote(user.window(window).title) + "; the controls are:" +
         (there.empty() ? " none" : there);
}

std::optional<std::string> Expectations::count(const Command& c, const ExpectCount& args) {
  const DWORD session = args.session.value_or(stage_.console());
  Machine& m = *stage_.machine;
  if (args.processes) need_built(c, m, args.name);
  size_t found = 0;
  if (args.processes) {
    for (Process* process : m.processes())
      if (!process->exited() && (!args.session || process->session_id() == *args.session) &&
          lower(process->image_name()) == lower(args.name))
        ++found;
  } else {
    for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop))
      if (row.title == args.name) ++found;
  }
  if (found == args.count) return std::nullopt;
  return "there " + std::string(found == 1 ? "is " : "are ") + std::to_string(found);
}

}  // namespace ambrix::sim::runner

// The runner's expectations of what is on screen: windows, message boxes, controls, and how many
// windows or processes there are.
#include "runner_lookup.h"
#include "runner_parts.h"
#include "user32/msgbox.h"
#include "user32/window_manager.h"
#include "user32/winhelp.h"

namespace ambrix::sim::runner {

namespace {

// The message box record's name for the icon a scenario names: the words the output uses
// (`error`, `warning`, `information`, `question`), or the Windows names of the first two (`hand`,
// `exclamation`).
const char* icon_of(const std::string& word) {
  if (word == "hand" || word == "error") return "error";
  if (word == "exclamation" || word == "warning") return "warning";
  // A word not matched above, `question` among them, ends up as "question".
  return word == "information" ? "information" : "question";
}

// The text must match, wholly or in part as the scenario asks; a caption or an icon narrows the
// match further only if one was given.
bool shows(const ExpectMessage& args, const user::MessageBoxRecord& box) {
  const bool text_ok = args.contains ? box.text.find(args.text) != std::string::npos : box.text == args.text;
  if (!text_ok) return false;
  if (args.caption && box.caption != *args.caption) return false;
  return !args.icon || box.icon == icon_of(*args.icon);
}

bool has_control_text(user::SimulatedUser& user, HWND window, const std::string& text) {
  // Either of a control's two texts may match, and each must match in full, not in part.
  for (const user::ControlRow& control : user.controls(window))
    if (control.display == text || control.text == text) return true;
  return false;
}

// Only combo boxes count as lists here. The name is lowered first because Windows class names do
// not depend on case.
bool is_list(const user::ControlRow& row) { return lower(row.class_name) == "combobox"; }

// The item a list shows as selected, or none.
std::optional<std::string> selected_item(const user::ControlRow& row) {
  // A combo box without a selection reports -1 (CB_ERR). An index past the end counts as no
  // selection too: with three items, index 3 gives none, so the access below stays in range.
  if (row.selection < 0 || static_cast<size_t>(row.selection) >= row.items.size()) return std::nullopt;
  return row.items[static_cast<size_t>(row.selection)];
}

bool in_state(const user::ControlRow& row, ControlState state, const std::optional<std::string>& selected) {
  switch (state) {
    // Both sides are optional, and two empty ones are equal: expecting no selection holds when
    // nothing is selected.
    case ControlState::selected: return selected_item(row) == selected;
    case ControlState::enabled: return row.enabled;
    case ControlState::disabled: return !row.enabled;
    case ControlState::visible: return row.visible;
    case ControlState::hidden: return !row.visible;
    // A control without a check state is treated as unchecked. The default case is the exact
    // opposite of this one, so an indeterminate box also counts as not checked.
    case ControlState::checked: return row.check.value_or(BST_UNCHECKED) == BST_CHECKED;
    default: return row.check.value_or(BST_UNCHECKED) != BST_CHECKED;
  }
}

std::string control_state(const user::ControlRow& row) {
  // Describes the whole control, not just the state asked about. The check mark is mentioned for
  // controls that have a check state, and the selection and items for lists.
  std::string text = "the control is " + std::string(row.enabled ? "enabled" : "disabled") + ", " +
                     (row.visible ? "visible" : "hidden") +
                     (row.check ? (*row.check == BST_CHECKED ? ", checked" : ", unchecked") : "");
  if (is_list(row)) {
    const auto item = selected_item(row);
    std::vector<std::string> items;
    for (const std::string& each : row.items) items.push_back(quote(each));
    text += ", " + (item ? "with " + quote(*item) + " selected" : std::string("with nothing selected")) +
            "; its items are: " + (items.empty() ? std::string("none") : listed(items));
  }
  return text;
}

std::string help_command_text(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "context";
    case HELP_QUIT: return "quit";
    case HELP_CONTENTS: return "contents";
    case HELP_CONTEXTMENU: return "context-menu";
    case HELP_WM_HELP: return "wm-help";
    // Other commands keep their number: HELP_FINDER, which is 11, reads "command 11".
    default: return "command " + std::to_string(command);
  }
}

std::string describe_request(const WinHelpRequest& request) {
  std::string text = "the newest request (" + request.process_image + ", at " + format_ms(request.time_ms) +
                     ") names " + (request.has_file ? quote(request.file) : std::string("no file")) + " with " +
                     help_command_text(request.command);
  if (!request.help_ids.empty()) {
    text += " and ids";
    // The ids come in pairs, so the loop takes two at a time and leaves out an odd one at the end:
    // of 5, 100, 0 it prints "5,100".
    for (size_t i = 0; i + 1 < request.help_ids.size(); i += 2)
      text += " " + std::to_string(request.help_ids[i]) + "," + std::to_string(request.help_ids[i + 1]);
  }
  return text;
}

// Accepts the full path or its last parts, without regard to case. "app.hlp" matches
// "C:\Help\app.hlp" but not "C:\Help\myapp.hlp", since a backslash must stand before the match.
// The size test comes first and keeps both the comparison and the look at that preceding character
// inside the string.
bool names_file(const WinHelpRequest& request, const std::string& file) {
  const std::string have = lower(request.file);
  const std::string want = lower(file);
  return request.has_file && (have == want || (have.size() > want.size() &&
                                               have.compare(have.size() - want.size(), want.size(), want) == 0 &&
                                               have[have.size() - want.size() - 1] == '\\'));
}

bool holds_pair(const WinHelpRequest& request, const std::pair<uint32_t, uint32_t>& pair) {
  // Steps by two so that a pair is not found across a boundary: in 1, 10, 2, 20 the pair 1,10 is
  // there, but 10,2 is not.
  for (size_t i = 0; i + 1 < request.help_ids.size(); i += 2)
    if (request.help_ids[i] == pair.first && request.help_ids[i + 1] == pair.second) return true;
  return false;
}

std::string size_text(const RECT& rect) {
  // A RECT's right and bottom edges lie outside it, so the plain difference is the size: 0 to 1024
  // is 1024 wide.
  return std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

std::string point_text(LONG x, LONG y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

}  // namespace

// nullopt when the top-level window's top-left corner is where centring it on its desktop's screen
// puts it, as integer halves give it; else where it is and where it would be.
std::optional<std::string> Expectations::off_centre(HWND hwnd) {
  const user::Window* window = stage_.machine->extension<user::WindowManager>().window(hwnd);
  // The tests run from left to right, so each pointer is known to be valid before the next one is
  // read through it.
  if (!window || !window->desktop || !window->desktop->desktop_window) return std::string("the window is gone");
  const RECT& screen = window->desktop->desktop_window->rect;
  const RECT& own = window->rect;
  // The division drops the fraction: a 401x200 window on a 1024x768 screen belongs at x = 623 / 2
  // = 311 and y = 568 / 2 = 284. A window larger than the screen gives a negative corner, rounded
  // towards zero: a width of 1027 gives -3 / 2 = -1.
  const LONG x = ((screen.right - screen.left) - (own.right - own.left)) / 2;
  const LONG y = ((screen.bottom - screen.top) - (own.bottom - own.top)) / 2;
  if (own.left == x && own.top == y) return std::nullopt;
  return "the " + size_text(own) + " window's top-left corner is at " + point_text(own.left, own.top) +
         "; centred on the " + size_text(screen) + " screen it would be at " + point_text(x, y);
}

// The first window with the title, and with the control text if one is given, decides the answer;
// later windows of the same title are not looked at. Its state and topmost flag are tested before
// centring.
std::optional<std::string> Expectations::window(const Command&, const ExpectWindow& args) {
  const DWORD session = args.session.value_or(stage_.console());
  for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop)) {
    if (row.title != args.title) continue;
    if (!args.with_text.empty() && !has_control_text(*stage_.user, row.hwnd, args.with_text)) continue;
    if (args.state == WindowState::absent) return "the window is there";
    if (args.state == WindowState::visible && !row.visible) return "the window is hidden";
    if (args.state == WindowState::hidden && row.visible) return "the window is visible";
    if (args.topmost && !row.topmost) return "the window is not topmost";
    // Comes last because off_centre gives the complete answer, nullopt included, for a window that
    // has passed the other tests.
    if (args.centred) return off_centre(row.hwnd);
    return std::nullopt;
  }
  // No window matched, which is exactly what an expectation of absence wants.
  if (args.state == WindowState::absent) return std::nullopt;
  return "no such window in session " + std::to_string(session) + "; the windows are:" + window_list(stage_, session);
}

std::optional<std::string> Expectations::dialog(const Command&, const ExpectDialog& args) {
  const DWORD session = args.session.value_or(stage_.console());
  // A control's icon is compared in its "system:" form, so both `hand` and `error` look for
  // "system:error".
  const std::string wanted = std::string("system:") + icon_of(args.icon);
  std::string shown;
  bool found = false;
  for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop)) {
    // "#32770" is the class of Windows dialogs, which leaves out ordinary windows with the same
    // title; hidden dialogs do not count either.
    if (row.title != args.title || row.class_name != "#32770" || !row.visible) continue;
    found = true;
    for (const user::ControlRow& control : stage_.user->controls(row.hwnd)) {
      // One matching icon in one of the dialogs with this title is enough. The icons passed over
      // on the way are collected for the report.
      if (control.icon == wanted) return std::nullopt;
      if (!control.icon.empty()) shown += (shown.empty() ? "" : ", ") + control.icon;
    }
  }
  // A missing dialog and a dialog with the wrong icon get different answers, hence the separate
  // flag: an empty icon list alone could mean either.
  if (!found) return "no dialog " + quote(args.title) + " on screen; the windows are:" + window_list(stage_, session);
  return "the dialog shows " + (shown.empty() ? std::string("no icon") : "the icons " + shown);
}

std::optional<std::string> Expectations::message(const Command&, const ExpectMessage& args) {
  const DWORD session = args.session.value_or(stage_.console());
  // The records are not limited to boxes now on screen, so that is tested here along with the
  // session.
  for (const user::MessageBoxRecord& box : user::message_boxes(*stage_.machine))
    if (on_screen(*stage_.machine, box) && box.session_id == session && shows(args, box)) return std::nullopt;
  return "the messages on screen are:" + message_list(stage_, session);
}

std::optional<std::string> Expectations::no_message(const Command&, const ExpectNoMessage& args) {
  const DWORD session = args.session.value_or(stage_.console());
  for (const user::MessageBoxRecord& box : user::message_boxes(*stage_.machine)) {
    if (!on_screen(*stage_.machine, box) || box.session_id != session) continue;
    // Without a text to look for, a single message box on screen in the session breaks the
    // expectation.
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
    // Without a window name the current message box is preferred; failing that, the first visible
    // dialog in the list is used. The `!window` test in the loop keeps a later dialog from
    // replacing the one already chosen.
    window = user.current_message_box(session);
    for (const user::WindowRow& row : user.windows(session, kDefaultDesktop))
      if (!window && row.visible && row.class_name == "#32770") window = row.hwnd;
    if (!window) return std::string("no dialog on screen");
  }
  const std::optional<user::ControlRow> row = find_reachable(stage_, window, args.control);
  if (!row)
    return "no such control in " + quote(user.window(window).title) +
           "; the controls are:" + control_list(reachable_controls(stage_, window));
  // Asked before in_state, so that the report names the control's class rather than describe a
  // selection it cannot have.
  if (args.state == ControlState::selected && !is_list(*row))
    return "the control is a " + row->class_name + ", not a list";
  return in_state(*row, args.state, args.selected) ? std::nullopt : std::optional(control_state(*row));
}

std::optional<std::string> Expectations::winhelp(const Command&, const ExpectWinHelp& args) {
  const std::vector<WinHelpRequest>& requests = winhelp_log(*stage_.machine).requests();
  if (requests.empty()) return std::string("no program has asked WinHelp for anything");
  // Only the newest request counts: an earlier one that would have matched does not satisfy the
  // expectation. The test for an empty log must come first, as back() needs an element.
  const WinHelpRequest& newest = requests.back();
  bool holds = names_file(newest, args.file) && (!args.command || newest.command == *args.command);
  // Each pair must be in the request, in whatever order; further pairs in the request do no harm.
  for (const auto& pair : args.ids) holds = holds && holds_pair(newest, pair);
  if (holds) return std::nullopt;
  return describe_request(newest);
}

std::optional<std::string> Expectations::count(const Command&, const ExpectCount& args) {
  // The default to the console session applies to windows. Processes are counted across sessions
  // unless one is given, and trace lines have no session test.
  const DWORD session = args.session.value_or(stage_.console());
  Machine& m = *stage_.machine;
  size_t found = 0;
  if (args.trace) {
    // The runner's own lines are left out, since the command being checked would otherwise count
    // itself.
    for (const std::string& line : m.trace().lines())
      if (line.find(args.name) != std::string::npos && line.find(" runner: line ") == std::string::npos) ++found;
  } else if (args.processes) {
    for (Process* process : m.processes())
      if (!process->exited() && (!args.session || process->session_id() == *args.session) &&
          lower(process->image_name()) == lower(args.name))
        ++found;
  } else {
    // Hidden windows count too, because visibility is not tested here.
    for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop))
      if (row.title == args.name) ++found;
  }
  if (found == args.count) return std::nullopt;
  return "there " + std::string(found == 1 ? "is " : "are ") + std::to_string(found);
}

}  // namespace ambrix::sim::runner

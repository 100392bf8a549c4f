// The runner's acts: what the simulated user does on the console's screen (the Start menu, buttons,
// check boxes, lists, typing, keys, message boxes, close boxes) and the settings applet it would
// open, which is not built yet.
#include <algorithm>

#include "runner_lookup.h"
#include "runner_parts.h"
#include "shell/shell.h"
#include "user32/msgbox.h"

namespace ambrix::sim::runner {

namespace {

int button_id(AnswerButton button) {
  switch (button) {
    case AnswerButton::ok: return IDOK;
    case AnswerButton::cancel: return IDCANCEL;
    case AnswerButton::yes: return IDYES;
    default: return IDNO;
  }
}

user::Key key_of(KeyName key) {
  return key == KeyName::enter ? user::Key::enter : key == KeyName::escape ? user::Key::escape : user::Key::tab;
}

// Does the act on the shell's Start menu; what it did, or "" when the shell did not carry it out.
std::string act_on_start_menu(const Command& c, shell::Shell& explorer, DWORD session, StartMenuAction action) {
  const bool needs_menu = action == StartMenuAction::undock || action == StartMenuAction::hide_undock;
  if (needs_menu && !explorer.start_menu(session))
    failed(c, "the shell has no Start menu: it was removed (`startmenu recreate` or `open` builds one)");
  switch (action) {
    case StartMenuAction::open: {
      const bool built = !explorer.start_menu(session);
      if (!explorer.open_start_menu(session)) return "";
      return built ? "the shell builds its Start menu anew and opens it" : "the Start menu is open";
    }
    case StartMenuAction::close:
      return explorer.close_start_menu(session) ? "the Start menu is closed" : "";
    case StartMenuAction::undock:
      if (!explorer.undock_button_shown(session))
        failed(c, "the Start menu has no undock button to click: the shell hides it (no program has shown it)");
      return explorer.click_undock_button(session)
                 ? "Undock Computer is clicked: the Start menu closes and the taskbar gets the undock command"
                 : "";
    case StartMenuAction::recreate:
      if (!explorer.rebuild_start_menu(session)) return "";
      return std::string("the shell builds its Start menu anew; the undock button is ") +
             (explorer.undock_button_shown(session) ? "shown" : "hidden");
    case StartMenuAction::remove:
      return explorer.remove_start_menu(session) ? "the shell throws its Start menu away and builds none" : "";
    default:
      return explorer.hide_undock_button(session) ? "the shell hides the undock button" : "";
  }
}

}  // namespace

void Acts::start_menu(const Command& c, const StartMenu& args) {
  Machine& m = stage_.need_booted(c);
  shell::Shell& explorer = shell::shell(m);
  const DWORD session = stage_.console();
  if (!explorer.session(session))
    error(c, "no shell runs in the console session (session " + std::to_string(session) +
                 "): nobody is logged on there, or the machine has no explorer.exe");
  const std::string what = act_on_start_menu(c, explorer, session, args.action);
  if (what.empty()) error(c, "the shell of session " + std::to_string(session) + " did not carry this out");
  m.trace_event("runner: " + what);
  stage_.print(stage_.stamp(m.now_ms()) + "   " + what);
}

// ---- windows and controls -------------------------------------------------------------------------

void Acts::click(const Command& c, const Click& args) {
  stage_.need_running(c);
  const HWND window = target_window(c, args.window);
  const int* id = std::get_if<int>(&args.button);
  const int button = id ? *id : control_by_text(c, window, std::get<std::string>(args.button));
  if (!stage_.user->click_button(window, button)) failed(c, "the button is disabled");
}

void Acts::check(const Command& c, const CheckBox& args) {
  stage_.need_running(c);
  const HWND window = target_window(c, args.window);
  if (!stage_.user->set_check(window, control_by_text(c, window, args.label), args.checked))
    failed(c, "the check box is disabled");
}

void Acts::select(const Command& c, const Select& args) {
  stage_.need_running(c);
  const HWND window = target_window(c, args.window);
  if (!stage_.user->choose_item(window, args.list_id, args.item)) failed(c, "the list is disabled");
}

void Acts::type(const Command& c, const Type& args) {
  stage_.need_running(c);
  const HWND window = target_window(c, args.window);
  int id = args.edit_id.value_or(0);
  if (!args.edit_id) {
    if (!stage_.user->focus_in(window))
      failed(c, "no edit box has the focus in " + quote(stage_.user->window(window).title) + ": say `in #ID`");
    if (const auto focused = edit_box(window, args)) id = focused->id;
  }
  if (!stage_.user->type_text(window, id, args.text)) failed(c, "the edit box is disabled");
}

// Only looks: the act itself finds the window and the edit box again, and fails where they are not.
std::string Acts::shown(const Command& c, const Type& args) {
  if (!stage_.machine || !stage_.booted || !stage_.user) return c.source;
  const HWND window = find_target(args.window);
  const std::optional<user::ControlRow> edit = window ? edit_box(window, args) : std::nullopt;
  if (!edit || lower(edit->class_name) != "edit" || !(edit->style & ES_PASSWORD)) return c.source;
  std::string line = "type \"****\"";
  if (args.edit_id) line += " in #" + std::to_string(*args.edit_id);
  if (args.window) line += " in " + quote(*args.window);
  return line;
}

void Acts::key(const Command& c, const KeyPress& args) {
  stage_.need_running(c);
  stage_.user->press(target_window(c, args.window), key_of(args.key));
}

void Acts::answer(const Command& c, const Answer& args) {
  stage_.need_running(c);
  const DWORD screen = stage_.console();
  const HWND box = stage_.user->current_message_box(screen);
  if (!box) failed(c, "no message box on screen to answer; the windows are:\n" + window_list(stage_, screen));
  const int id = button_id(args.button);
  const user::MessageBoxRecord* record = user::message_box_record(*stage_.machine, box);
  if (record && std::find(record->button_ids.begin(), record->button_ids.end(), id) == record->button_ids.end()) {
    std::vector<std::string> there;
    for (const std::string& label : record->buttons) there.push_back(lower(label));
    failed(c, "the message box " + quote(record->text) + " has no " + word_of(kAnswerButtons, args.button) +
                  " button; it has: " + listed(there));
  }
  stage_.user->answer(box, id);
}

void Acts::close(const Command& c, const Close& args) {
  stage_.need_running(c);
  const DWORD screen = stage_.console();
  if (!stage_.user->has_window(screen, args.title))
    failed(c, "no window " + quote(args.title) + " on screen; the windows are:" + window_list(stage_, screen));
  if (!stage_.user->close(stage_.user->find_window(screen, args.title)))
    failed(c, "the window " + quote(args.title) + " cannot be closed now");
}

void Acts::control_panel(const Command& c, const ControlPanel&) {
  not_available(c, "the settings applet is not built");
}

void Acts::page(const Command& c, const Page&) { not_available(c, "the settings applet is not built"); }

// The window an act without `in "WINDOW"` goes to: the newest message box, else the topmost
// visible dialog, else the topmost visible window of the console.
HWND Acts::target_window(const Command& c, const std::optional<std::string>& window) {
  if (const HWND found = find_target(window)) return found;
  const DWORD screen = stage_.console();
  if (window) failed(c, "no window " + quote(*window) + " on screen; the windows are:" + window_list(stage_, screen));
  failed(c, "no window on screen to act on");
}

// target_window's window, or null.
HWND Acts::find_target(const std::optional<std::string>& window) {
  const DWORD screen = stage_.console();
  if (window) return stage_.user->has_window(screen, *window) ? stage_.user->find_window(screen, *window) : nullptr;
  if (HWND box = stage_.user->current_message_box(screen)) return box;
  const auto rows = stage_.user->windows(screen, kDefaultDesktop);
  for (const user::WindowRow& row : rows)
    if (row.visible && row.class_name == "#32770") return row.hwnd;
  for (const user::WindowRow& row : rows)
    if (row.visible) return row.hwnd;
  return nullptr;
}

// The control `type` goes to in `window`: the one with its #ID, else the one with the focus; none
// when there is no such control.
std::optional<user::ControlRow> Acts::edit_box(HWND window, const Type& args) {
  const HWND focus = args.edit_id ? nullptr : stage_.user->focus_in(window);
  for (const user::ControlRow& row : stage_.user->controls(window))
    if (args.edit_id ? row.id == *args.edit_id : focus && row.hwnd == focus) return row;
  return std::nullopt;
}

int Acts::control_by_text(const Command& c, HWND window, const std::string& text) {
  std::string there;
  for (const user::ControlRow& row : stage_.user->controls(window)) {
    if (same_label(row.display, text)) return row.id;
    if (!row.display.empty()) there += "\n    " + quote(without_ampersand(row.display)) + " #" + std::to_string(row.id);
  }
  failed(c, "no control " + quote(text) + " in " + quote(stage_.user->window(window).title) +
                "; the controls are:" + (there.empty() ? " none" : there));
}

}  // namespace ambrix::sim::runner

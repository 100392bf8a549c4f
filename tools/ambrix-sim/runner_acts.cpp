// The runner's acts: what the simulated user does on the console's screen (the Start menu, buttons,
// check boxes, lists, typing, keys, message boxes, close boxes), the Control Panel it opens, the
// property sheet pages it switches, and What's This help on a control.
#include <algorithm>

#include "comctl32/property_sheet.h"
#include "comctl32/tab_control.h"
#include "machine/filesystem.h"
#include "runner_lookup.h"
#include "runner_parts.h"
#include "shell/shell.h"
#include "shell32/control_panel.h"
#include "user32/automation.h"
#include "user32/message_queue.h"
#include "user32/msgbox.h"
#include "user32/window_manager.h"
#include "winlogon/session_manager.h"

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

// A control is acted on in the dialog that holds it: in a property sheet, the current page.
void Acts::click(const Command& c, const Click& args) {
  stage_.need_running(c);
  const user::ControlRow button = need_reachable(stage_, c, target_window(c, args.window), args.button);
  if (!stage_.user->click_button(button.parent, button.id)) failed(c, "the button is disabled");
}

void Acts::check(const Command& c, const CheckBox& args) {
  stage_.need_running(c);
  const user::ControlRow box = need_reachable(stage_, c, target_window(c, args.window), args.label);
  if (!stage_.user->set_check(box.parent, box.id, args.checked)) failed(c, "the check box is disabled");
}

void Acts::select(const Command& c, const Select& args) {
  stage_.need_running(c);
  const user::ControlRow list = need_reachable(stage_, c, target_window(c, args.window), args.list_id);
  if (!stage_.user->choose_item(list.parent, list.id, args.item)) failed(c, "the list is disabled");
}

void Acts::type(const Command& c, const Type& args) {
  stage_.need_running(c);
  const HWND window = target_window(c, args.window);
  if (!args.edit_id && !stage_.user->focus_in(window))
    failed(c, "no edit box has the focus in " + quote(stage_.user->window(window).title) + ": say `in #ID`");
  const std::optional<user::ControlRow> edit = edit_box(window, args);
  if (!edit) need_reachable(stage_, c, window, args.edit_id.value_or(0));
  if (!stage_.user->type_text(edit ? edit->parent : window, edit ? edit->id : 0, args.text))
    failed(c, "the edit box is disabled");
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

// control.exe as the console's user, or as USER in USER's session: with the applet file, the
// applet opens; without, the Control Panel folder.
void Acts::control_panel(const Command& c, const ControlPanel& args) {
  Machine& m = stage_.need_booted(c);
  std::string file;
  if (!args.applet.empty()) {
    file = args.applet + ".cpl";
    const Image* applet = m.resolve_image(file, kSystemDirectory, nullptr);
    if (!applet) error(c, "the applet file " + file + " is not on this machine");
    // A bare name is taken from the system folder; elsewhere the Control Panel is given the path.
    if (lower(applet->directory()) != lower(kSystemDirectory)) file = quote(applet->path);
  }
  const LoggedOn user = need_logged_on(stage_, c, args.account);
  if (!m.find_image(control_panel::kControlPath)) error(c, "the machine has no control.exe");
  ProcessStart start;
  start.command_line = quote(control_panel::kControlPath) + (file.empty() ? "" : " " + file);
  start.session_id = user.session;
  start.account = user.account;
  const ProcessStartResult result = m.start_process(start);
  if (!result.process) error(c, "control.exe could not start: error " + std::to_string(result.error));
  m.settle();
}

// The topmost visible property sheet of the console, or the sheet WINDOW.
HWND Acts::find_sheet(const Command& c, const std::optional<std::string>& window) {
  Machine& m = *stage_.machine;
  const DWORD screen = stage_.console();
  if (window) {
    const HWND found = target_window(c, window);
    if (!comctl::Sheet::of(m, found)) failed(c, "the window " + quote(*window) + " is not a property sheet");
    return found;
  }
  for (const user::WindowRow& row : stage_.user->windows(screen, kDefaultDesktop))
    if (row.visible && comctl::Sheet::of(m, row.hwnd)) return row.hwnd;
  failed(c, "no property sheet on screen; the windows are:" + window_list(stage_, screen));
}

// A click on the sheet's tab: the tab control asks the sheet (TCN_SELCHANGING, which the current
// page may refuse with PSN_KILLACTIVE) and then tells it (TCN_SELCHANGE).
void Acts::page(const Command& c, const Page& args) {
  Machine& m = stage_.need_running(c);
  const HWND hwnd = find_sheet(c, args.window);
  const comctl::Sheet* sheet = comctl::Sheet::of(m, hwnd);
  const std::string title = stage_.user->window(hwnd).title;
  std::vector<std::string> tabs;
  int index = -1;
  for (size_t i = 0; i < sheet->page_count(); ++i) {
    tabs.push_back(quote(sheet->page_title(i)));
    if (index < 0 && same_label(sheet->page_title(i), args.title)) index = static_cast<int>(i);
  }
  if (index < 0) failed(c, "the sheet " + quote(title) + " has no page " + quote(args.title) + "; its tabs are: " + listed(tabs));
  auto& manager = m.extension<user::WindowManager>();
  const HWND tab_hwnd = stage_.user->control_handle(hwnd, comctl::Sheet::kTabId);
  user::Window* tab = manager.window(tab_hwnd);
  const comctl::TabControl* tabs_state = tab ? comctl::tab_control_state(*tab) : nullptr;
  if (!tabs_state) failed(c, "the sheet " + quote(title) + " has no tab control");
  if (!stage_.user->control(hwnd, comctl::Sheet::kTabId).enabled || !stage_.user->window(hwnd).enabled)
    failed(c, "the sheet " + quote(title) + " is disabled");
  const RECT r = tabs_state->item_rect(index);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  m.trace_event("user: click the tab " + quote(sheet->page_title(static_cast<size_t>(index))) + " of " + quote(title));
  user::focus_link::clicked(m, tab_hwnd);
  for (const UINT message : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_LBUTTONUP)}) {
    user::Window* target = manager.window(tab_hwnd);
    if (!target || !target->thread) break;
    Thread& thread = *target->thread;
    user::focus_link::input_received(m, thread);
    manager.post_input(*target, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, at);
    m.run_until(
        [&] {
          const user::MessageQueue* queue = manager.existing_queue(thread);
          return !queue || queue->input.empty();
        },
        kRequestLimitMs);
  }
  const comctl::Sheet* after = comctl::Sheet::of(m, hwnd);
  if (after && after->current_page() >= 0 && after->current_page() != index)
    stage_.print(stage_.stamp(m.now_ms()) + "   the page " +
                 quote(after->page_title(static_cast<size_t>(after->current_page()))) +
                 " refuses to be left: the sheet stays on it");
}

// The What's This button, then a click on the control: the dialog holding it gets WM_HELP.
void Acts::help(const Command& c, const Help& args) {
  Machine& m = stage_.need_running(c);
  const user::ControlRow control = need_reachable(stage_, c, target_window(c, args.window), args.control_id);
  auto& manager = m.extension<user::WindowManager>();
  user::Window* dialog = manager.window(control.parent);
  if (!dialog || !dialog->thread) failed(c, "the control #" + std::to_string(args.control_id) + " has no dialog");
  HELPINFO& info = help_infos_.emplace_back();
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = control.id;
  info.hItemHandle = reinterpret_cast<HANDLE>(control.hwnd);
  m.trace_event("user: What's This, then a click on #" + std::to_string(control.id) + " of " +
                quote(stage_.user->window(dialog->top_level()->handle).title));
  manager.post(dialog, *dialog->thread, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  m.settle();
}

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
  for (const user::ControlRow& row : reachable_controls(stage_, window))
    if (args.edit_id ? row.id == *args.edit_id : focus && row.hwnd == focus) return row;
  return std::nullopt;
}

}  // namespace ambrix::sim::runner

#include "user32/automation.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "user32/button.h"
#include "user32/builtin_classes.h"
#include "user32/combobox.h"
#include "user32/edit.h"
#include "user32/msgbox.h"
#include "user32/resources.h"
#include "user32/static.h"
#include "user32/window_manager.h"
#include "utf.h"

namespace ambrix::user {

namespace {

constexpr UINT kPacketKey = 0xE7;  // VK_PACKET: a character that has no key of its own

std::string handle_text(HWND hwnd) {
  char text[32];
  snprintf(text, sizeof text, "%p", static_cast<void*>(hwnd));
  return text;
}

std::string class_of(const Window& window) { return window.window_class ? window.window_class->name : "#32769"; }

bool shown(const Window& window) {
  for (const Window* w = &window; w; w = w->is_child() ? w->parent : nullptr)
    if (!w->visible()) return false;
  return true;
}

bool usable(const Window& window) {
  for (const Window* w = &window; w; w = w->is_child() ? w->parent : nullptr)
    if (!w->enabled()) return false;
  return true;
}

bool inside(const Window& window, const Window& top) {
  for (const Window* w = &window; w; w = w->is_child() ? w->parent : nullptr)
    if (w == &top) return true;
  return false;
}

bool same_text(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// One line naming a control: id, class and title.
std::string describe_control(const Window& window) {
  return std::to_string(static_cast<int>(window.id)) + " " + class_of(window) + " \"" + window.text + "\"";
}

void for_each_descendant(const Window& parent, const std::function<void(Window&)>& visit) {
  for (Window* child : parent.children) {
    visit(*child);
    for_each_descendant(*child, visit);
  }
}

std::string describe_controls(const Window& parent, bool buttons_only) {
  std::string list;
  for_each_descendant(parent, [&](Window& child) {
    if (buttons_only && !is_class(child, "Button")) return;
    list += (list.empty() ? "" : ", ") + describe_control(child);
  });
  return list.empty() ? "none" : list;
}

std::string icon_identity(Machine& machine, HICON icon) {
  if (!icon) return "";
  const IconInfo* info = icon_info(machine, icon);
  if (!info) return "invalid";
  if (info->system) return std::string("system:") + (info->system_name ? info->system_name : "?");
  const Image* image = machine.find_image_by_base(info->module);
  const std::string module = image ? image->file_name() : "?";
  return module + ":" + (info->name.is_ordinal ? "#" + std::to_string(info->name.ordinal) : info->name.text);
}

UINT scan_code(UINT vk) {
  switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_SHIFT: return 0x2A;
    case VK_SPACE: return 0x39;
    case VK_UP: return 0x48;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_DOWN: return 0x50;
    default: return 0;
  }
}

LPARAM key_data(UINT vk, bool up) {
  const auto data = static_cast<DWORD>(1 | (scan_code(vk) << 16) | (up ? 0xC0000000u : 0));
  return static_cast<LPARAM>(data);
}

struct KeyStroke {
  UINT vk;
  char character;  // 0: the key types nothing
};

const char* key_name(Key key) {
  switch (key) {
    case Key::enter: return "Enter";
    case Key::escape: return "Escape";
    case Key::tab: return "Tab";
    case Key::shift_tab: return "Shift+Tab";
    case Key::space: return "Space";
    case Key::up: return "Up";
    case Key::down: return "Down";
    case Key::left: return "Left";
    case Key::right: return "Right";
    case Key::backspace: return "Backspace";
  }
  return "?";
}

KeyStroke stroke_of(Key key) {
  switch (key) {
    case Key::enter: return {VK_RETURN, '\r'};
    case Key::escape: return {VK_ESCAPE, '\x1b'};
    case Key::tab:
    case Key::shift_tab: return {VK_TAB, '\t'};
    case Key::space: return {VK_SPACE, ' '};
    case Key::up: return {VK_UP, 0};
    case Key::down: return {VK_DOWN, 0};
    case Key::left: return {VK_LEFT, 0};
    case Key::right: return {VK_RIGHT, 0};
    case Key::backspace: return {VK_BACK, '\b'};
  }
  return {0, 0};
}

// The virtual key a person presses for a typed character.
UINT key_for(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 'A';
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return byte;
  if (c == ' ') return VK_SPACE;
  return kPacketKey;
}

}  // namespace

SimulatedUser::SimulatedUser(Machine& machine, VirtualMs patience_ms) : machine_(machine), patience_ms_(patience_ms) {}

WindowManager& SimulatedUser::manager() const { return machine_.extension<WindowManager>(); }

Window& SimulatedUser::live(HWND hwnd, const char* what) const {
  Window* window = manager().window(hwnd);
  if (!window) {
    std::string there;
    for (Desktop* desktop : manager().desktops())
      there += "\n" + describe_desktop(desktop->session_id, desktop->path());
    throw AutomationError(std::string(what) + ": no window " + handle_text(hwnd) + " on the machine; there are:" +
                          there);
  }
  return *window;
}

std::string SimulatedUser::describe_desktop(DWORD session_id, const std::string& desktop) const {
  std::string text = "session " + std::to_string(session_id) + " " + desktop + ":";
  const std::vector<WindowRow> rows = windows(session_id, desktop);
  for (const WindowRow& row : rows)
    text += "\n  " + handle_text(row.hwnd) + " " + row.class_name + " \"" + row.title + "\" p" +
            std::to_string(row.process_id) + " " + row.image_name + (row.visible ? "" : " (hidden)") +
            (row.enabled ? "" : " (disabled)");
  if (rows.empty()) text += " no windows";
  return text;
}

std::vector<WindowRow> SimulatedUser::windows(DWORD session_id, const std::string& desktop) const {
  std::vector<WindowRow> rows;
  for (Desktop* each : manager().desktops()) {
    if (each->session_id != session_id || !same_text(each->path(), desktop)) continue;
    for (const Window* window : each->top_level) rows.push_back(this->window(window->handle));
  }
  return rows;
}

WindowRow SimulatedUser::window(HWND hwnd) const {
  const Window& window = live(hwnd, "window");
  WindowRow row;
  row.hwnd = window.handle;
  row.class_name = class_of(window);
  row.title = window.text;
  row.process_id = window.process ? window.process->id() : 0;
  row.image_name = window.process ? window.process->image_name() : "";
  row.thread_id = window.thread ? window.thread->id() : 0;
  row.visible = window.visible();
  row.enabled = window.enabled();
  row.topmost = (window.ex_style & WS_EX_TOPMOST) != 0;
  row.owner = window.owner ? window.owner->handle : nullptr;
  return row;
}

bool SimulatedUser::has_window(DWORD session_id, const std::string& title, const std::string& class_name,
                               const std::string& desktop) const {
  for (const WindowRow& row : windows(session_id, desktop))
    if (row.visible && row.title == title && (class_name.empty() || same_text(row.class_name, class_name)))
      return true;
  return false;
}

HWND SimulatedUser::find_window(DWORD session_id, const std::string& title, const std::string& class_name,
                                const std::string& desktop) const {
  for (const WindowRow& row : windows(session_id, desktop))
    if (row.visible && row.title == title && (class_name.empty() || same_text(row.class_name, class_name)))
      return row.hwnd;
  throw AutomationError("no visible window \"" + title + "\"" + (class_name.empty() ? "" : " of class " + class_name) +
                        "; " + describe_desktop(session_id, desktop));
}

ControlRow SimulatedUser::row_of(const Window& window) const {
  ControlRow row;
  row.hwnd = window.handle;
  row.parent = window.parent ? window.parent->handle : nullptr;
  row.id = static_cast<int>(window.id);
  row.class_name = class_of(window);
  row.text = window.text;
  row.display = window.text;
  row.style = window.style;
  row.visible = shown(window);
  row.enabled = window.enabled();
  row.focused = window.thread && focus_link::focus_of(machine_, *window.thread) == window.handle;
  if (const auto* button = control_state<Button>(window)) {
    row.display = without_mnemonic(window.text);
    if (Button::is_check_box(window.style) || Button::is_radio_button(window.style)) row.check = button->check;
    row.icon = icon_identity(machine_, button->icon);
  } else if (const auto* label = control_state<Static>(window)) {
    if (!(window.style & SS_NOPREFIX)) row.display = without_mnemonic(window.text);
    row.icon = icon_identity(machine_, label->icon);
  } else if (const auto* edit = control_state<Edit>(window)) {
    row.display = edit->shown_text();
    row.edit = edit->text;
  } else if (const auto* combo = control_state<ComboBox>(window)) {
    row.display = combo->selected_text();
    for (const auto& item : combo->items) row.items.push_back(item.text);
    row.selection = combo->selection;
  }
  return row;
}

std::vector<ControlRow> SimulatedUser::controls(HWND parent) const {
  std::vector<ControlRow> rows;
  for_each_descendant(live(parent, "controls"), [&](Window& child) { rows.push_back(row_of(child)); });
  return rows;
}

Window& SimulatedUser::find_control(HWND parent, int id) const {
  Window& window = live(parent, "control");
  for (Window* child : window.children)
    if (static_cast<int>(child->id) == id) return *child;
  Window* found = nullptr;
  for_each_descendant(window, [&](Window& child) {
    if (!found && static_cast<int>(child.id) == id) found = &child;
  });
  if (found) return *found;
  throw AutomationError("window \"" + window.text + "\" has no control " + std::to_string(id) +
                        "; its controls: " + describe_controls(window, false));
}

ControlRow SimulatedUser::control(HWND parent, int id) const { return row_of(find_control(parent, id)); }

Window& SimulatedUser::find_button(HWND dialog, const std::string& label) const {
  Window& window = live(dialog, "button");
  Window* found = nullptr;
  for_each_descendant(window, [&](Window& child) {
    if (!found && is_class(child, "Button") && same_text(without_mnemonic(child.text), without_mnemonic(label)))
      found = &child;
  });
  if (found) return *found;
  throw AutomationError("window \"" + window.text + "\" has no button \"" + label +
                        "\"; its buttons: " + describe_controls(window, true));
}

HWND SimulatedUser::focus_in(HWND top_level) const {
  const Window& top = live(top_level, "focus");
  if (!top.thread) return nullptr;
  const Window* focus = manager().window(focus_link::focus_of(machine_, *top.thread));
  return focus && inside(*focus, top) ? focus->handle : nullptr;
}

// Acting -----------------------------------------------------------------------------------------

void SimulatedUser::wait_until_taken(Thread& thread, const std::string& what) {
  const bool taken = machine_.run_until(
      [&] {
        const MessageQueue* queue = manager().existing_queue(thread);
        return !queue || queue->input.empty();
      },
      patience_ms_);
  if (!taken)
    throw AutomationError(what + ": thread t" + std::to_string(thread.id()) + " of p" +
                          std::to_string(thread.process().id()) + " " + thread.process().image_name() +
                          " did not take its input within " + std::to_string(patience_ms_) + " ms\n" +
                          machine_.describe_threads());
}

void SimulatedUser::deliver(Window& target, UINT message, WPARAM wparam, LPARAM lparam) {
  Thread& thread = *target.thread;
  const std::string what = manager().message_name(message) + " to " + handle_text(target.handle);
  focus_link::input_received(machine_, thread);
  manager().post_input(target, message, wparam, lparam);
  wait_until_taken(thread, what);
}

bool SimulatedUser::click_at(Window& target, int x, int y) {
  const HWND hwnd = target.handle;
  machine_.trace_event("user: click " + handle_text(hwnd) + " " + describe_control(target));
  if (!usable(target)) {
    machine_.trace_event("user: the click does nothing, the window is disabled");
    return false;
  }
  focus_link::clicked(machine_, hwnd);
  Window* pressed = manager().window(hwnd);
  if (!pressed) return true;
  deliver(*pressed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  // The window holds the mouse from the press on, so the release goes to it while it lives.
  if (Window* still = manager().window(hwnd)) deliver(*still, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  return true;
}

bool SimulatedUser::click(HWND hwnd) {
  Window& target = live(hwnd, "click");
  if (!shown(target)) throw AutomationError("click: window " + describe_control(target) + " is not visible");
  return click_at(target, (target.rect.right - target.rect.left) / 2, (target.rect.bottom - target.rect.top) / 2);
}

bool SimulatedUser::click_button(HWND dialog, int id) { return click(find_control(dialog, id).handle); }

bool SimulatedUser::click_button(HWND dialog, const std::string& label) {
  return click(find_button(dialog, label).handle);
}

bool SimulatedUser::set_check(HWND dialog, int id, bool checked) {
  Window& box = find_control(dialog, id);
  const auto* button = control_state<Button>(box);
  if (!button || !(Button::is_check_box(box.style) || Button::is_radio_button(box.style)))
    throw AutomationError("control " + describe_control(box) + " is not a check box");
  if ((button->check == BST_CHECKED) == checked) return usable(box);
  return click(box.handle);
}

HWND SimulatedUser::key_target(HWND top_level) const {
  const Window* top = manager().window(top_level);
  if (!top) return nullptr;
  const HWND focus = focus_in(top_level);
  return focus ? focus : top_level;
}

void SimulatedUser::key_event(HWND top_level, UINT message, UINT vk) {
  if (Window* target = manager().window(key_target(top_level)))
    deliver(*target, message, vk, key_data(vk, message == WM_KEYUP));
}

void SimulatedUser::stroke(HWND top_level, UINT vk, const std::string& characters) {
  const HWND target = key_target(top_level);
  Window* window = manager().window(target);
  if (!window) return;
  Thread& thread = *window->thread;
  deliver(*window, WM_KEYDOWN, vk, key_data(vk, false));
  // The characters go where the key went; the release goes to whatever has the focus by then.
  for (char c : characters)
    if (Window* still = manager().window(target))
      deliver(*still, WM_CHAR, static_cast<unsigned char>(c), key_data(vk, false));
  Window* release = manager().window(focus_link::focus_of(machine_, thread));
  if (!release) release = manager().window(top_level);
  if (release) deliver(*release, WM_KEYUP, vk, key_data(vk, true));
}

void SimulatedUser::press(HWND top_level, Key which) {
  const Window& top = live(top_level, "press");
  const KeyStroke key = stroke_of(which);
  machine_.trace_event(std::string("user: press ") + key_name(which) + " on " + handle_text(top_level) + " \"" +
                       top.text + "\"");
  const std::string characters = key.character ? std::string(1, key.character) : std::string();
  if (which == Key::shift_tab) key_event(top_level, WM_KEYDOWN, VK_SHIFT);
  stroke(top_level, key.vk, characters);
  if (which == Key::shift_tab) key_event(top_level, WM_KEYUP, VK_SHIFT);
}

bool SimulatedUser::type_text(HWND dialog, int id, const std::string& text, bool replace) {
  Window& box = find_control(dialog, id);
  if (!control_state<Edit>(box)) throw AutomationError("control " + describe_control(box) + " is not an edit box");
  const HWND edit_hwnd = box.handle;
  const HWND top = box.top_level()->handle;
  if (!click(edit_hwnd)) return false;
  machine_.trace_event("user: type " + std::to_string(text.size()) + " bytes into " + handle_text(edit_hwnd));
  // A person sees one star or letter per character, and erases them one Backspace each.
  if (replace)
    if (const Window* edit = manager().window(edit_hwnd))
      for (size_t i = text::utf8_character_count(control_state<Edit>(*edit)->text); i > 0; --i)
        stroke(top, VK_BACK, "\b");
  for (size_t i = 0; i < text.size();) {
    // One key per character; a character of several bytes comes as one WM_CHAR per byte.
    size_t end = i + 1;
    while (end < text.size() && text::is_continuation_byte(text[end])) ++end;
    stroke(top, key_for(text[i]), text.substr(i, end - i));
    i = end;
  }
  return true;
}

bool SimulatedUser::choose_item(HWND dialog, int id, int index) {
  Window& box = find_control(dialog, id);
  const auto* combo = control_state<ComboBox>(box);
  if (!combo) throw AutomationError("control " + describe_control(box) + " is not a list");
  if (index < 0 || index >= static_cast<int>(combo->items.size()))
    throw AutomationError("list " + describe_control(box) + " has no item " + std::to_string(index) + "; it has " +
                          std::to_string(combo->items.size()));
  if (!shown(box)) throw AutomationError("choose: list " + describe_control(box) + " is not visible");
  const HWND hwnd = box.handle;
  if (!combo->dropped) {
    const POINT field = ComboBox::field_point(box);
    if (!click_at(box, field.x, field.y)) return false;
  }
  Window* still = manager().window(hwnd);
  const auto* list = still ? control_state<ComboBox>(*still) : nullptr;
  if (!list || !list->dropped) return false;
  const POINT item = ComboBox::item_point(*still, index);
  return click_at(*still, item.x, item.y);
}

bool SimulatedUser::choose_item(HWND dialog, int id, const std::string& text) {
  Window& box = find_control(dialog, id);
  const auto* combo = control_state<ComboBox>(box);
  if (!combo) throw AutomationError("control " + describe_control(box) + " is not a list");
  std::string items;
  for (size_t i = 0; i < combo->items.size(); ++i) {
    if (same_text(combo->items[i].text, text)) return choose_item(dialog, id, static_cast<int>(i));
    items += (items.empty() ? "\"" : ", \"") + combo->items[i].text + "\"";
  }
  throw AutomationError("list " + describe_control(box) + " has no item \"" + text + "\"; its items: " +
                        (items.empty() ? "none" : items));
}

bool SimulatedUser::close(HWND top_level) {
  Window& window = live(top_level, "close");
  if (!(window.style & WS_SYSMENU) || window.is_child())
    throw AutomationError("close: window " + handle_text(top_level) + " \"" + window.text + "\" has no close box");
  machine_.trace_event("user: close box of " + handle_text(top_level) + " \"" + window.text + "\"");
  if (!window.enabled() || (window.window_class && (window.window_class->style & CS_NOCLOSE))) {
    machine_.trace_event("user: the close box does nothing");
    return false;
  }
  focus_link::clicked(machine_, top_level);
  if (Window* still = manager().window(top_level))
    deliver(*still, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(still->rect.right - 8, still->rect.top + 8));
  return true;
}

// Message boxes ------------------------------------------------------------------------------------

HWND SimulatedUser::current_message_box(DWORD session_id, const std::string& desktop) const {
  const auto& records = message_boxes(machine_);
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    if (!it->answered && it->session_id == session_id && same_text(it->desktop, desktop) && manager().window(it->hwnd))
      return it->hwnd;
  return nullptr;
}

void SimulatedUser::answer(HWND message_box, int button_id) {
  if (!click_button(message_box, button_id))
    throw AutomationError("answer: message box " + handle_text(message_box) + " does not take the click");
}

void SimulatedUser::answer(HWND message_box, const std::string& label) {
  if (!click_button(message_box, label))
    throw AutomationError("answer: message box " + handle_text(message_box) + " does not take the click");
}

}  // namespace ambrix::user

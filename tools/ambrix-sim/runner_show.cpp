// The runner's `show`: the machine's state printed for a person to read, also under --quiet (the
// windows, message boxes, devices, services, processes, event log, power, what of the suite is
// there, a window's controls, a registry key, the trace).
#include <cstdarg>

#include "advapi32/eventlog.h"
#include "cfgmgr32/device_tree.h"
#include "runner_lookup.h"
#include "runner_parts.h"
#include "runner_suite.h"
#include "user32/window_manager.h"

namespace ambrix::sim::runner {

namespace {

// printf into a string of at most 511 characters.
__attribute__((format(printf, 1, 2))) std::string row(const char* format, ...) {
  char text[512];
  va_list values;
  va_start(values, format);
  vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return text;
}

std::string devices_text(Stage& stage, Machine& m) {
  stage.sim->system();
  std::string text = row("  %-52s %-9s %s\n", "device", "state", "instance id");
  for (const DeviceNode* node : m.extension<DeviceTree>().all_nodes()) {
    int depth = 0;
    for (const DeviceNode* at = node->parent; at; at = at->parent) ++depth;
    const std::string name =
        std::string(2 * depth, ' ') + (node->spec.description.empty() ? "(no description)" : node->spec.description);
    std::string state = to_string(node->state());
    if (node->problem) state += " (problem " + std::to_string(node->problem) + ")";
    text += row("  %-52s %-9s %s\n", name.c_str(), state.c_str(), node->spec.instance_id.c_str());
  }
  return text;
}

std::string windows_text(Stage& stage, Machine& m) {
  std::string text = row("  %-7s %-22s %-10s %-18s %-6s %s\n", "session", "desktop", "handle", "class", "state",
                         "title / process");
  for (user::Desktop* desktop : m.extension<user::WindowManager>().desktops())
    for (const user::WindowRow& w : stage.user->windows(desktop->session_id, desktop->path())) {
      char handle[20];
      snprintf(handle, sizeof handle, "%p", static_cast<void*>(w.hwnd));
      text += row("  %-7u %-22s %-10s %-18s %-6s %s  (%s)\n", desktop->session_id, desktop->path().c_str(), handle,
                  w.class_name.c_str(), w.visible ? "shown" : "hidden", quote(w.title).c_str(), w.image_name.c_str());
    }
  return text;
}

std::string services_text(Machine& m) {
  static const char* const starts[] = {"boot", "system", "automatic", "manual", "disabled"};
  std::string text = row("  %-20s %-14s %-10s %s\n", "name", "state", "start", "image");
  for (const auto& service : m.extension<services::ServiceControlManager>().services()) {
    const DWORD start = service->config.start_type;
    text += row("  %-20s %-14s %-10s %s\n", service->config.name.c_str(),
                service_state_word(service->status.dwCurrentState), start <= 4 ? starts[start] : "?",
                service->config.image_path.c_str());
  }
  return text;
}

std::string processes_text(Machine& m) {
  std::string text = row("  %-6s %-7s %-10s %-9s %s\n", "id", "session", "user", "state", "image");
  for (Process* p : m.processes()) {
    const Account* account = p->token().account;
    const std::string state = p->exited() ? "exit " + std::to_string(p->exit_code()) : "running";
    text += row("  %-6u %-7u %-10s %-9s %s\n", p->id(), p->session_id(), account ? account->name.c_str() : "SYSTEM",
                state.c_str(), p->image().path.c_str());
  }
  return text;
}

std::string messages_text(Machine& m) {
  std::string text;
  for (const user::MessageBoxRecord& box : user::message_boxes(m)) {
    if (!on_screen(m, box)) continue;
    std::string buttons;
    for (const std::string& label : box.buttons) buttons += " [" + label + "]";
    text += "  session " + std::to_string(box.session_id) + ": " + quote(box.caption) + " " + quote(box.text) +
            (box.icon.empty() ? "" : " icon " + box.icon) + buttons + "\n";
  }
  return text.empty() ? "  no message box on screen\n" : text;
}

std::string power_text(Machine& m) {
  const SYSTEM_POWER_STATUS status = m.extension<Power>().status();
  std::string text = "  the machine is " + power_state_word(m) + "\n";
  text += std::string("  AC line: ") +
          (status.ACLineStatus == AC_LINE_ONLINE ? "on" : status.ACLineStatus == AC_LINE_OFFLINE ? "off" : "unknown") +
          "\n";
  if (status.BatteryFlag == BATTERY_FLAG_NO_BATTERY) return text + "  battery: none\n";
  return text + "  battery: " +
         (status.BatteryLifePercent == 255 ? std::string("level unknown")
                                           : std::to_string(status.BatteryLifePercent) + "%") +
         "\n";
}

// Every field of every entry: the strings one a line, the data in hex.
std::string event_log_text(Machine& m) {
  std::string text;
  for (const eventlog::Entry& e : eventlog::event_log(m).entries()) {
    text += row("  #%u %s %s %s: %s, category %u, event 0x%08X (id %u), process %u, thread %u%s\n", e.record_number,
                format_ms(e.time_ms).c_str(), e.log.c_str(), e.source.c_str(), eventlog::type_name(e.type), e.category,
                e.event_id, e.event_id & 0xFFFF, e.process_id, e.thread_id, e.user_sid.empty() ? "" : ", with a user");
    for (const std::string& part : e.strings) text += "      " + quote(part) + "\n";
    if (!e.data.empty()) text += "      data " + hex_bytes(e.data) + "\n";
  }
  return text.empty() ? "  the event log is empty\n" : text;
}

std::string suite_text(Machine& m) {
  std::string text;
  for (const std::string& thing : suite_left(m)) text += "  " + thing + "\n";
  return text.empty() ? "  nothing of the suite is on the machine\n" : text;
}

}  // namespace

void Looks::put(const std::string& text) {
  fputs(text.c_str(), stage_.options.out);
  fflush(stage_.options.out);
}

void Looks::show(const Command&, const Show& args) {
  Machine& m = stage_.need_machine();
  switch (args.what) {
    case ShownState::devices: return put(devices_text(stage_, m));
    case ShownState::windows: return put(windows_text(stage_, m));
    case ShownState::services: return put(services_text(m));
    case ShownState::processes: return put(processes_text(m));
    case ShownState::threads: return put(m.describe_threads(true));
    case ShownState::messages: return put(messages_text(m));
    case ShownState::power: return put(power_text(m));
    case ShownState::event_log: return put(event_log_text(m));
    case ShownState::suite: return put(suite_text(m));
  }
}

// A window's controls: id, class, state and what each shows.
void Looks::show_window(const Command&, const ShowWindow& args) {
  stage_.need_machine();
  const DWORD session = args.session.value_or(stage_.console());
  user::SimulatedUser& user = *stage_.user;
  if (!user.has_window(session, args.title))
    return put("  no window " + quote(args.title) + " in session " + std::to_string(session) +
               "; the windows are:" + window_list(stage_, session) + "\n");
  const HWND window = user.find_window(session, args.title);
  std::string text = "  " + quote(args.title) + " (" + user.window(window).class_name + ")\n";
  for (const user::ControlRow& control : user.controls(window)) {
    text += row("    #%-6d %-10s %-8s %-8s", control.id, control.class_name.c_str(),
                control.visible ? "visible" : "hidden", control.enabled ? "enabled" : "disabled");
    if (control.check) text += *control.check == BST_CHECKED ? " checked  " : " unchecked";
    text += " " + quote(without_ampersand(control.display)) + "\n";
  }
  put(text);
}

// A key with its values and every key below it, indented by depth; walked without recursion, as
// keys may nest thousands deep. A missing key is said in the output: the scenario goes on.
void Looks::show_registry(const Command&, const ShowRegistry& args) {
  const RegistryKeyPtr top = find_key(stage_.need_machine(), args.key);
  if (!top) return put("  no registry key " + args.key + "\n");
  std::string text;
  std::vector<std::pair<const RegistryKey*, size_t>> pending = {{top.get(), 0}};
  while (!pending.empty()) {
    const auto [key, depth] = pending.back();
    pending.pop_back();
    const std::string indent(2 + 2 * depth, ' ');
    text += indent + (depth == 0 ? args.key : "[" + key->name + "]") + "\n";
    for (const RegistryValue& value : key->values)
      text += indent + "  " + (value.name.empty() ? std::string("(default)") : value.name) + " = " +
              describe_value(value) + "\n";
    for (auto it = key->subkeys.rbegin(); it != key->subkeys.rend(); ++it)
      if (!it->second->deleted) pending.emplace_back(it->second.get(), depth + 1);
  }
  put(text);
}

void Looks::show_trace(const Command&, const ShowTrace& args) {
  const auto& lines = stage_.need_machine().trace().lines();
  const size_t count = args.lines ? std::min<size_t>(lines.size(), *args.lines) : lines.size();
  std::string text;
  for (size_t i = lines.size() - count; i < lines.size(); ++i) text += "  " + lines[i] + "\n";
  put(text);
}

}  // namespace ambrix::sim::runner

// What several parts of the runner look up on the machine by the names a scenario gives.
#include "runner_lookup.h"

#include "sim_export.h"

#include <algorithm>
#include <cstring>

#include "comctl32/property_sheet.h"
#include "hardware/ac_adapter.h"
#include "machine/power.h"
#include "machine/registry_text.h"
#include "user32/window_manager.h"
#include "winlogon/session_manager.h"

namespace ambrix::sim::runner {

// The system account counts as unknown even when it is found by name, so a scenario cannot act as
// it through this lookup. error() throws, so the result is never null.
const Account* need_user(const Command& command, Machine& m, const std::string& name) {
  const Account* account = m.find_account(name);
  if (!account || account == &m.system_account())
    error(command, "unknown user " + quote(name) + "; the users are: " + user_names(m));
  return account;
}

// Account and session are returned together so that callers act in the session where that user is
// logged on. The machine must exist when a user is named, as it is used without a test.
LoggedOn need_logged_on(Stage& stage, const Command& command, const std::optional<std::string>& user) {
  if (!user) {
    const Account* at_console = stage.console_user();
    if (!at_console) error(command, "nobody is logged on at the console");
    return {at_console, stage.console()};
  }
  Machine& m = *stage.machine;
  // Comes before the session lookup, so a misspelt name is reported as an unknown user and not as
  // one who is not logged on.
  const Account* account = need_user(command, m, *user);
  const DWORD session = session_manager(m).session_of(account->name);
  if (session == kNoSession) error(command, *user + " is not logged on");
  return {account, session};
}

std::string user_names(Machine& m) {
  std::vector<std::string> names;
  for (const auto& account : m.accounts())
    if (account->kind != AccountKind::system) names.push_back(account->name);
  return listed(names);
}

// The first in the order of the machine's accounts; an empty string tells the caller that there is
// no administrator.
std::string first_administrator(Machine& m) {
  for (const auto& account : m.accounts())
    if (account->kind == AccountKind::administrator) return account->name;
  return "";
}

// The reference is to the notebook's own station, so changes made through it reach the hardware.
// The last line needs no return because error() throws.
notebook::Station& need_station(Stage& stage, const Command& command, const std::string& name) {
  notebook::Notebook& notebook = stage.hardware();
  if (notebook::Station* station = notebook.station(name)) return *station;
  error(command, "unknown station " + quote(name) + "; the stations are: " + station_names(notebook));
}

// The order of the tests matters: the last text is right only because an adapter that is online or
// unplugged has been dealt with before it.
std::string ac_text(notebook::Notebook& notebook) {
  const notebook::AcAdapter& ac = notebook.ac();
  if (ac.online()) return "AC power: on";
  if (!ac.plugged()) return "AC power: off (the adapter is unplugged)";
  return "AC power: off (the adapter is on the docking station, the notebook is not)";
}

// Never returns null: an unknown name ends in error(), which lists the configured names, or "none"
// when there are no services.
services::ServicePtr need_service(const Command& command, Machine& m, const std::string& name) {
  auto& manager = m.extension<services::ServiceControlManager>();
  if (services::ServicePtr service = manager.find(name)) return service;
  std::vector<std::string> names;
  for (const auto& each : manager.services()) names.push_back(each->config.name);
  error(command, "unknown service " + quote(name) + "; the services are: " + (names.empty() ? "none" : listed(names)));
}

const char* service_state_word(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start-pending";
    case SERVICE_STOP_PENDING: return "stop-pending";
    case SERVICE_RUNNING: return "running";
    case SERVICE_CONTINUE_PENDING: return "continue-pending";
    case SERVICE_PAUSE_PENDING: return "pause-pending";
    case SERVICE_PAUSED: return "paused";
    default: return "unknown";
  }
}

std::string power_state_word(Machine& m) {
  Power& power = m.extension<Power>();
  // Asked before the sleep state, so a machine that is powered off reads "off" whatever Power
  // says.
  if (session_manager(m).powered_off()) return "off";
  if (!power.asleep()) return "awake";
  return power.sleep_kind() == SleepKind::standby ? "standby" : "hibernated";
}

// ---- the registry and named objects ---------------------------------------------------------

// The same lookup the exports use: HKLM, HKU, HKCR and HKCC, short or long.
RegistryKeyPtr find_key(Machine& m, const std::string& path) { return find_export_key(m.registry(), path, nullptr).key; }

std::string describe_value(const RegistryValue& value) {
  return registry_value_text(value.type, value.data, RegistryValueSpelling::runner);
}

// Replaces each {NAME} from left to right. If X has the number 49200, "a{X}b" becomes "a49200b"
// and the search goes on at the "b". The machine is needed only once a pair of braces is found, so
// a plain name works without one.
std::string object_name(Stage& stage, const std::string& written) {
  std::string name = written;
  for (size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open)) {
    const size_t close = name.find('}', open);
    // An opening brace that is never closed stays in the name as written.
    if (close == std::string::npos) break;
    // Registering a name that is already registered gives the number it has, so this matches what
    // the programs got for the same message.
    const UINT number =
        stage.need_machine().extension<user::WindowManager>().register_message(name.substr(open + 1, close - open - 1));
    const std::string digits = std::to_string(number);
    name.replace(open, close - open + 1, digits);
    // Steps over the digits just written; open then points at the first character after the
    // replaced part.
    open += digits.size();
  }
  return name;
}

// ---- the screen -------------------------------------------------------------------------------

bool on_screen(Machine& m, const user::MessageBoxRecord& box) {
  return !box.answered && m.extension<user::WindowManager>().window(box.hwnd) != nullptr;
}

// Each row begins with its own line break, so the text can directly follow the colon of an error
// message. Hidden windows are listed too and marked as such.
std::string window_list(Stage& stage, DWORD session) {
  std::string text;
  for (const user::WindowRow& row : stage.user->windows(session, kDefaultDesktop))
    text += "\n    " + quote(row.title) + " (" + row.class_name + ", " + row.image_name +
            (row.visible ? "" : ", hidden") + ")";
  return text.empty() ? " none" : text;
}

// Boxes that were answered or have lost their window are left out, as are those of other sessions.
// The layout is that of window_list().
std::string message_list(Stage& stage, DWORD session) {
  std::string text;
  for (const user::MessageBoxRecord& box : user::message_boxes(*stage.machine))
    if (on_screen(*stage.machine, box) && box.session_id == session)
      text += "\n    " + quote(box.caption) + " " + quote(box.text);
  return text.empty() ? " none" : text;
}

// ---- controls ---------------------------------------------------------------------------------

std::vector<user::ControlRow> reachable_controls(Stage& stage, HWND window) {
  std::vector<user::ControlRow> rows = stage.user->controls(window);
  const comctl::Sheet* sheet = comctl::Sheet::of(*stage.machine, window);
  if (!sheet) return rows;
  std::vector<HWND> hidden_pages;
  // A page may have no window yet, which is why page_window() is tested. With three pages and page
  // 1 current, the windows of pages 0 and 2 are collected.
  for (size_t i = 0; i < sheet->page_count(); ++i)
    if (static_cast<int>(i) != sheet->current_page() && sheet->page_window(i))
      hidden_pages.push_back(sheet->page_window(i));
  const auto& manager = stage.machine->extension<user::WindowManager>();
  std::erase_if(rows, [&](const user::ControlRow& row) {
    // Climbs from the control through its parents up to `window`. A control at any depth inside a
    // hidden page meets that page on the way and is dropped, and so is the page's own dialog; the
    // sheet's own buttons reach `window` first and stay.
    for (const user::Window* at = manager.window(row.hwnd); at && at->handle != window; at = at->parent)
      if (std::find(hidden_pages.begin(), hidden_pages.end(), at->handle) != hidden_pages.end()) return true;
    return false;
  });
  return rows;
}

// `id` is null when the control is named by its text, and this picks the comparison for each row.
std::optional<user::ControlRow> find_reachable(Stage& stage, HWND window, const ControlName& name) {
  const int* id = std::get_if<int>(&name);
  std::optional<user::ControlRow> found;
  for (const user::ControlRow& row : reachable_controls(stage, window)) {
    if (id ? row.id != *id : !same_label(row.display, std::get<std::string>(name))) continue;
    // A direct child ends the search at once, while a deeper match is only remembered. If a page
    // and the sheet both have a control #1, the sheet's wins even when the page's comes first in
    // the list.
    if (row.parent == window) return row;
    // Among deeper matches the first in the list is kept.
    if (!found) found = row;
  }
  return found;
}

// The error lists the same reachable controls that were searched, so a control on another page of
// a property sheet does not appear there. failed() throws, so a returned row is always a real one.
user::ControlRow need_reachable(Stage& stage, const Command& command, HWND window, const ControlName& name) {
  if (auto row = find_reachable(stage, window, name)) return *row;
  const int* id = std::get_if<int>(&name);
  failed(command, "no control " + (id ? "#" + std::to_string(*id) : quote(std::get<std::string>(name))) + " in " +
                      quote(stage.user->window(window).title) +
                      "; the controls are:" + control_list(reachable_controls(stage, window)));
}

// Controls without a text are left out, though find_reachable() can still find them by #ID. The
// ampersand that marks the access key is removed, as names are compared without it.
std::string control_list(const std::vector<user::ControlRow>& controls) {
  std::string there;
  for (const user::ControlRow& row : controls)
    if (!row.display.empty()) there += "\n    " + quote(without_ampersand(row.display)) + " #" + std::to_string(row.id);
  return there.empty() ? " none" : there;
}

}  // namespace ambrix::sim::runner

// What several parts of the runner look up on the machine by the names a scenario gives: users,
// stations, services, registry keys, named objects, windows and message boxes. A `need_` lookup
// ends the scenario with status 2 when there is no such thing, naming those there are; the others
// only look.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/registry.h"
#include "runner_stage.h"
#include "user32/msgbox.h"

namespace ambrix::sim::runner {

const Account* need_user(const Command& command, Machine& m, const std::string& name);
// Who acts as a logged-on user would: USER in USER's session, or without USER the console's user
// in the console's session; an error when USER is unknown or has no session, or nobody is at the
// console.
struct LoggedOn {
  const Account* account;
  DWORD session;
};
LoggedOn need_logged_on(Stage& stage, const Command& command, const std::optional<std::string>& user);
// The accounts but the system's: "Alice, Bob".
std::string user_names(Machine& m);
// While nobody is logged on at the console, programs run as the first administrator unless the
// scenario says otherwise (LocalSystem when the machine has none): this is who would log on.
std::string first_administrator(Machine& m);
notebook::Station& need_station(Stage& stage, const Command& command, const std::string& name);
// "AC power: on", or why it is off.
std::string ac_text(notebook::Notebook& notebook);
services::ServicePtr need_service(const Command& command, Machine& m, const std::string& name);
const char* service_state_word(DWORD state);
// awake, standby, hibernated or off.
std::string power_state_word(Machine& m);

// A key as a scenario names it (HKLM, HKU, HKCR, HKCC or their long names), or null.
RegistryKeyPtr find_key(Machine& m, const std::string& path);
// "dword 5", "sz \"text\"", "binary 0102 (type 3)".
std::string describe_value(const RegistryValue& value);
// An object's name as a scenario writes it: `{NAME}` stands for the number of the registered
// window message NAME ("Global\QXE3_Msg_Event[{QXESRV3_CTL_MESSAGE}:1]"), as the programs print it.
std::string object_name(Stage& stage, const std::string& name);

// A box that is not answered is on screen while its window lives: one whose session ended took
// its window along without an answer.
bool on_screen(Machine& m, const user::MessageBoxRecord& box);
// The controls a person can reach in `window`: every descendant, but in a property sheet only the
// sheet's own and its current page's (the other pages are hidden dialogs of the sheet).
std::vector<user::ControlRow> reachable_controls(Stage& stage, HWND window);
// The reachable control of `window` with that text (case and `&` ignored) or #ID, a direct child of
// `window` before a deeper one; null when there is none. Its `parent` is the dialog that holds it.
std::optional<user::ControlRow> find_reachable(Stage& stage, HWND window, const ControlName& name);
// The same, or failure (status 1) listing the controls there are.
user::ControlRow need_reachable(Stage& stage, const Command& command, HWND window, const ControlName& name);
// The controls that show a text, one a line as `"OK" #1`, or " none".
std::string control_list(const std::vector<user::ControlRow>& controls);

// The windows of a session's desktop and the message boxes on its screen, for error messages:
// one a line, or " none".
std::string window_list(Stage& stage, DWORD session);
std::string message_list(Stage& stage, DWORD session);

}  // namespace ambrix::sim::runner

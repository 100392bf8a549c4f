// The runner's sessions part: booting Windows, the accounts, logging on and off, switching users,
// locking the console, and shutting Windows down.
#include "advapi32/service_manager.h"
#include "runner_lookup.h"
#include "runner_parts.h"
#include "user32/window_manager.h"

namespace ambrix::sim::runner {

namespace {

// "Alice (session 0), Bob (session 1)", or "nobody".
std::string logged_on(SessionManager& manager) {
  std::vector<std::string> names;
  for (const Session* session : manager.sessions())
    if (session->user) names.push_back(session->user->name + " (session " + std::to_string(session->id) + ")");
  return names.empty() ? "nobody" : listed(names);
}

// Alice logs on at boot; a machine without her has its first account log on instead.
std::string first_user(Machine& m) {
  std::string first = m.find_account("Alice") ? "Alice" : "";
  for (const auto& account : m.accounts())
    if (first.empty() && account->kind != AccountKind::system) first = account->name;
  return first;
}

}  // namespace

void Sessions::boot(const Command& c, const Boot& args) {
  Machine& m = stage_.need_machine();
  if (stage_.booted && session_manager(m).powered_off())
    error(c, "the machine was shut down: a scenario boots it once (start a new scenario file)");
  if (stage_.booted) error(c, "the machine is already running");
  notebook::Station* station = args.station ? &need_station(stage_, c, *args.station) : nullptr;
  stage_.booted = true;
  // The notebook sits on the station before it is powered on: Windows starts on it.
  if (station) stage_.sim->notebook().dock(*station);
  // Windows meets its hardware: Plug and Play, the maker's components, the displays.
  stage_.sim->system();
  m.trace_event("runner: power on");
  m.extension<services::ServiceControlManager>().boot();
  m.settle();
  if (args.logon) log_on_first(c, m);
}

void Sessions::log_on_first(const Command& c, Machine& m) {
  const std::string first = first_user(m);
  if (first.empty()) {
    stage_.notice(where(c) + "the machine has no user accounts: nobody logs on");
    return;
  }
  if (session_manager(m).logon(first) == kNoSession) error(c, "Windows did not log " + first + " on");
  m.settle();
}

void Sessions::add_user(const Command& c, const UserAdd& args) {
  const AccountConfig account{args.name, args.admin, ""};
  if (!stage_.machine) {
    for (const AccountConfig& each : stage_.config.accounts)
      if (lower(each.name) == lower(args.name)) error(c, "the user " + quote(args.name) + " exists already");
    stage_.config.accounts.push_back(account);
  } else {
    if (stage_.machine->find_account(args.name)) error(c, "the user " + quote(args.name) + " exists already");
    stage_.machine->add_account(account);
  }
}

void Sessions::logon(const Command& c, const Logon& args) {
  Machine& m = stage_.need_booted(c);
  need_user(c, m, args.user);
  if (session_manager(m).logon(args.user) == kNoSession) error(c, "Windows did not log " + args.user + " on");
  m.settle();
}

void Sessions::switch_user(const Command& c, const SwitchUser& args) {
  Machine& m = stage_.need_booted(c);
  need_user(c, m, args.user);
  if (session_manager(m).switch_user(args.user) == kNoSession) error(c, "Windows did not log " + args.user + " on");
  m.settle();
}

// The console's session, which has a user: a lock or an unlock acts on it.
DWORD Sessions::need_console_user(const Command& c, SessionManager& manager, const std::string& act) {
  const DWORD id = manager.console_session();
  const Session* session = manager.find(id);
  if (!session || !session->user) error(c, "nobody is logged on at the console, so there is nothing to " + act);
  return id;
}

void Sessions::lock(const Command& c) {
  Machine& m = stage_.need_booted(c);
  SessionManager& manager = session_manager(m);
  const DWORD id = need_console_user(c, manager, "lock");
  if (manager.find(id)->locked) error(c, "the console is locked already");
  manager.lock(id);
  m.settle();
}

void Sessions::unlock(const Command& c) {
  Machine& m = stage_.need_booted(c);
  SessionManager& manager = session_manager(m);
  const DWORD id = need_console_user(c, manager, "unlock");
  const Session* session = manager.find(id);
  if (!session->locked && !session->welcome) error(c, "the console is not locked");
  manager.unlock(id);
  m.settle();
}

void Sessions::logoff(const Command& c, const Logoff& args) {
  Machine& m = stage_.need_booted(c);
  SessionManager& manager = session_manager(m);
  DWORD id = manager.console_session();
  if (args.user.empty()) {
    const Session* session = manager.find(id);
    if (!session || !session->user)
      error(c, "nobody is logged on at the console: say who logs off (logged on: " + logged_on(manager) + ")");
  } else {
    need_user(c, m, args.user);
    id = manager.session_of(args.user);
    if (id == kNoSession) error(c, args.user + " has no session to log off (logged on: " + logged_on(manager) + ")");
  }
  const EndSessionOutcome outcome = manager.logoff(id);
  screen_.report();
  if (!outcome.ended) stage_.print("              the logoff is cancelled: " + refused_by(outcome.refused_by));
  m.settle();
}

void Sessions::shutdown(const Command& c) {
  Machine& m = stage_.need_booted(c);
  const SystemShutdownOutcome outcome = session_manager(m).shutdown();
  screen_.report();
  if (outcome.completed) {
    stage_.print("              the machine is off");
    return;
  }
  stage_.print("              Windows stays on: " + refused_by(outcome.refused_by));
  m.settle();
}

std::string Sessions::refused_by(HWND hwnd) {
  if (!stage_.machine->extension<user::WindowManager>().window(hwnd)) return "a window refused";
  try {
    return "the window " + quote(stage_.user->window(hwnd).title) + " refused";
  } catch (const user::AutomationError&) {
    return "a window refused";
  }
}

}  // namespace ambrix::sim::runner

#include "winlogon/session_manager.h"

#include <strings.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstdio>

#include "advapi32/service_manager.h"
#include "advapi32/token.h"
#include "machine/registry.h"
#include "user32/message_queue.h"
#include "user32/window_manager.h"

namespace ambrix {

namespace {

// HungAppTimeout and WaitToKillAppTimeout of a Windows XP installation.
constexpr DWORD kQueryEndSessionMs = 5000;
constexpr DWORD kEndSessionMs = 20000;
// How long the windows told of a console disconnection have before the console connects again.
constexpr VirtualMs kDisconnectSettleMs = 1000;

constexpr char kWinlogonKey[] = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr char kRunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";  // below HKLM and HKCU

const char* event_name(WPARAM code) {
  switch (code) {
    case WTS_CONSOLE_CONNECT: return "WTS_CONSOLE_CONNECT";
    case WTS_CONSOLE_DISCONNECT: return "WTS_CONSOLE_DISCONNECT";
    case WTS_SESSION_LOGON: return "WTS_SESSION_LOGON";
    case WTS_SESSION_LOGOFF: return "WTS_SESSION_LOGOFF";
    case WTS_SESSION_LOCK: return "WTS_SESSION_LOCK";
    case WTS_SESSION_UNLOCK: return "WTS_SESSION_UNLOCK";
    default: return "WTS_?";
  }
}

}  // namespace

SessionManager::SessionManager(Machine& machine) : machine_(machine) {
  create_session(0);
  machine_.extension<user::SessionDesktops>().attach(*this);
}

SessionManager& session_manager(Machine& machine) { return machine.extension<SessionManager>(); }

Session& SessionManager::create_session(DWORD id) {
  Session& session = sessions_[id];
  session.id = id;
  return session;
}

DWORD SessionManager::free_session_id() const {
  DWORD id = 1;
  while (sessions_.count(id)) ++id;
  return id;
}

const Session* SessionManager::find(DWORD session_id) const {
  auto it = sessions_.find(session_id);
  return it == sessions_.end() ? nullptr : &it->second;
}

std::vector<const Session*> SessionManager::sessions() const {
  std::vector<const Session*> list;
  for (const auto& [id, session] : sessions_) list.push_back(&session);
  return list;
}

DWORD SessionManager::session_of(const std::string& user) const {
  for (const auto& [id, session] : sessions_)
    if (session.user && strcasecmp(session.user->name.c_str(), user.c_str()) == 0) return id;
  return kNoSession;
}

std::string SessionManager::input_desktop(DWORD session_id) const {
  const Session* session = find(session_id);
  if (!session || !session->user || session->locked || session->welcome) return "Winlogon";
  return "Default";
}

void SessionManager::trace(const std::string& text) { machine_.trace_event("sessions: " + text); }

// Notifications ---------------------------------------------------------------------------------

void SessionManager::register_window(HWND hwnd, DWORD window_session, DWORD flags) {
  for (Registration& registration : registrations_)
    if (registration.hwnd == hwnd) {
      registration.flags = flags;
      return;
    }
  registrations_.push_back({hwnd, window_session, flags});
}

bool SessionManager::unregister_window(HWND hwnd) {
  return std::erase_if(registrations_, [&](const Registration& r) { return r.hwnd == hwnd; }) > 0;
}

void SessionManager::notify(WPARAM code, DWORD session_id) {
  events_.push_back({code, session_id, machine_.now_ms()});
  user::WindowManager& manager = machine_.extension<user::WindowManager>();
  // A registration dies with its window.
  std::erase_if(registrations_, [&](const Registration& r) {
    const user::Window* window = manager.window(r.hwnd);
    return !window || !window->thread || window->thread->ended();
  });
  last_sent_.clear();
  for (const Registration& registration : registrations_) {
    if (registration.flags == NOTIFY_FOR_THIS_SESSION && registration.session_id != session_id) continue;
    user::Window* window = manager.window(registration.hwnd);
    auto sent = std::make_shared<user::SentMessage>();
    sent->hwnd = registration.hwnd;
    sent->message = WM_WTSSESSION_CHANGE;
    sent->wparam = code;
    sent->lparam = static_cast<LPARAM>(session_id);
    sent->kind = user::SendKind::notify;
    user::MessageQueue& queue = manager.queue_of(*window->thread);
    queue.sent.push_back(sent);
    queue.changed();
    last_sent_.push_back(sent);
  }
  char line[160];
  snprintf(line, sizeof line, "%s for session %u to %zu windows", event_name(code), session_id, last_sent_.size());
  trace(line);
}

void SessionManager::disconnect_console() {
  const DWORD old = console_;
  if (old == kNoSession) return;
  console_ = kNoSession;
  notify(WTS_CONSOLE_DISCONNECT, old);
  const auto sent = last_sent_;
  machine_.run_until(
      [&] { return std::all_of(sent.begin(), sent.end(), [](const auto& s) { return s->replied; }); },
      kDisconnectSettleMs);
}

void SessionManager::connect_console(DWORD session_id) {
  console_ = session_id;
  notify(WTS_CONSOLE_CONNECT, session_id);
}

// Driver side -----------------------------------------------------------------------------------

DWORD SessionManager::logon(const std::string& user) {
  if (powered_off_) return kNoSession;
  const Account* account = machine_.find_account(user);
  if (!account || account == &machine_.system_account()) return kNoSession;
  if (session_of(user) != kNoSession) return switch_user(user);

  Session* target = nullptr;
  Session* console = console_ == kNoSession ? nullptr : &sessions_[console_];
  if (console && !console->user) {
    target = console;
  } else {
    // Fast user switching: the console leaves its session, which stays logged on, disconnected.
    const DWORD id = free_session_id();
    disconnect_console();
    target = &create_session(id);
    connect_console(id);
  }
  target->user = account;
  target->locked = false;
  target->welcome = false;
  target->logon_ms = machine_.now_ms();
  machine_.registry().add_user_hive(account->sid);
  trace(account->name + " logs on in session " + std::to_string(target->id));
  notify(WTS_SESSION_LOGON, target->id);
  start_user_programs(*target);
  return target->id;
}

DWORD SessionManager::switch_user(const std::string& user) {
  if (powered_off_) return kNoSession;
  const DWORD id = session_of(user);
  if (id == kNoSession) return logon(user);
  Session& session = sessions_[id];
  session.welcome = false;
  if (console_ == id) return id;
  trace("console switches to " + session.user->name + "'s session " + std::to_string(id));
  disconnect_console();
  connect_console(id);
  return id;
}

bool SessionManager::lock(DWORD session_id) {
  auto it = sessions_.find(session_id);
  if (powered_off_ || it == sessions_.end() || !it->second.user || it->second.locked) return false;
  it->second.locked = true;
  trace("session " + std::to_string(session_id) + " locked");
  notify(WTS_SESSION_LOCK, session_id);
  return true;
}

bool SessionManager::unlock(DWORD session_id) {
  auto it = sessions_.find(session_id);
  if (powered_off_ || it == sessions_.end() || !it->second.user) return false;
  if (!it->second.locked) {
    // Back from the welcome screen: the user gave the password there.
    const bool was_welcome = it->second.welcome;
    it->second.welcome = false;
    return was_welcome;
  }
  it->second.locked = false;
  it->second.welcome = false;
  trace("session " + std::to_string(session_id) + " unlocked");
  notify(WTS_SESSION_UNLOCK, session_id);
  return true;
}

EndSessionOutcome SessionManager::logoff(DWORD session_id, bool force) {
  auto it = sessions_.find(session_id);
  if (powered_off_ || it == sessions_.end() || !it->second.user) return {false, nullptr, {}};
  Session& session = it->second;
  trace(session.user->name + " logs off session " + std::to_string(session_id));
  EndSessionOutcome outcome = end_session(session, ENDSESSION_LOGOFF, force);
  if (!outcome.ended) {
    trace("logoff of session " + std::to_string(session_id) + " cancelled");
    return outcome;
  }
  notify(WTS_SESSION_LOGOFF, session_id);
  session.user = nullptr;
  session.locked = false;
  session.welcome = false;
  if (session_id != 0) {
    const bool had_console = console_ == session_id;
    if (had_console) disconnect_console();
    // A session other than 0 is torn down with its last user: what still runs in it (its csrss
    // with any message box it shows, programs started there by the system) ends with it.
    for (Process* process : machine_.live_processes())
      if (!process->exited() && process->session_id() == session_id) machine_.terminate_process(*process, 0);
    sessions_.erase(session_id);
    if (had_console) {
      // The console goes back to session 0, which shows the welcome screen.
      Session& zero = sessions_[0];
      if (zero.user) zero.welcome = true;
      connect_console(0);
    }
  }
  return outcome;
}

SystemShutdownOutcome SessionManager::shutdown(bool force) {
  SystemShutdownOutcome outcome;
  if (powered_off_) return outcome;
  trace("shutdown begins");
  std::vector<DWORD> ids;
  for (const auto& [id, session] : sessions_) ids.push_back(id);
  for (DWORD id : ids) {
    Session& session = sessions_[id];
    EndSessionOutcome ended = end_session(session, 0, force);
    if (!ended.ended) {
      outcome.completed = false;
      outcome.refused_by = ended.refused_by;
      trace("shutdown cancelled");
      return outcome;
    }
    if (session.user) {
      notify(WTS_SESSION_LOGOFF, id);
      session.user = nullptr;
    }
  }
  // The system phase: the windows of the processes left (interactive services among them) are
  // asked in turn, and may still keep Windows on.
  if (HWND refused = end_system_processes(force)) {
    outcome.completed = false;
    outcome.refused_by = refused;
    trace("shutdown cancelled");
    return outcome;
  }
  services::ShutdownOutcome services = services::manager_of(machine_).shutdown();
  outcome.services_asked = services.asked;
  for (Process* process : machine_.live_processes())
    if (!process->exited()) machine_.terminate_process(*process, 0);
  powered_off_ = true;
  console_ = kNoSession;
  trace("the machine is turned off");
  return outcome;
}

// Starting the session's programs ---------------------------------------------------------------

void SessionManager::start_program(Session& session, const std::string& command_line, const char* why) {
  ProcessStart start;
  start.command_line = command_line;
  start.account = session.user;
  start.session_id = session.id;
  start.search_directory = "C:\\WINDOWS";
  ProcessStartResult result = machine_.start_process(start);
  if (!result.process) {
    char line[320];
    snprintf(line, sizeof line, "%s \"%s\" not started: error %u", why, command_line.c_str(), result.error);
    trace(line);
  }
}

void SessionManager::start_user_programs(Session& session) {
  RegistryStore& registry = machine_.registry();
  const std::string shell = registry.get_string(kWinlogonKey, "Shell").value_or("Explorer.exe");
  start_program(session, shell, "shell");
  const RegistryKeyPtr machine_run = registry.find(registry.local_machine(), kRunPath);
  const RegistryKeyPtr user_run = registry.find(registry.user_hive(session.user->sid), kRunPath);
  for (const RegistryKeyPtr& key : {machine_run, user_run}) {
    if (!key) continue;
    for (const RegistryValue& value : key->values) {
      if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.empty()) continue;
      const std::string line(reinterpret_cast<const char*>(value.data.data()),
                             strnlen(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
      if (!line.empty()) start_program(session, line, "Run program");
    }
  }
}

// Ending a session ------------------------------------------------------------------------------

bool SessionManager::send_from_system(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD limit_ms,
                                      LRESULT* result) {
  user::WindowManager& manager = machine_.extension<user::WindowManager>();
  user::Window* window = manager.window(hwnd);
  if (!window || !window->thread || window->thread->ended()) return false;
  Thread& receiver = *window->thread;
  auto sent = std::make_shared<user::SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  user::MessageQueue& queue = manager.queue_of(receiver);
  queue.sent.push_back(sent);
  queue.changed();
  const bool answered = machine_.run_until(
      [&] { return sent->replied || receiver.ended() || receiver.process().exited(); }, limit_ms);
  if (!sent->replied) {
    if (user::MessageQueue* still = manager.existing_queue(receiver)) std::erase(still->sent, sent);
    return false;
  }
  *result = sent->result;
  return answered;
}

std::vector<SessionManager::WindowedProcess> SessionManager::windowed_processes(DWORD session_id) {
  user::WindowManager& manager = machine_.extension<user::WindowManager>();
  // In the z-order of each process's first window; every desktop of the session counts.
  std::vector<user::Desktop*> desktops = manager.desktops();
  std::stable_sort(desktops.begin(), desktops.end(), [](const user::Desktop* a, const user::Desktop* b) {
    if (a->session_id != b->session_id) return a->session_id < b->session_id;
    return a->path() < b->path();
  });
  std::vector<WindowedProcess> order;
  for (const user::Desktop* desktop : desktops) {
    if (session_id != kNoSession && desktop->session_id != session_id) continue;
    for (const user::Window* window : manager.top_level_windows(*desktop)) {
      if (!window->process || window->process->exited()) continue;
      if (strcasecmp(window->process->image_name().c_str(), "csrss.exe") == 0) continue;
      auto it = std::find_if(order.begin(), order.end(), [&](const auto& p) { return p.process == window->process; });
      if (it == order.end()) {
        order.push_back({window->process, {}});
        it = order.end() - 1;
      }
      it->windows.push_back(window->handle);
    }
  }
  return order;
}

SessionManager::ProcessAnswer SessionManager::query_end_session(const WindowedProcess& entry, LPARAM reason,
                                                                bool force, bool may_refuse) {
  ProcessAnswer answer;
  if (force) {
    answer.agreed = entry.windows;
    return answer;
  }
  for (HWND hwnd : entry.windows) {
    LRESULT result = TRUE;
    if (!send_from_system(hwnd, WM_QUERYENDSESSION, 0, reason, kQueryEndSessionMs, &result)) {
      // No answer in time: the process is ended without further messages ("End Now").
      answer.hung = true;
      return answer;
    }
    if (!result && may_refuse) {
      answer.refused_by = hwnd;
      return answer;
    }
    answer.agreed.push_back(hwnd);
  }
  return answer;
}

void SessionManager::send_end_session(const WindowedProcess& entry, const ProcessAnswer& answer, LPARAM reason) {
  if (answer.hung) return;
  LRESULT ignored = 0;
  if (answer.refused_by) {
    // The refusing process's windows that had agreed hear that the session goes on.
    for (HWND hwnd : answer.agreed) send_from_system(hwnd, WM_ENDSESSION, FALSE, reason, kEndSessionMs, &ignored);
    char line[160];
    snprintf(line, sizeof line, "window %p of p%u refuses to end the session", static_cast<void*>(answer.refused_by),
             entry.process->id());
    trace(line);
    return;
  }
  for (HWND hwnd : entry.windows) send_from_system(hwnd, WM_ENDSESSION, TRUE, reason, kEndSessionMs, &ignored);
}

bool SessionManager::users_own(const Account* user, Process& process) {
  return user && process.token().account == user;
}

std::vector<SessionManager::WindowedProcess> SessionManager::processes_to_ask(DWORD session_id, const Account* user,
                                                                             LPARAM reason) {
  std::vector<WindowedProcess> asked = windowed_processes(session_id);
  // A shutdown asks the processes of other accounts (services, and what they started) after every
  // user's session, in its system phase; a logoff asks and tells them, but they cannot hold it up
  // and are not ended.
  if (reason == 0)
    std::erase_if(asked, [&](const WindowedProcess& entry) { return !users_own(user, *entry.process); });
  return asked;
}

void SessionManager::terminate_ended(Process& process, EndSessionOutcome& outcome) {
  if (!process.exited()) machine_.terminate_process(process, 0);
  outcome.ended_processes.push_back(process.id());
}

// The user's processes without windows end too.
void SessionManager::terminate_windowless(DWORD session_id, const Account* user, EndSessionOutcome& outcome) {
  if (!user) return;
  for (Process* process : machine_.live_processes())
    if (!process->exited() && process->session_id() == session_id && users_own(user, *process))
      terminate_ended(*process, outcome);
}

EndSessionOutcome SessionManager::end_session(Session& session, LPARAM reason, bool force) {
  EndSessionOutcome outcome;
  // The user is taken once: the session's windows run while they are asked.
  const Account* user = session.user;
  for (const WindowedProcess& entry : processes_to_ask(session.id, user, reason)) {
    if (entry.process->exited()) continue;
    const bool own = users_own(user, *entry.process);
    const ProcessAnswer answer = query_end_session(entry, reason, force, own);
    send_end_session(entry, answer, reason);
    if (answer.refused_by) {
      outcome.ended = false;
      outcome.refused_by = answer.refused_by;
      return outcome;
    }
    if (own) terminate_ended(*entry.process, outcome);
  }
  terminate_windowless(session.id, user, outcome);
  return outcome;
}

HWND SessionManager::end_system_processes(bool force) {
  for (const WindowedProcess& entry : windowed_processes(kNoSession)) {
    if (entry.process->exited()) continue;
    const ProcessAnswer answer = query_end_session(entry, 0, force, true);
    send_end_session(entry, answer, 0);
    if (answer.refused_by) return answer.refused_by;
  }
  return nullptr;
}

}  // namespace ambrix

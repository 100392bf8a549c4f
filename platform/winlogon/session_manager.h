// SessionManager: the machine's sessions and the console (its `extension<SessionManager>()`), as
// Windows XP runs them with fast user switching.
//
// Session 0 exists from boot: the services run there, and the first user who logs on at the
// console joins them (sharing WinSta0 with interactive services). A user who logs on while the
// console session is taken gets a new session, 1, 2, ... (the lowest free number); the console is
// attached to one session at a time and moves between them. A session's interactive window station
// has the desktops "Winlogon" and "Default"; "Winlogon" takes the input while nobody is logged on
// in the session or it is locked (and while the console shows the welcome screen for it).
//
// The driver (a test or the runner, holding the baton) acts as the person at the console: logon,
// switch_user, lock, unlock, logoff and shutdown. These let the machine run as Windows would while
// the windows answer, on the virtual clock, and return when the step is done.
//
// WM_WTSSESSION_CHANGE reaches the windows registered with WTSRegisterSessionNotification, as the
// system sends it (queued like SendNotifyMessage; the system does not wait for the answer), in
// registration order, in this order of events:
//   logon at a free console session:     WTS_SESSION_LOGON(s)
//   logon by fast user switching:        WTS_CONSOLE_DISCONNECT(old), WTS_CONSOLE_CONNECT(new),
//                                        WTS_SESSION_LOGON(new)
//   switching to a disconnected session: WTS_CONSOLE_DISCONNECT(old), WTS_CONSOLE_CONNECT(s)
//   lock, unlock:                        WTS_SESSION_LOCK(s), WTS_SESSION_UNLOCK(s)
//   logoff:                              WTS_SESSION_LOGOFF(s); when s is not session 0 and had the
//                                        console: WTS_CONSOLE_DISCONNECT(s), WTS_CONSOLE_CONNECT(0)
// A window registered with NOTIFY_FOR_THIS_SESSION hears only of its own session; one registered
// with NOTIFY_FOR_ALL_SESSIONS hears of every session. Between the disconnection and the
// connection the console belongs to no session (WTSGetActiveConsoleSessionId gives 0xFFFFFFFF),
// and the windows told of the disconnection get up to a second to handle it first.
//
// Ending a session (logoff, shutdown) follows Windows NT: the session's top-level windows are
// asked process by process, one window at a time, with WM_QUERYENDSESSION (lParam
// ENDSESSION_LOGOFF for a logoff, 0 for a shutdown). When every window of a process agrees it gets
// WM_ENDSESSION(TRUE) and the process, if it belongs to the user, is ended, whatever later
// processes answer; a refusal cancels the rest (the refusing process's windows that had agreed get
// WM_ENDSESSION(FALSE)). A window that does not answer the query within 5 seconds (Windows's
// HungAppTimeout) does not hold the session up: its process is ended without further messages, as
// if the person chose "End Now"; WM_ENDSESSION gets 20 seconds (WaitToKillAppTimeout). Processes of
// other accounts in the session (services, and what they started; csrss is never asked) are never
// ended. A logoff asks and tells them, but their refusal does not cancel it. A shutdown first ends
// every user's session, then, in its system phase, asks and tells them (an interactive service's
// windows on session 0's WinSta0 among them): a refusal there keeps Windows on, with the users
// already logged off, as on Windows XP. Then the services get SERVICE_CONTROL_SHUTDOWN.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "advapi32/session_token.h"
#include "machine/machine.h"
#include "machine/object.h"
#include "machine/security.h"
#include "user32/session_desktops.h"

namespace ambrix {

namespace user {
struct SentMessage;
}

constexpr DWORD kNoSession = 0xFFFFFFFF;

struct Session {
  DWORD id = 0;
  const Account* user = nullptr;  // null: nobody logged on
  bool locked = false;
  // The console shows the welcome screen for this session's user (after another session logged
  // off): the "Winlogon" desktop has the input until the user comes back.
  bool welcome = false;
  VirtualMs logon_ms = 0;
};

// A WM_WTSSESSION_CHANGE event as the system raised it, for tests and the runner.
struct SessionEvent {
  WPARAM code = 0;
  DWORD session_id = 0;
  VirtualMs at_ms = 0;
};

// How ending a session went.
struct EndSessionOutcome {
  bool ended = true;           // false: a window refused
  HWND refused_by = nullptr;
  std::vector<DWORD> ended_processes;  // ids, in the order they were ended
};

struct SystemShutdownOutcome {
  bool completed = true;  // false: a window of a session refused and the machine stays on
  HWND refused_by = nullptr;
  std::vector<std::string> services_asked;
};

class SessionManager : public user::InputDesktops {
 public:
  static constexpr int kExtensionTag = 0;
  explicit SessionManager(Machine& machine);
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Driver side -----------------------------------------------------------------------------
  // Logs `user` on at the console: into the console session when nobody is logged on there,
  // otherwise into a new session by fast user switching; a user who already has a session is
  // switched to it. Starts the shell and the Run programs. Returns the session, or kNoSession for
  // an unknown account or while the machine is off.
  DWORD logon(const std::string& user);
  // Moves the console to `user`'s session (logging the user on first when they have none).
  DWORD switch_user(const std::string& user);
  bool lock(DWORD session_id);
  bool unlock(DWORD session_id);
  // Ends the user's session (see above). With `force` (EWX_FORCE) nobody is asked.
  EndSessionOutcome logoff(DWORD session_id, bool force = false);
  // Ends every session with lParam 0, then sends the services SERVICE_CONTROL_SHUTDOWN, then
  // turns the machine off.
  SystemShutdownOutcome shutdown(bool force = false);
  bool powered_off() const { return powered_off_; }

  // Queries ---------------------------------------------------------------------------------
  DWORD console_session() const { return console_; }
  const Session* find(DWORD session_id) const;
  std::vector<const Session*> sessions() const;
  // The session `user` is logged on in, or kNoSession.
  DWORD session_of(const std::string& user) const;
  // The desktop of the session's WinSta0 that has (or, while the session is disconnected, will
  // have) the input: "Winlogon" or "Default".
  std::string input_desktop(DWORD session_id) const override;
  const std::vector<SessionEvent>& events() const { return events_; }

  // Notifications ---------------------------------------------------------------------------
  // Registers `hwnd` (a window of session `window_session`); registering again changes the
  // flags. Registrations of destroyed windows are dropped.
  void register_window(HWND hwnd, DWORD window_session, DWORD flags);
  bool unregister_window(HWND hwnd);

 private:
  struct Registration {
    HWND hwnd = nullptr;
    DWORD session_id = 0;
    DWORD flags = 0;
  };
  Session& create_session(DWORD id);
  DWORD free_session_id() const;
  // Raises one event: records it and queues it to every registered window that hears of it.
  void notify(WPARAM code, DWORD session_id);
  // Disconnects the console from its session and lets the windows told of it handle that.
  void disconnect_console();
  void connect_console(DWORD session_id);
  void start_user_programs(Session& session);
  void start_program(Session& session, const std::string& command_line, const char* why);
  // A process with top-level windows, and its windows in z-order.
  struct WindowedProcess {
    Process* process = nullptr;
    std::vector<HWND> windows;
  };
  // How a process answered WM_QUERYENDSESSION.
  struct ProcessAnswer {
    std::vector<HWND> agreed;  // the windows that agreed, in the order they were asked
    HWND refused_by = nullptr;
    bool hung = false;  // a window did not answer in time; nobody is told more
  };
  // The processes with top-level windows in `session_id` (kNoSession: every session), in the
  // z-order of their first window; csrss is never asked.
  std::vector<WindowedProcess> windowed_processes(DWORD session_id);
  // Ending a session, step by step: the windowed processes to ask (a shutdown leaves out those of
  // other accounts), each asked with WM_QUERYENDSESSION and told with WM_ENDSESSION in turn, the
  // user's own ended after they were told, and last the user's processes without windows.
  std::vector<WindowedProcess> processes_to_ask(DWORD session_id, const Account* user, LPARAM reason);
  // Asks each of the process's windows with WM_QUERYENDSESSION until one refuses (counted only when
  // `may_refuse`) or does not answer; with `force` every window agrees unasked.
  ProcessAnswer query_end_session(const WindowedProcess& entry, LPARAM reason, bool force, bool may_refuse);
  // Tells the windows the outcome with WM_ENDSESSION: TRUE to all of them, or after a refusal FALSE
  // to those that had agreed; a hung process is told nothing.
  void send_end_session(const WindowedProcess& entry, const ProcessAnswer& answer, LPARAM reason);
  static bool users_own(const Account* user, Process& process);
  // Terminates a process of the session's user (if it has not exited) and records it as ended.
  void terminate_ended(Process& process, EndSessionOutcome& outcome);
  void terminate_windowless(DWORD session_id, const Account* user, EndSessionOutcome& outcome);
  EndSessionOutcome end_session(Session& session, LPARAM reason, bool force);
  // The shutdown's system phase, after every user's session: the processes still running with
  // windows are asked and told; returns the window that refused, or nullptr.
  HWND end_system_processes(bool force);
  // Sends `message` from the system to `hwnd` and lets the machine run until it is answered or
  // `limit_ms` has passed; false when it was not answered (or the window is gone).
  bool send_from_system(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD limit_ms, LRESULT* result);
  void trace(const std::string& text);

  Machine& machine_;
  std::map<DWORD, Session> sessions_;
  DWORD console_ = 0;
  bool powered_off_ = false;
  std::vector<Registration> registrations_;
  std::vector<SessionEvent> events_;
  // Notifications queued by the last notify(), for waiting until they are handled.
  std::vector<std::shared_ptr<user::SentMessage>> last_sent_;
};

SessionManager& session_manager(Machine& machine);

}  // namespace ambrix

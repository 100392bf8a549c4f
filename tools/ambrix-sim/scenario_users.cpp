// The reference's commands for users and sessions: logon, logoff, switch-user, lock and unlock.
// Each entry is its help, its parser and what plays it.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;

void parse_logon(Cursor& in, Command& c) { c.args = Logon{in.string_or_word("a user name")}; }

void parse_logoff(Cursor& in, Command& c) { c.args = Logoff{in.done() ? "" : in.string_or_word("a user name")}; }

void parse_switch_user(Cursor& in, Command& c) { c.args = SwitchUser{in.string_or_word("a user name")}; }

}  // namespace

std::vector<CommandEntry> user_commands() {
  return {
      {{"logon",
        {"logon USER"},
        "USER logs on at the console and the session's programs start. While another user's session exists, the "
        "console leaves it, disconnected, for a new session of USER's.",
        "logon Bob",
        "2 when the machine is not running, USER is unknown, or Windows does not log them on"},
       parse_logon, play_with<&runner::Sessions::logon>},
      {{"logoff",
        {"logoff [USER]"},
        "The console's user, or USER, logs off: the session's programs are asked and end with it. A program that "
        "refuses cancels the logoff, which is printed.",
        "logoff Bob",
        "2 when the machine is not running, nobody is logged on at the console (without USER), or USER is unknown or "
        "has no session"},
       parse_logoff, play_with<&runner::Sessions::logoff>},
      {{"switch-user",
        {"switch-user USER"},
        "Fast user switching: the console's session is disconnected, and USER's session is connected, or created when "
        "USER has none.",
        "switch-user Bob",
        "2 when the machine is not running or USER is unknown"},
       parse_switch_user, play_with<&runner::Sessions::switch_user>},
      {{"lock",
        {"lock"},
        "The console shows the log-on desktop; the user's session goes on behind it.",
        "lock",
        "2 when the machine is not running, nobody is logged on at the console, or it is locked already"},
       no_arguments, play_with<&runner::Sessions::lock>},
      {{"unlock",
        {"unlock"},
        "The console shows its user's desktop again.",
        "unlock",
        "2 when the machine is not running, nobody is logged on at the console, or it is not locked"},
       no_arguments, play_with<&runner::Sessions::unlock>},
  };
}

}  // namespace ambrix::sim

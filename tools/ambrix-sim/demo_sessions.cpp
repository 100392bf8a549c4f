// The sessions part of the demonstration: Alice logs on at the console and her logon program
// starts; Bob is added by fast user switching and gets a session of his own; the console is
// locked and unlocked; both log off, and each program is asked before its session ends.
#include <windows.h>
#include <wtsapi32.h>

#include <cstdio>

#include "demo.h"
#include "machine/machine.h"
#include "machine/registry.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

// Drives two users through logon, switching, locking and logoff, while a small program in each
// session prints what it hears. run_sessions_demo puts notes under the Run key, then calls the
// session manager step by step, letting the machine run after each step so that the programs can
// react. Inside each program, notes registers its window and pumps messages, and notes_proc prints
// the session changes and answers the questions asked at logoff. The demo succeeds only if both
// logoffs report an ended session.
const char* change_name(WPARAM code) {
  switch (code) {
    case WTS_CONSOLE_CONNECT: return "console connect";
    case WTS_CONSOLE_DISCONNECT: return "console disconnect";
    case WTS_SESSION_LOGON: return "logon";
    case WTS_SESSION_LOGOFF: return "logoff";
    case WTS_SESSION_LOCK: return "lock";
    case WTS_SESSION_UNLOCK: return "unlock";
    default: return "other";
  }
}

LRESULT CALLBACK notes_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_WTSSESSION_CHANGE:
      printf("  notes of process %lu: session %ld: %s\n", static_cast<unsigned long>(GetCurrentProcessId()),
             static_cast<long>(lparam), change_name(wparam));
      return 0;
    // TRUE agrees to the logoff; FALSE would be this program's objection to it.
    case WM_QUERYENDSESSION:
      printf("  notes of process %lu: may the session end? yes\n", static_cast<unsigned long>(GetCurrentProcessId()));
      return TRUE;
    case WM_ENDSESSION:
      printf("  notes of process %lu: the session ends%s\n", static_cast<unsigned long>(GetCurrentProcessId()),
             (lparam & ENDSESSION_LOGOFF) ? " (log off)" : "");
      return 0;
    case WM_DESTROY:
      // The registration is given back while the window handle is still valid; the quit message
      // then ends the loop in notes.
      WTSUnRegisterSessionNotification(hwnd);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// A program every user runs at logon: a hidden window that hears of every session's changes.
int notes(HINSTANCE instance, LPSTR, int) {
  HWND hwnd = create_demo_window(instance, "AmbrixDemoNotes", "Notes", notes_proc);
  // With NOTIFY_FOR_ALL_SESSIONS Alice's copy hears of Bob's session too; NOTIFY_FOR_THIS_SESSION
  // would limit it to its own.
  if (!hwnd || !WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_ALL_SESSIONS)) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

}  // namespace

int run_sessions_demo() {
  MachineConfig config;
  XpMachine machine(config);
  print_trace(machine);
  register_programs(machine, {{"notes.exe", notes}});
  // The key is under HKLM, so it holds for both users and each logon can start a copy of its own.
  machine.registry().set_string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Notes",
                                "\"C:\\Program Files\\Ambrix Demo\\notes.exe\"");
  auto& sessions = machine.extension<SessionManager>();

  printf("\nAmbrix demo: users log on, switch, lock and log off.\n\n");
  printf("-- Alice logs on at the console (input desktop before: %s)\n", sessions.input_desktop(0).c_str());
  const DWORD alice = sessions.logon("Alice");
  // Gives Alice's copy time to start and register before Bob arrives; otherwise it could miss the
  // changes his logon causes.
  machine.run_for(1'000);
  printf("-- Bob is added by fast user switching\n");
  const DWORD bob = sessions.switch_user("Bob");
  machine.run_for(1'000);
  printf("-- Bob locks the console\n");
  sessions.lock(bob);
  machine.run_for(1'000);
  // The input desktop is read before unlock is called, so the line shows the one in use while
  // locked.
  printf("-- Bob unlocks it (the input desktop was %s)\n", sessions.input_desktop(bob).c_str());
  sessions.unlock(bob);
  machine.run_for(1'000);
  printf("-- Bob logs off\n");
  const bool bob_ended = sessions.logoff(bob).ended;
  machine.run_for(1'000);
  printf("-- Alice logs off\n");
  const bool alice_ended = sessions.logoff(alice).ended;
  machine.run_for(1'000);
  printf("\nAt %llu ms of virtual time: sessions %lu and %lu ended: %s; the console is at session %ld.\n",
         static_cast<unsigned long long>(machine.now_ms()), static_cast<unsigned long>(alice),
         static_cast<unsigned long>(bob), bob_ended && alice_ended ? "yes" : "no",
         static_cast<long>(sessions.console_session()));
  return bob_ended && alice_ended ? 0 : 1;
}

}  // namespace ambrix::sim

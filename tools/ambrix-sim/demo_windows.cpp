// The second half of the demonstration: a hidden window of one simulated process is found by
// another process of the same session and talked to with a registered message, while a process of
// another session, on another desktop, cannot see it at all.
#include <windows.h>

#include <cstdio>

#include "demo.h"
#include "machine/machine.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

constexpr char kClass[] = "AmbrixDemoTray";
constexpr char kTitle[] = "Ambrix Demo Tray";
constexpr char kQuery[] = "AmbrixDemoQuery";

ProcessLocal<UINT> query_message;

LRESULT CALLBACK tray_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == *query_message && message != 0) {
    printf("  tray: asked about %u by process %lu, answering %u\n", static_cast<unsigned>(wparam),
           static_cast<unsigned long>(lparam), static_cast<unsigned>(wparam * 2));
    return static_cast<LRESULT>(wparam * 2);
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A program that lives as a hidden window with a message loop, as every program of the suite does.
int tray(HINSTANCE instance, LPSTR, int) {
  *query_message = RegisterWindowMessageA(kQuery);
  if (!create_demo_window(instance, kClass, kTitle, tray_proc)) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}

// Finds the tray's window by class and title, asks it twice, then closes it.
int client(HINSTANCE, LPSTR, int) {
  HWND tray_window = nullptr;
  for (int tries = 0; tries < 50 && !(tray_window = FindWindowA(kClass, kTitle)); ++tries) Sleep(100);
  if (!tray_window) return 1;
  DWORD tray_pid = 0;
  GetWindowThreadProcessId(tray_window, &tray_pid);
  printf("  client: found \"%s\" of process %lu\n", kTitle, static_cast<unsigned long>(tray_pid));
  const UINT query = RegisterWindowMessageA(kQuery);
  LRESULT answer = SendMessageA(tray_window, query, 21, static_cast<LPARAM>(GetCurrentProcessId()));
  printf("  client: the answer to 21 is %ld\n", static_cast<long>(answer));
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(tray_window, query, 50, static_cast<LPARAM>(GetCurrentProcessId()), SMTO_ABORTIFHUNG,
                          1000, &result))
    printf("  client: the answer to 50 is %lu\n", static_cast<unsigned long>(result));
  Sleep(1000);  // the stranger looks meanwhile
  PostMessageA(tray_window, WM_CLOSE, 0, 0);
  return static_cast<int>(answer);
}

// A process of another session looks for the same window on its own desktop.
int stranger(HINSTANCE, LPSTR, int) {
  Sleep(500);
  HWND found = FindWindowA(kClass, kTitle);
  printf("  stranger: FindWindowA from session 1 gives %s\n", found ? "a window" : "nothing (another desktop)");
  return found ? 1 : 0;
}

}  // namespace

int run_windows_demo() {
  MachineConfig config;
  XpMachine machine(config);
  print_trace(machine);
  register_programs(machine, {{"tray.exe", tray}, {"client.exe", client}, {"stranger.exe", stranger}});

  printf("\nAmbrix demo: a hidden window of one process is found and asked by another.\n\n");
  ProcessPtr tray_process = start_program(machine, "tray.exe", "Alice", 0);
  ProcessPtr client_process = start_program(machine, "client.exe", "Alice", 0);
  ProcessPtr stranger_process = start_program(machine, "stranger.exe", "Bob", 1);

  machine.run_until(
      [&] { return tray_process->exited() && client_process->exited() && stranger_process->exited(); }, 60'000);
  const bool ok = tray_process->exited() && client_process->exited() && stranger_process->exited() &&
                  client_process->exit_code() == 42 && stranger_process->exit_code() == 0;
  printf("\nAt %llu ms of virtual time: tray exited with %u, client with %u, stranger with %u.\n",
         static_cast<unsigned long long>(machine.now_ms()), tray_process->exit_code(), client_process->exit_code(),
         stranger_process->exit_code());
  return ok ? 0 : 1;
}

}  // namespace ambrix::sim

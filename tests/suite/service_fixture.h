// A notebook with the suite installed and booted the way the runner boots it, so that the dock
// service QXESRV runs under the machine's service control manager.
//
//   ServiceMachine suite;                    // installed, booted, Alice logged on
//   suite.states();                          // what the service reported so far
//   suite.control(SERVICE_CONTROL_STOP);     // and let the machine run until it has stopped
//
// `bare_window` runs code in a process beside a window whose procedure is the control window's,
// without its start-up: messages can be sent to it one at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../platform/support/machine_fixture.h"
#include "advapi32/service_manager.h"
#include "dock_service/control_window.h"
#include "hardware/default_machine.h"
#include "machine/registry.h"
#include "maker/maker.h"
#include "notebook_system.h"
#include "shared/names.h"
#include "suite/qxesrv3.h"
#include "suite_install.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

namespace ambrix::suite_testing {

struct ServiceMachineOptions {
  MachineConfig machine;
  notebook::NotebookSystemOptions system;
  bool docked = false;          // on Station A before power-on
  bool switch_on = true;        // the control driver's docking-service switch
  bool logon = true;            // Alice logs on once the services have started
  bool boot = true;
};

struct ReportedState {
  DWORD state;
  DWORD check_point;
  bool operator==(const ReportedState& other) const {
    return state == other.state && check_point == other.check_point;
  }
};

inline std::ostream& operator<<(std::ostream& out, const ReportedState& report) {
  return out << services::state_name(report.state) << "/" << report.check_point;
}

class ServiceMachine {
 public:
  explicit ServiceMachine(const ServiceMachineOptions& options = {}) : machine(options.machine) {
    notebook = notebook::build_default_notebook(machine);
    // Setup runs before the service manager first reads its database. The eject helper and the
    // display keeper are left out: these tests are about the dock service on its own.
    install::install_suite(machine, {.eject_helper = false, .display_keeper = false, .swapbay = false});
    if (!options.switch_on) maker::set_docking_service_switch(machine, false);
    if (options.docked) notebook->dock("Station A");
    system = std::make_unique<notebook::NotebookSystem>(machine, *notebook, options.system);
    if (!options.boot) return;
    manager().boot();
    machine.settle();
    if (options.logon) {
      session_manager(machine).logon("Alice");
      machine.settle();
    }
  }
  ~ServiceMachine() { system.reset(); }

  services::ServiceControlManager& manager() { return machine.extension<services::ServiceControlManager>(); }
  services::ServicePtr service() { return manager().find(QXESRV_SERVICE_NAME); }

  std::vector<ReportedState> states() {
    std::vector<ReportedState> states;
    for (const services::StatusReport& report : service()->reports)
      states.push_back({report.status.dwCurrentState, report.status.dwCheckPoint});
    return states;
  }
  bool stopped() { return service()->stopped(); }
  // Lets the machine run until the service has stopped, at most `limit_ms`.
  bool run_until_stopped(VirtualMs limit_ms = 60 * 1000) {
    return machine.run_until([&] { return stopped(); }, limit_ms);
  }

  // Runs `body` in a program of session 0 as LocalSystem, beside the service; its exit code.
  DWORD run(std::function<void()> body) { return ambrix::testing::run_program(machine, std::move(body)); }

  // Asks the service manager to start QXESRV, as an administrator's program would; whether it took
  // the request.
  bool start_service() {
    BOOL started = FALSE;
    run([&] {
      SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
      SC_HANDLE service = OpenServiceA(manager, QXESRV_SERVICE_NAME, SERVICE_START);
      started = StartServiceA(service, 0, NULL);
      CloseServiceHandle(service);
      CloseServiceHandle(manager);
    });
    return started;
  }

  // Runs the dock service program with `arguments`; its exit code.
  DWORD run_qxesrv3(const std::string& arguments) {
    ProcessStart start;
    start.command_line = "\"" + std::string(install::kSuiteFolder) + "\\QXESRV3.exe\" " + arguments;
    ProcessPtr process = machine.start_process(start).process;
    if (!process) return 0xFFFFFFFF;
    machine.run_until([&] { return process->exited(); }, 60 * 1000);
    return process->exited() ? process->exit_code() : 0xFFFFFFFE;
  }

  DWORD logon_status() {
    return machine.registry().get_dword(install::kDockServiceParameters, QXE_VALUE_LOGON_STATUS).value_or(0xFFFFFFFF);
  }

  // Runs `body` in a process of a program with the dock service's resources, with a window of
  // class "TestControl" in its thread whose procedure is the control window's except for
  // WM_CREATE (no start-up: no workers, no shortcuts, no device checks).
  DWORD bare_window(std::function<void(HWND)> body) {
    ProcessPtr process = start_bare_window(std::move(body));
    if (!process) return 0xFFFFFFFF;
    machine.run_until([&] { return process->exited(); }, 3600 * 1000);
    return process->exit_code();
  }
  ProcessPtr start_bare_window(std::function<void(HWND)> body) {
    Image image;
    image.path = std::string(install::kSuiteFolder) + "\\bare" + std::to_string(++programs_) + ".exe";
    image.win_main = [body](HINSTANCE instance, LPSTR, int) {
      WNDCLASSA window_class{};
      window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_CREATE) return DefWindowProcA(window, message, wparam, lparam);
        return ControlWindowProc(window, message, wparam, lparam);
      };
      window_class.hInstance = instance;
      window_class.lpszClassName = "TestControl";
      RegisterClassA(&window_class);
      HWND window = CreateWindowExA(0, "TestControl", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                                    instance, NULL);
      body(window);
      if (IsWindow(window)) DestroyWindow(window);
      return 0;
    };
    image.resources = &suite::qxesrv3_resources;
    const std::string path = machine.register_image(std::move(image)).path;
    return ambrix::testing::start_program(machine, path);
  }

  XpMachine machine;
  std::unique_ptr<notebook::Notebook> notebook;
  std::unique_ptr<notebook::NotebookSystem> system;

 private:
  int programs_ = 0;
};

// Sends `message` to `window` from a second thread, as another thread of the service would, while
// this thread pumps its messages; returns the result the sender received.
inline LRESULT send_from_other_thread(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  struct Call {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
  } call{window, message, wparam, lparam, 0};
  HANDLE thread = CreateThread(
      NULL, 0,
      [](LPVOID parameter) -> DWORD {
        Call& c = *static_cast<Call*>(parameter);
        c.result = SendMessageA(c.window, c.message, c.wparam, c.lparam);
        return 0;
      },
      &call, 0, NULL);
  if (!thread) return -1;
  // Only sent messages wake this loop, so that posted ones stay queued for the test to read.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 60000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
  CloseHandle(thread);
  return call.result;
}

// Handles the messages sent to this thread for `duration_ms`, leaving posted ones queued.
inline void handle_sent_messages(DWORD duration_ms) {
  const DWORD end = GetTickCount() + duration_ms;
  for (DWORD now = GetTickCount(); now < end; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, end - now, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
}

// The WM_QXESRV_COMMAND messages waiting in this thread's queue, as (code, lParam), removed.
inline std::vector<std::pair<WPARAM, LPARAM>> posted_commands() {
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  MSG msg;
  while (PeekMessageA(&msg, NULL, WM_QXESRV_COMMAND, WM_QXESRV_COMMAND, PM_REMOVE))
    commands.emplace_back(msg.wParam, msg.lParam);
  return commands;
}

}  // namespace ambrix::suite_testing

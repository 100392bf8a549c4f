// The services part of the demonstration: a service installed in the machine's database is
// started by an administrator's program, asked a question through a control of its own, and
// stopped; every status it reports and the event log entry it writes are shown.
#include <windows.h>

#include <cstdio>

#include "advapi32/eventlog.h"
#include "advapi32/service_manager.h"
#include "demo.h"
#include "machine/machine.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

constexpr char kServiceName[] = "AmbrixDemo";
constexpr DWORD kAskControl = 200;  // a control of the service's own

struct ServiceState {
  SERVICE_STATUS_HANDLE handle = nullptr;
  SERVICE_STATUS status{};
  HANDLE stop = nullptr;
};
ProcessLocal<ServiceState> service;

void report(DWORD state, DWORD exit_code = NO_ERROR) {
  service->status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  service->status.dwCurrentState = state;
  service->status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  service->status.dwWin32ExitCode = exit_code;
  SetServiceStatus(service->handle, &service->status);
}

DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      report(SERVICE_STOP_PENDING);
      SetEvent(service->stop);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      SetServiceStatus(service->handle, &service->status);
      return NO_ERROR;
    case kAskControl: {
      HANDLE source = RegisterEventSourceA(nullptr, kServiceName);
      LPCSTR strings[] = {"asked by the control panel"};
      ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1000, nullptr, 1, 0, strings, nullptr);
      DeregisterEventSource(source);
      return NO_ERROR;
    }
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI service_main(DWORD, LPSTR*) {
  service->handle = RegisterServiceCtrlHandlerExA(kServiceName, handler, nullptr);
  service->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  report(SERVICE_START_PENDING);
  Sleep(300);  // getting ready takes a moment
  report(SERVICE_RUNNING);
  WaitForSingleObject(service->stop, INFINITE);
  CloseHandle(service->stop);
  report(SERVICE_STOPPED);
}

int service_program(HINSTANCE, LPSTR, int) {
  SERVICE_TABLE_ENTRYA table[] = {{const_cast<LPSTR>(kServiceName), service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : static_cast<int>(GetLastError());
}

const char* state_name(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start pending";
    case SERVICE_STOP_PENDING: return "stop pending";
    case SERVICE_RUNNING: return "running";
    default: return "other";
  }
}

// An administrator's program: start the service, ask it, stop it.
int controller(HINSTANCE, LPSTR, int) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE handle = OpenServiceA(manager, kServiceName, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS |
                                                              SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL);
  if (!handle) return 1;
  if (!StartServiceA(handle, 0, nullptr)) return 2;
  SERVICE_STATUS status{};
  do {
    Sleep(100);
    QueryServiceStatus(handle, &status);
    printf("  controller: the service is %s\n", state_name(status.dwCurrentState));
  } while (status.dwCurrentState == SERVICE_START_PENDING);
  if (ControlService(handle, kAskControl, &status)) printf("  controller: asked the service\n");
  ControlService(handle, SERVICE_CONTROL_STOP, &status);
  while (status.dwCurrentState != SERVICE_STOPPED) {
    Sleep(100);
    QueryServiceStatus(handle, &status);
  }
  printf("  controller: the service is %s\n", state_name(status.dwCurrentState));
  CloseServiceHandle(handle);
  CloseServiceHandle(manager);
  return 0;
}

}  // namespace

int run_services_demo() {
  MachineConfig config;
  XpMachine machine(config);
  print_trace(machine);
  register_programs(machine, {{"DemoSvc.exe", service_program}, {"control.exe", controller}});
  auto& services = machine.extension<services::ServiceControlManager>();
  services::ServiceConfig demo;
  demo.name = kServiceName;
  demo.display_name = "Ambrix Demo Service";
  demo.image_path = "\"C:\\Program Files\\Ambrix Demo\\DemoSvc.exe\"";
  services.add_service(demo);

  printf("\nAmbrix demo: a service is started, asked and stopped by an administrator's program.\n\n");
  ProcessPtr control = start_program(machine, "control.exe", "Alice", 0);
  machine.run_until([&] { return control->exited(); }, 120'000);

  printf("\nThe service's reports:\n");
  if (const services::ServicePtr entry = services.find(kServiceName))
    for (const auto& report : entry->reports)
      printf("  %8llums %s\n", static_cast<unsigned long long>(report.at_ms),
             state_name(report.status.dwCurrentState));
  printf("The event log:\n");
  for (const auto& entry : machine.extension<eventlog::EventLog>().entries())
    printf("  %8llums %s event %u: %s\n", static_cast<unsigned long long>(entry.time_ms), entry.source.c_str(),
           entry.event_id & 0xFFFF, entry.strings.empty() ? "" : entry.strings[0].c_str());
  return control->exited() && control->exit_code() == 0 ? 0 : 1;
}

}  // namespace ambrix::sim

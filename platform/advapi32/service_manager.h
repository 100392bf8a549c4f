// ServiceControlManager: the service control manager of one machine (its
// `extension<services::ServiceControlManager>()`).
//
// It holds the service database (loaded from the registry when it is first used, kept in the
// registry as it changes), the services' run-time state, the manager and service handles of every
// process, and the link to each service process's dispatcher. A Win32 service runs in a process
// that the manager starts from the service's image path, in session 0 as the service's account; the
// process connects with StartServiceCtrlDispatcher, whose thread then carries out the manager's
// requests one at a time: start a service (its ServiceMain on a new thread), deliver a control to
// its handler, or return because every service of the process has stopped. A kernel-driver service
// stands for one of the notebook's drivers: starting it makes it run at once, without a process.
//
// Requests the manager sends wait at most the service pipe time-out (30 s unless the registry
// says otherwise) on the virtual clock; a process that has not connected by then is ended, as
// Windows ends it. Every SetServiceStatus report is kept with its virtual time.
//
// The driver-side functions (add_service, boot, shutdown, find, driver_running, send_control)
// need the baton and no simulated thread; the rest serves the advapi32 exports.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "advapi32/service_config.h"
#include "machine/event.h"
#include "machine/machine.h"

namespace ambrix::services {

struct StatusReport {
  VirtualMs at_ms = 0;
  SERVICE_STATUS status{};
};

struct ServiceProcess;

struct Service {
  ServiceConfig config;
  SecurityDescriptor security;
  SERVICE_STATUS status{};
  // Every SetServiceStatus report, oldest first.
  std::vector<StatusReport> reports;
  bool marked_for_delete = false;
  bool deleted = false;
  int open_handles = 0;
  int unexpected_ends = 0;

  // While it runs as a Win32 service: its process, the arguments of this start (argv[0] is the
  // service name) and its control handler.
  std::shared_ptr<ServiceProcess> process;
  std::vector<std::string> arguments;
  LPHANDLER_FUNCTION handler = nullptr;
  LPHANDLER_FUNCTION_EX handler_ex = nullptr;
  void* handler_context = nullptr;
  SERVICE_STATUS_HANDLE status_handle = nullptr;

  bool stopped() const { return status.dwCurrentState == SERVICE_STOPPED; }
};

using ServicePtr = std::shared_ptr<Service>;

enum class RequestKind { start, control, leave };

// One request to a dispatcher. `done` is set when it has been carried out, refused or given up.
struct Request {
  RequestKind kind = RequestKind::control;
  ServicePtr service;
  DWORD control = 0;
  std::shared_ptr<Event> done = std::make_shared<Event>(true, false);
  DWORD result = ERROR_IO_PENDING;
  std::optional<Scheduler::DeadlineId> deadline;
  bool pending() const { return result == ERROR_IO_PENDING; }
};

using RequestPtr = std::shared_ptr<Request>;

struct DispatchEntry {
  std::string name;
  LPSERVICE_MAIN_FUNCTIONA main = nullptr;
};

// A process the manager started for Win32 services.
struct ServiceProcess {
  ProcessPtr process;
  std::string image_path;
  bool connected = false;
  bool left = false;  // its dispatcher has returned
  std::vector<DispatchEntry> table;
  std::deque<RequestPtr> queue;
  RequestPtr current;  // the request the dispatcher is carrying out
  std::shared_ptr<Event> wake = std::make_shared<Event>(false, false);
  // Services started in it that have not stopped yet.
  std::vector<ServicePtr> services;
};

// What a manager or service handle stands for.
struct ScHandle {
  Process* owner = nullptr;
  ACCESS_MASK granted = 0;
  ServicePtr service;  // null for a manager handle
};

struct ShutdownOutcome {
  std::vector<std::string> asked;          // services sent SERVICE_CONTROL_SHUTDOWN
  std::vector<std::string> still_running;  // of those, not stopped when the wait ended
  VirtualMs waited_ms = 0;
};

class ServiceControlManager {
 public:
  static constexpr int kExtensionTag = 0;
  explicit ServiceControlManager(Machine& machine);
  ~ServiceControlManager();
  ServiceControlManager(const ServiceControlManager&) = delete;
  ServiceControlManager& operator=(const ServiceControlManager&) = delete;

  Machine& machine() { return machine_; }

  // Driver side. add_service installs a service as setup would (database and registry); it
  // returns null when the configuration is invalid or the name is taken.
  ServicePtr add_service(const ServiceConfig& config);
  // Starts the boot, system and automatic drivers and the automatic Win32 services, once.
  void boot();
  // Sends SERVICE_CONTROL_SHUTDOWN to every service that accepts it and lets the machine run until
  // they have stopped, at most WaitToKillServiceTimeout (20 s unless the registry says otherwise).
  ShutdownOutcome shutdown();
  ServicePtr find(const std::string& name) const;
  std::vector<ServicePtr> services() const;
  // Whether a driver service exists and runs: a device layer refuses opening its devices if not.
  bool driver_running(const std::string& name) const;
  // Queues a control to a running Win32 service without waiting; false when it cannot take it.
  bool send_control(const std::string& name, DWORD control);

  // Database
  DWORD create(ServiceConfig config, ServicePtr* created);
  DWORD mark_for_delete(const ServicePtr& service);
  bool shutting_down() const { return shutting_down_; }

  // Handles of the calling process
  SC_HANDLE open_handle(Process& owner, ServicePtr service, ACCESS_MASK granted);
  ScHandle* lookup(Process& owner, SC_HANDLE handle);
  bool close_handle(Process& owner, SC_HANDLE handle);
  const SecurityDescriptor& manager_security() const { return manager_security_; }

  // Starting and controlling. start() launches or asks the process and returns the request to
  // wait for (null for a driver, which runs at once); the error when it could not even be sent.
  DWORD start(const ServicePtr& service, const std::vector<std::string>& arguments, RequestPtr* request);
  RequestPtr send(const ServicePtr& service, DWORD control);
  void stop_driver(const ServicePtr& service);
  // Why `control` cannot be sent to the service now (ERROR_SERVICE_NOT_ACTIVE,
  // ERROR_SERVICE_CANNOT_ACCEPT_CTRL, ERROR_INVALID_SERVICE_CONTROL), or ERROR_SUCCESS.
  DWORD control_refusal(const Service& service, DWORD control) const;

  // The dispatcher's side
  ServiceProcess* service_process(const Process& process) const;
  std::shared_ptr<ServiceProcess> service_process_ptr(const Process& process) const;
  void connected(ServiceProcess& process);
  void complete(const RequestPtr& request, DWORD result);
  // The dispatcher could not start the service: it stops with `error`.
  void refuse_start(const RequestPtr& request, DWORD error);
  SERVICE_STATUS_HANDLE status_handle_for(const ServicePtr& service);
  ServicePtr service_for_status_handle(const Process& caller, SERVICE_STATUS_HANDLE handle) const;
  void report(const ServicePtr& service, const SERVICE_STATUS& status);

 private:
  void load_registry();
  void set_status(const ServicePtr& service, const SERVICE_STATUS& status, const char* how);
  void service_stopped(const ServicePtr& service);
  void try_delete(const ServicePtr& service);
  DWORD launch(const ServicePtr& service, std::shared_ptr<ServiceProcess>* launched);
  void enqueue(const std::shared_ptr<ServiceProcess>& process, const RequestPtr& request, bool timed);
  void request_timed_out(const RequestPtr& request, std::weak_ptr<ServiceProcess> process);
  void process_ending(Process& process);
  // Closes the process's manager, service and status handles; returns the services concerned.
  std::vector<ServicePtr> close_handles_of(const Process& process);
  // Gives up a service process: its requests fail and its services leave it (returned).
  std::vector<ServicePtr> abandon(ServiceProcess& host);
  void end_process(Process& process, DWORD code);
  void log_event(WORD type, DWORD event_id, const std::vector<std::string>& strings);
  DWORD registry_timeout_ms(const char* value_name, DWORD default_ms, bool as_string) const;
  void trace(const std::string& text);

  Machine& machine_;
  // Keyed by the upper-cased name, so that the order is the registry's.
  std::map<std::string, ServicePtr> services_;
  std::map<DWORD, std::shared_ptr<ServiceProcess>> processes_;
  std::map<uintptr_t, ScHandle> handles_;
  struct StatusHandle {
    std::weak_ptr<Service> service;
    const Process* owner = nullptr;
  };
  std::map<uintptr_t, StatusHandle> status_handles_;
  // Time-outs of requests not carried out yet, cancelled when the manager goes away.
  std::set<Scheduler::DeadlineId> deadlines_;
  uintptr_t next_handle_ = 0x00CA0000;
  uintptr_t next_status_handle_ = 0x00DB0000;
  SecurityDescriptor manager_security_;
  bool booted_ = false;
  bool shutting_down_ = false;
};

inline constexpr GENERIC_MAPPING kManagerMapping = {
    STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    STANDARD_RIGHTS_EXECUTE | SC_MANAGER_CONNECT | SC_MANAGER_LOCK, SC_MANAGER_ALL_ACCESS};
inline constexpr GENERIC_MAPPING kServiceMapping = {
    STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
        SERVICE_ENUMERATE_DEPENDENTS,
    STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG,
    STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL,
    SERVICE_ALL_ACCESS};

ServiceControlManager& manager_of(Machine& machine);
const char* state_name(DWORD state);

}  // namespace ambrix::services

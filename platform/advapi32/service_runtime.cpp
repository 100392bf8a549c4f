// The service control manager at run time: starting services, requests to dispatchers with their
// time-outs, status reports, and what happens when a service process ends.
#include <strings.h>

#include <cstdio>

#include "advapi32/eventlog.h"
#include "advapi32/service_manager.h"
#include "machine/api.h"

namespace ambrix::services {

namespace {

constexpr DWORD kDefaultPipeTimeoutMs = 30000;
// The status the manager gives a service it has just asked to start.
constexpr DWORD kStartWaitHintMs = 2000;
// SW_SHOWDEFAULT: what a program started without a show command receives.
constexpr int kShowDefault = 10;

// Event ids of the manager's entries in the System log, with their severity bits.
constexpr DWORD kErrorSeverity = 0xC0000000;
constexpr DWORD kFailedToStart = kErrorSeverity | 7000;
constexpr DWORD kConnectTimeout = kErrorSeverity | 7009;
constexpr DWORD kTerminatedWithError = kErrorSeverity | 7023;
constexpr DWORD kTerminatedWithServiceError = kErrorSeverity | 7024;
constexpr DWORD kTerminatedUnexpectedly = kErrorSeverity | 7034;

SERVICE_STATUS make_status(DWORD type, DWORD state, DWORD accepted = 0, DWORD exit_code = 0, DWORD wait_hint_ms = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = type;
  status.dwCurrentState = state;
  status.dwControlsAccepted = accepted;
  status.dwWin32ExitCode = exit_code;
  status.dwWaitHint = wait_hint_ms;
  return status;
}

// Image paths are stored unexpanded; the manager expands the Windows folder's variables.
std::string expand_image_path(std::string path) {
  for (const char* variable : {"%SystemRoot%", "%windir%"}) {
    const size_t length = strlen(variable);
    for (size_t at = 0; at + length <= path.size(); ++at)
      if (strncasecmp(path.c_str() + at, variable, length) == 0) path.replace(at, length, "C:\\WINDOWS");
  }
  return path;
}

}  // namespace

void ServiceControlManager::set_status(const ServicePtr& service, const SERVICE_STATUS& status, const char* how) {
  service->status = status;
  char line[192];
  snprintf(line, sizeof line, "service %s %s %s (check point %u, wait hint %u, accepts 0x%X, exit %u/%u)",
           service->config.name.c_str(), how, state_name(status.dwCurrentState), status.dwCheckPoint,
           status.dwWaitHint, status.dwControlsAccepted, status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
  trace(line);
}

DWORD ServiceControlManager::start(const ServicePtr& service, const std::vector<std::string>& arguments,
                                   RequestPtr* request) {
  *request = nullptr;
  const DWORD type = service->config.type;
  if (is_driver(type)) {
    set_status(service, make_status(type, SERVICE_RUNNING, SERVICE_ACCEPT_STOP), "is");
    return ERROR_SUCCESS;
  }
  service->arguments = {service->config.name};
  service->arguments.insert(service->arguments.end(), arguments.begin(), arguments.end());
  service->handler = nullptr;
  service->handler_ex = nullptr;
  service->handler_context = nullptr;
  service->status_handle = nullptr;

  // A shared service joins a live process of its program, unless that one is leaving: its last
  // service has stopped.
  std::shared_ptr<ServiceProcess> host;
  if (type & SERVICE_WIN32_SHARE_PROCESS) {
    for (const auto& [id, candidate] : processes_)
      if (!candidate->left && !candidate->services.empty() &&
          same_name(candidate->image_path, service->config.image_path))
        host = candidate;
  }
  if (!host) {
    if (const DWORD error = launch(service, &host)) {
      set_status(service, make_status(type, SERVICE_STOPPED, 0, error), "failed to start:");
      log_event(EVENTLOG_ERROR_TYPE, kFailedToStart, {service->config.display_name, std::to_string(error)});
      return error;
    }
  }
  set_status(service, make_status(type, SERVICE_START_PENDING, 0, 0, kStartWaitHintMs), "is");
  service->process = host;
  host->services.push_back(service);
  auto start_request = std::make_shared<Request>();
  start_request->kind = RequestKind::start;
  start_request->service = service;
  enqueue(host, start_request, true);
  *request = start_request;
  return ERROR_SUCCESS;
}

DWORD ServiceControlManager::launch(const ServicePtr& service, std::shared_ptr<ServiceProcess>* launched) {
  ProcessStart start;
  if (!is_local_system(service->config.account)) {
    start.account = machine_.find_account(local_account_name(service->config.account));
    if (!start.account) return ERROR_SERVICE_LOGON_FAILED;
  }
  start.command_line = expand_image_path(service->config.image_path);
  start.session_id = 0;
  start.interactive = false;
  start.show_command = kShowDefault;
  // Interactive services share the console's window station; the others get one of their own.
  start.desktop = interactive(service->config.type) ? "WinSta0\\Default" : "Service-0x0-3e7$\\Default";
  ProcessStartResult result = machine_.start_process(start);
  if (!result.process) return result.error;
  auto host = std::make_shared<ServiceProcess>();
  host->process = result.process;
  host->image_path = service->config.image_path;
  processes_[result.process->id()] = host;
  *launched = host;
  return ERROR_SUCCESS;
}

void ServiceControlManager::enqueue(const std::shared_ptr<ServiceProcess>& host, const RequestPtr& request,
                                    bool timed) {
  host->queue.push_back(request);
  host->wake->set();
  if (!timed) return;
  const DWORD timeout_ms = registry_timeout_ms("ServicesPipeTimeout", kDefaultPipeTimeoutMs, false);
  std::weak_ptr<ServiceProcess> weak = host;
  request->deadline = machine_.scheduler().add_deadline(machine_.now_ms() + timeout_ms, [this, request, weak] {
    request_timed_out(request, weak);
  });
  deadlines_.insert(*request->deadline);
}

RequestPtr ServiceControlManager::send(const ServicePtr& service, DWORD control) {
  auto request = std::make_shared<Request>();
  request->kind = RequestKind::control;
  request->service = service;
  request->control = control;
  trace("service " + service->config.name + " sent control " + std::to_string(control));
  enqueue(service->process, request, true);
  return request;
}

void ServiceControlManager::stop_driver(const ServicePtr& service) {
  set_status(service, make_status(service->config.type, SERVICE_STOPPED), "is");
  try_delete(service);
}

void ServiceControlManager::complete(const RequestPtr& request, DWORD result) {
  if (!request->pending()) return;
  request->result = result;
  if (request->deadline) {
    machine_.scheduler().cancel_deadline(*request->deadline);
    deadlines_.erase(*request->deadline);
  }
  request->deadline.reset();
  request->done->set();
}

void ServiceControlManager::refuse_start(const RequestPtr& request, DWORD error) {
  const ServicePtr& service = request->service;
  set_status(service, make_status(service->config.type, SERVICE_STOPPED, 0, error), "could not start:");
  log_event(EVENTLOG_ERROR_TYPE, kFailedToStart, {service->config.display_name, std::to_string(error)});
  complete(request, error);
  service_stopped(service);
}

void ServiceControlManager::request_timed_out(const RequestPtr& request, std::weak_ptr<ServiceProcess> weak) {
  if (request->deadline) deadlines_.erase(*request->deadline);
  request->deadline.reset();
  if (!request->pending()) return;
  complete(request, ERROR_SERVICE_REQUEST_TIMEOUT);
  std::shared_ptr<ServiceProcess> host = weak.lock();
  if (!host) return;
  std::erase(host->queue, request);
  if (request->kind != RequestKind::start || host->connected || host->process->exited()) return;

  // The process never called StartServiceCtrlDispatcher: its services fail and it is ended.
  const std::string timeout_text =
      std::to_string(registry_timeout_ms("ServicesPipeTimeout", kDefaultPipeTimeoutMs, false));
  const std::vector<ServicePtr> failed = abandon(*host);
  for (const ServicePtr& service : failed) {
    log_event(EVENTLOG_ERROR_TYPE, kConnectTimeout, {timeout_text, service->config.display_name});
    log_event(EVENTLOG_ERROR_TYPE, kFailedToStart,
              {service->config.display_name, std::to_string(ERROR_SERVICE_REQUEST_TIMEOUT)});
    set_status(service, make_status(service->config.type, SERVICE_STOPPED, 0, ERROR_SERVICE_REQUEST_TIMEOUT),
               "did not connect:");
  }
  end_process(*host->process, ERROR_SERVICE_REQUEST_TIMEOUT);
  for (const ServicePtr& service : failed) try_delete(service);
}

void ServiceControlManager::end_process(Process& process, DWORD code) {
  if (process.exited()) return;
  trace("ending p" + std::to_string(process.id()));
  Thread* here = current_thread();
  if (here && &here->process() == &process) {
    // One of the process's own threads fired the time-out while it waited: end the process from a
    // fresh thread of its own once this one has parked, as another process's TerminateProcess would.
    Machine* machine = &machine_;
    Process* target = &process;
    machine_.create_thread(
        process,
        [machine, target, code] {
          machine->terminate_process(*target, code);
          return DWORD{0};
        },
        false);
    return;
  }
  machine_.terminate_process(process, code);
}

ServiceProcess* ServiceControlManager::service_process(const Process& process) const {
  return service_process_ptr(process).get();
}

std::shared_ptr<ServiceProcess> ServiceControlManager::service_process_ptr(const Process& process) const {
  auto it = processes_.find(process.id());
  return it == processes_.end() || it->second->process.get() != &process ? nullptr : it->second;
}

void ServiceControlManager::connected(ServiceProcess& process) {
  process.connected = true;
  trace("p" + std::to_string(process.process->id()) + " connected its dispatcher");
}

SERVICE_STATUS_HANDLE ServiceControlManager::status_handle_for(const ServicePtr& service) {
  const Process* owner = service->process ? service->process->process.get() : nullptr;
  auto it = status_handles_.find(reinterpret_cast<uintptr_t>(service->status_handle));
  if (it != status_handles_.end() && it->second.owner == owner && it->second.service.lock() == service)
    return service->status_handle;
  next_status_handle_ += 8;
  status_handles_[next_status_handle_] = StatusHandle{service, owner};
  service->status_handle = reinterpret_cast<SERVICE_STATUS_HANDLE>(next_status_handle_);
  return service->status_handle;
}

ServicePtr ServiceControlManager::service_for_status_handle(const Process& caller, SERVICE_STATUS_HANDLE handle) const {
  auto it = status_handles_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == status_handles_.end() || it->second.owner != &caller) return nullptr;
  return it->second.service.lock();
}

void ServiceControlManager::report(const ServicePtr& service, const SERVICE_STATUS& status) {
  service->reports.push_back(StatusReport{machine_.now_ms(), status});
  set_status(service, status, "reports");
  if (status.dwCurrentState != SERVICE_STOPPED) return;
  if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
    log_event(EVENTLOG_ERROR_TYPE, kTerminatedWithServiceError,
              {service->config.display_name, std::to_string(status.dwServiceSpecificExitCode)});
  else if (status.dwWin32ExitCode != NO_ERROR)
    log_event(EVENTLOG_ERROR_TYPE, kTerminatedWithError,
              {service->config.display_name, std::to_string(status.dwWin32ExitCode)});
  service_stopped(service);
}

void ServiceControlManager::service_stopped(const ServicePtr& service) {
  std::shared_ptr<ServiceProcess> host = std::move(service->process);
  service->process.reset();
  if (host) {
    std::erase(host->services, service);
    // The dispatcher returns once the last service of its process has stopped.
    if (host->services.empty() && host->connected && !host->left) {
      auto leave = std::make_shared<Request>();
      leave->kind = RequestKind::leave;
      enqueue(host, leave, false);
    }
  }
  try_delete(service);
}

void ServiceControlManager::process_ending(Process& process) {
  std::vector<ServicePtr> touched = close_handles_of(process);
  auto found = processes_.find(process.id());
  if (found != processes_.end() && found->second->process.get() == &process) {
    std::shared_ptr<ServiceProcess> host = found->second;
    processes_.erase(found);
    for (const ServicePtr& service : abandon(*host)) {
      touched.push_back(service);
      if (service->stopped()) continue;
      ++service->unexpected_ends;
      set_status(service, make_status(service->config.type, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED),
                 "ended with its process:");
      log_event(EVENTLOG_ERROR_TYPE, kTerminatedUnexpectedly,
                {service->config.display_name, std::to_string(service->unexpected_ends)});
    }
  }
  for (const ServicePtr& service : touched) try_delete(service);
}

std::vector<ServicePtr> ServiceControlManager::close_handles_of(const Process& process) {
  std::vector<ServicePtr> touched;
  for (auto it = handles_.begin(); it != handles_.end();) {
    if (it->second.owner != &process) {
      ++it;
      continue;
    }
    if (it->second.service) {
      --it->second.service->open_handles;
      touched.push_back(it->second.service);
    }
    it = handles_.erase(it);
  }
  std::erase_if(status_handles_, [&](const auto& entry) { return entry.second.owner == &process; });
  return touched;
}

std::vector<ServicePtr> ServiceControlManager::abandon(ServiceProcess& host) {
  host.left = true;
  if (host.current) complete(host.current, ERROR_SERVICE_REQUEST_TIMEOUT);
  for (const RequestPtr& request : host.queue) complete(request, ERROR_SERVICE_REQUEST_TIMEOUT);
  host.queue.clear();
  std::vector<ServicePtr> services = std::move(host.services);
  host.services.clear();
  for (const ServicePtr& service : services) service->process.reset();
  return services;
}

}  // namespace ambrix::services

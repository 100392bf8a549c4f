// The service control manager's database, handles and driver-side hooks (boot and shutdown).
// Starting services, requests to dispatchers and status reports are in service_runtime.cpp.
#include "advapi32/service_manager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "advapi32/eventlog.h"
#include "machine/registry.h"

namespace ambrix::services {

namespace {

constexpr DWORD kDefaultWaitToKillMs = 20000;

Ace allow(const Sid& sid, ACCESS_MASK mask) { return Ace{true, 0, mask, sid}; }

std::string key_of(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Interactive users and services may connect and look; only administrators may change the
// database.
SecurityDescriptor make_manager_security() {
  constexpr ACCESS_MASK kLook =
      SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL;
  SecurityDescriptor sd;
  sd.owner = Sid::local_system();
  sd.dacl_present = true;
  sd.dacl = {allow(Sid::authenticated_users(), SC_MANAGER_CONNECT), allow(Sid::interactive(), kLook),
             allow(Sid::service(), kLook), allow(Sid::local_system(), kLook | SC_MANAGER_MODIFY_BOOT_CONFIG),
             allow(Sid::administrators(), SC_MANAGER_ALL_ACCESS)};
  return sd;
}

// What a new service gets: users may query and interrogate it, LocalSystem may also start and
// stop it, administrators may do everything.
SecurityDescriptor make_service_security() {
  constexpr ACCESS_MASK kLook = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
                                SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL | READ_CONTROL;
  SecurityDescriptor sd;
  sd.owner = Sid::local_system();
  sd.dacl_present = true;
  sd.dacl = {allow(Sid::interactive(), kLook), allow(Sid::service(), kLook),
             allow(Sid::local_system(), kLook | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE),
             allow(Sid::administrators(), SERVICE_ALL_ACCESS)};
  return sd;
}

ServicePtr make_service(ServiceConfig config) {
  auto service = std::make_shared<Service>();
  if (config.display_name.empty()) config.display_name = config.name;
  service->config = std::move(config);
  service->security = make_service_security();
  service->status.dwServiceType = service->config.type;
  service->status.dwCurrentState = SERVICE_STOPPED;
  return service;
}

}  // namespace

ServiceControlManager& manager_of(Machine& machine) { return machine.extension<ServiceControlManager>(); }

const char* state_name(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
  }
  return "?";
}

ServiceControlManager::ServiceControlManager(Machine& machine)
    : machine_(machine), manager_security_(make_manager_security()) {
  load_registry();
  machine.add_thread_end_observer([this](Thread& thread) {
    if (thread.process().live_threads() == 1) process_ending(thread.process());
  });
}

ServiceControlManager::~ServiceControlManager() {
  for (Scheduler::DeadlineId deadline : deadlines_) machine_.scheduler().cancel_deadline(deadline);
  // A running service and its process refer to each other; nobody waits any more.
  for (const auto& [id, host] : processes_) {
    for (const ServicePtr& service : host->services) service->process.reset();
    host->services.clear();
    host->queue.clear();
    host->current.reset();
  }
}

void ServiceControlManager::load_registry() {
  RegistryStore& registry = machine_.registry();
  for (ServiceConfig& config : read_configs(registry)) {
    // A service marked for deletion is deleted when the manager starts.
    if (registry.get_dword(service_key(config.name), "DeleteFlag").value_or(0)) {
      registry.delete_key(service_key(config.name));
      continue;
    }
    const std::string key = key_of(config.name);
    // A service known already keeps its object (and every handle opened to it).
    if (services_.count(key)) continue;
    services_[key] = make_service(std::move(config));
  }
}

void ServiceControlManager::trace(const std::string& text) { machine_.trace_event("scm: " + text); }

ServicePtr ServiceControlManager::add_service(const ServiceConfig& config) {
  ServicePtr service;
  return create(config, &service) == ERROR_SUCCESS ? service : nullptr;
}

DWORD ServiceControlManager::create(ServiceConfig config, ServicePtr* created) {
  if (const DWORD error = validate_config(config)) return error;
  if (ServicePtr existing = find(config.name))
    return existing->marked_for_delete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
  if (config.display_name.empty()) config.display_name = config.name;
  for (const auto& [key, other] : services_) {
    const ServiceConfig& taken = other->config;
    if (same_name(config.display_name, taken.name) || same_name(config.display_name, taken.display_name))
      return ERROR_DUPLICATE_SERVICE_NAME;
  }
  write_config(machine_.registry(), config);
  trace("service " + config.name + " created: " + config.image_path);
  *created = make_service(std::move(config));
  services_[key_of((*created)->config.name)] = *created;
  return ERROR_SUCCESS;
}

ServicePtr ServiceControlManager::find(const std::string& name) const {
  auto it = services_.find(key_of(name));
  return it == services_.end() ? nullptr : it->second;
}

std::vector<ServicePtr> ServiceControlManager::services() const {
  std::vector<ServicePtr> list;
  for (const auto& [key, service] : services_) list.push_back(service);
  return list;
}

bool ServiceControlManager::driver_running(const std::string& name) const {
  ServicePtr service = find(name);
  return service && is_driver(service->config.type) && service->status.dwCurrentState == SERVICE_RUNNING;
}

DWORD ServiceControlManager::mark_for_delete(const ServicePtr& service) {
  if (service->marked_for_delete) return ERROR_SERVICE_MARKED_FOR_DELETE;
  service->marked_for_delete = true;
  machine_.registry().set_dword(service_key(service->config.name), "DeleteFlag", 1);
  trace("service " + service->config.name + " marked for deletion");
  try_delete(service);
  return ERROR_SUCCESS;
}

void ServiceControlManager::try_delete(const ServicePtr& service) {
  if (!service->marked_for_delete || service->deleted || !service->stopped() || service->open_handles > 0) return;
  service->deleted = true;
  services_.erase(key_of(service->config.name));
  machine_.registry().delete_key(service_key(service->config.name));
  trace("service " + service->config.name + " deleted");
}

SC_HANDLE ServiceControlManager::open_handle(Process& owner, ServicePtr service, ACCESS_MASK granted) {
  next_handle_ += 8;
  if (service) ++service->open_handles;
  handles_[next_handle_] = ScHandle{&owner, granted, std::move(service)};
  return reinterpret_cast<SC_HANDLE>(next_handle_);
}

ScHandle* ServiceControlManager::lookup(Process& owner, SC_HANDLE handle) {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles_.end() || it->second.owner != &owner ? nullptr : &it->second;
}

bool ServiceControlManager::close_handle(Process& owner, SC_HANDLE handle) {
  ScHandle* entry = lookup(owner, handle);
  if (!entry) return false;
  ServicePtr service = entry->service;
  handles_.erase(reinterpret_cast<uintptr_t>(handle));
  if (service) {
    --service->open_handles;
    try_delete(service);
  }
  return true;
}

DWORD ServiceControlManager::control_refusal(const Service& service, DWORD control) const {
  const DWORD state = service.status.dwCurrentState;
  if (state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
  if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  if (is_win32(service.config.type) && (!service.process || !service.process->connected || service.process->left))
    return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  const DWORD accepted = service.status.dwControlsAccepted;
  switch (control) {
    case SERVICE_CONTROL_STOP: return accepted & SERVICE_ACCEPT_STOP ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_CONTROL;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      return accepted & SERVICE_ACCEPT_PAUSE_CONTINUE ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_CONTROL;
    case SERVICE_CONTROL_SHUTDOWN:
      return accepted & SERVICE_ACCEPT_SHUTDOWN ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_CONTROL;
    case SERVICE_CONTROL_PARAMCHANGE:
      return accepted & SERVICE_ACCEPT_PARAMCHANGE ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_CONTROL;
    case SERVICE_CONTROL_NETBINDADD:
    case SERVICE_CONTROL_NETBINDREMOVE:
    case SERVICE_CONTROL_NETBINDENABLE:
    case SERVICE_CONTROL_NETBINDDISABLE:
      return accepted & SERVICE_ACCEPT_NETBINDCHANGE ? ERROR_SUCCESS : ERROR_INVALID_SERVICE_CONTROL;
  }
  // INTERROGATE and the user-defined controls go to every running service; a driver takes
  // nothing but STOP and INTERROGATE.
  if (is_driver(service.config.type) && control != SERVICE_CONTROL_INTERROGATE) return ERROR_INVALID_SERVICE_CONTROL;
  return ERROR_SUCCESS;
}

bool ServiceControlManager::send_control(const std::string& name, DWORD control) {
  ServicePtr service = find(name);
  if (!service || !is_win32(service->config.type) || !service->process || !service->process->connected) return false;
  if (control_refusal(*service, control) != ERROR_SUCCESS) return false;
  send(service, control);
  return true;
}

void ServiceControlManager::boot() {
  if (booted_) return;
  booted_ = true;
  // Services that setup wrote into the registry since the manager was first asked join the
  // database at boot.
  load_registry();
  trace("starting automatic services");
  RequestPtr request;
  for (const ServicePtr& service : services())
    if (is_driver(service->config.type) && service->config.start_type <= SERVICE_AUTO_START && service->stopped())
      start(service, {}, &request);
  for (const ServicePtr& service : services())
    if (is_win32(service->config.type) && service->config.start_type == SERVICE_AUTO_START && service->stopped())
      start(service, {}, &request);
}

ShutdownOutcome ServiceControlManager::shutdown() {
  shutting_down_ = true;
  ShutdownOutcome outcome;
  std::vector<ServicePtr> asked;
  // Every service that has not stopped and takes the control gets it, pending or not.
  for (const ServicePtr& service : services()) {
    if (service->stopped() || !(service->status.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN)) continue;
    if (!service->process || !service->process->connected || service->process->left) continue;
    send(service, SERVICE_CONTROL_SHUTDOWN);
    asked.push_back(service);
    outcome.asked.push_back(service->config.name);
  }
  const VirtualMs started_ms = machine_.now_ms();
  const DWORD limit_ms = registry_timeout_ms("WaitToKillServiceTimeout", kDefaultWaitToKillMs, true);
  machine_.run_until(
      [&] {
        for (const ServicePtr& service : asked)
          if (!service->stopped()) return false;
        return true;
      },
      limit_ms);
  outcome.waited_ms = machine_.now_ms() - started_ms;
  for (const ServicePtr& service : asked)
    if (!service->stopped()) outcome.still_running.push_back(service->config.name);
  char line[96];
  snprintf(line, sizeof line, "shutdown: %zu service(s) asked, %zu still running", outcome.asked.size(),
           outcome.still_running.size());
  trace(line);
  return outcome;
}

DWORD ServiceControlManager::registry_timeout_ms(const char* value_name, DWORD default_ms, bool as_string) const {
  const RegistryStore& registry = machine_.registry();
  if (!as_string) return registry.get_dword(kControlKey, value_name).value_or(default_ms);
  // Stored as text, as Windows stores it.
  const std::optional<std::string> text = registry.get_string(kControlKey, value_name);
  if (!text || text->empty() || !std::isdigit(static_cast<unsigned char>((*text)[0]))) return default_ms;
  return static_cast<DWORD>(std::strtoul(text->c_str(), nullptr, 10));
}

void ServiceControlManager::log_event(WORD type, DWORD event_id, const std::vector<std::string>& strings) {
  eventlog::Entry entry;
  entry.log = eventlog::kSystemLog;
  entry.source = "Service Control Manager";
  entry.type = type;
  entry.event_id = event_id;
  entry.strings = strings;
  eventlog::event_log(machine_).write(std::move(entry));
}

}  // namespace ambrix::services

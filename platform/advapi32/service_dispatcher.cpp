// advapi32's service-process side: StartServiceCtrlDispatcherA and the loop it runs on the calling
// thread, RegisterServiceCtrlHandler(Ex)A and SetServiceStatus.
//
// The dispatcher carries out the manager's requests one at a time, in order: a start runs the
// service's ServiceMain on a new thread with its arguments, a control calls the service's handler
// on the dispatcher's own thread and answers when it returns, and the request to leave comes once
// every service of the process has reported SERVICE_STOPPED.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/api.h"

using namespace ambrix;
using namespace ambrix::services;

namespace {

// The strings a ServiceMain receives, owned by its thread.
struct ArgumentBlock {
  std::vector<std::string> strings;
  std::vector<char*> pointers;

  explicit ArgumentBlock(std::vector<std::string> given) : strings(std::move(given)) {
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
};

const DispatchEntry* entry_for(const ServiceProcess& host, const Service& service) {
  // The only service of an own-process service program takes the first entry, whatever its name.
  if (service.config.type & SERVICE_WIN32_OWN_PROCESS) return &host.table.front();
  for (const DispatchEntry& entry : host.table)
    if (same_name(entry.name, service.config.name)) return &entry;
  return nullptr;
}

void begin_service(ServiceControlManager& manager, ServiceProcess& host, const RequestPtr& request) {
  const DispatchEntry* entry = entry_for(host, *request->service);
  if (!entry) {
    manager.refuse_start(request, ERROR_SERVICE_NOT_IN_EXE);
    return;
  }
  auto arguments = std::make_shared<ArgumentBlock>(request->service->arguments);
  LPSERVICE_MAIN_FUNCTIONA service_main = entry->main;
  manager.machine().create_thread(
      *host.process,
      [service_main, arguments] {
        service_main(static_cast<DWORD>(arguments->strings.size()), arguments->pointers.data());
        return DWORD{0};
      },
      false);
  manager.complete(request, ERROR_SUCCESS);
}

void deliver_control(ServiceControlManager& manager, const RequestPtr& request) {
  Service& service = *request->service;
  DWORD result = NO_ERROR;
  if (service.handler_ex)
    result = service.handler_ex(request->control, 0, nullptr, service.handler_context);
  else if (service.handler)
    service.handler(request->control);
  else
    result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  manager.complete(request, result);
}

void dispatch(Thread& self, ServiceControlManager& manager, const std::shared_ptr<ServiceProcess>& host) {
  for (;;) {
    if (host->queue.empty()) {
      wait_for_objects(self, {host->wake}, false, INFINITE, "StartServiceCtrlDispatcher");
      continue;
    }
    RequestPtr request = host->queue.front();
    host->queue.pop_front();
    if (!request->pending()) continue;
    host->current = request;
    switch (request->kind) {
      case RequestKind::start: begin_service(manager, *host, request); break;
      case RequestKind::control: deliver_control(manager, request); break;
      case RequestKind::leave:
        host->left = true;
        host->current = nullptr;
        manager.complete(request, ERROR_SUCCESS);
        return;
    }
    host->current = nullptr;
  }
}

// The service a handler is being registered for: the process's own service, or the named one
// of a shared process.
ServicePtr handler_target(const ServiceControlManager& manager, const Process& process, const char* name) {
  const ServiceProcess* host = manager.service_process(process);
  if (!host || !host->connected) return nullptr;
  for (const ServicePtr& service : host->services)
    if ((service->config.type & SERVICE_WIN32_OWN_PROCESS) || same_name(service->config.name, name)) return service;
  return nullptr;
}

SERVICE_STATUS_HANDLE register_handler(LPCSTR name, LPHANDLER_FUNCTION handler, LPHANDLER_FUNCTION_EX handler_ex,
                                       LPVOID context) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  if (!name || (!handler && !handler_ex)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ServiceControlManager& manager = manager_of(self->machine());
  ServicePtr service = handler_target(manager, self->process(), name);
  if (!service) {
    set_last_error(ERROR_SERVICE_NOT_IN_EXE);
    return nullptr;
  }
  service->handler = handler;
  service->handler_ex = handler_ex;
  service->handler_context = context;
  set_last_error(ERROR_SUCCESS);
  return manager.status_handle_for(service);
}

bool valid_status(const SERVICE_STATUS& status) {
  const DWORD process_type = status.dwServiceType & ~SERVICE_INTERACTIVE_PROCESS;
  return status.dwCurrentState >= SERVICE_STOPPED && status.dwCurrentState <= SERVICE_PAUSED &&
         (process_type == SERVICE_WIN32_OWN_PROCESS || process_type == SERVICE_WIN32_SHARE_PROCESS);
}

}  // namespace

extern "C" {

BOOL WINAPI StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* lpServiceStartTable) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!lpServiceStartTable) return fail(ERROR_INVALID_PARAMETER);
  ServiceControlManager& manager = manager_of(self->machine());
  std::shared_ptr<ServiceProcess> host = manager.service_process_ptr(self->process());
  if (!host) return fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  if (host->connected) return fail(ERROR_SERVICE_ALREADY_RUNNING);
  std::vector<DispatchEntry> table;
  for (const SERVICE_TABLE_ENTRYA* entry = lpServiceStartTable; entry->lpServiceName; ++entry) {
    if (!entry->lpServiceProc) return fail(ERROR_INVALID_DATA);
    table.push_back(DispatchEntry{entry->lpServiceName, entry->lpServiceProc});
  }
  if (table.empty()) return fail(ERROR_INVALID_DATA);
  host->table = std::move(table);
  manager.connected(*host);
  dispatch(*self, manager, host);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerA(LPCSTR lpServiceName, LPHANDLER_FUNCTION lpHandlerProc) {
  return register_handler(lpServiceName, lpHandlerProc, nullptr, nullptr);
}

SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerExA(LPCSTR lpServiceName, LPHANDLER_FUNCTION_EX lpHandlerProc,
                                                           LPVOID lpContext) {
  return register_handler(lpServiceName, nullptr, lpHandlerProc, lpContext);
}

BOOL WINAPI SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  ServiceControlManager& manager = manager_of(self->machine());
  ServicePtr service = manager.service_for_status_handle(self->process(), hServiceStatus);
  if (!service) return fail(ERROR_INVALID_HANDLE);
  if (!lpServiceStatus || !valid_status(*lpServiceStatus)) return fail(ERROR_INVALID_DATA);
  manager.report(service, *lpServiceStatus);
  return TRUE;
}

}  // extern "C"

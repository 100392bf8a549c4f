// advapi32's service-controller functions: opening the manager and services, creating, starting,
// controlling, querying and deleting services, and closing their handles.
//
// Manager and service handles are the manager's own, not kernel handles: they belong to the
// process that opened them, carry the rights granted at open time, and are checked per call.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/api.h"

using namespace ambrix;
using namespace ambrix::services;

namespace {

constexpr size_t kMaxNameChars = 256;

// The rights an open with `desired` gets on an object protected by `sd`; nullopt when the token may
// not have them. MAXIMUM_ALLOWED asks for whatever the token may have.
std::optional<ACCESS_MASK> grant(const SecurityDescriptor& sd, const TokenInfo& token, ACCESS_MASK desired,
                                 const GENERIC_MAPPING& mapping) {
  const ACCESS_MASK wanted = map_generic_rights(desired, mapping);
  if (!(wanted & MAXIMUM_ALLOWED)) {
    if (!access_check(sd, token, wanted, mapping)) return std::nullopt;
    return wanted;
  }
  const ACCESS_MASK rest = wanted & ~MAXIMUM_ALLOWED;
  if (!access_check(sd, token, rest, mapping)) return std::nullopt;
  return rest | granted_rights(sd, token, mapping.GenericAll, mapping);
}

// A handle of the calling process of the wanted kind, or null with ERROR_INVALID_HANDLE.
ScHandle* handle_of(Thread& self, SC_HANDLE handle, bool service) {
  ScHandle* entry = manager_of(self.machine()).lookup(self.process(), handle);
  if (!entry || (entry->service != nullptr) != service) {
    set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry;
}

// A service handle with `needed`; sets ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED if not.
ServicePtr service_of(Thread& self, SC_HANDLE handle, ACCESS_MASK needed) {
  ScHandle* entry = handle_of(self, handle, true);
  if (!entry) return nullptr;
  if ((entry->granted & needed) != needed) {
    set_last_error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return entry->service;
}

// The right a control needs; 0 for a code ControlService does not send.
ACCESS_MASK control_right(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP: return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_PARAMCHANGE:
    case SERVICE_CONTROL_NETBINDADD:
    case SERVICE_CONTROL_NETBINDREMOVE:
    case SERVICE_CONTROL_NETBINDENABLE:
    case SERVICE_CONTROL_NETBINDDISABLE:
      return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE: return SERVICE_INTERROGATE;
  }
  return control >= 128 && control <= 255 ? SERVICE_USER_DEFINED_CONTROL : 0;
}

std::string text_or_empty(LPCSTR text) { return text ? text : ""; }

// QueryServiceConfigA packs the strings after the record, each with its terminator; the
// dependency list is a double-terminated list.
size_t config_size(const ServiceConfig& config) {
  return sizeof(QUERY_SERVICE_CONFIGA) + config.image_path.size() + 1 + config.group.size() + 1 + 2 +
         config.account.size() + 1 + config.display_name.size() + 1;
}

LPSTR pack(char** cursor, const std::string& text, size_t terminators = 1) {
  LPSTR start = *cursor;
  memcpy(start, text.data(), text.size());
  memset(start + text.size(), 0, terminators);
  *cursor += text.size() + terminators;
  return start;
}

}  // namespace

extern "C" {

SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  // The machine has no network: only its own manager can be reached.
  if (lpMachineName && *lpMachineName) return fail<SC_HANDLE>(RPC_S_SERVER_UNAVAILABLE);
  if (lpDatabaseName && !same_name(lpDatabaseName, SERVICES_ACTIVE_DATABASEA))
    return fail<SC_HANDLE>(ERROR_DATABASE_DOES_NOT_EXIST);
  ServiceControlManager& manager = manager_of(self->machine());
  const std::optional<ACCESS_MASK> granted = grant(manager.manager_security(), self->process().token(),
                                                   dwDesiredAccess | SC_MANAGER_CONNECT, kManagerMapping);
  if (!granted) return fail<SC_HANDLE>(ERROR_ACCESS_DENIED);
  set_last_error(ERROR_SUCCESS);
  return manager.open_handle(self->process(), nullptr, *granted);
}

SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  if (!handle_of(*self, hSCManager, false)) return nullptr;
  if (!lpServiceName || !*lpServiceName || strlen(lpServiceName) > kMaxNameChars)
    return fail<SC_HANDLE>(ERROR_INVALID_NAME);
  ServiceControlManager& manager = manager_of(self->machine());
  ServicePtr service = manager.find(lpServiceName);
  if (!service) return fail<SC_HANDLE>(ERROR_SERVICE_DOES_NOT_EXIST);
  const std::optional<ACCESS_MASK> granted =
      grant(service->security, self->process().token(), dwDesiredAccess, kServiceMapping);
  if (!granted) return fail<SC_HANDLE>(ERROR_ACCESS_DENIED);
  set_last_error(ERROR_SUCCESS);
  return manager.open_handle(self->process(), service, *granted);
}

SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                                DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                LPCSTR lpDependencies, LPCSTR lpServiceStartName, LPCSTR lpPassword) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  ScHandle* manager_handle = handle_of(*self, hSCManager, false);
  if (!manager_handle) return nullptr;
  if (!(manager_handle->granted & SC_MANAGER_CREATE_SERVICE)) return fail<SC_HANDLE>(ERROR_ACCESS_DENIED);
  ServiceConfig config;
  config.name = text_or_empty(lpServiceName);
  config.display_name = text_or_empty(lpDisplayName);
  config.type = dwServiceType;
  config.start_type = dwStartType;
  config.error_control = dwErrorControl;
  config.image_path = text_or_empty(lpBinaryPathName);
  config.group = text_or_empty(lpLoadOrderGroup);
  config.account = lpServiceStartName ? lpServiceStartName : is_driver(dwServiceType) ? "" : kLocalSystem;
  if (is_win32(dwServiceType) && !is_local_system(config.account) &&
      !self->machine().find_account(local_account_name(config.account)))
    return fail<SC_HANDLE>(ERROR_INVALID_SERVICE_ACCOUNT);
  ServiceControlManager& manager = manager_of(self->machine());
  ServicePtr service;
  if (const DWORD error = manager.create(config, &service)) return fail<SC_HANDLE>(error);
  if (lpdwTagId) *lpdwTagId = 0;
  const std::optional<ACCESS_MASK> granted =
      grant(service->security, self->process().token(), dwDesiredAccess, kServiceMapping);
  if (!granted) return fail<SC_HANDLE>(ERROR_ACCESS_DENIED);
  set_last_error(ERROR_SUCCESS);
  return manager.open_handle(self->process(), service, *granted);
}

BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  ServicePtr service = service_of(*self, hService, SERVICE_START);
  if (!service) return FALSE;
  ServiceControlManager& manager = manager_of(self->machine());
  if (service->marked_for_delete) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  if (service->config.start_type == SERVICE_DISABLED) return fail(ERROR_SERVICE_DISABLED);
  if (!service->stopped()) return fail(ERROR_SERVICE_ALREADY_RUNNING);
  if (manager.shutting_down()) return fail(ERROR_SHUTDOWN_IN_PROGRESS);
  if (dwNumServiceArgs && !lpServiceArgVectors) return fail(ERROR_INVALID_PARAMETER);
  std::vector<std::string> arguments;
  for (DWORD i = 0; i < dwNumServiceArgs; ++i) {
    if (!lpServiceArgVectors[i]) return fail(ERROR_INVALID_PARAMETER);
    arguments.emplace_back(lpServiceArgVectors[i]);
  }
  RequestPtr request;
  if (const DWORD error = manager.start(service, arguments, &request)) return fail(error);
  if (!request) return TRUE;
  // Until the service's ServiceMain thread exists, or the manager gives up.
  wait_for_objects(*self, {request->done}, false, INFINITE, "StartService");
  if (request->result != ERROR_SUCCESS) return fail(request->result);
  return TRUE;
}

BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!handle_of(*self, hService, true)) return FALSE;
  const ACCESS_MASK needed = control_right(dwControl);
  if (!needed || !lpServiceStatus) return fail(ERROR_INVALID_PARAMETER);
  ServicePtr service = service_of(*self, hService, needed);
  if (!service) return FALSE;
  ServiceControlManager& manager = manager_of(self->machine());
  if (const DWORD refusal = manager.control_refusal(*service, dwControl)) {
    *lpServiceStatus = service->status;
    return fail(refusal);
  }
  if (is_driver(service->config.type)) {
    if (dwControl == SERVICE_CONTROL_STOP) manager.stop_driver(service);
    *lpServiceStatus = service->status;
    return TRUE;
  }
  // Until the handler has returned on the dispatcher's thread, or the manager gives up.
  RequestPtr request = manager.send(service, dwControl);
  wait_for_objects(*self, {request->done}, false, INFINITE, "ControlService");
  if (request->result == ERROR_SERVICE_REQUEST_TIMEOUT) return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  *lpServiceStatus = service->status;
  if (request->result != NO_ERROR) return fail(request->result);
  return TRUE;
}

BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  ServicePtr service = service_of(*self, hService, SERVICE_QUERY_STATUS);
  if (!service) return FALSE;
  if (!lpServiceStatus) return fail(ERROR_INVALID_PARAMETER);
  *lpServiceStatus = service->status;
  return TRUE;
}

BOOL WINAPI QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer, DWORD cbBufSize,
                                 LPDWORD pcbBytesNeeded) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  ServicePtr service = service_of(*self, hService, SERVICE_QUERY_STATUS);
  if (!service) return FALSE;
  if (InfoLevel != SC_STATUS_PROCESS_INFO) return fail(ERROR_INVALID_LEVEL);
  if (!pcbBytesNeeded) return fail(ERROR_INVALID_PARAMETER);
  *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
  if (!lpBuffer || cbBufSize < sizeof(SERVICE_STATUS_PROCESS)) return fail(ERROR_INSUFFICIENT_BUFFER);
  SERVICE_STATUS_PROCESS status{};
  memcpy(&status, &service->status, sizeof(SERVICE_STATUS));
  status.dwProcessId = service->process ? service->process->process->id() : 0;
  memcpy(lpBuffer, &status, sizeof status);
  return TRUE;
}

BOOL WINAPI QueryServiceConfigA(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGA lpServiceConfig, DWORD cbBufSize,
                                LPDWORD pcbBytesNeeded) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  ServicePtr service = service_of(*self, hService, SERVICE_QUERY_CONFIG);
  if (!service) return FALSE;
  if (!pcbBytesNeeded) return fail(ERROR_INVALID_PARAMETER);
  const ServiceConfig& config = service->config;
  const size_t needed = config_size(config);
  *pcbBytesNeeded = static_cast<DWORD>(needed);
  if (!lpServiceConfig || cbBufSize < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  lpServiceConfig->dwServiceType = config.type;
  lpServiceConfig->dwStartType = config.start_type;
  lpServiceConfig->dwErrorControl = config.error_control;
  lpServiceConfig->dwTagId = 0;
  char* cursor = reinterpret_cast<char*>(lpServiceConfig + 1);
  lpServiceConfig->lpBinaryPathName = pack(&cursor, config.image_path);
  lpServiceConfig->lpLoadOrderGroup = pack(&cursor, config.group);
  lpServiceConfig->lpDependencies = pack(&cursor, "", 2);
  lpServiceConfig->lpServiceStartName = pack(&cursor, config.account);
  lpServiceConfig->lpDisplayName = pack(&cursor, config.display_name);
  return TRUE;
}

BOOL WINAPI DeleteService(SC_HANDLE hService) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  ServicePtr service = service_of(*self, hService, DELETE);
  if (!service) return FALSE;
  if (const DWORD error = manager_of(self->machine()).mark_for_delete(service)) return fail(error);
  return TRUE;
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!manager_of(self->machine()).close_handle(self->process(), hSCObject)) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

}  // extern "C"

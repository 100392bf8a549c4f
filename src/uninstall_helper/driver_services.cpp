// The suite's kernel drivers as services: created at system start by setup, removed by it.
#include "uninstall_helper/uninstall_helper.h"

namespace {

// Creates the driver service; ERROR_SUCCESS, or why not (ERROR_SERVICE_EXISTS among others).
DWORD CreateDriverService(SC_HANDLE manager, LPCSTR service_name, LPCSTR driver_path) {
  SC_HANDLE service = CreateServiceA(manager, service_name, service_name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_SYSTEM_START, SERVICE_ERROR_NORMAL, driver_path, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (!service) return GetLastError();
  CloseServiceHandle(service);
  return ERROR_SUCCESS;
}

BOOL DriverServiceExists(SC_HANDLE manager, LPCSTR service_name, LPCSTR driver_path) {
  const DWORD error = CreateDriverService(manager, service_name, driver_path);
  return error == ERROR_SUCCESS || error == ERROR_SERVICE_EXISTS;
}

BOOL StartDriverService(SC_HANDLE manager, LPCSTR service_name) {
  SC_HANDLE service = OpenServiceA(manager, service_name, SERVICE_ALL_ACCESS);
  if (!service) return 0;
  const BOOL running = StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
  CloseServiceHandle(service);
  return running ? 1 : 0;
}

}  // namespace

extern "C" {

BOOL WINAPI LoadDeviceDriver(LPCSTR service_name, LPCSTR driver_path) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 0;
  const BOOL exists = DriverServiceExists(manager, service_name, driver_path);
  CloseServiceHandle(manager);
  return exists ? 1 : 0;
}

// A service that was already there is started too: setup runs again over an installation whose
// driver did not start.
BOOL WINAPI LoadAndStartDeviceDriver(LPCSTR service_name, LPCSTR driver_path) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 0;
  const BOOL running =
      DriverServiceExists(manager, service_name, driver_path) && StartDriverService(manager, service_name);
  CloseServiceHandle(manager);
  return running ? 1 : 0;
}

// The stop and the deletion are each tried on a handle of their own; neither outcome matters.
BOOL WINAPI UnloadDeviceDriver(LPCSTR service_name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 1;
  if (SC_HANDLE service = OpenServiceA(manager, service_name, SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
  }
  if (SC_HANDLE service = OpenServiceA(manager, service_name, SERVICE_ALL_ACCESS)) {
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return 1;
}

}  // extern "C"

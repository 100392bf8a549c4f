// The services that the setup program lists in "service.ini" of its setup folder, section
// "Services": each value names a service to stop and delete. Key names are free; the file's order
// is the order of removal.
#include "uninstall_helper/helper.h"
#include "uninstall_helper/resource.h"

namespace rmvkit {

namespace {

const CHAR kServiceListSection[] = "Services";
constexpr int kFileNameChars = kSetupFolderChars + 16;
constexpr int kKeyListBytes = 1024;
constexpr int kServiceNameBytes = 512;

// A service that accepted the stop is asked for its state every second while it is stopping, for
// at most half a minute: a service that takes longer is one that will not stop.
constexpr DWORD kStopPollMs = 1000;
constexpr int kMaxStopPolls = 30;

// Waits for a service that accepted the stop control to leave the stop-pending state; TRUE when it
// has stopped.
BOOL WaitUntilStopped(SC_HANDLE service) {
  SERVICE_STATUS status{};
  status.dwCurrentState = SERVICE_STOP_PENDING;
  for (int poll = 0; poll < kMaxStopPolls && status.dwCurrentState == SERVICE_STOP_PENDING; ++poll) {
    Sleep(kStopPollMs);
    if (!QueryServiceStatus(service, &status)) return FALSE;
  }
  return status.dwCurrentState == SERVICE_STOPPED;
}

// Stops the service when it runs; a service that refuses the control is taken as not running.
BOOL StopIfRunning(SC_HANDLE service, LPCSTR name) {
  SERVICE_STATUS status{};
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) return TRUE;
  if (WaitUntilStopped(service)) return TRUE;
  ShowTableTextWithName(IDS_SERVICE_NOT_STOPPED, name);
  return FALSE;
}

BOOL StopAndDelete(SC_HANDLE manager, LPCSTR name) {
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
  if (!service) {
    ShowTableTextWithName(IDS_SERVICE_NOT_OPENED, name);
    return FALSE;
  }
  BOOL removed = StopIfRunning(service, name);
  if (removed && !DeleteService(service)) {
    ShowTableTextWithName(IDS_SERVICE_NOT_DELETED, name);
    removed = FALSE;
  }
  CloseServiceHandle(service);
  return removed;
}

BOOL RemoveListedService(LPCSTR file_name, LPCSTR key_name) {
  CHAR name[kServiceNameBytes];
  // An empty value is no error of the read: the code shown must not be one left by the service
  // before.
  SetLastError(ERROR_SUCCESS);
  if (GetPrivateProfileStringA(kServiceListSection, key_name, "", name, sizeof name, file_name) == 0) {
    ShowListFailure(GetLastError(), file_name, key_name);
    return FALSE;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    ShowTableText(IDS_MANAGER_NOT_OPENED);
    return FALSE;
  }
  const BOOL removed = StopAndDelete(manager, name);
  CloseServiceHandle(manager);
  return removed;
}

}  // namespace

BOOL RemoveListedServices(LPCSTR setup_folder) {
  CHAR file_name[kFileNameChars];
  wsprintfA(file_name, "%sservice.ini", setup_folder);
  CHAR keys[kKeyListBytes];
  SetLastError(ERROR_SUCCESS);
  if (GetPrivateProfileStringA(kServiceListSection, nullptr, "", keys, sizeof keys, file_name) == 0) {
    ShowListFailure(GetLastError(), file_name, nullptr);
    return FALSE;
  }
  for (LPCSTR key = keys; *key; key += lstrlenA(key) + 1)
    if (!RemoveListedService(file_name, key)) return FALSE;
  return TRUE;
}

}  // namespace rmvkit

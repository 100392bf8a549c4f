/*
 * Binds the dock information library's functions at run time and runs each call on a control
 * device handle opened for it alone. The constructor loads the library and looks up the functions;
 * later calls test their own pointer first, then open the device, call and close. WaitDockEvent
 * differs: it needs no library function, talks to the device directly and shares its handle
 * through the record, so that another thread can end the wait.
 */
#include "dockdev/dock_library.h"

#include "shared/control_driver.h"

namespace {

// A missing module and a missing export both end as a null pointer, so one null test before a call
// covers both.
template <class Function>
void BindFunction(HMODULE module, LPCSTR name, Function& out) {
  out = module ? reinterpret_cast<Function>(GetProcAddress(module, name)) : NULL;
}

}  // namespace

CDockLibrary::CDockLibrary() : library_(LoadLibraryA("QXEKORVD.dll")) {
  BindFunction(library_, "GetDockID", get_dock_id_);
  BindFunction(library_, "GetSerialNo", get_serial_no_);
  BindFunction(library_, "SetDockControl", set_dock_control_);
  BindFunction(library_, "DockDevEjectControl", dock_dev_eject_control_);
  BindFunction(library_, "GetVlddStatus", get_vldd_status_);
  BindFunction(library_, "GetDockDevInfoSize", get_dock_dev_info_size_);
  BindFunction(library_, "GetDockDevInfo", get_dock_dev_info_);
}

CDockLibrary::~CDockLibrary() {
  if (library_) FreeLibrary(library_);
  library_ = NULL;
}

HANDLE CDockLibrary::OpenDriver() {
  return CreateFileA(KORVG_DEVICE, 0, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

// Shared path of the four calls with a single DWORD output. A device that cannot be opened gives
// 0, the same as success, so only the value the caller preset tells the two apart: an id preset to
// 0 still reads 0.
DWORD CDockLibrary::ReadValue(ReadValueFn function, DWORD* value) {
  if (!function) return DOCK_LIBRARY_NOT_BOUND;
  HANDLE driver = OpenDriver();
  if (driver == INVALID_HANDLE_VALUE) return 0;
  const DWORD result = function(driver, value);
  CloseHandle(driver);
  return result;
}

DWORD CDockLibrary::GetDockID(DWORD* dock_id) { return ReadValue(get_dock_id_, dock_id); }

DWORD CDockLibrary::GetSerialNo(DWORD* serial_number) { return ReadValue(get_serial_no_, serial_number); }

DWORD CDockLibrary::GetVlddStatus(DWORD* status) { return ReadValue(get_vldd_status_, status); }

DWORD CDockLibrary::GetDockDevInfoSize(DWORD* count) { return ReadValue(get_dock_dev_info_size_, count); }

DWORD CDockLibrary::SetDockControl(DWORD mode, DWORD* state) {
  if (!set_dock_control_) return DOCK_LIBRARY_NOT_BOUND;
  HANDLE driver = OpenDriver();
  if (driver == INVALID_HANDLE_VALUE) return 0;
  const DWORD result = set_dock_control_(driver, mode, state);
  CloseHandle(driver);
  return result;
}

DWORD CDockLibrary::DockDevEjectControl() {
  if (!dock_dev_eject_control_) return DOCK_LIBRARY_NOT_BOUND;
  HANDLE driver = OpenDriver();
  if (driver == INVALID_HANDLE_VALUE) return 0;
  const DWORD result = dock_dev_eject_control_(driver);
  CloseHandle(driver);
  return result;
}

DWORD CDockLibrary::GetDockDevInfo(void* buffer, DWORD* size) {
  if (!get_dock_dev_info_) return DOCK_LIBRARY_NOT_BOUND;
  HANDLE driver = OpenDriver();
  if (driver == INVALID_HANDLE_VALUE) return 0;
  const DWORD result = get_dock_dev_info_(driver, buffer, size);
  CloseHandle(driver);
  return result;
}

namespace {

#define IOCTL_DOCK_EVENT 0x222944
#define DOCK_EVENT_PENDING_STATUS 0xFFFFFFFF

DWORD DockEventResult(DWORD event_id) {
  switch (event_id) {
    case DOCK_EVENT_PLACED: return 1;
    case DOCK_EVENT_EJECT_REQUEST: return 2;
    case DOCK_EVENT_LEFT: return 3;
  }
  return 0;
}

}  // namespace

DWORD CDockLibrary::WaitDockEvent(DockIoRecord* record, OVERLAPPED* overlapped) {
  HANDLE driver = CreateFileA(KORVG_DEVICE, 0, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
  if (driver == INVALID_HANDLE_VALUE) return DOCK_LIBRARY_NOT_BOUND;
  // Stored before the request is sent, so that another thread can find the handle and close it
  // while this one waits.
  record->device = driver;
  DWORD input[2] = {0, record->event_id};
  DWORD output[2] = {DOCK_EVENT_PENDING_STATUS, 0};
  DWORD returned = 0;
  // Only a request left pending goes on to the wait; one finished at once, with or without an
  // error, is reported as not bound.
  if (DeviceIoControl(driver, IOCTL_DOCK_EVENT, input, sizeof input, output, sizeof output, &returned, overlapped) ||
      GetLastError() != ERROR_IO_PENDING) {
    record->device = NULL;
    CloseHandle(driver);
    return DOCK_LIBRARY_NOT_BOUND;
  }
  // Closing the handle elsewhere ends the request without writing the output.
  WaitForSingleObject(overlapped->hEvent, INFINITE);
  // The preset value is still there, so no reply was written and the handle was closed elsewhere;
  // this branch must not close it a second time.
  if (output[0] == DOCK_EVENT_PENDING_STATUS) {
    record->result = DOCK_IO_ENDED;
    return 0;
  }
  record->device = NULL;
  CloseHandle(driver);
  if (output[0] != 0) return DOCK_LIBRARY_NOT_BOUND;
  record->result = DockEventResult(record->event_id);
  return 0;
}

// kernel32 device I/O: opening a driver's devices, DeviceIoControl and GetOverlappedResult.
//
// A handle opened with FILE_FLAG_OVERLAPPED makes every request overlapped: it needs the caller's
// OVERLAPPED with an event, which is reset when the request starts and set when it ends; a request
// the driver keeps returns FALSE with ERROR_IO_PENDING. On any other handle the caller waits on
// the virtual clock until the driver completes the request.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/api.h"
#include "machine/device_io.h"
#include "machine/filesystem.h"
#include "machine/security.h"

namespace ambrix {

namespace {

constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | 0x0020;    // FILE_EXECUTE
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | 0x0004;  // FILE_APPEND_DATA
constexpr ACCESS_MASK kSharedRights = kReadRights | kWriteRights | DELETE;

// The opens of one device, for the sharing check.
struct DeviceOpens {
  std::vector<std::weak_ptr<DeviceFile>> opens;
};

// ERROR_SHARING_VIOLATION when an open with `access` and `share` conflicts with a live open.
DWORD sharing_conflict(DeviceOpens& device, ACCESS_MASK access, DWORD share) {
  std::erase_if(device.opens, [](const std::weak_ptr<DeviceFile>& open) {
    std::shared_ptr<DeviceFile> file = open.lock();
    return !file || file->closed();
  });
  if (!(access & kSharedRights)) return ERROR_SUCCESS;
  for (const std::weak_ptr<DeviceFile>& weak : device.opens) {
    std::shared_ptr<DeviceFile> other = weak.lock();
    const ACCESS_MASK held = other->access();
    if (!(held & kSharedRights)) continue;
    const DWORD held_share = other->share_mode();
    if ((access & kReadRights) && !(held_share & FILE_SHARE_READ)) return ERROR_SHARING_VIOLATION;
    if ((access & kWriteRights) && !(held_share & FILE_SHARE_WRITE)) return ERROR_SHARING_VIOLATION;
    if ((access & DELETE) && !(held_share & FILE_SHARE_DELETE)) return ERROR_SHARING_VIOLATION;
    if ((held & kReadRights) && !(share & FILE_SHARE_READ)) return ERROR_SHARING_VIOLATION;
    if ((held & kWriteRights) && !(share & FILE_SHARE_WRITE)) return ERROR_SHARING_VIOLATION;
    if ((held & DELETE) && !(share & FILE_SHARE_DELETE)) return ERROR_SHARING_VIOLATION;
  }
  return ERROR_SUCCESS;
}

void trace_io(const DeviceFile& file, DWORD code, const char* what) {
  char line[160];
  snprintf(line, sizeof line, "DeviceIoControl \\\\.\\%s 0x%lX %s", file.device_name().c_str(),
           static_cast<unsigned long>(code), what);
  current_machine().trace_event(line);
}

// The rights a control code asks of the handle, from its access bits.
ACCESS_MASK rights_for_code(DWORD code) {
  const DWORD access = (code >> 14) & 3;
  ACCESS_MASK rights = 0;
  if (access & 1) rights |= FILE_READ_DATA;
  if (access & 2) rights |= FILE_WRITE_DATA;
  return rights;
}

BOOL finish_call(const IoRequest& request, LPDWORD bytes_returned) {
  if (bytes_returned) *bytes_returned = request.transferred();
  set_last_error(request.error());
  return request.error() == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

void attach_device(Machine& machine, const std::string& name, const std::string& service,
                   std::shared_ptr<DeviceDriver> driver) {
  auto opens = std::make_shared<DeviceOpens>();
  Machine* host = &machine;
  machine.files().register_device_opener(
      name, [host, name, service, driver, opens](DeviceOpenRequest& request, DWORD& error) -> ObjectPtr {
        if (!service.empty() && !services::manager_of(*host).driver_running(service)) {
          error = ERROR_FILE_NOT_FOUND;
          return nullptr;
        }
        const ACCESS_MASK granted = map_generic_rights(request.desired, DeviceFile::file_mapping());
        auto file = std::make_shared<DeviceFile>(name, driver, granted, request.share_mode, request.flags_and_attributes);
        error = sharing_conflict(*opens, granted, request.share_mode);
        if (error == ERROR_SUCCESS) error = driver->open(*file);
        if (error != ERROR_SUCCESS) return nullptr;
        opens->opens.push_back(file);
        request.granted = granted;
        return file;
      });
}

}  // namespace ambrix

using ambrix::api_enter;
using ambrix::DeviceFile;
using ambrix::handle_as;
using ambrix::IoRequest;
using ambrix::ObjectKind;
using ambrix::set_last_error;

extern "C" {

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
  ambrix::Thread* self = api_enter();
  if (!self) return FALSE;
  if (ambrix::injected_fault("DeviceIoControl", ERROR_GEN_FAILURE)) return FALSE;
  auto file = handle_as<DeviceFile>(hDevice, ObjectKind::device);
  if (!file) return FALSE;
  if (!ambrix::object_from_handle(hDevice, ambrix::rights_for_code(dwIoControlCode))) {
    set_last_error(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((!lpInBuffer && nInBufferSize > 0) || (!lpOutBuffer && nOutBufferSize > 0)) {
    set_last_error(ERROR_NOACCESS);
    return FALSE;
  }
  // An overlapped handle needs the caller's OVERLAPPED with an event; a synchronous call needs a
  // place for the byte count.
  std::shared_ptr<ambrix::Event> event;
  LPOVERLAPPED overlapped = file->overlapped() ? lpOverlapped : nullptr;
  if (file->overlapped()) {
    if (!lpOverlapped || !lpOverlapped->hEvent) {
      set_last_error(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    event = handle_as<ambrix::Event>(lpOverlapped->hEvent, ObjectKind::event, EVENT_MODIFY_STATE);
    if (!event) return FALSE;
  } else if (!lpBytesReturned) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string input(static_cast<const char*>(lpInBuffer), lpInBuffer ? nInBufferSize : 0);
  if (overlapped) {
    overlapped->Internal = ambrix::kStatusPending;
    overlapped->InternalHigh = 0;
    event->reset();
  }
  auto caller = std::static_pointer_cast<ambrix::Process>(self->process().shared_from_this());
  auto request = std::make_shared<IoRequest>(file, dwIoControlCode, std::move(input), lpOutBuffer, nOutBufferSize,
                                             overlapped, event, caller);
  request->set_granted(file->access());
  file->add_pending(request);
  file->driver()->control(request);
  if (request->pending()) {
    if (overlapped) {
      ambrix::trace_io(*file, dwIoControlCode, "pending");
      if (lpBytesReturned) *lpBytesReturned = 0;
      set_last_error(ERROR_IO_PENDING);
      return FALSE;
    }
    ambrix::wait_for_objects(*self, {request->done_event()}, false, INFINITE, "DeviceIoControl");
  }
  return ambrix::finish_call(*request, lpBytesReturned);
}

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                BOOL bWait) {
  ambrix::Thread* self = api_enter();
  if (!self) return FALSE;
  if (!lpOverlapped) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpOverlapped->Internal == ambrix::kStatusPending) {
    if (!bWait) {
      set_last_error(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    ambrix::ObjectPtr waitable = ambrix::object_from_handle(lpOverlapped->hEvent ? lpOverlapped->hEvent : hFile,
                                                             SYNCHRONIZE);
    if (!waitable) return FALSE;
    ambrix::wait_for_objects(*self, {waitable}, false, INFINITE, "GetOverlappedResult");
    // The event was set by someone else while the request still runs.
    if (lpOverlapped->Internal == ambrix::kStatusPending) {
      set_last_error(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
  }
  if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  const DWORD error = ambrix::error_from_io_status(lpOverlapped->Internal);
  set_last_error(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // extern "C"

#include "machine/device_io.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/machine.h"
#include "machine/process.h"

namespace ambrix {

namespace {

constexpr ULONG_PTR kStatusCancelled = 0xC0000120;
constexpr ULONG_PTR kStatusBufferOverflow = 0x80000005;
constexpr ULONG_PTR kStatusBufferTooSmall = 0xC0000023;
constexpr ULONG_PTR kStatusInvalidParameter = 0xC000000D;
constexpr ULONG_PTR kStatusInvalidDeviceRequest = 0xC0000010;
constexpr ULONG_PTR kStatusAccessDenied = 0xC0000022;
// Errors without a status of their own travel with the customer bit set.
constexpr ULONG_PTR kCustomerStatus = 0xE0000000;

constexpr std::pair<DWORD, ULONG_PTR> kStatuses[] = {
    {ERROR_SUCCESS, 0},
    {ERROR_IO_PENDING, kStatusPending},
    {ERROR_OPERATION_ABORTED, kStatusCancelled},
    {ERROR_MORE_DATA, kStatusBufferOverflow},
    {ERROR_INSUFFICIENT_BUFFER, kStatusBufferTooSmall},
    {ERROR_INVALID_PARAMETER, kStatusInvalidParameter},
    {ERROR_INVALID_FUNCTION, kStatusInvalidDeviceRequest},
    {ERROR_ACCESS_DENIED, kStatusAccessDenied},
};

}  // namespace

ULONG_PTR io_status_from_error(DWORD error) {
  for (const auto& [code, status] : kStatuses)
    if (code == error) return status;
  return kCustomerStatus | error;
}

DWORD error_from_io_status(ULONG_PTR status) {
  for (const auto& [code, known] : kStatuses)
    if (known == status) return code;
  if ((status & kCustomerStatus) == kCustomerStatus) return static_cast<DWORD>(status & ~kCustomerStatus);
  return ERROR_GEN_FAILURE;
}

IoRequest::IoRequest(std::weak_ptr<DeviceFile> file, DWORD code, std::string input, void* output, DWORD output_size,
                     OVERLAPPED* overlapped, std::shared_ptr<Event> event, std::weak_ptr<Process> caller)
    : file_(std::move(file)),
      code_(code),
      input_(std::move(input)),
      output_(output),
      output_size_(output ? output_size : 0),
      overlapped_(overlapped),
      event_(std::move(event)),
      caller_(std::move(caller)) {}

void IoRequest::complete(DWORD error, const std::string& output) { finish(error, &output); }

void IoRequest::abort() { finish(ERROR_OPERATION_ABORTED, nullptr); }

void IoRequest::finish(DWORD error, const std::string* output) {
  if (done_) return;
  done_ = true;
  error_ = error;
  std::shared_ptr<Process> caller = caller_.lock();
  // Once the machine tears down, the callers' threads have unwound and their buffers are gone.
  const bool caller_alive = caller && !caller->exited() && !caller->machine().tearing_down();
  if (output && (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)) {
    transferred_ = static_cast<DWORD>(std::min<size_t>(output->size(), output_size_));
    if (caller_alive && transferred_ > 0) memcpy(output_, output->data(), transferred_);
  }
  if (caller_alive && overlapped_) {
    overlapped_->InternalHigh = transferred_;
    overlapped_->Internal = io_status_from_error(error);
  }
  if (std::shared_ptr<DeviceFile> file = file_.lock()) file->forget(*this);
  if (caller_alive && event_) event_->set();
  done_event_->set();
}

DeviceFile::DeviceFile(std::string device_name, std::shared_ptr<DeviceDriver> driver, ACCESS_MASK access,
                       DWORD share_mode, DWORD flags)
    : device_name_(std::move(device_name)),
      driver_(std::move(driver)),
      access_(access),
      share_mode_(share_mode),
      flags_(flags) {}

GENERIC_MAPPING DeviceFile::file_mapping() {
  return {STANDARD_RIGHTS_READ | SYNCHRONIZE | 0x0089, STANDARD_RIGHTS_WRITE | SYNCHRONIZE | 0x0116,
          STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE | 0x00A0, FILE_ALL_ACCESS};
}

void DeviceFile::add_pending(const IoRequestPtr& request) { pending_.push_back(request); }

void DeviceFile::forget(const IoRequest& request) {
  std::erase_if(pending_, [&](const IoRequestPtr& held) { return held.get() == &request; });
}

void DeviceFile::last_handle_closed() {
  if (closed_) return;
  closed_ = true;
  // Aborting a request takes it off the list; one the driver will not let go of stays pending.
  const std::vector<IoRequestPtr> ending = pending_;
  for (const IoRequestPtr& request : ending)
    if (driver_->cancels_on_close(*request)) request->abort();
  pending_.clear();
  driver_->closed(*this);
}

}  // namespace ambrix

// Device I/O: the interface between kernel32's DeviceIoControl and the drivers of the machine.
//
// A driver serves one or more devices ("\\.\NAME"). attach_device() makes a device reachable by
// CreateFileA while the driver service it belongs to runs (no service: always). Each CreateFileA
// of the device is one DeviceFile: opens of one device share it as their share modes allow, and the
// driver may refuse an open. Every DeviceIoControl becomes an IoRequest handed to the driver, which
// completes it at once or keeps it and completes it later, from the driver's side (a hardware
// event) or from a simulated thread. Closing the last handle of a DeviceFile aborts its pending
// requests: their output buffers stay as they were, their status is ERROR_OPERATION_ABORTED and
// their events are set.
//
// Requests copy the caller's input when they are made (buffered I/O) and write the caller's
// output buffer, OVERLAPPED and event only when they complete, and not at all once the calling
// process has exited.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/event.h"
#include "machine/object.h"

namespace ambrix {

class Machine;
class Process;
class DeviceFile;
class DeviceDriver;

class IoRequest {
 public:
  IoRequest(std::weak_ptr<DeviceFile> file, DWORD code, std::string input, void* output, DWORD output_size,
            OVERLAPPED* overlapped, std::shared_ptr<Event> event, std::weak_ptr<Process> caller);
  IoRequest(const IoRequest&) = delete;
  IoRequest& operator=(const IoRequest&) = delete;

  DWORD code() const { return code_; }
  const std::string& input() const { return input_; }
  DWORD output_size() const { return output_size_; }
  // The open the request came through (null once it has gone).
  std::shared_ptr<DeviceFile> file() const { return file_.lock(); }
  // The rights of the handle the request came through.
  ACCESS_MASK granted() const { return granted_; }
  void set_granted(ACCESS_MASK granted) { granted_ = granted; }

  bool pending() const { return !done_; }
  // Ends the request. ERROR_SUCCESS copies `output` (at most output_size() bytes); ERROR_MORE_DATA
  // copies what fits and reports that there was more; any other error copies nothing. A request
  // that has already ended ignores the call.
  void complete(DWORD error, const std::string& output = {});
  // Ends the request without touching the output buffer: ERROR_OPERATION_ABORTED.
  void abort();

  // After completion: the error and the bytes copied.
  DWORD error() const { return error_; }
  DWORD transferred() const { return transferred_; }
  bool overlapped() const { return overlapped_ != nullptr; }
  // Set when the request ends; synchronous callers wait on it.
  const std::shared_ptr<Event>& done_event() const { return done_event_; }

 private:
  void finish(DWORD error, const std::string* output);

  std::weak_ptr<DeviceFile> file_;
  DWORD code_;
  std::string input_;
  void* output_;
  DWORD output_size_;
  OVERLAPPED* overlapped_;
  std::shared_ptr<Event> event_;
  std::weak_ptr<Process> caller_;
  ACCESS_MASK granted_ = 0;
  bool done_ = false;
  DWORD error_ = ERROR_IO_PENDING;
  DWORD transferred_ = 0;
  std::shared_ptr<Event> done_event_ = std::make_shared<Event>(true, false);
};

using IoRequestPtr = std::shared_ptr<IoRequest>;

// One open of a device.
class DeviceFile : public KernelObject {
 public:
  DeviceFile(std::string device_name, std::shared_ptr<DeviceDriver> driver, ACCESS_MASK access, DWORD share_mode,
             DWORD flags);
  ObjectKind kind() const override { return ObjectKind::device; }
  const char* kind_name() const override { return "Device"; }
  GENERIC_MAPPING generic_mapping() const override { return file_mapping(); }
  // Generic rights map as they do for files.
  static GENERIC_MAPPING file_mapping();
  void last_handle_closed() override;

  const std::string& device_name() const { return device_name_; }
  ACCESS_MASK access() const { return access_; }
  DWORD share_mode() const { return share_mode_; }
  bool overlapped() const { return (flags_ & FILE_FLAG_OVERLAPPED) != 0; }
  bool closed() const { return closed_; }
  const std::shared_ptr<DeviceDriver>& driver() const { return driver_; }

  // Requests of this open that have not ended yet.
  void add_pending(const IoRequestPtr& request);
  void forget(const IoRequest& request);
  size_t pending_count() const { return pending_.size(); }

 private:
  std::string device_name_;
  std::shared_ptr<DeviceDriver> driver_;
  ACCESS_MASK access_;
  DWORD share_mode_;
  DWORD flags_;
  bool closed_ = false;
  std::vector<IoRequestPtr> pending_;
};

// What a driver implements. Every call comes with the baton held, on a simulated thread.
class DeviceDriver {
 public:
  virtual ~DeviceDriver() = default;
  // Accepts or refuses an open of one of its devices (after the sharing check): ERROR_SUCCESS or
  // the error CreateFileA reports.
  virtual DWORD open(DeviceFile& file) { return ERROR_SUCCESS; }
  // Whether closing the open ends this pending request. A driver that answers false keeps it
  // pending, as a faulty driver that ignores the cancel does: its caller waits on.
  virtual bool cancels_on_close(const IoRequest& request) { return true; }
  // The last handle of an open has closed; its pending requests have been aborted.
  virtual void closed(DeviceFile& file) {}
  // A DeviceIoControl: complete the request now or keep it and complete it later.
  virtual void control(const IoRequestPtr& request) = 0;
};

// Makes "\\.\`name`" open through `driver` while the driver service `service` runs (an empty
// service: always). Opens of the device share it as their share modes allow; an open that asks
// for no read, write or delete access takes part in no sharing check.
void attach_device(Machine& machine, const std::string& name, const std::string& service,
                   std::shared_ptr<DeviceDriver> driver);

// The NTSTATUS an OVERLAPPED's Internal holds for a Win32 result, and back.
ULONG_PTR io_status_from_error(DWORD error);
DWORD error_from_io_status(ULONG_PTR status);
inline constexpr ULONG_PTR kStatusPending = 0x00000103;

}  // namespace ambrix

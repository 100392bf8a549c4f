// "QXEKORVD.dll", the dock information library: seven functions over a "\\.\KORVG" handle that
// ask the control driver. Each returns 0 on success, else the Win32 error of the failed call.
#include <windows.h>

#include <cstring>

#include "maker/maker_internal.h"

namespace ambrix::maker {

namespace {

// One request to the driver, waited for when the handle is an overlapped one.
DWORD ask(HANDLE driver, DWORD code, const void* input, DWORD input_size, void* output, DWORD output_size,
          DWORD* returned) {
  // Passing an OVERLAPPED with its own event serves both kinds of handle: a call that finishes at
  // once returns directly, and a pending one is waited for.
  OVERLAPPED overlapped{};
  // The event is manual-reset and starts unset, so it stays set once the request completes and the
  // wait cannot miss it.
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return GetLastError();
  DWORD bytes = 0;
  DWORD error = ERROR_SUCCESS;
  if (!DeviceIoControl(driver, code, const_cast<void*>(input), input_size, output, output_size, &bytes, &overlapped)) {
    error = GetLastError();
    if (error == ERROR_IO_PENDING)
      error = GetOverlappedResult(driver, &overlapped, &bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
  }
  // The error was saved above, so closing the event cannot overwrite it.
  CloseHandle(overlapped.hEvent);
  if (returned) *returned = bytes;
  return error;
}

// Filled directly from the driver's answer, so the fields must keep the order and the 32-bit size
// of its words: dock_id at byte 0, docked at byte 8.
struct DockState {
  DWORD dock_id;
  DWORD serial_number;
  DWORD docked;
  DWORD dock_control;
};

DWORD read_state(HANDLE driver, DockState& state) {
  memset(&state, 0, sizeof state);
  return ask(driver, kIoctlDockState, nullptr, 0, &state, sizeof state, nullptr);
}

DWORD WINAPI GetDockID(HANDLE driver, DWORD* dock_id) {
  if (!dock_id) return ERROR_INVALID_PARAMETER;
  DockState state;
  const DWORD error = read_state(driver, state);
  // The caller's variable is written only on success; the other queries keep the same rule.
  if (error == ERROR_SUCCESS) *dock_id = state.dock_id;
  return error;
}

DWORD WINAPI GetSerialNo(HANDLE driver, DWORD* serial_number) {
  if (!serial_number) return ERROR_INVALID_PARAMETER;
  DockState state;
  const DWORD error = read_state(driver, state);
  if (error == ERROR_SUCCESS) *serial_number = state.serial_number;
  return error;
}

DWORD WINAPI SetDockControl(HANDLE driver, DWORD mode, DWORD* state) {
  if (!state) return ERROR_INVALID_PARAMETER;
  DWORD result = 0;
  const DWORD error = ask(driver, kIoctlSetDockControl, &mode, sizeof mode, &result, sizeof result, nullptr);
  if (error == ERROR_SUCCESS) *state = result;
  return error;
}

// Blocks the calling thread until the driver completes the release, which it does after a delay.
DWORD WINAPI DockDevEjectControl(HANDLE driver) { return ask(driver, kIoctlRelease, nullptr, 0, nullptr, 0, nullptr); }

DWORD WINAPI GetVlddStatus(HANDLE driver, DWORD* status) {
  if (!status) return ERROR_INVALID_PARAMETER;
  DockState state;
  const DWORD error = read_state(driver, state);
  // Reports the docked word of the state: 1 when docked, 0 when not.
  if (error == ERROR_SUCCESS) *status = state.docked;
  return error;
}

// Despite its name this gives the number of records, not bytes; GetDockDevInfo multiplies it by
// the record size.
DWORD WINAPI GetDockDevInfoSize(HANDLE driver, DWORD* count) {
  if (!count) return ERROR_INVALID_PARAMETER;
  DWORD result = 0;
  const DWORD error = ask(driver, kIoctlDockDevCount, nullptr, 0, &result, sizeof result, nullptr);
  if (error == ERROR_SUCCESS) *count = result;
  return error;
}

// Fills `buffer` with the records when `*size` bytes hold them all; otherwise sets `*size` to the
// bytes needed and fails with ERROR_INSUFFICIENT_BUFFER, writing nothing.
DWORD WINAPI GetDockDevInfo(HANDLE driver, void* buffer, DWORD* size) {
  // A null buffer is allowed with a size of 0, which is the way to ask for the bytes needed. With
  // no records at all that same call goes on and succeeds.
  if (!size || (!buffer && *size > 0)) return ERROR_INVALID_PARAMETER;
  DWORD count = 0;
  if (const DWORD error = GetDockDevInfoSize(driver, &count)) return error;
  const DWORD needed = count * sizeof(DockDevRecord);
  if (*size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  DWORD returned = 0;
  // The count and the records are two separate requests. Should the list grow in between, the
  // driver fails this one with ERROR_MORE_DATA and `*size` keeps the caller's value.
  const DWORD error = ask(driver, kIoctlDockDevRecords, nullptr, 0, buffer, needed, &returned);
  if (error == ERROR_SUCCESS) *size = returned;
  return error;
}

}  // namespace

Image dock_library_image() {
  Image image;
  image.path = kDockLibraryPath;
  image.is_dll = true;
  // The functions are local to this source file, so callers reach them only by the names in this
  // table.
  image.exports = {
      {"GetDockID", 0, reinterpret_cast<FARPROC>(&GetDockID)},
      {"GetSerialNo", 0, reinterpret_cast<FARPROC>(&GetSerialNo)},
      {"SetDockControl", 0, reinterpret_cast<FARPROC>(&SetDockControl)},
      {"DockDevEjectControl", 0, reinterpret_cast<FARPROC>(&DockDevEjectControl)},
      {"GetVlddStatus", 0, reinterpret_cast<FARPROC>(&GetVlddStatus)},
      {"GetDockDevInfoSize", 0, reinterpret_cast<FARPROC>(&GetDockDevInfoSize)},
      {"GetDockDevInfo", 0, reinterpret_cast<FARPROC>(&GetDockDevInfo)},
  };
  return image;
}

}  // namespace ambrix::maker

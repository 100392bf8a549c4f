// The IEEE 1394 support driver ("\\.\QXEI3E"), which lists the device nodes behind a controller's
// port, and its library "QXEI3E.dll", which hands that list out in a block it allocates.
#include <windows.h>

#include <cstring>

#include "maker/maker_internal.h"

namespace ambrix::maker {

namespace {

using notebook::Device;
using notebook::DeviceKind;
using notebook::PresentDevice;

// The device nodes below one port of a controller are listed in two halves that meet in a single
// device request. GetRemove1394DeviceList asks first with room for the count alone and then with
// room for the entries, and gives the caller an array to release through Free1394DeviceList.
// Ieee1394Driver::control turns the controller's node number into a path, gathers the present
// devices below the port and answers with the count followed by the entries.
constexpr DWORD kEntryBytes = 8;
constexpr int kListAttempts = 3;

// The block the driver answers: the count, then one entry per device node.
struct ListHeader {
  DWORD count;
};

// Returns a Win32 error code and works whether the driver finishes at once or later. A pending
// request is waited for here, because the OVERLAPPED structure and its event must live until the
// request is done.
DWORD ask(HANDLE driver, const DWORD (&input)[2], void* output, DWORD output_size, DWORD* returned) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return GetLastError();
  DWORD error = ERROR_SUCCESS;
  if (!DeviceIoControl(driver, kIoctl1394DeviceList, const_cast<DWORD*>(input), sizeof input, output, output_size,
                       returned, &overlapped)) {
    // The error is read before CloseHandle, which could replace it.
    error = GetLastError();
    if (error == ERROR_IO_PENDING)
      error = GetOverlappedResult(driver, &overlapped, returned, TRUE) ? ERROR_SUCCESS : GetLastError();
  }
  CloseHandle(overlapped.hEvent);
  return error;
}

// Once both pointers are accepted, a failure or an empty port leaves a null list and a count of 0.
// On success with entries the caller owns the list.
DWORD WINAPI GetRemove1394DeviceList(HANDLE driver, DWORD controller, DWORD port, void** list, DWORD* count) {
  if (!list || !count) return ERROR_INVALID_PARAMETER;
  *list = nullptr;
  *count = 0;
  const DWORD input[2] = {controller, port};
  for (int attempt = 0; attempt < kListAttempts; ++attempt) {
    ListHeader header{};
    DWORD returned = 0;
    DWORD error = ask(driver, input, &header, sizeof header, &returned);
    // ERROR_MORE_DATA is the usual answer here when the port has devices, since only the header
    // fits; the count is still read from it.
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return error;
    if (header.count == 0) return ERROR_SUCCESS;
    // Three nodes, for example, need 4 + 3 * 8 = 28 bytes.
    const DWORD bytes = sizeof header + header.count * kEntryBytes;
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, bytes));
    if (!block) return ERROR_NOT_ENOUGH_MEMORY;
    error = ask(driver, input, block, bytes, &returned);
    ListHeader answered{};
    memcpy(&answered, block, sizeof answered);
    // Success alone is not enough: if a device left between the requests, the shorter list fits
    // the block and succeeds with a smaller count.
    if (error == ERROR_SUCCESS && answered.count == header.count) {
      // The entries move to a block of their own, so the caller's pointer is the start of an
      // allocation and LocalFree can take it.
      void* entries = LocalAlloc(LMEM_ZEROINIT, header.count * kEntryBytes);
      if (!entries) {
        LocalFree(block);
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      memcpy(entries, block + sizeof header, header.count * kEntryBytes);
      LocalFree(block);
      *list = entries;
      *count = header.count;
      return ERROR_SUCCESS;
    }
    LocalFree(block);
    // The devices changed between the two requests: ask again.
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return error;
  }
  // The list did not hold still in any of the three rounds.
  return ERROR_BUSY;
}

DWORD WINAPI Free1394DeviceList(void* list, DWORD) {
  if (list) LocalFree(list);
  return ERROR_SUCCESS;
}

// The port device of a 1394 controller: the controller itself when it is modelled as its port,
// else its child port with that number.
const Device* find_port(const Device& controller, DWORD port) {
  if (controller.kind == DeviceKind::ieee1394_port) return controller.port == static_cast<int>(port) ? &controller : nullptr;
  for (const Device& child : controller.children)
    if (child.kind == DeviceKind::ieee1394_port && child.port == static_cast<int>(port)) return &child;
  return nullptr;
}

bool is_1394_controller(const Device& device) {
  if (device.kind == DeviceKind::ieee1394_port) return true;
  for (const Device& child : device.children)
    if (child.kind == DeviceKind::ieee1394_port) return true;
  return false;
}

}  // namespace

void Ieee1394Driver::control(const IoRequestPtr& request) {
  // The pointer is null once MakerComponents has been destroyed, while the device can still
  // receive requests.
  if (!state_->notebook) {
    request->complete(ERROR_NOT_READY);
    return;
  }
  if (request->code() != kIoctl1394DeviceList) {
    request->complete(ERROR_INVALID_FUNCTION);
    return;
  }
  if (request->input().size() < 2 * sizeof(DWORD)) {
    request->complete(ERROR_INVALID_PARAMETER);
    return;
  }
  if (request->output_size() < sizeof(ListHeader)) {
    request->complete(ERROR_INSUFFICIENT_BUFFER);
    return;
  }
  const std::string controller_path = state_->path_of(read_word(request->input(), 0));
  const Device* controller = controller_path.empty() ? nullptr : state_->notebook->device_at(controller_path);
  if (!controller || !is_1394_controller(*controller)) {
    request->complete(ERROR_INVALID_PARAMETER);
    return;
  }
  // Room for the count is reserved first, because its value is known only after the loop.
  std::string output(sizeof(ListHeader), '\0');
  DWORD count = 0;
  // A port number the controller does not have is no error: the answer is a count of 0. A device
  // that is no 1394 controller has already been refused above.
  if (const Device* port = find_port(*controller, read_word(request->input(), 1))) {
    const std::string port_path = port == controller ? controller_path : controller_path + "/" + port->name;
    for (const PresentDevice& device : state_->notebook->present_devices()) {
      // The closing slash leaves out the port itself and neighbours with a longer name: "c/port1"
      // takes in "c/port1/disk" but not "c/port10/disk".
      if (device.path.rfind(port_path + "/", 0) != 0) continue;
      const uint32_t node = state_->devinst(device.path);
      if (node == 0) continue;
      put_word(output, output.size(), node);
      // The node and this zero together fill the 8 bytes of kEntryBytes, so the two must change
      // together.
      put_word(output, output.size(), 0);
      ++count;
    }
  }
  put_word(output, 0, count);
  // The whole output is handed over even when it is too long, so that the caller can learn the
  // count. Two nodes make 20 bytes, which is more than the 4 of the first request.
  request->complete(output.size() > request->output_size() ? ERROR_MORE_DATA : ERROR_SUCCESS, output);
}

void PointingDriver::control(const IoRequestPtr& request) {
  if (request->code() != kIoctlPointing) {
    request->complete(ERROR_INVALID_FUNCTION);
    return;
  }
  // This counter is what MakerComponents::pointing_requests reports.
  ++requests_;
  request->complete(ERROR_SUCCESS);
}

Image ieee1394_library_image() {
  Image image;
  image.path = kIeee1394LibraryPath;
  image.is_dll = true;
  image.exports = {
      {"GetRemove1394DeviceList", 0, reinterpret_cast<FARPROC>(&GetRemove1394DeviceList)},
      {"Free1394DeviceList", 0, reinterpret_cast<FARPROC>(&Free1394DeviceList)},
  };
  return image;
}

}  // namespace ambrix::maker

// The USB host controllers ("\\.\HCDn") and their root hubs: driver keys, root hub names and the
// root hubs' connection information, with the documented records and size probes.
#include <usbioctl.h>

#include <cstddef>

#include "maker/maker_internal.h"

namespace ambrix::maker {

namespace {

using notebook::Device;
using notebook::DeviceKind;
using notebook::PresentDevice;

constexpr DWORD kNameHeaderBytes = offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName);
constexpr DWORD kConnectionNameHeaderBytes = offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName);
static_assert(sizeof(USB_HCD_DRIVERKEY_NAME) == 6 && sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME) == 10);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, ConnectionStatus) == 31);

// A name record: `header` (whose ActualLength the caller has placed) followed by the wide name and
// its terminator. When the caller's buffer holds the header but not the name, only the header is
// returned, with ActualLength telling the size to ask for; that is how callers probe.
void answer_name(const IoRequestPtr& request, std::string header, size_t length_offset, const std::string& name) {
  const DWORD record_bytes = static_cast<DWORD>(header.size() + sizeof(WCHAR));
  if (request->output_size() < record_bytes) {
    request->complete(ERROR_INSUFFICIENT_BUFFER);
    return;
  }
  const DWORD actual = static_cast<DWORD>(header.size() + (name.size() + 1) * sizeof(WCHAR));
  put_word(header, length_offset, actual);
  if (request->output_size() < actual) {
    header.append(sizeof(WCHAR), '\0');
    request->complete(ERROR_SUCCESS, header);
    return;
  }
  for (char c : name) {
    header.push_back(c);
    header.push_back('\0');
  }
  header.append(sizeof(WCHAR), '\0');
  request->complete(ERROR_SUCCESS, header);
}

std::string path_join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

}  // namespace

std::string UsbDrivers::device_on_port(const Controller& controller, int port) const {
  for (const PresentDevice& device : state_->notebook->present_devices()) {
    if (device.parent_path != controller.path || device.device->kind != DeviceKind::usb_port) continue;
    if (device.device->port != port) continue;
    for (const Device& child : device.device->children)
      if (child.present) return path_join(device.path, child.name);
  }
  return "";
}

void UsbDrivers::control(const IoRequestPtr& request) {
  std::shared_ptr<DeviceFile> file = request->file();
  if (!file || !state_->notebook) {
    request->complete(ERROR_NOT_READY);
    return;
  }
  for (const Controller& controller : controllers_) {
    if (file->device_name() == controller.hcd_name) {
      if (request->code() == IOCTL_GET_HCD_DRIVERKEY_NAME) {
        answer_name(request, std::string(kNameHeaderBytes, '\0'), 0, state_->driver_key(controller.path));
      } else if (request->code() == IOCTL_USB_GET_ROOT_HUB_NAME) {
        answer_name(request, std::string(kNameHeaderBytes, '\0'), 0, controller.hub_name);
      } else {
        request->complete(ERROR_INVALID_FUNCTION);
      }
      return;
    }
    if (file->device_name() == controller.hub_name) {
      if (request->code() == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION) {
        connection_information(controller, request);
      } else if (request->code() == IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME) {
        connection_driver_key(controller, request);
      } else {
        request->complete(ERROR_INVALID_FUNCTION);
      }
      return;
    }
  }
  request->complete(ERROR_INVALID_FUNCTION);
}

void UsbDrivers::connection_information(const Controller& controller, const IoRequestPtr& request) {
  const DWORD index = read_word(request->input(), 0);
  if (request->input().size() < sizeof(ULONG) || index < 1 || static_cast<int>(index) > controller.port_count) {
    request->complete(ERROR_INVALID_PARAMETER);
    return;
  }
  if (request->output_size() < sizeof(USB_NODE_CONNECTION_INFORMATION)) {
    request->complete(ERROR_INSUFFICIENT_BUFFER);
    return;
  }
  USB_NODE_CONNECTION_INFORMATION info{};
  info.ConnectionIndex = index;
  const std::string path = device_on_port(controller, static_cast<int>(index));
  if (const Device* device = path.empty() ? nullptr : state_->notebook->device_at(path)) {
    USB_DEVICE_DESCRIPTOR& descriptor = info.DeviceDescriptor;
    descriptor.bLength = sizeof(USB_DEVICE_DESCRIPTOR);
    descriptor.bDescriptorType = 1;
    descriptor.bcdUSB = 0x0110;
    descriptor.bDeviceClass = device->kind == DeviceKind::usb_hub ? 9 : 0;
    descriptor.bMaxPacketSize0 = 8;
    descriptor.idVendor = device->vendor_id;
    descriptor.idProduct = device->device_id;
    descriptor.bcdDevice = 0x0100;
    descriptor.iManufacturer = 1;
    descriptor.iProduct = 2;
    descriptor.bNumConfigurations = 1;
    info.CurrentConfigurationValue = 1;
    info.DeviceIsHub = device->kind == DeviceKind::usb_hub ? 1 : 0;
    info.DeviceAddress = static_cast<USHORT>(index + 1);
    info.ConnectionStatus = DeviceConnected;
  }
  request->complete(ERROR_SUCCESS, std::string(reinterpret_cast<const char*>(&info), sizeof info));
}

void UsbDrivers::connection_driver_key(const Controller& controller, const IoRequestPtr& request) {
  const DWORD index = read_word(request->input(), 0);
  if (request->input().size() < sizeof(ULONG) || index < 1 || static_cast<int>(index) > controller.port_count) {
    request->complete(ERROR_INVALID_PARAMETER);
    return;
  }
  const std::string path = device_on_port(controller, static_cast<int>(index));
  const std::string key = path.empty() ? "" : state_->driver_key(path);
  if (key.empty()) {
    request->complete(ERROR_FILE_NOT_FOUND);
    return;
  }
  std::string header(kConnectionNameHeaderBytes, '\0');
  put_word(header, 0, index);
  answer_name(request, header, offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, ActualLength), key);
}

}  // namespace ambrix::maker

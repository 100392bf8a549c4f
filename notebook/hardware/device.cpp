#include "hardware/device.h"

#include <cassert>
#include <cstdio>

namespace ambrix::notebook {

const char* to_string(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::pci_function: return "PCI function";
    case DeviceKind::pci_bridge: return "PCI bridge";
    case DeviceKind::usb_host_controller: return "USB host controller";
    case DeviceKind::usb_port: return "USB port";
    case DeviceKind::usb_hub: return "USB hub";
    case DeviceKind::usb_device: return "USB device";
    case DeviceKind::ieee1394_port: return "IEEE 1394 port";
    case DeviceKind::ieee1394_device: return "IEEE 1394 device";
    case DeviceKind::parallel_port: return "parallel port";
    case DeviceKind::printer: return "printer";
    case DeviceKind::monitor_connector: return "monitor connector";
    case DeviceKind::monitor: return "monitor";
    case DeviceKind::ac_adapter: return "AC adapter";
    case DeviceKind::ide_channel: return "IDE channel";
    case DeviceKind::bay_drive: return "bay drive";
  }
  return "device";
}

Device& Device::add(Device child) {
  assert(!child.name.empty() && this->child(child.name) == nullptr && "a device's name is unique among its siblings");
  children.push_back(std::move(child));
  return children.back();
}

Device* Device::child(const std::string& child_name) {
  for (Device& device : children)
    if (device.name == child_name) return &device;
  return nullptr;
}

namespace {

Device pci_device(DeviceKind kind, std::string name, std::string description, PciLocation location,
                  uint16_t vendor_id, uint16_t device_id) {
  Device device = simple_device(kind, std::move(name), std::move(description));
  device.pci = location;
  device.vendor_id = vendor_id;
  device.device_id = device_id;
  char id[40];
  snprintf(id, sizeof id, "PCI\\VEN_%04X&DEV_%04X", vendor_id, device_id);
  device.hardware_id = id;
  return device;
}

}  // namespace

Device pci_function(std::string name, std::string description, PciLocation location, uint16_t vendor_id,
                    uint16_t device_id) {
  return pci_device(DeviceKind::pci_function, std::move(name), std::move(description), location, vendor_id, device_id);
}

Device pci_bridge(std::string name, std::string description, PciLocation location, uint16_t vendor_id,
                  uint16_t device_id) {
  return pci_device(DeviceKind::pci_bridge, std::move(name), std::move(description), location, vendor_id, device_id);
}

Device usb_port(int port) {
  Device device = simple_device(DeviceKind::usb_port, "Port" + std::to_string(port), "USB Port");
  device.port = port;
  return device;
}

Device usb_device(std::string name, std::string description, uint16_t vendor_id, uint16_t product_id) {
  Device device = simple_device(DeviceKind::usb_device, std::move(name), std::move(description));
  device.vendor_id = vendor_id;
  device.device_id = product_id;
  char id[40];
  snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", vendor_id, product_id);
  device.hardware_id = id;
  return device;
}

Device simple_device(DeviceKind kind, std::string name, std::string description) {
  Device device;
  device.kind = kind;
  device.name = std::move(name);
  device.description = std::move(description);
  return device;
}

}  // namespace ambrix::notebook

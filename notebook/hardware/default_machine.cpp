#include "hardware/default_machine.h"

namespace ambrix::notebook {

namespace {

constexpr uint16_t kXelicVendor = 0x1A2B;
constexpr uint16_t kChipsetVendor = 0x10C4;

Device usb_controller() {
  Device controller = pci_function("USB0", "USB Universal Host Controller", {0, 29, 0}, kChipsetVendor, 0x24C2);
  controller.kind = DeviceKind::usb_host_controller;
  Device& port = controller.add(usb_port(1));
  Device& mouse = port.add(usb_device("Mouse", "USB Optical Mouse", 0x045E, 0x0040));
  mouse.removable = true;
  mouse.surprise_removal_ok = true;
  return controller;
}

Device bay_channel() {
  Device channel = simple_device(DeviceKind::ide_channel, "IDE1", "Secondary IDE Channel");
  channel.instance_id = "PCIIDE\\IDECHANNEL\\4&1aa01916&0&1";
  Device& drive = channel.add(simple_device(DeviceKind::bay_drive, "Drive0", "DVD-ROM Drive"));
  drive.removable = true;
  return channel;
}

Device display_output(std::string name, std::string display_name, std::string description) {
  Device output = simple_device(DeviceKind::monitor_connector, std::move(name), std::move(description));
  output.display_name = std::move(display_name);
  return output;
}

}  // namespace

std::vector<Device> default_notebook_devices() {
  std::vector<Device> devices;
  Device pci = simple_device(DeviceKind::pci_bridge, "PCI", "PCI bus");
  pci.add(usb_controller());
  pci.add(bay_channel());
  devices.push_back(std::move(pci));

  Device lpt = simple_device(DeviceKind::parallel_port, "LPT1", "ECP Printer Port");
  lpt.hardware_id = "ACPI\\PNP0401";
  lpt.instance_id = "ACPI\\PNP0401\\1";
  // The port's raw interface, which the port enumerates whatever is plugged in.
  Device& raw_port = lpt.add(simple_device(DeviceKind::printer, "RawPort", "Printer Port Logical Interface"));
  raw_port.hardware_id = "LPTENUM\\MicrosoftRawPort";
  raw_port.class_guid = device_class::system;
  devices.push_back(std::move(lpt));

  Device panel_output = display_output("DISPLAY1", "\\\\.\\DISPLAY1", "Built-in Display Output");
  panel_output.add(simple_device(DeviceKind::monitor, "Panel", "Built-in Panel"));
  devices.push_back(std::move(panel_output));
  devices.push_back(display_output("DISPLAY2", "\\\\.\\DISPLAY2", "External Display Output"));
  return devices;
}

Device external_monitor(std::string model, std::vector<MonitorSize> sizes) {
  Device monitor = simple_device(DeviceKind::monitor, "Monitor", "External Monitor");
  monitor.monitor_model = std::move(model);
  monitor.monitor_sizes = std::move(sizes);
  return monitor;
}

Device default_external_monitor() {
  return external_monitor("AMB1280", {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}});
}

Station default_station(std::string name, uint32_t dock_id, uint32_t serial_number, bool needs_dock_control,
                        std::optional<Device> monitor) {
  Station station;
  station.name = std::move(name);
  station.dock_id = dock_id;
  station.serial_number = serial_number;
  station.needs_dock_control = needs_dock_control;

  // The dock's PCI functions: a bridge to the dock's own bus, with the network adapter and the
  // 1394 controller behind it, and an IDE controller.
  Device bridge = pci_bridge("DockBridge", "Xelic100 PCI Bridge", {0, 12, 0}, kXelicVendor, 0x0100);
  Device& ethernet = bridge.add(pci_function("Ethernet", "Xelic100 Ethernet Adapter", {2, 0, 0}, kXelicVendor, 0x0101));
  ethernet.class_guid = device_class::net;
  ethernet.wake_capable = true;
  ethernet.wake_enabled = true;
  Device ieee1394 = pci_function("Ieee1394", "Xelic100 1394 Host Controller", {2, 1, 0}, kXelicVendor, 0x0103);
  ieee1394.kind = DeviceKind::ieee1394_port;
  ieee1394.port = 1;
  Device& camera = ieee1394.add(simple_device(DeviceKind::ieee1394_device, "Camera", "1394 Digital Camera"));
  camera.removable = true;
  camera.surprise_removal_ok = true;
  bridge.add(std::move(ieee1394));
  station.devices.push_back({"PCI", std::move(bridge)});
  Device ide = pci_function("DockIde", "Xelic100 IDE Controller", {0, 13, 0}, kXelicVendor, 0x0102);
  ide.class_guid = device_class::hdc;
  station.devices.push_back({"PCI", std::move(ide)});

  // Two ports of the notebook's USB controller are wired to the dock.
  Device keyboard_port = usb_port(2);
  Device& keyboard = keyboard_port.add(usb_device("Keyboard", "USB Keyboard", 0x045E, 0x00DB));
  keyboard.removable = true;
  keyboard.wake_capable = true;
  keyboard.wake_enabled = true;
  station.devices.push_back({"PCI/USB0", std::move(keyboard_port)});
  Device hub_port = usb_port(3);
  Device& hub = hub_port.add(usb_device("Hub", "USB Hub", 0x0409, 0x005A));
  hub.kind = DeviceKind::usb_hub;
  hub.removable = true;
  Device& storage = hub.add(usb_port(1)).add(usb_device("Storage", "USB Mass Storage Device", 0x0781, 0x5151));
  storage.removable = true;
  station.devices.push_back({"PCI/USB0", std::move(hub_port)});

  Device printer = simple_device(DeviceKind::printer, "Printer", "Printer");
  printer.hardware_id = "LPTENUM\\GENERICPRINTER";
  station.devices.push_back({"LPT1", std::move(printer)});
  if (monitor) station.devices.push_back({"DISPLAY2", std::move(*monitor)});
  station.devices.push_back({"", simple_device(DeviceKind::ac_adapter, "AC", "AC Adapter")});
  return station;
}

std::unique_ptr<Notebook> build_default_notebook(Machine& machine, bool ac_plugged) {
  auto notebook = std::make_unique<Notebook>(machine, default_notebook_devices(), ac_plugged);
  add_default_station(*notebook, "Station A", kStationADockId, kStationASerialNumber);
  return notebook;
}

Station& add_default_station(Notebook& notebook, std::string name, uint32_t dock_id, uint32_t serial_number,
                             bool needs_dock_control, std::optional<Device> monitor) {
  return notebook.add_station(
      default_station(std::move(name), dock_id, serial_number, needs_dock_control, std::move(monitor)));
}

}  // namespace ambrix::notebook

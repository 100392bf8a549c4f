// Device: one piece of hardware of the notebook or of a docking station, as a description in code.
//
// A device has a kind, the text the system shows for it, the id fragments Plug and Play builds its
// instance ids from, its capabilities, its fault knobs and the devices behind it. Devices form
// trees; a device's place in the tree is named by its `name`, which is unique among its siblings,
// so that the path of names from the top ("PCI/USB0/Port1/Mouse") identifies it for as long as the
// hardware is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambrix::notebook {

enum class DeviceKind {
  pci_function,
  pci_bridge,
  usb_host_controller,
  usb_port,
  usb_hub,
  usb_device,
  ieee1394_port,
  ieee1394_device,
  parallel_port,
  printer,
  monitor_connector,
  monitor,
  ac_adapter,
  ide_channel,
  bay_drive,
};

const char* to_string(DeviceKind kind);

struct PciLocation {
  int bus = 0;
  int device = 0;
  int function = 0;
  bool operator==(const PciLocation&) const = default;
};

// Device setup classes, as the system names them in its class GUIDs.
namespace device_class {
inline constexpr const char* usb = "{36FC9E60-C465-11CF-8056-444553540000}";
inline constexpr const char* ieee1394 = "{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}";
inline constexpr const char* ports = "{4D36E978-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* printer = "{4D36E979-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* net = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* system = "{4D36E97D-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* hdc = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* cdrom = "{4D36E965-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* monitor = "{4D36E96E-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* display = "{4D36E968-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* battery = "{72631E54-78A4-11D0-BCF7-00AA00B7B32A}";
inline constexpr const char* image = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
}  // namespace device_class

// How a device misbehaves when Plug and Play asks something of it.
struct DeviceFaults {
  bool refuses_stop = false;     // vetoes a disable
  bool refuses_removal = false;  // vetoes a query-remove or an eject
  bool fails_to_start = false;   // an enable fails
  bool operator==(const DeviceFaults&) const = default;
};

// A size a monitor shows, at its refresh rate.
struct MonitorSize {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hertz = 60;
  bool operator==(const MonitorSize&) const = default;
};

struct Device {
  DeviceKind kind = DeviceKind::pci_function;
  std::string name;         // unique among its siblings: one step of the device's path
  std::string description;  // "Xelic100 Ethernet Adapter"
  // Id fragments, where the bus gives them: "PCI\VEN_1A2B&DEV_0100", "USB\VID_045E&PID_0040".
  std::string hardware_id;
  // The full instance id where the hardware fixes it ("PCIIDE\IDECHANNEL\4&1aa01916&0&1"); empty
  // when Plug and Play makes one up from the hardware id and the place.
  std::string instance_id;
  std::optional<PciLocation> pci;  // PCI functions, bridges and host controllers
  int port = 0;                    // the port number of a USB or IEEE 1394 port on its controller or hub
  uint16_t vendor_id = 0;
  uint16_t device_id = 0;
  std::string display_name;  // a monitor connector's display device, "\\.\DISPLAY2"
  // A monitor's model, which the display driver reads from the monitor ("AMB1280"), and the sizes
  // it shows.
  std::string monitor_model;
  std::vector<MonitorSize> monitor_sizes;
  // The device's setup class GUID where its kind does not decide it (a network adapter among the
  // PCI functions); empty: the kind's usual class.
  std::string class_guid;
  bool removable = false;
  bool surprise_removal_ok = false;
  bool wake_capable = false;
  bool wake_enabled = false;
  DeviceFaults faults;
  // Hardware that can leave by itself (a bay drive) is there or not.
  bool present = true;
  std::vector<Device> children;
  // A drive that may be locked with a drive password (a bay drive): the password it was locked
  // with (empty: none), and whether it still waits for it since it was last put in.
  std::string drive_password;
  bool drive_locked = false;

  Device& add(Device child);
  // The child with this name, or null.
  Device* child(const std::string& child_name);
};

// Builders for the usual shapes, so that a machine description reads as a list.
Device pci_function(std::string name, std::string description, PciLocation location, uint16_t vendor_id,
                    uint16_t device_id);
Device pci_bridge(std::string name, std::string description, PciLocation location, uint16_t vendor_id,
                  uint16_t device_id);
Device usb_port(int port);
Device usb_device(std::string name, std::string description, uint16_t vendor_id, uint16_t product_id);
Device simple_device(DeviceKind kind, std::string name, std::string description);

}  // namespace ambrix::notebook

// The notebook maker's components on a machine: the control driver ("\\.\KORVD", "\\.\KORVG"),
// the dock information library "QXEKORVD.dll", the USB host controllers' and root hubs' devices,
// the IEEE 1394 support driver ("\\.\QXEI3E") and library "QXEI3E.dll", and the pointing-device
// driver ("\\.\LMOUSE").
//
// The drivers are kernel-driver services of the machine, started at once by the installer, and
// answer the notebook's hardware; the libraries are DLL images in the system folder that talk to
// the drivers through DeviceIoControl only, as the maker's own libraries do.
//
// Driver keys and device nodes come from the Plug and Play layer through PnpLinks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/notebook.h"
#include "machine/machine.h"

namespace ambrix::maker {

struct PnpLinks {
  // "{GUID}\NNNN" of the device at a hardware path such as "PCI/USB0/Port2/Keyboard"; "" for none.
  std::function<std::string(const std::string& path)> driver_key;
  // The device node of the device at a path; 0 when there is none.
  std::function<uint32_t(const std::string& path)> devinst;
  // The hardware path of a device node; "" when there is none.
  std::function<std::string(uint32_t devinst)> path_of;
};

// What to install; each flag leaves one component out when false.
struct MakerOptions {
  bool dock_library = true;
  bool control_driver = true;
  bool ieee1394_library = true;
  bool ieee1394_driver = true;
  bool pointing_driver = true;
};

inline constexpr const char* kControlDeviceD = "KORVD";
inline constexpr const char* kControlDeviceG = "KORVG";
inline constexpr const char* kPointingDevice = "LMOUSE";
inline constexpr const char* kIeee1394Device = "QXEI3E";
inline constexpr const char* kDockLibraryPath = "C:\\WINDOWS\\system32\\QXEKORVD.dll";
inline constexpr const char* kIeee1394LibraryPath = "C:\\WINDOWS\\system32\\QXEI3E.dll";

// Control codes the control driver answers.
inline constexpr DWORD kIoctlRegisterCall = 0x222880;
inline constexpr DWORD kIoctlDockEvent = 0x222944;
inline constexpr DWORD kIoctlPointing = 0xF244C;
// The register-call item of the docking-service switch and the statuses the driver answers with.
inline constexpr uint16_t kItemDockingService = 0x0136;
inline constexpr uint16_t kRegisterOpen = 0xF100;
inline constexpr uint16_t kRegisterClose = 0xF200;
inline constexpr uint16_t kRegisterRead = 0xF300;
inline constexpr uint16_t kRegisterWrite = 0xF400;
inline constexpr uint16_t kStatusOpened = 0x0044;
inline constexpr uint16_t kStatusDone = 0x0001;
inline constexpr uint16_t kStatusAlreadyOpen = 0x8100;
inline constexpr uint16_t kStatusNotOpen = 0x8200;
inline constexpr uint16_t kStatusUnknownItem = 0x8300;
inline constexpr uint16_t kStatusUnknownCall = 0x8400;
// Dock events a dock-event request waits for.
inline constexpr DWORD kEventDocked = 0x81;
inline constexpr DWORD kEventEjectButton = 0x82;
inline constexpr DWORD kEventLeftDock = 0x83;

// The GUID every root hub's device name ends with.
inline constexpr const char* kHubInterfaceGuid = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";

// The firmware's docking-service switch (register item 0x0136): part of the machine's hardware,
// so it outlives driver restarts. Off on a new machine.
bool docking_service_switch(Machine& machine);
void set_docking_service_switch(Machine& machine, bool on);

// One 16-byte dock device record as the dock information library hands it out.
struct DockDevRecord {
  uint8_t bytes[16];
};
// The records describing `station`: a type 6 record for each PCI function at the top of a station
// device below the notebook's PCI bus, a type 12 record for each dock USB port (its host
// controller's PCI location and the port) and each dock IEEE 1394 port (the controller's location
// and its port), in tree order.
std::vector<DockDevRecord> dock_dev_records(const notebook::Notebook& notebook, const notebook::Station& station);

struct MakerState;
class ControlDriver;
class UsbDrivers;
class Ieee1394Driver;
class PointingDriver;

// The installed components. Destroy before the Notebook: the drivers then stop answering it.
class MakerComponents {
 public:
  MakerComponents(Machine& machine, notebook::Notebook& notebook, PnpLinks links, const MakerOptions& options);
  ~MakerComponents();
  MakerComponents(const MakerComponents&) = delete;
  MakerComponents& operator=(const MakerComponents&) = delete;

  // How many control requests the pointing-device driver has accepted.
  int pointing_requests() const;
  // The control driver's fault: its dock-event requests stay pending when their handle closes.
  void set_dock_events_ignore_close(bool on);
  // "\\.\HCDn" names' root hubs, in controller order: "USB#ROOT_HUB#4&...#{...}".
  std::vector<std::string> root_hub_names() const;
  // The station the dock information library describes: the one the notebook sits on, else the
  // last one it sat on, else the first.
  const notebook::Station* described_station() const;

 private:
  notebook::Notebook& notebook_;
  std::shared_ptr<MakerState> state_;
  std::shared_ptr<ControlDriver> control_;
  std::shared_ptr<UsbDrivers> usb_;
  std::shared_ptr<Ieee1394Driver> ieee1394_;
  std::shared_ptr<PointingDriver> pointing_;
  int observer_ = 0;
};

// Installs every component not left out on a machine with a Notebook.
std::unique_ptr<MakerComponents> install_maker_components(Machine& machine, notebook::Notebook& notebook,
                                                          PnpLinks links, const MakerOptions& options = {});

}  // namespace ambrix::maker

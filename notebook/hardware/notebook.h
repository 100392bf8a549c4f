// Notebook: the notebook's hardware and the docking stations it can sit on.
//
// The notebook has its own device tree. A docking station carries devices that join that tree
// while the notebook sits on it: each hangs below a device of the notebook (the dock's USB ports
// below the notebook's USB host controller, the printer below the parallel port, the monitor below
// the external display output) or at the top. A device is identified by its path of names from the
// top, "PCI/USB0/Port2/Keyboard": the path says where the hardware sits, so the same device of two
// stations has the same path, as Plug and Play's location-based ids do.
//
// The driver (a test or the runner) acts on the hardware; observers hear of every change at the
// moment it happens, on the driver's side, so that the layers above (Plug and Play, the control
// driver) can follow. A dock or an undock is told first as such, then as a change of the set of
// present devices.
//
// The AC adapter is plugged into the docking stations: the system sees AC exactly while the
// notebook is docked and the adapter is plugged in. Dock control is the firmware switch some
// stations need before their id and serial number read other than 0.
//
// Build it after the Machine and destroy it before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/ac_adapter.h"
#include "hardware/device.h"
#include "machine/machine.h"

namespace ambrix::notebook {

// A station's device and the place in the notebook's tree it joins ("" for the top).
struct StationDevice {
  std::string parent_path;
  Device device;
};

struct Station {
  std::string name;  // "Station A"
  uint32_t dock_id = 0;
  uint32_t serial_number = 0;
  // The id and serial number read 0 until dock control is switched on.
  bool needs_dock_control = false;
  // A latch that will not open: the station refuses to release the notebook (pulling still works).
  bool latch_jammed = false;
  std::vector<StationDevice> devices;
};

enum class UndockKind { pulled, released };

enum class HardwareEventKind { docked, undocked, eject_button, devices_changed };

struct HardwareEvent {
  HardwareEventKind kind;
  const Station* station = nullptr;     // the station docked on, undocked from or whose button was pressed
  UndockKind how = UndockKind::pulled;  // for undocked
};

struct PresentDevice {
  const Device* device;
  std::string path;         // "PCI/USB0/Port2/Keyboard"
  std::string parent_path;  // "" for a device at the top
  const Station* station;   // the station it belongs to; null for the notebook's own
};

class Notebook {
 public:
  using Observer = std::function<void(const HardwareEvent&)>;

  // `devices` are the notebook's own, at the top of its tree. The notebook starts off any dock.
  Notebook(Machine& machine, std::vector<Device> devices, bool ac_plugged = true);
  Notebook(const Notebook&) = delete;
  Notebook& operator=(const Notebook&) = delete;

  AcAdapter& ac() { return ac_; }

  Station& add_station(Station station);
  Station* station(std::string_view name);
  const std::vector<std::unique_ptr<Station>>& stations() const { return stations_; }

  bool docked() const { return docked_on_ != nullptr; }
  const Station* docked_station() const { return docked_on_; }

  // Hardware actions. Each returns false, changing nothing, when it cannot happen (docking while
  // docked, undocking or pressing the eject button while undocked).
  bool dock(Station& station);
  bool dock(std::string_view station_name);
  // The station's eject button: a request to the software, which decides whether to undock.
  bool press_eject_button();
  // The notebook is taken off the station without asking.
  bool pull();
  // The station lets the notebook go at the dock library's request; false when its latch is jammed.
  bool release();
  void set_dock_control(bool on);
  bool dock_control() const { return dock_control_; }
  // A device that can leave by itself (a bay drive) goes or comes back.
  bool set_device_present(Device& device, bool present);

  // What the firmware reads: 0 while undocked, or while dock control is off on a station that needs it.
  uint32_t dock_id() const;
  uint32_t serial_number() const;

  // The notebook's own devices and those of the station it sits on, parents before children.
  std::vector<PresentDevice> present_devices() const;
  // The present device at this path, or null.
  const Device* device_at(std::string_view path) const;
  // Every device with this description, present or not: the notebook's, then each station's.
  std::vector<Device*> find_devices(std::string_view description);
  std::vector<Device>& own_devices() { return devices_; }

  int add_observer(Observer observer);
  void remove_observer(int id);

 private:
  bool undock(UndockKind how);
  bool id_readable() const;
  void notify(const HardwareEvent& event);
  void collect(const Device& device, const std::string& parent_path, const Station* station,
               std::vector<PresentDevice>& out) const;
  void collect_station(const std::string& parent_path, std::vector<PresentDevice>& out) const;
  const Device* find_present(const Device& device, const std::string& parent_path, bool on_station,
                             std::string_view wanted) const;
  const Device* find_on_station(const std::string& parent_path, std::string_view wanted) const;

  Machine& machine_;
  std::vector<Device> devices_;
  std::vector<std::unique_ptr<Station>> stations_;
  AcAdapter ac_;
  Station* docked_on_ = nullptr;
  bool dock_control_ = false;
  std::vector<std::pair<int, Observer>> observers_;
  int next_observer_ = 1;
};

}  // namespace ambrix::notebook

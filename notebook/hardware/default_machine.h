// The default machine's hardware: the notebook with its own devices and `Station A`, and the
// devices every station added to it carries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hardware/notebook.h"

namespace ambrix::notebook {

constexpr uint32_t kStationADockId = 0x00001A2B;
constexpr uint32_t kStationASerialNumber = 0x0000C0DE;

// The notebook's own devices: the USB controller whose first port holds the mouse (the dock's ports
// join it), the IDE channel of the bay with its drive, the parallel port whose connector is on the
// station, the built-in panel and the external display output.
std::vector<Device> default_notebook_devices();

// A monitor of that model showing those sizes, to stand on a station's monitor connector.
Device external_monitor(std::string model, std::vector<MonitorSize> sizes);
// The monitor on `Station A`: model AMB1280, 640x480 to 1280x1024 at 60 Hz.
Device default_external_monitor();

// A station with the default station's devices, its monitor replaced by `monitor` (none: nothing
// on its monitor connector).
Station default_station(std::string name, uint32_t dock_id, uint32_t serial_number, bool needs_dock_control = false,
                        std::optional<Device> monitor = default_external_monitor());

// The default notebook, off any dock, with `Station A`.
std::unique_ptr<Notebook> build_default_notebook(Machine& machine, bool ac_plugged = true);

// Adds a station with the default station's devices.
Station& add_default_station(Notebook& notebook, std::string name, uint32_t dock_id, uint32_t serial_number,
                             bool needs_dock_control = false,
                             std::optional<Device> monitor = default_external_monitor());

}  // namespace ambrix::notebook

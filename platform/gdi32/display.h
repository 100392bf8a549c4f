// The notebook's displays (one per machine, its `extension<DisplayState>()`): two adapters,
// \\.\DISPLAY1 driving the built-in panel (primary, always attached) and \\.\DISPLAY2 driving the
// external monitor output, each with its current mode and the mode kept in the registry.
//
// The external output has a monitor only while one is plugged in (on the docking station); the
// driver side says so with set_external_monitor_present while it holds the baton.
//
// What Windows XP does when the external monitor goes or comes, as modelled here: XP does not
// re-arrange the desktop by itself when a monitor appears; its display driver only reports which
// monitors are there. When the external monitor goes while its adapter is part of the desktop,
// the adapter is detached (the desktop shrinks to the panel) and its registry mode and position
// are kept, with the adapter marked as not attached; top-level windows get WM_DISPLAYCHANGE. When
// the monitor comes back, it is listed again below \\.\DISPLAY2, but the adapter stays detached
// until a program attaches it (ChangeDisplaySettingsExA with DM_POSITION), as the display control
// panel or a profile keeper does.
//
// A detached adapter has no current mode: EnumDisplaySettingsA with ENUM_CURRENT_SETTINGS fails
// for it, while ENUM_REGISTRY_SETTINGS reports the mode and position it returns to. The registry
// settings are kept in this state, not in the machine's registry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix::gdi {

struct DisplayMode {
  DWORD width = 0;
  DWORD height = 0;
  DWORD bits_per_pixel = 0;
  DWORD frequency = 0;
  bool operator==(const DisplayMode&) const = default;
};

// One adapter's settings: whether it is part of the desktop, its mode and its place there.
struct AdapterSettings {
  bool attached = false;
  DisplayMode mode;
  POINTL position{0, 0};
  bool operator==(const AdapterSettings& other) const {
    return attached == other.attached && mode == other.mode && position.x == other.position.x &&
           position.y == other.position.y;
  }
};

struct Adapter {
  std::string name;            // "\\.\DISPLAY1"
  std::string description;     // DeviceString
  std::string device_id;       // PCI id
  std::string monitor_name;    // DeviceString of its monitor
  std::string monitor_id;      // DeviceID of its monitor
  bool primary = false;
  bool monitor_present = true;
  std::vector<DisplayMode> modes;  // what the output drives and its monitor can show
  AdapterSettings current;
  AdapterSettings registry;    // what ENUM_REGISTRY_SETTINGS reports and a reset returns to
};

class DisplayState {
 public:
  static constexpr int kExtensionTag = 0;
  explicit DisplayState(Machine& machine);

  std::vector<Adapter>& adapters() { return adapters_; }
  Adapter* find(const char* device_name);  // nullptr: the primary adapter

  // ---- Driver side ----
  bool external_monitor_present() const { return adapters_[1].monitor_present; }
  // Plugs the external monitor in or pulls it out. Pulling it out detaches its adapter (see above)
  // and tells the top-level windows with WM_DISPLAYCHANGE (from the driver side, without waiting).
  void set_external_monitor_present(bool present);

 private:
  Machine& machine_;
  std::vector<Adapter> adapters_;
};

DisplayState& display_state(Machine& machine);

// Sends WM_DISPLAYCHANGE with the primary adapter's current mode to every top-level window, from
// the calling simulated thread, and updates the screen size GetSystemMetrics reports.
void announce_display_change(Machine& machine);

}  // namespace ambrix::gdi

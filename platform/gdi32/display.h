// The notebook's displays (one per machine, its `extension<DisplayState>()`): two adapters,
// \\.\DISPLAY1 driving the built-in panel (primary, always attached) and \\.\DISPLAY2 driving the
// external monitor output, each with its current mode and the mode kept in the registry.
//
// The external output has a monitor only while one is plugged in (on the docking station); the
// driver side says which (set_external_monitor) while it holds the baton. The driver reads the
// monitor's model and the sizes it shows from the monitor itself: its device ID names the model,
// numbered in the order the system first met each model, and its modes are those sizes in 16 and
// 32 bits per pixel. A monitor that cannot show the adapter's registry mode moves it to the nearest
// one it shows (the same size at its rate, else the largest smaller size), as the driver does when it
// reads the new monitor's modes.
//
// A fault of the display driver: it refuses some sizes on an adapter, or every change there.
// ChangeDisplaySettingsExA then returns DISP_CHANGE_FAILED and changes nothing, the registry
// settings included.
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

#include <optional>
#include <string>
#include <utility>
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

// What the display driver reads from a monitor.
struct Monitor {
  std::string model;               // "AMB1280": the monitor's device ID is built from it
  std::vector<DisplayMode> sizes;  // width, height and refresh rate; bits_per_pixel is unused
  bool operator==(const Monitor&) const = default;
};

// The sizes a display driver refuses to set on its adapter.
struct DriverRefusal {
  bool everything = false;
  std::vector<std::pair<DWORD, DWORD>> sizes;  // width, height
  bool refuses(const DisplayMode& mode) const;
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
  DriverRefusal refusal;
};

class DisplayState {
 public:
  static constexpr int kExtensionTag = 0;
  explicit DisplayState(Machine& machine);

  std::vector<Adapter>& adapters() { return adapters_; }
  Adapter* find(const char* device_name);  // nullptr: the primary adapter

  // ---- Driver side ----
  bool external_monitor_present() const { return adapters_[1].monitor_present; }
  // The monitor on the external output, or null.
  const Monitor* external_monitor() const { return adapters_[1].monitor_present ? &external_monitor_ : nullptr; }
  // Plugs a monitor into the external output (another one replaces it) or, with nullopt, pulls it
  // out. Pulling it out detaches its adapter (see above) and tells the top-level windows with
  // WM_DISPLAYCHANGE (from the driver side, without waiting).
  void set_external_monitor(const std::optional<Monitor>& monitor);
  // The same with the default machine's external monitor (default_external_monitor).
  void set_external_monitor_present(bool present);

 private:
  std::string monitor_device_id(const std::string& model);

  Machine& machine_;
  std::vector<Adapter> adapters_;
  Monitor external_monitor_;
  std::vector<std::string> models_met_;  // the external monitors' models, in the order first met
};

// The monitor of the default machine's station: model AMB1280, 640x480 to 1280x1024 at 60 Hz.
Monitor default_external_monitor();

DisplayState& display_state(Machine& machine);

// Sends WM_DISPLAYCHANGE with the primary adapter's current mode to every top-level window, from
// the calling simulated thread, and updates the screen size GetSystemMetrics reports.
void announce_display_change(Machine& machine);

}  // namespace ambrix::gdi

// The display state and the display functions user32 exports: EnumDisplayDevicesA,
// EnumDisplaySettingsA, ChangeDisplaySettingsExA and ChangeDisplaySettingsA.
//
// A change with CDS_UPDATEREGISTRY writes the adapter's registry settings; with CDS_NORESET as
// well it stops there and stays pending. ChangeDisplaySettingsA(NULL, 0) brings every adapter to
// its registry settings, which is how pending changes take effect together. Detaching (a zero
// size) keeps the registry mode and position and only marks the adapter as not attached, so that
// DM_POSITION alone attaches it again where it was. A driver that refuses the mode fails the call
// with DISP_CHANGE_FAILED before anything is written; when it refuses a pending change at the
// reset, that adapter stays as it is and the others still change.
#include "gdi32/display.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "machine/api.h"
#include "user32/focus.h"
#include "user32/system_broadcast.h"
#include "user32/window_manager.h"

namespace ambrix::gdi {

namespace {

constexpr DWORD kDisplayChangeTimeoutMs = 5000;
// The smallest DISPLAY_DEVICEA and DEVMODEA callers may pass: the structures without the members
// later versions added (DeviceID and DeviceKey; the ICM, media and panning members).
constexpr DWORD kMinDisplayDeviceSize = offsetof(DISPLAY_DEVICEA, DeviceID);
constexpr WORD kMinDevModeSize = offsetof(DEVMODEA, dmICMMethod);

std::vector<DisplayMode> modes_up_to(DWORD max_width) {
  static const DWORD sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  std::vector<DisplayMode> modes;
  for (const auto& size : sizes) {
    if (size[0] > max_width) continue;
    for (DWORD bpp : {16u, 32u}) modes.push_back({size[0], size[1], bpp, 60});
  }
  return modes;
}

void copy_string(char* target, size_t size, const std::string& text) { snprintf(target, size, "%s", text.c_str()); }

// Each size the monitor shows, in the depths the adapter drives.
std::vector<DisplayMode> adapter_modes(const Monitor& monitor) {
  std::vector<DisplayMode> modes;
  for (const DisplayMode& size : monitor.sizes)
    for (DWORD bpp : {16u, 32u}) modes.push_back({size.width, size.height, bpp, size.frequency});
  return modes;
}

bool find_mode(const Adapter& adapter, const DisplayMode& mode) {
  return std::find(adapter.modes.begin(), adapter.modes.end(), mode) != adapter.modes.end();
}

// The mode a driver falls back to when the monitor cannot show the adapter's registry mode: the
// same size and depth at another rate, else the largest size within it in that depth, else the
// monitor's first mode.
DisplayMode nearest_mode(const Adapter& adapter) {
  const DisplayMode wanted = adapter.registry.mode;
  std::optional<DisplayMode> best;
  for (const DisplayMode& mode : adapter.modes) {
    if (mode.bits_per_pixel != wanted.bits_per_pixel || mode.width > wanted.width || mode.height > wanted.height)
      continue;
    if (mode.width == wanted.width && mode.height == wanted.height) return mode;
    if (!best || mode.width * mode.height > best->width * best->height) best = mode;
  }
  return best ? *best : adapter.modes.front();
}

}  // namespace

DisplayState::DisplayState(Machine& machine) : machine_(machine) {
  Adapter panel;
  panel.name = "\\\\.\\DISPLAY1";
  panel.description = "Ambrix Mobile Graphics";
  panel.device_id = "PCI\\VEN_1A3B&DEV_0110&SUBSYS_00011A3B&REV_01";
  panel.monitor_name = "Built-in Flat Panel (1024x768)";
  panel.monitor_id = "MONITOR\\AMB1024\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
  panel.primary = true;
  panel.modes = modes_up_to(1024);
  std::erase_if(panel.modes, [](const DisplayMode& mode) { return mode.width < 800; });
  panel.current = {true, {1024, 768, 32, 60}, {0, 0}};
  panel.registry = panel.current;
  adapters_.push_back(panel);

  Adapter external;
  external.name = "\\\\.\\DISPLAY2";
  external.description = "Ambrix Mobile Graphics";
  external.device_id = panel.device_id;
  external.monitor_name = "Plug and Play Monitor";
  external.monitor_present = false;
  external_monitor_ = default_external_monitor();
  external.modes = adapter_modes(external_monitor_);
  external.registry = {false, {1024, 768, 32, 60}, {1024, 0}};
  adapters_.push_back(external);
}

Adapter* DisplayState::find(const char* device_name) {
  if (!device_name) return &adapters_[0];
  for (Adapter& adapter : adapters_)
    if (strcasecmp(adapter.name.c_str(), device_name) == 0) return &adapter;
  return nullptr;
}

bool DriverRefusal::refuses(const DisplayMode& mode) const {
  return everything || std::find(sizes.begin(), sizes.end(), std::pair(mode.width, mode.height)) != sizes.end();
}

Monitor default_external_monitor() {
  Monitor monitor{"AMB1280", {}};
  for (const DisplayMode& mode : modes_up_to(1280))
    if (mode.bits_per_pixel == 32) monitor.sizes.push_back({mode.width, mode.height, 0, mode.frequency});
  return monitor;
}

std::string DisplayState::monitor_device_id(const std::string& model) {
  auto met = std::find(models_met_.begin(), models_met_.end(), model);
  if (met == models_met_.end()) met = models_met_.insert(models_met_.end(), model);
  char id[128];
  snprintf(id, sizeof id, "MONITOR\\%s\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\%04u", model.c_str(),
           static_cast<unsigned>(met - models_met_.begin() + 1));
  return id;
}

void DisplayState::set_external_monitor_present(bool present) {
  set_external_monitor(present ? std::optional<Monitor>(default_external_monitor()) : std::nullopt);
}

void DisplayState::set_external_monitor(const std::optional<Monitor>& monitor) {
  Adapter& external = adapters_[1];
  external.monitor_present = monitor.has_value();
  if (monitor) {
    external_monitor_ = *monitor;
    external.monitor_id = monitor_device_id(monitor->model);
    external.modes = adapter_modes(*monitor);
    if (!external.modes.empty() && !find_mode(external, external.registry.mode))
      external.registry.mode = nearest_mode(external);
    return;
  }
  if (!external.current.attached) return;
  external.current = {};
  external.registry.attached = false;
  announce_display_change(machine_);
}

DisplayState& display_state(Machine& machine) { return machine.extension<DisplayState>(); }

void announce_display_change(Machine& machine) {
  const Adapter& primary = display_state(machine).adapters()[0];
  const DisplayMode mode = primary.current.mode;
  user::focus_manager(machine).set_screen_size(static_cast<int>(mode.width), static_cast<int>(mode.height));
  char line[128];
  snprintf(line, sizeof line, "display change %lux%lux%lu", static_cast<unsigned long>(mode.width),
           static_cast<unsigned long>(mode.height), static_cast<unsigned long>(mode.bits_per_pixel));
  machine.trace_event(line);
  const LPARAM lparam = static_cast<LPARAM>(MAKELONG(mode.width, mode.height));
  if (!current_thread()) {
    // The hardware changed while the driver holds the baton: the system tells every window and
    // waits for nobody.
    user::notify_top_level_windows(machine, WM_DISPLAYCHANGE, mode.bits_per_pixel, lparam);
    return;
  }
  for (HWND target : user::broadcast_targets(user::window_manager()))
    SendMessageTimeoutA(target, WM_DISPLAYCHANGE, mode.bits_per_pixel, lparam, SMTO_ABORTIFHUNG,
                        kDisplayChangeTimeoutMs, nullptr);
}

}  // namespace ambrix::gdi

using ambrix::gdi::Adapter;
using ambrix::gdi::AdapterSettings;
using ambrix::gdi::DisplayMode;

BOOL WINAPI EnumDisplayDevicesA(LPCSTR lpDevice, DWORD iDevNum, PDISPLAY_DEVICEA lpDisplayDevice, DWORD dwFlags) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  if (!lpDisplayDevice || lpDisplayDevice->cb < ambrix::gdi::kMinDisplayDeviceSize) return FALSE;
  auto& state = ambrix::gdi::display_state(self->machine());
  DISPLAY_DEVICEA device{};
  if (!lpDevice) {
    if (iDevNum >= state.adapters().size()) return FALSE;
    const Adapter& adapter = state.adapters()[iDevNum];
    ambrix::gdi::copy_string(device.DeviceName, sizeof device.DeviceName, adapter.name);
    ambrix::gdi::copy_string(device.DeviceString, sizeof device.DeviceString, adapter.description);
    ambrix::gdi::copy_string(device.DeviceID, sizeof device.DeviceID, adapter.device_id);
    char key[128];
    snprintf(key, sizeof key,
             "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{AMB0-0001}\\%04lu",
             static_cast<unsigned long>(iDevNum));
    ambrix::gdi::copy_string(device.DeviceKey, sizeof device.DeviceKey, key);
    if (adapter.current.attached) device.StateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
    if (adapter.primary) device.StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  } else {
    const Adapter* adapter = state.find(lpDevice);
    // Each output has at most one monitor, Monitor0.
    if (!adapter || iDevNum != 0 || !adapter->monitor_present) return FALSE;
    ambrix::gdi::copy_string(device.DeviceName, sizeof device.DeviceName, adapter->name + "\\Monitor0");
    ambrix::gdi::copy_string(device.DeviceString, sizeof device.DeviceString, adapter->monitor_name);
    ambrix::gdi::copy_string(device.DeviceID, sizeof device.DeviceID, adapter->monitor_id);
    ambrix::gdi::copy_string(device.DeviceKey, sizeof device.DeviceKey,
                             "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\"
                             "{4d36e96e-e325-11ce-bfc1-08002be10318}\\" +
                                 adapter->monitor_id.substr(adapter->monitor_id.size() - 4));
    device.StateFlags = DISPLAY_DEVICE_ATTACHED;
    if (adapter->current.attached) device.StateFlags |= DISPLAY_DEVICE_ACTIVE;
  }
  // The caller's cb says how much of the structure it has; it stays as given.
  const DWORD size = std::min<DWORD>(lpDisplayDevice->cb, sizeof device);
  device.cb = lpDisplayDevice->cb;
  memcpy(lpDisplayDevice, &device, size);
  return TRUE;
}

BOOL WINAPI EnumDisplaySettingsA(LPCSTR lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  if (!lpDevMode || lpDevMode->dmSize < ambrix::gdi::kMinDevModeSize) return FALSE;
  auto& state = ambrix::gdi::display_state(self->machine());
  const Adapter* adapter = state.find(lpszDeviceName);
  if (!adapter) return FALSE;
  DisplayMode mode;
  const AdapterSettings* settings = nullptr;
  if (iModeNum == ENUM_CURRENT_SETTINGS) {
    // A detached adapter has no current mode.
    if (!adapter->current.attached) return FALSE;
    settings = &adapter->current;
  } else if (iModeNum == ENUM_REGISTRY_SETTINGS) {
    settings = &adapter->registry;
  } else if (iModeNum < adapter->modes.size()) {
    mode = adapter->modes[iModeNum];
  } else {
    return FALSE;
  }
  if (settings) mode = settings->mode;
  DEVMODEA out{};
  ambrix::gdi::copy_string(reinterpret_cast<char*>(out.dmDeviceName), sizeof out.dmDeviceName, adapter->description);
  out.dmSpecVersion = DM_SPECVERSION;
  out.dmSize = lpDevMode->dmSize;
  out.dmDriverExtra = 0;
  out.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
  if (settings) {
    out.dmFields |= DM_POSITION;
    out.dmPosition = settings->position;
  }
  out.dmBitsPerPel = mode.bits_per_pixel;
  out.dmPelsWidth = mode.width;
  out.dmPelsHeight = mode.height;
  out.dmDisplayFrequency = mode.frequency;
  memcpy(lpDevMode, &out, std::min<size_t>(lpDevMode->dmSize, sizeof out));
  return TRUE;
}

LONG WINAPI ChangeDisplaySettingsExA(LPCSTR lpszDeviceName, DEVMODEA* lpDevMode, HWND hwnd, DWORD dwflags,
                                     LPVOID lParam) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return DISP_CHANGE_FAILED;
  ambrix::Machine& machine = self->machine();
  auto& state = ambrix::gdi::display_state(machine);
  if ((dwflags & CDS_NORESET) && !(dwflags & CDS_UPDATEREGISTRY)) return DISP_CHANGE_BADFLAGS;
  if (hwnd || lParam) return DISP_CHANGE_BADPARAM;

  if (!lpDevMode) {
    // Back to the registry settings: every pending change takes effect.
    if (dwflags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    if (lpszDeviceName && !state.find(lpszDeviceName)) return DISP_CHANGE_BADPARAM;
    bool changed = false;
    LONG result = DISP_CHANGE_SUCCESSFUL;
    for (Adapter& adapter : state.adapters()) {
      if (lpszDeviceName && &adapter != state.find(lpszDeviceName)) continue;
      AdapterSettings target = adapter.registry;
      if (!target.attached || !adapter.monitor_present) target = {};
      if (target == adapter.current) continue;
      if (adapter.refusal.everything || (target.attached && adapter.refusal.refuses(target.mode))) {
        result = DISP_CHANGE_FAILED;
        continue;
      }
      adapter.current = target;
      changed = true;
    }
    if (changed) ambrix::gdi::announce_display_change(machine);
    return result;
  }

  Adapter* adapter = state.find(lpszDeviceName);
  if (!adapter) return DISP_CHANGE_BADPARAM;
  if (lpDevMode->dmSize < ambrix::gdi::kMinDevModeSize) return DISP_CHANGE_BADMODE;

  // Start from where the adapter is, or for a detached one from its registry settings.
  AdapterSettings target = adapter->current.attached ? adapter->current : adapter->registry;
  const DWORD fields = lpDevMode->dmFields;
  if (fields & DM_BITSPERPEL) target.mode.bits_per_pixel = lpDevMode->dmBitsPerPel;
  if (fields & DM_PELSWIDTH) target.mode.width = lpDevMode->dmPelsWidth;
  if (fields & DM_PELSHEIGHT) target.mode.height = lpDevMode->dmPelsHeight;
  if (fields & DM_DISPLAYFREQUENCY) target.mode.frequency = lpDevMode->dmDisplayFrequency;
  if (fields & DM_POSITION) target.position = lpDevMode->dmPosition;
  const bool detach = (fields & DM_PELSWIDTH) && (fields & DM_PELSHEIGHT) && lpDevMode->dmPelsWidth == 0 &&
                      lpDevMode->dmPelsHeight == 0;
  if (detach) {
    // The primary adapter carries the desktop and cannot leave it.
    if (adapter->primary) return DISP_CHANGE_BADPARAM;
    target.attached = false;
  } else {
    target.attached = adapter->current.attached || (fields & DM_POSITION) != 0;
    if (target.attached) {
      if (target.mode.frequency == 0) target.mode.frequency = 60;
      if (!adapter->monitor_present || !ambrix::gdi::find_mode(*adapter, target.mode)) return DISP_CHANGE_BADMODE;
    }
  }
  // The driver is asked before anything is written; one that refuses leaves everything as it was.
  if (adapter->refusal.everything || (target.attached && adapter->refusal.refuses(target.mode)))
    return DISP_CHANGE_FAILED;
  if (dwflags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;

  if (dwflags & CDS_UPDATEREGISTRY) {
    if (detach) {
      adapter->registry.attached = false;  // mode and position are kept for the next attach
    } else {
      adapter->registry = target;
    }
    if (dwflags & CDS_NORESET) return DISP_CHANGE_SUCCESSFUL;
  }
  AdapterSettings now = target;
  if (!now.attached) now = {};
  if (now == adapter->current) return DISP_CHANGE_SUCCESSFUL;
  adapter->current = now;
  ambrix::gdi::announce_display_change(machine);
  return DISP_CHANGE_SUCCESSFUL;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
  return ChangeDisplaySettingsExA(nullptr, lpDevMode, nullptr, dwFlags, nullptr);
}

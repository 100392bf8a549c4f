#include "notebook_system.h"

#include "gdi32/display.h"
#include "wbem/wmi_repository.h"

namespace ambrix::notebook {

namespace {

// The display device a monitor of the hardware shows, through the connector it hangs below.
bool shows_on(const Notebook& notebook, const PresentDevice& present, std::string_view display_name) {
  if (present.device->kind != DeviceKind::monitor) return false;
  const Device* connector = notebook.device_at(present.parent_path);
  return connector && connector->kind == DeviceKind::monitor_connector && connector->display_name == display_name;
}

// A monitor that does not tell its model is taken for the default station's.
gdi::Monitor monitor_seen(const Device& device) {
  if (device.monitor_model.empty()) return gdi::default_external_monitor();
  gdi::Monitor monitor{device.monitor_model, {}};
  for (const MonitorSize& size : device.monitor_sizes) monitor.sizes.push_back({size.width, size.height, 0, size.hertz});
  return monitor;
}

}  // namespace

NotebookSystem::NotebookSystem(Machine& machine, Notebook& notebook, const NotebookSystemOptions& options)
    : machine_(machine), notebook_(notebook) {
  pnp_ = std::make_unique<PlugAndPlay>(machine, notebook);
  bay_ = Bay::create(machine, notebook);
  maker::PnpLinks links;
  links.driver_key = [this](const std::string& path) { return pnp_->driver_key(path); };
  links.devinst = [this](const std::string& path) { return static_cast<uint32_t>(pnp_->devinst(path)); };
  links.path_of = [this](uint32_t devinst) { return pnp_->path_of(devinst); };
  maker_ = std::make_unique<maker::MakerComponents>(machine, notebook, std::move(links), options.maker);
  bay_components_ = std::make_unique<BayComponents>(machine, notebook, bay_.get(), options.bay);
  register_wake_enable_class(machine, notebook, *pnp_);
  follow_external_monitor();
  observer_ = notebook.add_observer([this](const HardwareEvent& event) {
    if (event.kind == HardwareEventKind::devices_changed) follow_external_monitor();
  });
}

NotebookSystem::~NotebookSystem() {
  notebook_.remove_observer(observer_);
  machine_.extension<WmiRepository>().remove_class("Root\\Wmi", "MSPower_DeviceWakeEnable");
  bay_components_.reset();
  maker_.reset();
  bay_.reset();
  pnp_.reset();
}

// The display driver learns which monitor is on the external output, its model and its sizes.
void NotebookSystem::follow_external_monitor() {
  gdi::DisplayState& displays = gdi::display_state(machine_);
  const std::string external = displays.adapters()[1].name;
  std::optional<gdi::Monitor> monitor;
  for (const PresentDevice& present : notebook_.present_devices())
    if (shows_on(notebook_, present, external)) monitor = monitor_seen(*present.device);
  const gdi::Monitor* now = displays.external_monitor();
  if (monitor.has_value() != (now != nullptr) || (monitor && *monitor != *now)) displays.set_external_monitor(monitor);
}

void register_wake_enable_class(Machine& machine, Notebook& notebook, const PlugAndPlay& pnp) {
  WmiClassProvider provider;
  provider.instances = [&notebook, &pnp] {
    std::vector<WmiInstance> instances;
    for (const PresentDevice& present : notebook.present_devices()) {
      if (!present.device->wake_capable || pnp.devinst(present.path) == 0) continue;
      instances.push_back({{"InstanceName", pnp.instance_id(present.path) + "_0"},
                           {"Active", true},
                           {"Enable", present.device->wake_enabled}});
    }
    return instances;
  };
  machine.extension<WmiRepository>().register_class("Root\\Wmi", "MSPower_DeviceWakeEnable", std::move(provider));
}

}  // namespace ambrix::notebook

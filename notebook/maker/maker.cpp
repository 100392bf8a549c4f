// Installing the maker's components: driver services, devices, library images and the link from
// the notebook's dock events to the control driver.
#include <cstdio>

#include "advapi32/service_manager.h"
#include "maker/maker_internal.h"

namespace ambrix::maker {

namespace {

using notebook::Device;
using notebook::DeviceKind;
using notebook::HardwareEvent;
using notebook::HardwareEventKind;

// Adds a kernel-driver service unless it exists, and starts it unless it runs.
void install_driver_service(Machine& machine, const std::string& name, DWORD start_type) {
  services::ServiceControlManager& manager = services::manager_of(machine);
  services::ServicePtr service = manager.find(name);
  if (!service) {
    services::ServiceConfig config;
    config.name = name;
    config.type = SERVICE_KERNEL_DRIVER;
    config.start_type = start_type;
    config.image_path = "System32\\DRIVERS\\" + name + ".sys";
    // A kernel driver does not log on, so the configuration carries no account name.
    config.account.clear();
    service = manager.add_service(config);
  }
  // A service in any state but stopped is left alone. The outcome of the start is not passed back,
  // and the constructor attaches the device in either case.
  if (!service || !service->stopped()) return;
  services::RequestPtr request;
  manager.start(service, {}, &request);
}

// The root hub's device name: a stable instance part made from the controller's place.
std::string root_hub_name(const std::string& controller_path) {
  // This is the 32-bit FNV-1a hash, whose multiplication is meant to wrap. The same path gives the
  // same name on every run, while another place in the tree normally gives another name.
  uint32_t hash = 2166136261u;
  for (char c : controller_path) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char name[96];
  snprintf(name, sizeof name, "USB#ROOT_HUB#4&%x&0#%s", hash, kHubInterfaceGuid);
  return name;
}

// Returns the highest port number, not how many ports there are: children with ports 1 and 4 give
// 4, and none gives 0.
int max_port(const Device& device) {
  int ports = 0;
  for (const Device& child : device.children)
    if (child.kind == DeviceKind::usb_port && child.port > ports) ports = child.port;
  return ports;
}

// The notebook's USB host controllers in tree order, with the ports of their root hubs (their own
// and those every station wires to them).
void collect_controllers(const notebook::Notebook& notebook, const Device& device, const std::string& parent,
                         std::vector<UsbDrivers::Controller>& out) {
  const std::string path = parent.empty() ? device.name : parent + "/" + device.name;
  if (device.kind == DeviceKind::usb_host_controller) {
    UsbDrivers::Controller controller;
    controller.path = path;
    // The size is read before the push, so the first controller of the whole walk is HCD0 and the
    // next HCD1. A change in the order of the walk would rename them.
    controller.hcd_name = "HCD" + std::to_string(out.size());
    controller.hub_name = root_hub_name(path);
    controller.port_count = max_port(device);
    // Stations count whether or not the notebook is docked in them now, as the number is set once
    // at construction. A controller with own ports up to 2 and a station that wires port 6 to it
    // gets 6.
    for (const auto& station : notebook.stations())
      for (const notebook::StationDevice& attached : station->devices)
        if (attached.parent_path == path && attached.device.kind == DeviceKind::usb_port &&
            attached.device.port > controller.port_count)
          controller.port_count = attached.device.port;
    out.push_back(std::move(controller));
  }
  // The device is handled before its children and the walk goes on below controllers too, so
  // numbers follow the tree from the top down.
  for (const Device& child : device.children) collect_controllers(notebook, child, path, out);
}

}  // namespace

MakerComponents::MakerComponents(Machine& machine, notebook::Notebook& notebook, PnpLinks links,
                                 const MakerOptions& options)
    : notebook_(notebook) {
  // The drivers and the observer share this state through the pointer, so it can outlive the
  // MakerComponents object.
  auto state = std::make_shared<MakerState>();
  state->machine = &machine;
  state->notebook = &notebook;
  state->links = std::move(links);
  // The observer is added only at the end and updates this on docking, so a notebook that is
  // already docked needs its station recorded here.
  state->last_station = notebook.docked_station();
  state_ = state;

  if (options.control_driver) {
    // Both control devices lead to this one object, so a request through either name meets the
    // same driver state.
    control_ = std::make_shared<ControlDriver>(state);
    install_driver_service(machine, kControlDeviceD, SERVICE_BOOT_START);
    install_driver_service(machine, kControlDeviceG, SERVICE_BOOT_START);
    attach_device(machine, kControlDeviceD, kControlDeviceD, control_);
    attach_device(machine, kControlDeviceG, kControlDeviceG, control_);
  }
  if (options.dock_library) machine.register_image(dock_library_image());
  if (options.pointing_driver) {
    pointing_ = std::make_shared<PointingDriver>();
    install_driver_service(machine, kPointingDevice, SERVICE_SYSTEM_START);
    attach_device(machine, kPointingDevice, kPointingDevice, pointing_);
  }
  if (options.ieee1394_driver) {
    ieee1394_ = std::make_shared<Ieee1394Driver>(state);
    install_driver_service(machine, kIeee1394Device, SERVICE_SYSTEM_START);
    attach_device(machine, kIeee1394Device, kIeee1394Device, ieee1394_);
  }
  if (options.ieee1394_library) machine.register_image(ieee1394_library_image());

  std::vector<UsbDrivers::Controller> controllers;
  for (const Device& device : notebook.own_devices()) collect_controllers(notebook, device, "", controllers);
  // The USB drivers are installed whatever the options say. One object serves every host
  // controller and root hub, under the two names that each controller got in the walk.
  usb_ = std::make_shared<UsbDrivers>(state, controllers);
  install_driver_service(machine, "usbuhci", SERVICE_BOOT_START);
  install_driver_service(machine, "usbhub", SERVICE_BOOT_START);
  for (const UsbDrivers::Controller& controller : controllers) {
    attach_device(machine, controller.hcd_name, "usbuhci", usb_);
    attach_device(machine, controller.hub_name, "usbhub", usb_);
  }

  // The control driver is captured by value, so it must exist before this line; without that
  // option it is null, hence the test in each case. The lambda holds the state and not this
  // object.
  observer_ = notebook.add_observer([state, control = control_](const HardwareEvent& event) {
    switch (event.kind) {
      case HardwareEventKind::docked:
        // The station is stored before the control driver hears of the event, so it finds the new
        // one in the state. Undocking does not clear it here, and it goes on naming the station
        // that was left.
        state->last_station = event.station;
        if (control) control->hardware_event(kEventDocked);
        break;
      case HardwareEventKind::eject_button:
        if (control) control->hardware_event(kEventEjectButton);
        break;
      case HardwareEventKind::undocked:
        if (control) control->hardware_event(kEventLeftDock);
        break;
      case HardwareEventKind::devices_changed:
        break;
    }
  });
}

MakerComponents::~MakerComponents() {
  // The observer is removed first, so no event arrives while the state is being cut off. Attached
  // devices can keep the drivers and their state alive after this, and the null pointer tells them
  // that the notebook is gone.
  notebook_.remove_observer(observer_);
  state_->notebook = nullptr;
}

// Without the pointing driver there is nothing to count, and the answer is 0.
int MakerComponents::pointing_requests() const { return pointing_ ? pointing_->requests() : 0; }

void MakerComponents::set_dock_events_ignore_close(bool on) { state_->dock_events_ignore_close = on; }

std::vector<std::string> MakerComponents::root_hub_names() const {
  std::vector<std::string> names;
  for (const UsbDrivers::Controller& controller : usb_->controllers()) names.push_back(controller.hub_name);
  return names;
}

const notebook::Station* MakerComponents::described_station() const { return state_->described_station(); }

std::unique_ptr<MakerComponents> install_maker_components(Machine& machine, notebook::Notebook& notebook,
                                                          PnpLinks links, const MakerOptions& options) {
  // The caller owns the result and must destroy it before the notebook, because the destructor
  // still calls the notebook to remove its observer.
  return std::make_unique<MakerComponents>(machine, notebook, std::move(links), options);
}

}  // namespace ambrix::maker

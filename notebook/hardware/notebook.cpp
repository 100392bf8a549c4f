#include "hardware/notebook.h"

#include <algorithm>
#include <cassert>

namespace ambrix::notebook {

namespace {

std::string join(const std::string& parent_path, const std::string& name) {
  return parent_path.empty() ? name : parent_path + "/" + name;
}

// Only assertions ask, so a build without them does not use it.
[[maybe_unused]] bool has_path(const std::vector<Device>& devices, const std::string& parent_path, const std::string& path) {
  for (const Device& device : devices) {
    const std::string own = join(parent_path, device.name);
    if (own == path || has_path(device.children, own, path)) return true;
  }
  return false;
}

void find_in(std::vector<Device>& devices, std::string_view description, std::vector<Device*>& out) {
  for (Device& device : devices) {
    if (device.description == description) out.push_back(&device);
    find_in(device.children, description, out);
  }
}

}  // namespace

Notebook::Notebook(Machine& machine, std::vector<Device> devices, bool ac_plugged)
    : machine_(machine), devices_(std::move(devices)), ac_(machine, ac_plugged, false) {}

Station& Notebook::add_station(Station station) {
  assert(this->station(station.name) == nullptr && "station names are unique");
  for ([[maybe_unused]] const StationDevice& device : station.devices)
    assert((device.parent_path.empty() || has_path(devices_, "", device.parent_path)) &&
           "a station's device hangs below one of the notebook's");
  stations_.push_back(std::make_unique<Station>(std::move(station)));
  return *stations_.back();
}

Station* Notebook::station(std::string_view name) {
  for (auto& station : stations_)
    if (station->name == name) return station.get();
  return nullptr;
}

bool Notebook::dock(Station& station) {
  if (docked_on_) return false;
  docked_on_ = &station;
  machine_.trace_event("hardware: notebook placed on " + station.name);
  ac_.set_connected(true);
  notify({HardwareEventKind::docked, &station});
  notify({HardwareEventKind::devices_changed, &station});
  return true;
}

bool Notebook::dock(std::string_view station_name) {
  Station* found = station(station_name);
  return found && dock(*found);
}

bool Notebook::press_eject_button() {
  if (!docked_on_) return false;
  machine_.trace_event("hardware: eject button of " + docked_on_->name + " pressed");
  notify({HardwareEventKind::eject_button, docked_on_});
  return true;
}

bool Notebook::pull() { return undock(UndockKind::pulled); }

bool Notebook::release() {
  if (docked_on_ && docked_on_->latch_jammed) {
    machine_.trace_event("hardware: the latch of " + docked_on_->name + " is jammed: the notebook stays");
    return false;
  }
  return undock(UndockKind::released);
}

bool Notebook::undock(UndockKind how) {
  if (!docked_on_) return false;
  const Station* station = docked_on_;
  docked_on_ = nullptr;
  machine_.trace_event(std::string("hardware: notebook ") + (how == UndockKind::pulled ? "pulled off " : "released by ") +
                       station->name);
  ac_.set_connected(false);
  notify({HardwareEventKind::undocked, station, how});
  notify({HardwareEventKind::devices_changed, station});
  return true;
}

void Notebook::set_dock_control(bool on) {
  if (dock_control_ == on) return;
  dock_control_ = on;
  machine_.trace_event(on ? "hardware: dock control on" : "hardware: dock control off");
}

bool Notebook::set_device_present(Device& device, bool present) {
  if (device.present == present) return false;
  device.present = present;
  machine_.trace_event("hardware: " + device.description + (present ? " inserted" : " removed"));
  notify({HardwareEventKind::devices_changed, docked_on_});
  return true;
}

bool Notebook::id_readable() const { return docked_on_ && (!docked_on_->needs_dock_control || dock_control_); }

uint32_t Notebook::dock_id() const { return id_readable() ? docked_on_->dock_id : 0; }

uint32_t Notebook::serial_number() const { return id_readable() ? docked_on_->serial_number : 0; }

std::vector<PresentDevice> Notebook::present_devices() const {
  std::vector<PresentDevice> out;
  for (const Device& device : devices_) collect(device, "", nullptr, out);
  collect_station("", out);
  return out;
}

void Notebook::collect(const Device& device, const std::string& parent_path, const Station* station,
                       std::vector<PresentDevice>& out) const {
  if (!device.present) return;
  const std::string path = join(parent_path, device.name);
  out.push_back({&device, path, parent_path, station});
  for (const Device& child : device.children) collect(child, path, station, out);
  if (!station) collect_station(path, out);
}

void Notebook::collect_station(const std::string& parent_path, std::vector<PresentDevice>& out) const {
  if (!docked_on_) return;
  for (const StationDevice& attached : docked_on_->devices)
    if (attached.parent_path == parent_path) collect(attached.device, parent_path, docked_on_, out);
}

// The walk of present_devices(), in its order, but only down the branches whose path leads to
// the wanted one: the hardware's drivers ask for single devices often.
const Device* Notebook::device_at(std::string_view path) const {
  for (const Device& device : devices_)
    if (const Device* found = find_present(device, "", false, path)) return found;
  return find_on_station("", path);
}

const Device* Notebook::find_present(const Device& device, const std::string& parent_path, bool on_station,
                                     std::string_view wanted) const {
  if (!device.present) return nullptr;
  const std::string path = join(parent_path, device.name);
  if (path == wanted) return &device;
  if (wanted.size() <= path.size() || wanted.substr(0, path.size()) != path || wanted[path.size()] != '/')
    return nullptr;
  for (const Device& child : device.children)
    if (const Device* found = find_present(child, path, on_station, wanted)) return found;
  return on_station ? nullptr : find_on_station(path, wanted);
}

const Device* Notebook::find_on_station(const std::string& parent_path, std::string_view wanted) const {
  if (!docked_on_) return nullptr;
  for (const StationDevice& attached : docked_on_->devices)
    if (attached.parent_path == parent_path)
      if (const Device* found = find_present(attached.device, parent_path, true, wanted)) return found;
  return nullptr;
}

std::vector<Device*> Notebook::find_devices(std::string_view description) {
  std::vector<Device*> out;
  find_in(devices_, description, out);
  for (auto& station : stations_)
    for (StationDevice& attached : station->devices) {
      if (attached.device.description == description) out.push_back(&attached.device);
      find_in(attached.device.children, description, out);
    }
  return out;
}

int Notebook::add_observer(Observer observer) {
  observers_.emplace_back(next_observer_, std::move(observer));
  return next_observer_++;
}

void Notebook::remove_observer(int id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Notebook::notify(const HardwareEvent& event) {
  // An observer may add or remove observers while it is told.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer(event);
}

}  // namespace ambrix::notebook

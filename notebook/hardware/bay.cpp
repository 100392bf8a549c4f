#include "hardware/bay.h"

#include <algorithm>

namespace ambrix::notebook {

namespace {

constexpr char kSlotName[] = "Drive0";

// The device at `path` among `devices` and their children, or null.
Device* find_path(std::vector<Device>& devices, std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (Device& device : devices) {
    if (device.name != first) continue;
    return slash == std::string_view::npos ? &device : find_path(device.children, path.substr(slash + 1));
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Bay> Bay::create(Machine& machine, Notebook& notebook, std::string_view channel_path) {
  Device* channel = find_path(notebook.own_devices(), channel_path);
  if (!channel || channel->kind != DeviceKind::ide_channel) return nullptr;
  return std::unique_ptr<Bay>(new Bay(machine, notebook, *channel));
}

Bay::Bay(Machine& machine, Notebook& notebook, Device& channel)
    : machine_(machine), notebook_(notebook), channel_(channel) {}

Bay::~Bay() {
  if (departure_) machine_.scheduler().cancel_deadline(*departure_);
}

Device* Bay::slot() {
  for (Device& child : channel_.children)
    if (child.kind == DeviceKind::bay_drive) return &child;
  return nullptr;
}

const Device* Bay::slot() const { return const_cast<Bay*>(this)->slot(); }

const Device* Bay::drive() const {
  const Device* in_bay = slot();
  return in_bay && in_bay->present ? in_bay : nullptr;
}

bool Bay::locked() const {
  const Device* in_bay = drive();
  return in_bay && in_bay->drive_locked;
}

bool Bay::remove() {
  if (!occupied()) return false;
  take_out(leaving());
  return true;
}

bool Bay::pull_lever(VirtualMs leave_after_ms) {
  if (!occupied() || leaving()) return false;
  const Device* in_bay = drive();
  machine_.trace_event("hardware: Swapbay lever pulled (" + in_bay->description + ")");
  departure_ = machine_.scheduler().add_deadline(machine_.now_ms() + leave_after_ms, [this] {
    departure_.reset();
    if (occupied()) take_out(true);
  });
  notify({BayEventKind::lever_pulled, in_bay});
  return true;
}

void Bay::take_out(bool after_lever) {
  if (departure_) machine_.scheduler().cancel_deadline(*departure_);
  departure_.reset();
  Device* in_bay = slot();
  notebook_.set_device_present(*in_bay, false);
  notify({BayEventKind::removed, in_bay, after_lever});
}

bool Bay::insert(std::string description, std::string password) {
  if (occupied() || password.size() > kMaxDrivePasswordLength) return false;
  Device* in_bay = slot();
  if (!in_bay) {
    // An empty channel gets its slot now; nobody can hold a pointer into its children yet.
    Device drive = simple_device(DeviceKind::bay_drive, kSlotName, "");
    drive.present = false;
    in_bay = &channel_.add(std::move(drive));
  }
  in_bay->description = std::move(description);
  in_bay->removable = true;
  in_bay->drive_locked = !password.empty();
  in_bay->drive_password = std::move(password);
  refused_passwords_ = 0;
  notebook_.set_device_present(*in_bay, true);
  notify({BayEventKind::inserted, in_bay});
  return true;
}

bool Bay::unlock() {
  if (!locked()) return false;
  Device* in_bay = slot();
  in_bay->drive_locked = false;
  machine_.trace_event("hardware: " + in_bay->description + " unlocked");
  notify({BayEventKind::unlocked, in_bay});
  return true;
}

bool Bay::refuse_password() {
  if (!locked()) return false;
  ++refused_passwords_;
  machine_.trace_event("hardware: " + drive()->description + " refused a password");
  return true;
}

int Bay::add_observer(Observer observer) {
  observers_.emplace_back(next_observer_, std::move(observer));
  return next_observer_++;
}

void Bay::remove_observer(int id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Bay::notify(const BayEvent& event) {
  // An observer may add or remove observers while it is told.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer(event);
}

}  // namespace ambrix::notebook

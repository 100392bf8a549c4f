#include "hardware/plug_and_play.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "cfgmgr32/device_tree.h"

namespace ambrix::notebook {

namespace {

constexpr const char* kRootHubStep = "/RootHub";

// A short, stable number from a path, in the manner of the system's parent-id prefixes.
std::string path_hash(const std::string& path) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
  char text[16];
  snprintf(text, sizeof text, "%x", hash);
  return text;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string last_step(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* kind_class(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::usb_host_controller:
    case DeviceKind::usb_port:
    case DeviceKind::usb_hub:
    case DeviceKind::usb_device: return device_class::usb;
    case DeviceKind::ieee1394_port: return device_class::ieee1394;
    case DeviceKind::ieee1394_device: return device_class::image;
    case DeviceKind::parallel_port: return device_class::ports;
    case DeviceKind::printer: return device_class::printer;
    case DeviceKind::monitor_connector: return device_class::display;
    case DeviceKind::monitor: return device_class::monitor;
    case DeviceKind::ac_adapter: return device_class::battery;
    case DeviceKind::ide_channel: return device_class::hdc;
    case DeviceKind::bay_drive: return device_class::cdrom;
    case DeviceKind::pci_function:
    case DeviceKind::pci_bridge: return device_class::system;
  }
  return device_class::system;
}

// The enumerator part of an id for a device whose bus gives no hardware id.
std::string kind_hardware_id(const Device& device) {
  switch (device.kind) {
    case DeviceKind::ieee1394_device: {
      std::string name = device.name;
      for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      return "1394\\" + name;
    }
    case DeviceKind::monitor: return "DISPLAY\\DEFAULT_MONITOR";
    case DeviceKind::monitor_connector: return "DISPLAY\\OUTPUT";
    case DeviceKind::ac_adapter: return "ACPI\\ACPI0003";
    case DeviceKind::bay_drive: return "IDE\\CDROM";
    case DeviceKind::printer: return "LPTENUM\\PRINTER";
    case DeviceKind::ide_channel: return "PCIIDE\\IDECHANNEL";
    default: return "ROOT\\DEVICE";
  }
}

// The instance id of a device whose hardware does not fix it: made from its hardware id and its
// place (the path of its parent node, and its port or the step of its parent device).
std::string instance_id_for(const Device& device, const std::string& parent_path, const std::string& node_parent,
                            int port) {
  if (!device.instance_id.empty()) return device.instance_id;
  if (device.kind == DeviceKind::pci_bridge && !device.pci) return "ACPI\\PNP0A03\\0";
  if (device.pci) {
    char tail[64];
    snprintf(tail, sizeof tail, "&SUBSYS_00000000&REV_00\\3&%s&0&%02X", path_hash(node_parent).c_str(),
             (device.pci->device << 3) | device.pci->function);
    return device.hardware_id + tail;
  }
  const std::string base = device.hardware_id.empty() ? kind_hardware_id(device) : device.hardware_id;
  std::string place = port ? std::to_string(port) : last_step(parent_path);
  if (place.empty()) place = device.name;
  return base + "\\5&" + path_hash(node_parent) + "&0&" + place;
}

}  // namespace

const char* to_string(DeviceState state) {
  switch (state) {
    case DeviceState::started: return "started";
    case DeviceState::disabled: return "disabled";
    case DeviceState::failed: return "failed";
    case DeviceState::removed: return "removed";
    case DeviceState::absent: return "absent";
  }
  return "?";
}

// One node the hardware asks for: its path, the path of its parent node and what it is.
struct PlugAndPlay::Wanted {
  std::string path;
  std::string parent_path;  // "" for the root
  const Device* device = nullptr;  // null for a root hub
  std::string instance_id;
  std::string class_guid;
};

PlugAndPlay::PlugAndPlay(Machine& machine, Notebook& notebook) : machine_(machine), notebook_(notebook) {
  observer_ = notebook_.add_observer([this](const HardwareEvent& event) {
    if (event.kind == HardwareEventKind::devices_changed) follow_hardware();
  });
  follow_hardware();
}

PlugAndPlay::~PlugAndPlay() { notebook_.remove_observer(observer_); }

std::string PlugAndPlay::make_driver_key(const std::string& path, const std::string& class_guid) {
  auto found = driver_keys_.find(path);
  if (found != driver_keys_.end()) return found->second;
  char key[64];
  snprintf(key, sizeof key, "%s\\%04d", class_guid.c_str(), class_counts_[class_guid]++);
  return driver_keys_[path] = key;
}

void PlugAndPlay::follow_hardware() {
  // What the present hardware asks for, parents first.
  std::vector<Wanted> wanted;
  std::map<std::string, const Device*> by_path;
  for (const PresentDevice& present : notebook_.present_devices()) {
    by_path[present.path] = present.device;
    const Device& device = *present.device;
    if (device.kind == DeviceKind::usb_port) continue;
    // Ports are places: the node hangs below the hub the port belongs to.
    std::string parent = present.parent_path;
    int port = 0;
    while (!parent.empty() && by_path[parent]->kind == DeviceKind::usb_port) {
      if (port == 0) port = by_path[parent]->port;
      parent = parent_of(parent);
    }
    if (!parent.empty() && by_path[parent]->kind == DeviceKind::usb_host_controller) parent += kRootHubStep;

    Wanted node{present.path, parent, &device, instance_id_for(device, present.parent_path, parent, port),
                device.class_guid};
    if (node.class_guid.empty()) node.class_guid = kind_class(device.kind);
    wanted.push_back(node);
    if (device.kind == DeviceKind::usb_host_controller)
      wanted.push_back({present.path + kRootHubStep, present.path, nullptr,
                        "USB\\ROOT_HUB\\4&" + path_hash(present.path) + "&0", device_class::usb});
  }

  DeviceTree& tree = machine_.extension<DeviceTree>();
  DeviceTree::Batch batch(tree);
  std::set<std::string> wanted_paths;
  for (const Wanted& node : wanted) wanted_paths.insert(node.path);
  // Hardware that left: its nodes vanish with their subtrees (children first is not needed).
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (wanted_paths.count(it->first)) {
      ++it;
      continue;
    }
    tree.hardware_gone(it->second);
    it = ids_.erase(it);
  }
  // Hardware that arrived, parents before children.
  for (const Wanted& node : wanted) {
    if (ids_.count(node.path)) continue;
    DeviceNodeSpec spec;
    spec.instance_id = node.instance_id;
    if (!node.parent_path.empty()) {
      auto parent = ids_.find(node.parent_path);
      if (parent == ids_.end()) continue;
      spec.parent_id = parent->second;
    }
    spec.class_guid = node.class_guid;
    spec.driver_key = make_driver_key(node.path, node.class_guid);
    ULONG capabilities = 0;
    if (node.device) {
      spec.description = node.device->description;
      if (node.device->removable) capabilities |= CM_DEVCAP_REMOVABLE;
      if (node.device->surprise_removal_ok) capabilities |= CM_DEVCAP_SURPRISEREMOVALOK;
      if (node.device->pci) spec.pci = PciPlace{node.device->pci->bus, node.device->pci->device, node.device->pci->function};
      const std::string path = node.path;
      Notebook* notebook = &notebook_;
      auto fault = [notebook, path](bool DeviceFaults::*knob) {
        return [notebook, path, knob] {
          const Device* device = notebook->device_at(path);
          return device && device->faults.*knob;
        };
      };
      spec.hooks.refuses_stop = fault(&DeviceFaults::refuses_stop);
      spec.hooks.refuses_removal = fault(&DeviceFaults::refuses_removal);
      spec.hooks.fails_to_start = fault(&DeviceFaults::fails_to_start);
    } else {
      spec.description = "USB Root Hub";
    }
    spec.capabilities = capabilities;
    if (tree.add(std::move(spec))) ids_[node.path] = node.instance_id;
  }
}

std::string PlugAndPlay::instance_id(std::string_view path) const {
  auto found = ids_.find(std::string(path));
  return found == ids_.end() ? std::string() : found->second;
}

std::string PlugAndPlay::driver_key(std::string_view path) const {
  if (!ids_.count(std::string(path))) return {};
  auto found = driver_keys_.find(std::string(path));
  return found == driver_keys_.end() ? std::string() : found->second;
}

DEVINST PlugAndPlay::devinst(std::string_view path) const {
  const std::string id = instance_id(path);
  if (id.empty()) return 0;
  DeviceNode* node = machine_.extension<DeviceTree>().find(id);
  return node ? node->handle : 0;
}

std::string PlugAndPlay::path_of(DEVINST devinst) const {
  DeviceNode* node = machine_.extension<DeviceTree>().node(devinst);
  if (!node) return {};
  for (const auto& [path, id] : ids_)
    if (id == node->spec.instance_id) return path;
  return {};
}

DeviceState PlugAndPlay::state(std::string_view description) const {
  for (const DeviceNode* node : machine_.extension<DeviceTree>().all_nodes()) {
    if (node->spec.description != description) continue;
    switch (node->state()) {
      case DeviceNodeState::started: return DeviceState::started;
      case DeviceNodeState::disabled: return DeviceState::disabled;
      case DeviceNodeState::failed: return DeviceState::failed;
      case DeviceNodeState::removed: return DeviceState::removed;
    }
  }
  return DeviceState::absent;
}

std::string PlugAndPlay::describe() const {
  std::string text;
  for (const DeviceNode* node : machine_.extension<DeviceTree>().all_nodes()) {
    int depth = 0;
    for (const DeviceNode* at = node->parent; at; at = at->parent) ++depth;
    text += std::string(2 * depth, ' ') + node->spec.instance_id + "  \"" + node->spec.description + "\"  " +
            ambrix::to_string(node->state());
    if (node->problem) text += "  problem " + std::to_string(node->problem);
    text += "\n";
  }
  return text;
}

}  // namespace ambrix::notebook

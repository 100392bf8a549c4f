#include "cfgmgr32/device_tree.h"

#include <windows.h>

#include <cassert>
#include <cctype>
#include <cstdio>

#include "machine/machine.h"

namespace ambrix {

// The window layer's half: WM_DEVICECHANGE (DBT_DEVNODES_CHANGED) to every top-level window.
void broadcast_devnodes_changed(Machine& machine);

namespace {

std::string upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

// Instance ids are ASCII and compared without regard to case.
bool same_id(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

DeviceNode* find_in(DeviceNode& node, const std::string& id) {
  if (same_id(node.spec.instance_id, id)) return &node;
  for (auto& child : node.children)
    if (DeviceNode* found = find_in(*child, id)) return found;
  return nullptr;
}

DeviceNode* find_handle(DeviceNode& node, DEVINST handle) {
  if (node.handle == handle) return &node;
  for (auto& child : node.children)
    if (DeviceNode* found = find_handle(*child, handle)) return found;
  return nullptr;
}

void collect(const DeviceNode& node, std::vector<const DeviceNode*>& out) {
  out.push_back(&node);
  for (const auto& child : node.children) collect(*child, out);
}

bool asks(const std::function<bool()>& hook) { return hook && hook(); }

std::string string_value(const std::string& text) { return text + std::string(1, '\0'); }

}  // namespace

const char* to_string(DeviceNodeState state) {
  switch (state) {
    case DeviceNodeState::started: return "started";
    case DeviceNodeState::disabled: return "disabled";
    case DeviceNodeState::failed: return "failed";
    case DeviceNodeState::removed: return "removed";
  }
  return "?";
}

DeviceNodeState DeviceNode::state() const {
  if (!DeviceTree::visible(*this)) return DeviceNodeState::removed;
  if (problem == CM_PROB_DISABLED) return DeviceNodeState::disabled;
  if (problem != 0) return DeviceNodeState::failed;
  return DeviceNodeState::started;
}

std::string pci_location_text(Machine& machine, const PciPlace& place) {
  const char* format = "PCI bus %d, device %d, function %d";
  switch (machine.config().language) {
    case UiLanguage::en: break;
    case UiLanguage::ja: format = "PCI バス %d、デバイス %d、機能 %d"; break;
    case UiLanguage::zh: format = "PCI 总线 %d、设备 %d、功能 %d"; break;
  }
  char text[128];
  snprintf(text, sizeof text, format, place.bus, place.device, place.function);
  return text;
}

DeviceTree::DeviceTree(Machine& machine) : machine_(machine), root_(std::make_unique<DeviceNode>()) {
  root_->spec.instance_id = kRootId;
  root_->spec.description = "Computer";
  root_->handle = handle_for(kRootId);
}

DeviceTree::Batch::Batch(DeviceTree& tree) : tree_(tree) { ++tree_.batch_depth_; }

DeviceTree::Batch::~Batch() {
  if (--tree_.batch_depth_ == 0 && tree_.pending_broadcast_) tree_.broadcast();
}

DEVINST DeviceTree::handle_for(const std::string& instance_id) {
  auto [entry, added] = handles_.emplace(upper(instance_id), next_handle_);
  if (added) ++next_handle_;
  return entry->second;
}

DEVINST DeviceTree::add(DeviceNodeSpec spec) {
  DeviceNode* parent = spec.parent_id.empty() ? root_.get() : find(spec.parent_id);
  if (!parent || find(spec.instance_id)) return 0;
  auto node = std::make_unique<DeviceNode>();
  node->handle = handle_for(spec.instance_id);
  node->spec = std::move(spec);
  node->parent = parent;
  // Below a parent that is not running the device is not enumerated yet.
  node->removed = !visible(*parent) || parent->problem != 0;
  DeviceNode& added = *node;
  parent->children.push_back(std::move(node));
  machine_.trace_event("pnp: " + added.spec.instance_id + " arrived" + (added.removed ? " (not enumerated)" : ""));
  if (!added.removed) {
    start(added);
    changed();
  }
  return added.handle;
}

bool DeviceTree::hardware_gone(const std::string& instance_id) {
  DeviceNode* node = find(instance_id);
  if (!node || node == root_.get()) return false;
  const bool was_visible = visible(*node);
  machine_.trace_event("pnp: " + node->spec.instance_id + " surprise-removed");
  std::erase_if(node->parent->children, [node](const auto& child) { return child.get() == node; });
  if (was_visible) changed();
  return true;
}

void DeviceTree::set_profile_flags(const std::string& instance_id, ULONG flags) {
  profile_flags_[upper(instance_id)] = flags;
}

DeviceNode* DeviceTree::find(const std::string& instance_id) { return find_in(*root_, instance_id); }

DeviceNode* DeviceTree::node(DEVINST handle) { return handle == 0 ? nullptr : find_handle(*root_, handle); }

bool DeviceTree::visible(const DeviceNode& node) {
  for (const DeviceNode* at = &node; at; at = at->parent)
    if (at->removed) return false;
  return true;
}

std::vector<const DeviceNode*> DeviceTree::all_nodes() const {
  std::vector<const DeviceNode*> out;
  collect(*root_, out);
  return out;
}

ULONG DeviceTree::status(const DeviceNode& node) const {
  ULONG status = DN_NT_ENUMERATOR | DN_NT_DRIVER;
  if (&node == root_.get()) return status | DN_ROOT_ENUMERATED | DN_DRIVER_LOADED | DN_STARTED;
  status |= DN_DISABLEABLE;
  if (node.spec.capabilities && (*node.spec.capabilities & CM_DEVCAP_REMOVABLE)) status |= DN_REMOVABLE;
  if (node.problem != 0) return status | DN_HAS_PROBLEM;
  return status | DN_DRIVER_LOADED | DN_STARTED;
}

ULONG DeviceTree::profile_flags(const std::string& instance_id) const {
  auto found = profile_flags_.find(upper(instance_id));
  return found == profile_flags_.end() ? 0 : found->second;
}

std::optional<std::pair<ULONG, std::string>> DeviceTree::property(const DeviceNode& node, ULONG property) const {
  auto text = [](const std::string& value) -> std::optional<std::pair<ULONG, std::string>> {
    if (value.empty()) return std::nullopt;
    return std::make_pair(ULONG{REG_SZ}, string_value(value));
  };
  switch (property) {
    case CM_DRP_DEVICEDESC: return text(node.spec.description);
    case CM_DRP_CLASSGUID: return text(node.spec.class_guid);
    case CM_DRP_DRIVER: return text(node.spec.driver_key);
    case CM_DRP_LOCATION_INFORMATION:
      if (!node.spec.pci) return std::nullopt;
      return text(pci_location_text(machine_, *node.spec.pci));
    case CM_DRP_CAPABILITIES: {
      if (!node.spec.capabilities) return std::nullopt;
      const ULONG value = *node.spec.capabilities;
      return std::make_pair(ULONG{REG_DWORD}, std::string(reinterpret_cast<const char*>(&value), sizeof value));
    }
    default: return std::nullopt;
  }
}

// The first node of the visible subtree, in walk order, whose device refuses to stop (or to be
// removed); null when every device agrees.
DeviceNode* DeviceTree::refusing(DeviceNode& node, bool stop) {
  if (node.removed) return nullptr;
  if (asks(stop ? node.spec.hooks.refuses_stop : node.spec.hooks.refuses_removal)) return &node;
  for (auto& child : node.children)
    if (DeviceNode* found = refusing(*child, stop)) return found;
  return nullptr;
}

void DeviceTree::take_away(DeviceNode& node) {
  node.removed = true;
  machine_.trace_event("pnp: " + node.spec.instance_id + " removed");
  changed();
}

void DeviceTree::start(DeviceNode& node) {
  if (node.problem == CM_PROB_DISABLED) return;
  node.problem = asks(node.spec.hooks.fails_to_start) ? CM_PROB_FAILED_START : 0;
  if (node.problem) machine_.trace_event("pnp: " + node.spec.instance_id + " failed to start");
}

// Brings back every removed node below `node` whose parent runs. Returns whether anything came.
bool DeviceTree::enumerate_below(DeviceNode& node) {
  bool any = false;
  for (auto& child : node.children) {
    if (child->removed) {
      child->removed = false;
      start(*child);
      machine_.trace_event("pnp: " + child->spec.instance_id + " enumerated");
      any = true;
    }
    if (child->problem == 0) any = enumerate_below(*child) || any;
  }
  return any;
}

CONFIGRET DeviceTree::disable(DeviceNode& node, ULONG flags) {
  if (&node == root_.get()) return CR_NOT_DISABLEABLE;
  if (node.problem == CM_PROB_DISABLED) return CR_SUCCESS;
  if (!visible(node)) {
    // Nothing runs to be asked: the node stays disabled when it is enumerated again.
    node.problem = CM_PROB_DISABLED;
    return CR_SUCCESS;
  }
  if (DeviceNode* refuser = refusing(node, true)) {
    machine_.trace_event("pnp: " + refuser->spec.instance_id + " refuses to stop" +
                         ((flags & CM_DISABLE_UI_NOT_OK) ? "" : " (the user is told)"));
    return CR_REMOVE_VETOED;
  }
  node.problem = CM_PROB_DISABLED;
  // Stopping the device takes away the devices it enumerated.
  for (auto& child : node.children) child->removed = true;
  machine_.trace_event("pnp: " + node.spec.instance_id + " disabled");
  changed();
  return CR_SUCCESS;
}

CONFIGRET DeviceTree::enable(DeviceNode& node) {
  if (&node == root_.get()) return CR_SUCCESS;
  const bool was_visible = visible(node);
  if (node.problem == 0 && was_visible) return CR_SUCCESS;
  node.problem = 0;
  if (node.removed && node.parent && visible(*node.parent)) node.removed = false;
  if (!visible(node)) return CR_SUCCESS;
  start(node);
  if (node.problem) {
    changed();
    return CR_FAILURE;
  }
  machine_.trace_event("pnp: " + node.spec.instance_id + " enabled");
  enumerate_below(node);
  changed();
  return CR_SUCCESS;
}

CONFIGRET DeviceTree::query_remove(DeviceNode& node, std::string* veto_id) {
  if (&node == root_.get()) return CR_INVALID_DEVNODE;
  if (!visible(node)) return CR_SUCCESS;
  if (DeviceNode* refuser = refusing(node, false)) {
    machine_.trace_event("pnp: " + refuser->spec.instance_id + " vetoes the removal");
    if (veto_id) *veto_id = refuser->spec.instance_id;
    return CR_REMOVE_VETOED;
  }
  return CR_SUCCESS;
}

CONFIGRET DeviceTree::query_and_remove(DeviceNode& node, std::string* veto_id) {
  const CONFIGRET result = query_remove(node, veto_id);
  if (result == CR_SUCCESS && visible(node)) take_away(node);
  return result;
}

CONFIGRET DeviceTree::remove(DeviceNode& node) {
  if (&node == root_.get()) return CR_INVALID_DEVNODE;
  if (visible(node)) take_away(node);
  return CR_SUCCESS;
}

CONFIGRET DeviceTree::eject(DeviceNode& node, std::string* veto_id) { return query_and_remove(node, veto_id); }

CONFIGRET DeviceTree::reenumerate(DeviceNode& node) {
  if (!visible(node)) return CR_NO_SUCH_DEVNODE;
  if (node.problem == 0 && enumerate_below(node)) changed();
  return CR_SUCCESS;
}

void DeviceTree::trace_call(const std::string& text) { machine_.trace_event("cfgmgr32: " + text); }

void DeviceTree::changed() {
  if (batch_depth_ > 0) {
    pending_broadcast_ = true;
    return;
  }
  broadcast();
}

void DeviceTree::broadcast() {
  pending_broadcast_ = false;
  broadcast_devnodes_changed(machine_);
}

}  // namespace ambrix

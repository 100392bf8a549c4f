// DeviceTree: the machine's device nodes, as the configuration manager keeps them.
//
// A node has an instance id (the root is "HTREE\ROOT\0"), a parent and an order among its
// siblings, a few properties, a status and a problem code. A hardware layer adds a node when its
// hardware arrives and takes it away when the hardware leaves (surprise removal); the node is
// then gone until the hardware comes back and is added again. Software requests (disable,
// query-and-remove, eject) act on nodes whose hardware stays: a removed node leaves the visible
// tree but is remembered, and re-enumerating one of its ancestors brings it back. Disabling a node
// removes the devices below it; enabling it enumerates them again.
//
// The hardware layer supplies per-node hooks that say whether the device refuses to stop, refuses
// removal or fails to start; they are asked at the moment of the request, so a fault switched on
// later counts.
//
// Every change of the visible tree broadcasts WM_DEVICECHANGE with DBT_DEVNODES_CHANGED to the
// top-level windows; a Batch gathers the changes of one hardware event into one broadcast.
//
// Device instance handles are stable: one id keeps its handle for the machine's life, and a
// handle is never given to another id.
#pragma once

#include <cfgmgr32.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambrix {

class Machine;

struct DeviceNodeHooks {
  std::function<bool()> refuses_stop;
  std::function<bool()> refuses_removal;
  std::function<bool()> fails_to_start;
};

struct PciPlace {
  int bus = 0;
  int device = 0;
  int function = 0;
};

struct DeviceNodeSpec {
  std::string instance_id;
  std::string parent_id;  // empty: below the root
  std::string description;
  std::string class_guid;  // "{36FC9E60-C465-11CF-8056-444553540000}"
  std::string driver_key;  // "{class guid}\0003"
  std::optional<ULONG> capabilities;
  std::optional<PciPlace> pci;  // gives the location text
  DeviceNodeHooks hooks;
};

// What a node looks like to someone reading the tree.
enum class DeviceNodeState { started, disabled, failed, removed };

const char* to_string(DeviceNodeState state);

struct DeviceNode {
  DEVINST handle = 0;
  DeviceNodeSpec spec;
  DeviceNode* parent = nullptr;
  std::vector<std::unique_ptr<DeviceNode>> children;
  bool removed = false;  // taken away by software while its hardware is there
  ULONG problem = 0;

  DeviceNodeState state() const;
};

// The location text of a PCI function in the machine's UI language.
std::string pci_location_text(Machine& machine, const PciPlace& place);

class DeviceTree {
 public:
  static constexpr int kExtensionTag = 0;
  static constexpr const char* kRootId = "HTREE\\ROOT\\0";

  explicit DeviceTree(Machine& machine);

  // Changes made while a Batch lives are broadcast once, when the outermost one ends.
  class Batch {
   public:
    explicit Batch(DeviceTree& tree);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    DeviceTree& tree_;
  };

  // ---- The hardware side.
  // A device's hardware arrived: a started node (or one with a start failure) at the end of its
  // parent's children; below a removed or disabled parent it waits, removed, for re-enumeration.
  // Returns its handle, or 0 when the parent is not in the tree or the id already is.
  DEVINST add(DeviceNodeSpec spec);
  // The hardware left: the node and its subtree vanish. False when the id is not in the tree.
  bool hardware_gone(const std::string& instance_id);
  // The device's configuration flags in the current hardware profile (CSCONFIGFLAG_*).
  void set_profile_flags(const std::string& instance_id, ULONG flags);

  // ---- Reading.
  DeviceNode& root() { return *root_; }
  // Any node whose hardware is there, visible or removed; null otherwise. Ids compare without case.
  DeviceNode* find(const std::string& instance_id);
  DeviceNode* node(DEVINST handle);
  // A node is visible when it and all its ancestors are not removed.
  static bool visible(const DeviceNode& node);
  // Every node in walk order (parents first), removed ones included.
  std::vector<const DeviceNode*> all_nodes() const;
  ULONG status(const DeviceNode& node) const;
  ULONG profile_flags(const std::string& instance_id) const;
  // The property's registry type and bytes; nullopt when the node has no such value.
  std::optional<std::pair<ULONG, std::string>> property(const DeviceNode& node, ULONG property) const;

  // ---- The configuration manager's requests (nodes are visible ones). Each returns a CR_ code.
  CONFIGRET disable(DeviceNode& node, ULONG flags);
  CONFIGRET enable(DeviceNode& node);
  // Asks the subtree and, when nobody refuses, removes it. On a refusal `veto_id` names the node.
  CONFIGRET query_and_remove(DeviceNode& node, std::string* veto_id);
  CONFIGRET query_remove(DeviceNode& node, std::string* veto_id);
  CONFIGRET remove(DeviceNode& node);
  CONFIGRET eject(DeviceNode& node, std::string* veto_id);
  CONFIGRET reenumerate(DeviceNode& node);

  // One trace line for a configuration-manager call.
  void trace_call(const std::string& text);

 private:
  DEVINST handle_for(const std::string& instance_id);
  DeviceNode* refusing(DeviceNode& node, bool stop);
  void take_away(DeviceNode& node);
  bool enumerate_below(DeviceNode& node);
  void start(DeviceNode& node);
  void changed();
  void broadcast();

  Machine& machine_;
  std::unique_ptr<DeviceNode> root_;
  std::map<std::string, DEVINST> handles_;  // upper-case id -> handle
  std::map<std::string, ULONG> profile_flags_;  // upper-case id -> flags
  DEVINST next_handle_ = 1;
  int batch_depth_ = 0;
  bool pending_broadcast_ = false;
};

}  // namespace ambrix

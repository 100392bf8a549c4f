// PlugAndPlay: the notebook's hardware as device nodes of the machine's configuration manager.
//
// Every present device is one node, below the node of the device it hangs off, except USB ports,
// which are places and not devices: what sits on a port hangs below the hub of that port, and a
// host controller's own ports belong to its root hub, a node of its own ("USB\ROOT_HUB\...")
// whose path is the controller's path followed by "/RootHub". Instance ids and driver keys depend
// on the device's path only, so the same device place of two stations gives the same ids, and a
// device keeps its driver key across a dock and an undock.
//
// It follows the hardware: a dock adds the station's nodes, an undock (pulled or released) or a
// bay drive leaving takes them away as a surprise removal, and a device's fault knobs make its
// node refuse to stop, refuse removal or fail to start, as asked at the moment of the request.
//
// Build it after the Notebook and destroy it before.
#pragma once

#include <cfgmgr32.h>

#include <map>
#include <string>
#include <string_view>

#include "hardware/notebook.h"

namespace ambrix::notebook {

// What a device looks like from the configuration manager: running, disabled, failed to start,
// taken away by software while its hardware is there, or without a node.
enum class DeviceState { started, disabled, failed, removed, absent };

const char* to_string(DeviceState state);

class PlugAndPlay {
 public:
  PlugAndPlay(Machine& machine, Notebook& notebook);
  ~PlugAndPlay();
  PlugAndPlay(const PlugAndPlay&) = delete;
  PlugAndPlay& operator=(const PlugAndPlay&) = delete;

  // By hardware path ("PCI/USB0/Port2/Keyboard"): the node's instance id and driver key (empty
  // when the device has no node), its handle (0 when none), and back from a handle to the path.
  std::string instance_id(std::string_view path) const;
  std::string driver_key(std::string_view path) const;
  DEVINST devinst(std::string_view path) const;
  std::string path_of(DEVINST devinst) const;

  // The state of the first node, in tree order, with this description.
  DeviceState state(std::string_view description) const;
  // Every node in tree order, indented by depth: id, description, state and problem.
  std::string describe() const;

  // Brings the tree in line with the present hardware; the hardware events call it.
  void follow_hardware();

 private:
  struct Wanted;
  std::string make_driver_key(const std::string& path, const std::string& class_guid);

  Machine& machine_;
  Notebook& notebook_;
  int observer_ = 0;
  std::map<std::string, std::string> ids_;          // path -> instance id of the nodes we added
  std::map<std::string, std::string> driver_keys_;  // path -> driver key, kept for good
  std::map<std::string, int> class_counts_;         // class guid -> driver keys handed out
};

}  // namespace ambrix::notebook

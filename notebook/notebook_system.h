// NotebookSystem: the notebook's hardware as Windows and the maker's software present it on a
// machine. It puts the device tree in step with the hardware (Plug and Play), installs the
// maker's drivers and libraries and the Swapbay's components, serves the devices' wake settings
// through WMI, and keeps the external display output's monitor in step with the dock.
//
// Build it after the Machine and the Notebook, destroy it before them.
#pragma once

#include <memory>

#include "hardware/bay.h"
#include "hardware/notebook.h"
#include "hardware/plug_and_play.h"
#include "machine/machine.h"
#include "maker/bay_components.h"
#include "maker/maker.h"

namespace ambrix::notebook {

// What the machine has of the maker's software; everything by default.
struct NotebookSystemOptions {
  maker::MakerOptions maker;
  BayComponentsOptions bay;
  // The notebook's own parallel port (ACPI\PNP0401): a machine that builds the default notebook
  // leaves it out when false.
  bool parallel_port = true;
};

class NotebookSystem {
 public:
  NotebookSystem(Machine& machine, Notebook& notebook, const NotebookSystemOptions& options = {});
  ~NotebookSystem();
  NotebookSystem(const NotebookSystem&) = delete;
  NotebookSystem& operator=(const NotebookSystem&) = delete;

  PlugAndPlay& pnp() { return *pnp_; }
  // Null on a notebook without a bay.
  Bay* bay() { return bay_.get(); }
  maker::MakerComponents& maker() { return *maker_; }
  BayComponents& bay_components() { return *bay_components_; }

 private:
  void follow_external_monitor();

  Machine& machine_;
  Notebook& notebook_;
  std::unique_ptr<PlugAndPlay> pnp_;
  std::unique_ptr<Bay> bay_;
  std::unique_ptr<maker::MakerComponents> maker_;
  std::unique_ptr<BayComponents> bay_components_;
  int observer_ = 0;
};

// The WMI class "MSPower_DeviceWakeEnable" in "Root\Wmi": one instance per wake-capable device
// that has a device node, named by the node's instance id and "_0", with its wake setting.
void register_wake_enable_class(Machine& machine, Notebook& notebook, const PlugAndPlay& pnp);

}  // namespace ambrix::notebook

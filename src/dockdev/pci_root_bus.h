// CPciRootBus: makes the configuration manager detect the PCI bus, or the whole device tree, again
// after the hardware changed. The PCI root bus is the first "ACPI\PNP0A03" node; without one the
// tree's root stands in for it.
#pragma once

#include <windows.h>

#include "dockdev/cfg_mgr.h"

class CPciRootBus : public CCfgMgr {
 public:
  CPciRootBus();
  ~CPciRootBus() override;

  // Re-enumerates the root node; 1 on success.
  virtual BOOL ReenumerateRoot();
  // Re-enumerates the node `id`, or the PCI root bus when `id` is null; 1 on success.
  virtual BOOL ReenumerateBus(LPCSTR id);

  LPCSTR RootBusId() const { return root_bus_id_; }

 private:
  CHAR root_bus_id_[kDeviceTextSize];
};

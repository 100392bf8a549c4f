// The dock device engine's process-wide state and the routines the dock and undock runs call on it.
//
// The device objects are made and destroyed by the dock service's window thread; the two lists
// exist only between BuildDockDeviceLists and FreeDockDeviceLists. Everything is used by one thread
// at a time and holds no lock.
#pragma once

#include <windows.h>

class CDockDevList;
class CPciRootBus;

struct DockDeviceState {
  CDockDevList* dock_dev_list;
  CPciRootBus* pci_root_bus;
  LPSTR pci_device_ids;  // PciDeviceIds: the dock's PCI functions
  LPSTR port_entries;    // PortEntries: the dock's USB and IEEE 1394 host-controller ports
};

// This process's state (all null at first).
DockDeviceState& DockDevices();

// Makes both lists empty, then fills them from the dock device list object when it exists; 1.
BOOL BuildDockDeviceLists();
// Frees both lists and sets them to null; 1.
BOOL FreeDockDeviceLists();
// 1 when PciDeviceIds has an entry.
BOOL HasDockPciDevices();
// Re-enumerates the whole tree; 0 before the PCI root bus object exists.
BOOL ReenumerateAll();
// Re-enumerates the PCI root bus; 0 before the PCI root bus object exists.
BOOL ReenumeratePciBus();

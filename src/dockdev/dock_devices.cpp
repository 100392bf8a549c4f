/*
 * Holds the process's one dock device state and lets the dock and undock runs build, test and free
 * its two lists and re-enumerate devices through it.
 */
#include "dockdev/dock_devices.h"

#include "dockdev/dock_dev_list.h"
#include "dockdev/pci_root_bus.h"
#include "process_local.h"

namespace {

ProcessLocal<DockDeviceState> state(DockDeviceState{NULL, NULL, NULL, NULL});

}  // namespace

DockDeviceState& DockDevices() { return state.get(); }

BOOL BuildDockDeviceLists() {
  DockDeviceState& devices = DockDevices();
  // Frees the lists of an earlier build before their pointers are overwritten below; without this
  // a second build would leak them.
  FreeDockDeviceLists();
  devices.pci_device_ids = NewMultiString();
  devices.port_entries = NewMultiString();
  if (devices.dock_dev_list) {
    devices.dock_dev_list->BuildIdList(&devices.pci_device_ids, DOCK_LIST_PCI_IDS);
    devices.dock_dev_list->BuildIdList(&devices.port_entries, DOCK_LIST_PORT_ENTRIES);
  }
  return TRUE;
}

BOOL FreeDockDeviceLists() {
  DockDeviceState& devices = DockDevices();
  FreeMultiString(devices.pci_device_ids);
  FreeMultiString(devices.port_entries);
  devices.pci_device_ids = NULL;
  devices.port_entries = NULL;
  return TRUE;
}

BOOL HasDockPciDevices() {
  LPCSTR list = DockDevices().pci_device_ids;
  // An empty multi-string starts with a zero byte, so the first character is enough; a null list
  // counts as empty.
  return list && list[0] != 0;
}

BOOL ReenumerateAll() {
  CPciRootBus* bus = DockDevices().pci_root_bus;
  return bus ? bus->ReenumerateRoot() : FALSE;
}

BOOL ReenumeratePciBus() {
  CPciRootBus* bus = DockDevices().pci_root_bus;
  return bus ? bus->ReenumerateBus(NULL) : FALSE;
}

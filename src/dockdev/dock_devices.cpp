#include "dockdev/dock_devices.h"

#include "dockdev/dock_dev_list.h"
#include "dockdev/pci_root_bus.h"
#include "process_local.h"

#include <utility>

namespace {

struct DockDeviceState {
  CDockDevList* dock_dev_list = NULL;
  CPciRootBus* pci_root_bus = NULL;
  LPSTR pci_device_ids = NULL;
  LPSTR port_entries = NULL;
};

ProcessLocal<DockDeviceState> state;

DockDeviceState& DockDevices() { return state.get(); }

}  // namespace

CDockDevList* DockDevList() { return state->dock_dev_list; }

CPciRootBus* PciRootBus() { return state->pci_root_bus; }

LPCSTR PciDeviceIds() { return state->pci_device_ids; }

LPCSTR PortEntries() { return state->port_entries; }

CDockDevList* ReplaceDockDevList(CDockDevList* list) { return std::exchange(state->dock_dev_list, list); }

CPciRootBus* ReplacePciRootBus(CPciRootBus* bus) { return std::exchange(state->pci_root_bus, bus); }

LPSTR ReplacePciDeviceIds(LPSTR ids) { return std::exchange(state->pci_device_ids, ids); }

LPSTR ReplacePortEntries(LPSTR entries) { return std::exchange(state->port_entries, entries); }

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

/*
 * Chooses the PCI root bus's device id once, in the constructor, and re-enumerates that node, a
 * given one or the tree's root on request.
 */
#include "dockdev/pci_root_bus.h"

#include "shared/os_class.h"

CPciRootBus::CPciRootBus() {
  root_bus_id_[0] = 0;
  if (OsClass() == OS_CLASS_XP && FindIdByPrefix("ACPI\\PNP0A03", root_bus_id_)) return;
  DEVINST root = 0;
  if (!LocateNode("", &root) || !GetNodeId(root, root_bus_id_, sizeof root_bus_id_)) root_bus_id_[0] = 0;
}

CPciRootBus::~CPciRootBus() {}

BOOL CPciRootBus::ReenumerateRoot() { return ReenumerateNode(""); }

BOOL CPciRootBus::ReenumerateBus(LPCSTR id) { return ReenumerateNode(id ? id : root_bus_id_); }

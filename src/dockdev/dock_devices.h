// The dock device engine's process-wide state and the routines the dock and undock runs call on it.
//
// The device objects are made and destroyed by the dock service's window thread; the two lists
// exist only between BuildDockDeviceLists and FreeDockDeviceLists. Everything is used by one thread
// at a time and holds no lock.
#pragma once

#include <windows.h>

class CDockDevList;
class CPciRootBus;

// This process's state (all null at first).
CDockDevList* DockDevList();
CPciRootBus* PciRootBus();
// PciDeviceIds: the dock's PCI functions; PortEntries: the dock's USB and IEEE 1394
// host-controller ports. Multi-strings, null outside BuildDockDeviceLists and FreeDockDeviceLists.
LPCSTR PciDeviceIds();
LPCSTR PortEntries();
// Each puts its object or list in place and returns the one it replaced, which is the caller's to
// delete or free.
CDockDevList* ReplaceDockDevList(CDockDevList* list);
CPciRootBus* ReplacePciRootBus(CPciRootBus* bus);
LPSTR ReplacePciDeviceIds(LPSTR ids);
LPSTR ReplacePortEntries(LPSTR entries);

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

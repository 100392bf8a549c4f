// The dock service's device classes: the objects that stop, take away and give back the docking
// station's devices for the dock and undock runs, and the process-wide state that holds them.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>

class CUsbPortDevices;
class C1394PortDevices;
class CLptDevices;
class CDockPciDevices;

struct DeviceClassState {
  CUsbPortDevices* usb_ports;
  C1394PortDevices* ieee1394_ports;
  CLptDevices* parallel;
  CDockPciDevices* dock_pci;
};

// This process's device class objects (all null at first).
DeviceClassState& DeviceClasses();

// The two settings of the snapshot the device classes read: whether the IEEE 1394 stop skips
// surprise-removal-OK devices, and whether the parallel port's devices take part in docking and
// undocking.
BOOL Enable1394CapCheck();
BOOL EnableLptControl();

// Waits 5000 ms, then makes each device class object that does not exist yet: the PCI root bus,
// the IEEE 1394 ports, the parallel port, the dock PCI functions and the USB ports. Returns 1.
BOOL CreateDeviceClasses();

// Loads the group label `id` of the dock service's string table into `buffer`.
void LoadGroupLabel(UINT id, LPSTR buffer, int size);
// Copies the description of `node` over `buffer` when it can be read; else leaves `buffer` alone.
class CCfgMgr;
void CopyDeviceDescription(CCfgMgr* cfg, DEVINST node, LPSTR buffer, int size);

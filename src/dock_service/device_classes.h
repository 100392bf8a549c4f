// The dock service's device classes: the objects that stop, take away and give back the docking
// station's devices for the dock and undock runs, and the process-wide state that holds them.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>

class CUsbPortDevices;
class C1394PortDevices;
class CLptDevices;
class CDockPciDevices;

// This process's device class objects (all null at first).
CUsbPortDevices* UsbPorts();
C1394PortDevices* Ieee1394Ports();
CLptDevices* ParallelPort();
CDockPciDevices* DockPciFunctions();
// Each puts its object in place and returns the one it replaced, which is the caller's to delete.
CUsbPortDevices* ReplaceUsbPorts(CUsbPortDevices* ports);
C1394PortDevices* ReplaceIeee1394Ports(C1394PortDevices* ports);
CLptDevices* ReplaceParallelPort(CLptDevices* parallel);
CDockPciDevices* ReplaceDockPciFunctions(CDockPciDevices* functions);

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

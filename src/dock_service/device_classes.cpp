#include "dock_service/device_classes.h"

#include "dock_service/dock_functions.h"
#include "dock_service/port_devices.h"
#include "dock_service/resource.h"
#include "dock_service/service_control.h"
#include "dock_service/session_processes.h"
#include "dock_service/settings.h"
#include "dockdev/dock_devices.h"
#include "dockdev/pci_root_bus.h"
#include "process_local.h"

#include <new>
#include <utility>

namespace {

struct DeviceClassState {
  CUsbPortDevices* usb_ports = NULL;
  C1394PortDevices* ieee1394_ports = NULL;
  CLptDevices* parallel = NULL;
  CDockPciDevices* dock_pci = NULL;
};

ProcessLocal<DeviceClassState> classes;

}  // namespace

CUsbPortDevices* UsbPorts() { return classes->usb_ports; }

C1394PortDevices* Ieee1394Ports() { return classes->ieee1394_ports; }

CLptDevices* ParallelPort() { return classes->parallel; }

CDockPciDevices* DockPciFunctions() { return classes->dock_pci; }

CUsbPortDevices* ReplaceUsbPorts(CUsbPortDevices* ports) { return std::exchange(classes->usb_ports, ports); }

C1394PortDevices* ReplaceIeee1394Ports(C1394PortDevices* ports) {
  return std::exchange(classes->ieee1394_ports, ports);
}

CLptDevices* ReplaceParallelPort(CLptDevices* parallel) { return std::exchange(classes->parallel, parallel); }

CDockPciDevices* ReplaceDockPciFunctions(CDockPciDevices* functions) {
  return std::exchange(classes->dock_pci, functions);
}

BOOL Enable1394CapCheck() { return Settings().enable_1394_cap_check; }

BOOL EnableLptControl() { return Settings().enable_lpt_control; }

namespace {

template <class T>
void CreateOnce(T* (*current)(), T* (*replace)(T*)) {
  if (!current()) replace(new (std::nothrow) T);
}

}  // namespace

BOOL CreateDeviceClasses() {
  Sleep(5000);
  CreateOnce(PciRootBus, ReplacePciRootBus);
  CreateOnce(Ieee1394Ports, ReplaceIeee1394Ports);
  CreateOnce(ParallelPort, ReplaceParallelPort);
  CreateOnce(DockPciFunctions, ReplaceDockPciFunctions);
  CreateOnce(UsbPorts, ReplaceUsbPorts);
  // Without its IEEE 1394 support driver the service cannot take the dock's ports down: it says so
  // and stops.
  C1394PortDevices* ieee1394_ports = Ieee1394Ports();
  if (ieee1394_ports && !ieee1394_ports->Open1394Driver()) {
    ShowSessionMessage(IDS_1394_DRIVER_NOT_RUNNING, NULL, MB_ICONHAND);
    StopServiceFromInside();
  }
  return TRUE;
}

void LoadGroupLabel(UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  LoadStringA(GetModuleHandleA(NULL), id, buffer, size);
}

void CopyDeviceDescription(CCfgMgr* cfg, DEVINST node, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return;
  LPSTR text = static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!text) return;
  ULONG length = static_cast<ULONG>(size);
  if (cfg->GetDevNodeProperty(node, CM_DRP_DEVICEDESC, NULL, text, &length, 0) == CR_SUCCESS) {
    text[size - 1] = 0;
    lstrcpynA(buffer, text, size);
  }
  HeapFree(GetProcessHeap(), 0, text);
}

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

namespace {

ProcessLocal<DeviceClassState> classes(DeviceClassState{NULL, NULL, NULL, NULL});

}  // namespace

DeviceClassState& DeviceClasses() { return classes.get(); }

BOOL Enable1394CapCheck() { return Settings().enable_1394_cap_check; }

BOOL EnableLptControl() { return Settings().enable_lpt_control; }

namespace {

template <class T>
void CreateOnce(T*& object) {
  if (!object) object = new (std::nothrow) T;
}

}  // namespace

BOOL CreateDeviceClasses() {
  Sleep(5000);
  DeviceClassState& objects = DeviceClasses();
  CreateOnce(DockDevices().pci_root_bus);
  CreateOnce(objects.ieee1394_ports);
  CreateOnce(objects.parallel);
  CreateOnce(objects.dock_pci);
  CreateOnce(objects.usb_ports);
  // Without its IEEE 1394 support driver the service cannot take the dock's ports down: it says so
  // and stops.
  if (objects.ieee1394_ports && !objects.ieee1394_ports->Open1394Driver()) {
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

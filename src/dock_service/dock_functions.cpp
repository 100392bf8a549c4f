#include "dock_service/dock_functions.h"

#include "dock_service/device_classes.h"
#include "dock_service/resource.h"
#include "dockdev/dock_devices.h"
#include "shared/os_class.h"

namespace {

const CHAR kRawPortPrefix[] = "LPTENUM\\MicrosoftRawPort";
const DWORD kPointingConfigChanged = 0xF244C;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CLptDevices

CLptDevices::CLptDevices() {
  port_id_[0] = 0;
  FindIdByPrefix("ACPI\\PNP040", port_id_);
}

CLptDevices::~CLptDevices() {}

BOOL CLptDevices::OnDocked(LPSTR, int) {
  if (port_id_[0]) ReenumerateNode(port_id_);
  return TRUE;
}

BOOL CLptDevices::WalkChildren(ChildAction action) {
  if (!port_id_[0]) return TRUE;
  DEVINST port = 0;
  if (!LocateNode(port_id_, &port)) return TRUE;
  DEVINST child = 0;
  if (GetChild(&child, port, 0) != CR_SUCCESS) return TRUE;
  for (;;) {
    CHAR id[kDeviceTextSize];
    if (!GetNodeId(child, id, sizeof id)) return FALSE;
    if (!TextBeginsWith(id, kRawPortPrefix)) {
      ULONG status = 0, problem = 0;
      if (GetDevNodeStatus(&status, &problem, child, 0) != CR_SUCCESS) return FALSE;
      if (problem == 0) {
        if (action == kRemove) {
          if (QueryAndRemoveNode(child) != CR_SUCCESS) return FALSE;
        } else {
          if (DisableDevNode(child, CM_DISABLE_UI_NOT_OK) != CR_SUCCESS) return FALSE;
          EnableDevNode(child, 0);
        }
      }
    }
    DEVINST next = 0;
    if (GetSibling(&next, child, 0) != CR_SUCCESS) return TRUE;
    child = next;
  }
}

BOOL CLptDevices::StopDevices(LPSTR, int) { return WalkChildren(kStop); }

BOOL CLptDevices::RemoveDevices(LPSTR, int) { return WalkChildren(kRemove); }

BOOL CLptDevices::FindWakeDevice(LPCSTR) { return FALSE; }

// ---------------------------------------------------------------------------------------------
// CDockPciDevices

CDockPciDevices::CDockPciDevices() {}

CDockPciDevices::~CDockPciDevices() {}

BOOL CDockPciDevices::EnableDevice(LPSTR message, int size, LPCSTR id) {
  if (OsClass() == OS_CLASS_OTHER) return TRUE;
  DEVINST node = 0;
  if (!LocateNode(id, &node)) return FALSE;
  if (EnableDevNode(node, 0) == CR_SUCCESS) return TRUE;
  CopyDeviceDescription(this, node, message, size);
  return FALSE;
}

BOOL CDockPciDevices::RemoveDevice(LPSTR message, int size, LPCSTR id) {
  if (OsClass() == OS_CLASS_OTHER) return TRUE;
  DEVINST node = 0;
  if (!LocateNode(id, &node)) return FALSE;
  if (QueryAndRemoveNode(node) == CR_SUCCESS && DisableDevNode(node, CM_DISABLE_HARDWARE) == CR_SUCCESS) return TRUE;
  CopyDeviceDescription(this, node, message, size);
  return FALSE;
}

BOOL CDockPciDevices::FindWakeDevice(LPCSTR id, LPCSTR list) {
  DEVINST node = 0, child = 0;
  if (!LocateNode(id, &node) || GetChild(&child, node, 0) != CR_SUCCESS) return FALSE;
  return SubtreeHasListedId(child, list);
}

// ---------------------------------------------------------------------------------------------
// Group operations

BOOL ProcessDockPciDevices(BOOL docking, LPSTR message, int size) {
  LoadGroupLabel(IDS_GROUP_DOCK_PCI, message, size);
  LPCSTR list = PciDeviceIds();
  if (!list) return TRUE;
  BOOL result = TRUE;
  for (LPCSTR entry = list; *entry; entry += lstrlenA(entry) + 1) {
    CDockPciDevices* functions = DockPciFunctions();
    BOOL one = FALSE;
    if (functions)
      one = docking ? functions->EnableDevice(message, size, entry) : functions->RemoveDevice(message, size, entry);
    result = result && one;
  }
  return result;
}

BOOL FindWakeDeviceBelowDockPci(LPCSTR list) {
  LPCSTR ids = PciDeviceIds();
  if (!ids) return FALSE;
  for (LPCSTR entry = ids; *entry; entry += lstrlenA(entry) + 1) {
    CDockPciDevices* functions = DockPciFunctions();
    if (!functions) break;
    const BOOL found = functions->FindWakeDevice(entry, list);
    if (found) return found;
  }
  return FALSE;
}

BOOL ProcessParallelDevices(BOOL docking, LPSTR message, int size) {
  LoadGroupLabel(IDS_GROUP_PARALLEL, message, size);
  CLptDevices* parallel = ParallelPort();
  if (!EnableLptControl() || !parallel) return TRUE;
  return docking ? parallel->OnDocked(message, size) : parallel->RemoveDevices(message, size);
}

BOOL NotifyConfigChanged() {
  if (OsClass() == OS_CLASS_OTHER) return FALSE;
  HANDLE device = CreateFileA("\\\\.\\LMOUSE", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, kPointingConfigChanged, NULL, 0, NULL, 0, &returned, NULL);
  CloseHandle(device);
  return ok;
}

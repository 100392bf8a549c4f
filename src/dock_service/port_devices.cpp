#include "dock_service/port_devices.h"

#include <usbioctl.h>

#include "dock_service/device_classes.h"
#include "dock_service/resource.h"
#include "dockdev/dock_devices.h"
#include "shared/os_class.h"

namespace {

// What a list request gives when it cannot be made (no library function or no driver).
const DWORD kListRequestFailed = 0x88000000;
const DWORD kEntryBytes = 8;

DWORD ParseHex(LPCSTR text) {
  DWORD value = 0;
  for (; *text; ++text) {
    CHAR c = *text;
    DWORD digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = value * 16 + digit;
  }
  return value;
}

DWORD ReadDword(const BYTE* block, DWORD offset) {
  DWORD value;
  CopyMemory(&value, block + offset, sizeof value);
  return value;
}

void WriteDword(BYTE* block, DWORD offset, DWORD value) { CopyMemory(block + offset, &value, sizeof value); }

HANDLE OpenForWrite(LPCSTR name) {
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CUsbPortDevices

CUsbPortDevices::CUsbPortDevices() {}

CUsbPortDevices::~CUsbPortDevices() {}

BOOL CUsbPortDevices::OnDocked(LPSTR, int, LPCSTR, LPCSTR) { return TRUE; }

// The name requests answer their full size in a probe first. The controller's and the root hub's
// names have the size at byte 0 and the name at byte 4 (6-byte probe); a hub port's driver key
// takes the connection index at byte 0, answers the size at byte 4 and the name at byte 8 (10-byte
// probe).
BOOL CUsbPortDevices::AskForName(HANDLE device, DWORD code, DWORD index, LPSTR out) {
  out[0] = 0;
  const BOOL indexed = code == IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME;
  const DWORD probe_size = indexed ? 10 : 6;
  const DWORD size_offset = indexed ? 4 : 0;
  const DWORD name_offset = indexed ? 8 : 4;
  BYTE probe[10] = {};
  if (indexed) WriteDword(probe, 0, index);
  DWORD returned = 0;
  if (!DeviceIoControl(device, code, indexed ? probe : NULL, indexed ? probe_size : 0, probe, probe_size, &returned,
                       NULL))
    return FALSE;
  const DWORD size = ReadDword(probe, size_offset);
  if (size <= probe_size) return FALSE;
  // Two spare zero bytes keep the wide name terminated whatever the device writes.
  BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size + sizeof(WCHAR)));
  if (!block) return FALSE;
  if (indexed) WriteDword(block, 0, index);
  BOOL ok = DeviceIoControl(device, code, block, size, block, size, &returned, NULL);
  if (ok) {
    const LPCWSTR name = reinterpret_cast<LPCWSTR>(block + name_offset);
    ok = WideCharToMultiByte(CP_ACP, 0, name, -1, out, kDeviceTextSize, NULL, NULL) > 0;
    out[kDeviceTextSize - 1] = 0;
  }
  HeapFree(GetProcessHeap(), 0, block);
  return ok;
}

BOOL CUsbPortDevices::FindPortDevice(LPCSTR controller_id, LPCSTR port, DEVINST* node) {
  *node = 0;
  const DWORD index = ParseHex(port);
  BOOL found = FALSE;
  for (int n = 0;; ++n) {
    CHAR name[32];
    wsprintfA(name, "\\\\.\\HCD%d", n);
    HANDLE controller = OpenForWrite(name);
    if (controller == INVALID_HANDLE_VALUE) break;
    CHAR key[kDeviceTextSize];
    if (AskForName(controller, IOCTL_GET_HCD_DRIVERKEY_NAME, 0, key) && NodeHasDriverKey(controller_id, key)) {
      CHAR hub_name[kDeviceTextSize];
      if (AskForName(controller, IOCTL_USB_GET_ROOT_HUB_NAME, 0, hub_name)) {
        CHAR hub_path[kDeviceTextSize + 4] = "\\\\.\\";
        lstrcpynA(hub_path + 4, hub_name, kDeviceTextSize);
        HANDLE hub = OpenForWrite(hub_path);
        if (hub != INVALID_HANDLE_VALUE) {
          BYTE info[kUsbConnectionInfoSize] = {};
          WriteDword(info, 0, index);
          DWORD returned = 0;
          CHAR port_key[kDeviceTextSize];
          BOOL connected = DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, info, sizeof info, info,
                                           sizeof info, &returned, NULL) &&
                           ReadDword(info, kUsbConnectionStatusOffset) == kUsbDeviceConnected;
          BOOL named = connected && AskForName(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, index, port_key);
          CloseHandle(hub);
          if (named) found = FindNodeByDriverKey(port_key, node);
        }
      }
    }
    CloseHandle(controller);
  }
  if (!found) *node = 0;
  return found;
}

BOOL CUsbPortDevices::ApplyToNode(NodeAction action, DEVINST node) {
  if (OsClass() == OS_CLASS_OTHER) return FALSE;
  ULONG status = 0, problem = 0;
  if (GetDevNodeStatus(&status, &problem, node, 0) != CR_SUCCESS) return FALSE;
  if (action == kRestore) {
    if (problem != CM_PROB_DISABLED) return TRUE;
    CHAR id[kDeviceTextSize];
    ULONG flags = 0;
    if (!GetNodeId(node, id, sizeof id) || !GetProfileFlags(id, &flags) || flags != 0) return TRUE;
    return EnableDevNode(node, 0) == CR_SUCCESS;
  }
  if (problem != 0) return TRUE;
  ULONG capabilities = 0, length = sizeof capabilities;
  if (GetDevNodeProperty(node, CM_DRP_CAPABILITIES, NULL, &capabilities, &length, 0) != CR_SUCCESS) return FALSE;
  if ((capabilities & CM_DEVCAP_SURPRISEREMOVALOK) || !(capabilities & CM_DEVCAP_REMOVABLE)) return TRUE;
  if (action == kStop) return DisableDevNode(node, CM_DISABLE_UI_NOT_OK) == CR_SUCCESS;
  return RequestNodeEject(node) == CR_SUCCESS;
}

BOOL CUsbPortDevices::WalkPort(NodeAction action, DEVINST node, int depth, LPSTR message, int size) {
  if (!ApplyToNode(action, node)) {
    CopyDeviceDescription(this, node, message, size);
    return FALSE;
  }
  BOOL result = TRUE;
  DEVINST child = 0;
  if (GetChild(&child, node, 0) == CR_SUCCESS) result = WalkPort(action, child, depth + 1, message, size);
  if (depth != 1 && result) {
    DEVINST sibling = 0;
    if (GetSibling(&sibling, node, 0) == CR_SUCCESS) result = WalkPort(action, sibling, depth, message, size) && result;
  }
  return result;
}

BOOL CUsbPortDevices::RunOnPort(NodeAction action, LPSTR message, int size, LPCSTR controller_id, LPCSTR port) {
  DEVINST device = 0;
  if (!FindPortDevice(controller_id, port, &device)) return TRUE;
  return WalkPort(action, device, 1, message, size);
}

BOOL CUsbPortDevices::StopDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) {
  return RunOnPort(kStop, message, size, controller_id, port);
}

BOOL CUsbPortDevices::RemoveDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) {
  return RunOnPort(kRemove, message, size, controller_id, port);
}

BOOL CUsbPortDevices::RestoreDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) {
  return RunOnPort(kRestore, message, size, controller_id, port);
}

BOOL CUsbPortDevices::FindWakeDevice(LPCSTR controller_id, LPCSTR port, LPCSTR list) {
  DEVINST device = 0;
  if (!FindPortDevice(controller_id, port, &device)) return FALSE;
  return SubtreeHasListedId(device, list);
}

// ---------------------------------------------------------------------------------------------
// C1394PortDevices

C1394PortDevices::C1394PortDevices() : library_(NULL), driver_(NULL), get_list_(NULL), free_list_(NULL) {
  library_ = LoadLibraryA("QXEI3E.dll");
  if (library_) {
    get_list_ = reinterpret_cast<GetListFunction>(GetProcAddress(library_, "GetRemove1394DeviceList"));
    free_list_ = reinterpret_cast<FreeListFunction>(GetProcAddress(library_, "Free1394DeviceList"));
  }
}

C1394PortDevices::~C1394PortDevices() {
  if (library_) FreeLibrary(library_);
}

BOOL C1394PortDevices::Open1394Driver() {
  if (driver_) return TRUE;
  HANDLE handle = CreateFileA("\\\\.\\QXEI3E", 0, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (handle == INVALID_HANDLE_VALUE) return FALSE;
  driver_ = handle;
  return TRUE;
}

BOOL C1394PortDevices::Close1394Driver() {
  if (driver_) CloseHandle(driver_);
  driver_ = NULL;
  return TRUE;
}

DWORD C1394PortDevices::RequestList(DEVINST controller, DWORD port, void** list, DWORD* count) {
  *list = NULL;
  *count = 0;
  if (!get_list_ || !driver_) return kListRequestFailed;
  return get_list_(driver_, controller, port, list, count);
}

void C1394PortDevices::ReleaseList(void* list, DWORD count) {
  if (free_list_) free_list_(list, count);
}

DEVINST C1394PortDevices::EntryNode(const void* list, DWORD index) {
  return ReadDword(static_cast<const BYTE*>(list), index * kEntryBytes);
}

int C1394PortDevices::OpenPortList(LPCSTR controller_id, LPCSTR port, void** list, DWORD* count) {
  DEVINST controller = 0;
  if (!LocateNode(controller_id, &controller)) return PORT_LIST_NO_CONTROLLER;
  if (RequestList(controller, ParseHex(port), list, count) != 0) {
    ReleaseList(NULL, 0);
    return PORT_LIST_FAILED;
  }
  return PORT_LIST_OPEN;
}

BOOL C1394PortDevices::OnDocked(LPSTR, int, LPCSTR, LPCSTR) { return TRUE; }

BOOL C1394PortDevices::StopDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) {
  void* list = NULL;
  DWORD count = 0;
  const int opened = OpenPortList(controller_id, port, &list, &count);
  if (opened != PORT_LIST_OPEN) return opened == PORT_LIST_NO_CONTROLLER;
  BOOL result = TRUE;
  for (DWORD i = 0; list && i < count && OsClass() != OS_CLASS_OTHER; ++i) {
    const DEVINST node = EntryNode(list, i);
    ULONG status = 0, problem = 0;
    if (GetDevNodeStatus(&status, &problem, node, 0) != CR_SUCCESS || problem != 0) continue;
    if (Enable1394CapCheck()) {
      ULONG capabilities = 0, length = sizeof capabilities;
      if (GetDevNodeProperty(node, CM_DRP_CAPABILITIES, NULL, &capabilities, &length, 0) == CR_SUCCESS &&
          (capabilities & CM_DEVCAP_SURPRISEREMOVALOK))
        continue;
    }
    if (DisableDevNode(node, CM_DISABLE_UI_NOT_OK) != CR_SUCCESS) {
      result = FALSE;
      CopyDeviceDescription(this, node, message, size);
    }
  }
  ReleaseList(list, count);
  return result;
}

BOOL C1394PortDevices::RemoveDevices(LPSTR, int, LPCSTR controller_id, LPCSTR port) {
  void* list = NULL;
  DWORD count = 0;
  const int opened = OpenPortList(controller_id, port, &list, &count);
  if (opened != PORT_LIST_OPEN) return opened == PORT_LIST_NO_CONTROLLER;
  ReleaseList(list, count);
  return TRUE;
}

BOOL C1394PortDevices::RestoreDevices(LPSTR, int, LPCSTR controller_id, LPCSTR port) {
  if (OsClass() == OS_CLASS_OTHER) return TRUE;
  void* list = NULL;
  DWORD count = 0;
  const int opened = OpenPortList(controller_id, port, &list, &count);
  if (opened != PORT_LIST_OPEN) return opened == PORT_LIST_NO_CONTROLLER;
  for (DWORD i = 0; list && i < count; ++i) {
    const DEVINST node = EntryNode(list, i);
    ULONG status = 0, problem = 0, flags = 0;
    CHAR id[kDeviceTextSize];
    if (GetDevNodeStatus(&status, &problem, node, 0) == CR_SUCCESS && problem == CM_PROB_DISABLED &&
        GetNodeId(node, id, sizeof id) && GetProfileFlags(id, &flags) && flags == 0)
      EnableDevNode(node, 0);
  }
  ReleaseList(list, count);
  return TRUE;
}

BOOL C1394PortDevices::FindWakeDevice(LPCSTR, LPCSTR, LPCSTR) { return FALSE; }

// ---------------------------------------------------------------------------------------------
// Group operations

namespace {

enum PortOperation { kStopPorts, kEjectPorts, kRestorePorts, kFindWake };

// Splits `entry` at its last comma into zero-filled buffers; 0 when it has no comma.
BOOL SplitPortEntry(LPCSTR entry, LPSTR controller_id, LPSTR port) {
  ZeroMemory(controller_id, kDeviceTextSize);
  ZeroMemory(port, kDeviceTextSize);
  LPCSTR comma = NULL;
  for (LPCSTR c = entry; *c; ++c)
    if (*c == ',') comma = c;
  if (!comma) return FALSE;
  int head = static_cast<int>(comma - entry);
  if (head > static_cast<int>(kDeviceTextSize) - 1) head = kDeviceTextSize - 1;
  CopyMemory(controller_id, entry, head);
  lstrcpynA(port, comma + 1, kDeviceTextSize);
  return TRUE;
}

// The port class that serves controllers of `kind`, or null when none does.
CPortDevices* PortsOfKind(int kind) {
  if (kind == CONTROLLER_USB) return UsbPorts();
  if (kind == CONTROLLER_1394) return Ieee1394Ports();
  return NULL;
}

BOOL RunOnPort(CPortDevices* ports, PortOperation operation, LPSTR message, int size, LPCSTR controller_id,
               LPCSTR port, LPCSTR wake_list) {
  switch (operation) {
    case kStopPorts: return ports->StopDevices(message, size, controller_id, port);
    case kEjectPorts: return ports->RemoveDevices(message, size, controller_id, port);
    case kRestorePorts: return ports->RestoreDevices(message, size, controller_id, port);
    default: return ports->FindWakeDevice(controller_id, port, wake_list);
  }
}

// Runs `operation` on every port entry; stops early where the operation says. The USB port class
// tells the controllers' kinds apart, so without it no port is looked at.
BOOL RunOverPorts(PortOperation operation, LPSTR message, int size, LPCSTR wake_list) {
  LPCSTR list = PortEntries();
  CUsbPortDevices* usb_ports = UsbPorts();
  BOOL result = operation == kFindWake ? FALSE : TRUE;
  if (!list) return result;
  for (LPCSTR entry = list; *entry; entry += lstrlenA(entry) + 1) {
    CHAR controller_id[kDeviceTextSize], port[kDeviceTextSize];
    if (!SplitPortEntry(entry, controller_id, port) || !usb_ports) continue;
    CPortDevices* ports = PortsOfKind(usb_ports->GetControllerKind(controller_id));
    if (!ports) continue;
    const BOOL one = RunOnPort(ports, operation, message, size, controller_id, port, wake_list);
    if (operation == kFindWake) {
      if (one) return one;
    } else if (!one) {
      result = FALSE;
      if (operation != kEjectPorts) return FALSE;
    }
  }
  return result;
}

}  // namespace

BOOL StopPortDevices(LPSTR message, int size) {
  LoadGroupLabel(IDS_GROUP_PORTS, message, size);
  return RunOverPorts(kStopPorts, message, size, NULL);
}

BOOL EjectPortDevices(BOOL docking, LPSTR message, int size) {
  LoadGroupLabel(IDS_GROUP_PORTS, message, size);
  if (docking) return TRUE;
  return RunOverPorts(kEjectPorts, message, size, NULL);
}

BOOL RestorePortDevices(LPSTR message, int size) {
  LoadGroupLabel(IDS_GROUP_PORTS, message, size);
  return RunOverPorts(kRestorePorts, message, size, NULL);
}

BOOL FindWakeDeviceOnPorts(LPCSTR list) { return RunOverPorts(kFindWake, NULL, 0, list); }

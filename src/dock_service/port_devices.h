// The port device classes: the devices plugged into one of the docking station's USB or IEEE 1394
// ports, stopped and taken away before the notebook leaves the dock and given back when the undock
// does not happen, and the group operations that run them over the dock's port entries.
//
// A port entry is "<host controller id>,<port in hexadecimal>"; the port text given to the
// operations is the part after the comma. Operations return 1 for success and 0 for failure, and
// leave the failing device's description in the caller's message buffer.
#pragma once

#include <windows.h>

#include "dockdev/cfg_mgr.h"

// Connection information buffer of a USB hub request: room for 30 pipe descriptions.
const DWORD kUsbConnectionInfoSize = 365;
// Where the connection status lies in that buffer, and the status of a connected device.
const DWORD kUsbConnectionStatusOffset = 31;
const DWORD kUsbDeviceConnected = 1;

// What the group operations ask of the devices behind one port, whatever its bus.
class CPortDevices : public CCfgMgr {
 public:
  virtual BOOL OnDocked(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) = 0;
  virtual BOOL StopDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) = 0;
  virtual BOOL RemoveDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) = 0;
  virtual BOOL RestoreDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) = 0;
  // Nonzero when a device behind the port begins an entry of the multi-string `list`.
  virtual BOOL FindWakeDevice(LPCSTR controller_id, LPCSTR port, LPCSTR list) = 0;
};

class CUsbPortDevices : public CPortDevices {
 public:
  CUsbPortDevices();
  ~CUsbPortDevices() override;

  BOOL OnDocked(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  BOOL StopDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  BOOL RemoveDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  BOOL RestoreDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  // Looks through the port's subtree and the hub's later ports.
  BOOL FindWakeDevice(LPCSTR controller_id, LPCSTR port, LPCSTR list) override;

  // The device node plugged into `port` of the host controller `controller_id`; 1 when found.
  BOOL FindPortDevice(LPCSTR controller_id, LPCSTR port, DEVINST* node);

 private:
  enum NodeAction { kStop, kRemove, kRestore };
  // 1 when the action succeeded or the node was skipped.
  BOOL ApplyToNode(NodeAction action, DEVINST node);
  BOOL WalkPort(NodeAction action, DEVINST node, int depth, LPSTR message, int size);
  BOOL RunOnPort(NodeAction action, LPSTR message, int size, LPCSTR controller_id, LPCSTR port);
  // Asks the hub or controller `device` for a name whose size comes first in a probe.
  BOOL AskForName(HANDLE device, DWORD code, DWORD index, LPSTR out);
};

class C1394PortDevices : public CPortDevices {
 public:
  C1394PortDevices();
  ~C1394PortDevices() override;

  BOOL OnDocked(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  BOOL StopDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  BOOL RemoveDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  BOOL RestoreDevices(LPSTR message, int size, LPCSTR controller_id, LPCSTR port) override;
  // Never finds one: the wake check does not look behind the IEEE 1394 ports.
  BOOL FindWakeDevice(LPCSTR controller_id, LPCSTR port, LPCSTR list) override;

  // Opens the support driver's device; 1 when it is open.
  BOOL Open1394Driver();
  BOOL Close1394Driver();

 private:
  typedef DWORD(WINAPI* GetListFunction)(HANDLE driver, DWORD controller, DWORD port, void** list, DWORD* count);
  typedef DWORD(WINAPI* FreeListFunction)(void* list, DWORD count);

  // The device nodes behind the port; 0 when the request fails. The caller gives the list back.
  DWORD RequestList(DEVINST controller, DWORD port, void** list, DWORD* count);
  void ReleaseList(void* list, DWORD count);
  // The list of the port on the controller `controller_id`: PORT_LIST_OPEN with it in *list and
  // *count (given back with ReleaseList), PORT_LIST_NO_CONTROLLER when the controller is not in
  // the tree (nothing to do), PORT_LIST_FAILED when the request failed.
  enum { PORT_LIST_FAILED, PORT_LIST_NO_CONTROLLER, PORT_LIST_OPEN };
  int OpenPortList(LPCSTR controller_id, LPCSTR port, void** list, DWORD* count);
  static DEVINST EntryNode(const void* list, DWORD index);

  HMODULE library_;
  HANDLE driver_;
  GetListFunction get_list_;
  FreeListFunction free_list_;
};

// The group operations over PortEntries; each loads the label "USB or IEEE1394 devices" first.
BOOL StopPortDevices(LPSTR message, int size);
BOOL EjectPortDevices(BOOL docking, LPSTR message, int size);
BOOL RestorePortDevices(LPSTR message, int size);
BOOL FindWakeDeviceOnPorts(LPCSTR list);

// The parallel port's devices and the docking station's own PCI functions: the objects that act on
// them for the dock and undock runs, their group operations, and the notification sent after a
// dock or undock. Operations return 1 for success and 0 for failure.
#pragma once

#include <windows.h>

#include "dockdev/cfg_mgr.h"

// The devices behind the notebook's parallel port ("ACPI\PNP040..."), its raw-port child left alone.
class CLptDevices : public CCfgMgr {
 public:
  CLptDevices();
  ~CLptDevices() override;

  // Re-enumerates the port; 1.
  virtual BOOL OnDocked(LPSTR message, int size);
  // Disables and enables again each problem-free child.
  virtual BOOL StopDevices(LPSTR message, int size);
  // Queries and removes each problem-free child.
  virtual BOOL RemoveDevices(LPSTR message, int size);
  virtual BOOL FindWakeDevice(LPCSTR list);

  LPCSTR PortId() const { return port_id_; }

 private:
  enum ChildAction { kStop, kRemove };
  BOOL WalkChildren(ChildAction action);

  CHAR port_id_[kDeviceTextSize];
};

// The dock's PCI functions, one device id per call.
class CDockPciDevices : public CCfgMgr {
 public:
  CDockPciDevices();
  ~CDockPciDevices() override;

  virtual BOOL EnableDevice(LPSTR message, int size, LPCSTR id);
  virtual BOOL RemoveDevice(LPSTR message, int size, LPCSTR id);
  // Nonzero when a node below the function begins an entry of the multi-string `list`.
  virtual BOOL FindWakeDevice(LPCSTR id, LPCSTR list);
};

// Enables (docking) or removes (undocking) every dock PCI function; label "Xelic100 devices".
BOOL ProcessDockPciDevices(BOOL docking, LPSTR message, int size);
BOOL FindWakeDeviceBelowDockPci(LPCSTR list);
// Re-enumerates (docking) or removes (undocking) the parallel port's devices when EnableLPTControl
// is on; label "Parallel port devices".
BOOL ProcessParallelDevices(BOOL docking, LPSTR message, int size);
// Tells the pointing-device driver that the configuration changed; 1 when it took the request.
BOOL NotifyConfigChanged();

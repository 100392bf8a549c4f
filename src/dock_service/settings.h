// The dock service's settings: REG_DWORD values under its "Parameter" key, which the settings
// applet, the notice dialogs and the service itself write.
//
// The service works from a snapshot that it reloads on request; LogonStatus and
// WarningBatteryPercent are read from the registry at every use. A missing key or value is never an
// error: each reader falls back to the service's default (off, mode 0, 10 %).
#pragma once

#include <windows.h>

struct ServiceSettings {
  BOOL enable_warm_undock_service;  // each BOOL is TRUE only when the stored value is exactly 1
  BOOL enable_wake_on_check;
  DWORD eject_and_sleep_mode;       // raw: 0 off, 1 standby, 2 hibernate, other = eject only
  BOOL enable_lpt_control;
  BOOL notify_undock_complete;
  BOOL notify_dock_when_dc;
  BOOL enable_1394_cap_check;
};

// This process's snapshot (all off until the first ReloadSettings).
ServiceSettings& Settings();

// Reads the seven snapshot values, one open-query-close each. Returns 1.
BOOL ReloadSettings();

// 1 while a user is logged on at the console, else 0.
DWORD ReadLogonStatus();
// Writes 1 when `status` is 1, else 0; whether the write succeeded.
BOOL WriteLogonStatus(DWORD status);

// The battery level in percent below which an eject is refused (10 when absent; 0 = no check).
DWORD ReadWarningBatteryPercent();

// Selector 0 writes NotifyUndockComplete, 1 NotifyDockWhenDC; another selector writes nothing.
#define NOTIFY_UNDOCK_COMPLETE 0
#define NOTIFY_DOCK_WHEN_DC 1
BOOL WriteNotifySetting(DWORD selector, DWORD value);

// Whether the settings key can be opened for writing.
BOOL CanWriteSettings();

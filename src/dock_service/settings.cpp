/*
 * Reads and writes DWORD values under one HKEY_LOCAL_MACHINE key, opening and closing it around
 * each access so that no handle outlives a call. ReloadSettings fills the snapshot that Settings()
 * hands out by reference. The writers touch the registry alone, so a written value reaches the
 * snapshot only with the next reload. A failed read becomes a fallback value, a failed write
 * FALSE.
 */
#include "dock_service/settings.h"

#include "process_local.h"
#include "shared/names.h"

namespace {

ProcessLocal<ServiceSettings> snapshot(ServiceSettings{FALSE, FALSE, 0, FALSE, FALSE, FALSE, FALSE});

#define DEFAULT_WARNING_BATTERY_PERCENT 10

// One open-query-close; `fallback` when the key or the value cannot be read. The type is not
// checked: four bytes are four bytes.
DWORD ReadValue(LPCSTR name, DWORD fallback) {
  HKEY key = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QXESRV_PARAMETER_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG status = RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // Both tests are needed: a value longer than four bytes fails with ERROR_MORE_DATA, while a
  // shorter one succeeds and shows only in `size`.
  return status == ERROR_SUCCESS && size == sizeof value ? value : fallback;
}

BOOL IsExactlyOne(LPCSTR name) { return ReadValue(name, 0) == 1; }

BOOL WriteValue(LPCSTR name, DWORD value) {
  HKEY key = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QXESRV_PARAMETER_KEY, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return FALSE;
  const LONG status = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace

ServiceSettings& Settings() { return snapshot.get(); }

// Overwrites the snapshot in place, field by field, so a reference taken earlier sees the new
// values. A value that has become unreadable drops to its default instead of keeping its last
// reading.
BOOL ReloadSettings() {
  ServiceSettings& settings = Settings();
  settings.enable_warm_undock_service = IsExactlyOne(QXE_VALUE_ENABLE_WARM_UNDOCK);
  settings.enable_wake_on_check = IsExactlyOne(QXE_VALUE_ENABLE_WAKE_ON_CHECK);
  settings.eject_and_sleep_mode = ReadValue(QXE_VALUE_EJECT_AND_SLEEP_MODE, 0);
  settings.enable_lpt_control = IsExactlyOne(QXE_VALUE_ENABLE_LPT_CONTROL);
  settings.notify_undock_complete = IsExactlyOne(QXE_VALUE_NOTIFY_UNDOCK_COMPLETE);
  settings.notify_dock_when_dc = IsExactlyOne(QXE_VALUE_NOTIFY_DOCK_WHEN_DC);
  settings.enable_1394_cap_check = IsExactlyOne(QXE_VALUE_ENABLE_1394_CAP_CHECK);
  return TRUE;
}

DWORD ReadLogonStatus() { return IsExactlyOne(QXE_VALUE_LOGON_STATUS) ? 1 : 0; }

BOOL WriteLogonStatus(DWORD status) { return WriteValue(QXE_VALUE_LOGON_STATUS, status == 1 ? 1 : 0); }

DWORD ReadWarningBatteryPercent() {
  return ReadValue(QXE_VALUE_WARNING_BATTERY_PERCENT, DEFAULT_WARNING_BATTERY_PERCENT);
}

BOOL WriteNotifySetting(DWORD selector, DWORD value) {
  if (selector == NOTIFY_UNDOCK_COMPLETE) return WriteValue(QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, value);
  if (selector == NOTIFY_DOCK_WHEN_DC) return WriteValue(QXE_VALUE_NOTIFY_DOCK_WHEN_DC, value);
  return FALSE;
}

// Asks for the same KEY_WRITE access as WriteValue, so the answer reflects what a write would meet
// now, without changing anything.
BOOL CanWriteSettings() {
  HKEY key = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QXESRV_PARAMETER_KEY, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(key);
  return TRUE;
}

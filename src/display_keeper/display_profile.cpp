#include "display_keeper/display_profile.h"

#include <string.h>

#include "shared/everyone_descriptor.h"
#include "shared/os_class.h"

namespace {

const DWORD kDeviceDisplayFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
const DWORD kDetachFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
const DWORD kDesktopNameSize = 260;

// Adapters and, below each, its monitors, in the order the display functions number them.
class DisplayWalk {
 public:
  DisplayWalk() : next_adapter_(0), next_monitor_(0) {}

  BOOL NextAdapter() {
    next_monitor_ = 0;
    return Enumerate(NULL, next_adapter_++, &adapter);
  }
  BOOL NextMonitor() { return Enumerate(adapter.DeviceName, next_monitor_++, &monitor); }

  BOOL AdapterAttached() const { return (adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0; }
  BOOL MonitorActive() const { return (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE) != 0; }
  void ValueName(LPSTR name) const { ProfileValueName(adapter.DeviceName, monitor.DeviceID, name, PROFILE_VALUE_NAME_SIZE); }

  DISPLAY_DEVICEA adapter;
  DISPLAY_DEVICEA monitor;

 private:
  static BOOL Enumerate(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out) {
    ZeroMemory(out, sizeof *out);
    out->cb = sizeof *out;
    return EnumDisplayDevicesA(device, index, out, 0);
  }

  DWORD next_adapter_;
  DWORD next_monitor_;
};

// The mode the adapter returns to, as its registry settings keep it.
BOOL ReadRegistryMode(LPCSTR adapter, DEVMODEA* mode) {
  ZeroMemory(mode, sizeof *mode);
  mode->dmSize = sizeof *mode;
  mode->dmDriverExtra = 0;
  return EnumDisplaySettingsA(adapter, ENUM_REGISTRY_SETTINGS, mode);
}

// On Windows XP the active monitors are saved and cleared; elsewhere none.
BOOL TakesPart(const DisplayWalk& walk) { return OsClass() == OS_CLASS_XP && walk.MonitorActive(); }

BOOL SameMode(const DEVMODEA& a, const DEVMODEA& b) {
  return a.dmDisplayFrequency == b.dmDisplayFrequency && a.dmBitsPerPel == b.dmBitsPerPel &&
         a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight;
}

void ResetModeHeader(DEVMODEA* mode, DWORD fields) {
  mode->dmSize = sizeof *mode;
  mode->dmDriverExtra = 0;
  mode->dmFields = fields;
}

// A refused mode change while the log-on desktop takes the input is expected: the driver may not
// change modes for it. Only a desktop that can be opened and named other than "Winlogon" counts as
// another desktop.
BOOL LogonDesktopHidden() {
  HDESK desktop = OpenInputDesktop(0, FALSE, READ_CONTROL);
  if (!desktop) return FALSE;
  CHAR name[kDesktopNameSize];
  ZeroMemory(name, sizeof name);
  DWORD needed = 0;
  const BOOL named = GetUserObjectInformationA(desktop, UOI_NAME, name, sizeof name - 1, &needed);
  CloseDesktop(desktop);
  return named && lstrcmpiA(name, "Winlogon") != 0;
}

}  // namespace

void ProfileValueName(LPCSTR adapter, LPCSTR monitor_id, LPSTR name, DWORD size) {
  if (size == 0) return;
  DWORD length = 0;
  const LPCSTR parts[3] = {adapter, ":", monitor_id};
  for (LPCSTR part : parts)
    for (LPCSTR c = part; *c && length + 1 < size; ++c) name[length++] = *c == '\\' ? '_' : *c;
  name[length] = '\0';
}

BOOL ReadModeRecord(HKEY key, LPCSTR name, ModeRecord* record) {
  ModeRecord read;
  DWORD type = REG_NONE;
  DWORD size = sizeof read;
  if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(&read), &size) != ERROR_SUCCESS) return FALSE;
  // A value of any other type or size is not one of ours: using it as a mode would read past
  // what was stored.
  if (type != REG_BINARY || size != MODE_RECORD_SIZE) return FALSE;
  *record = read;
  return TRUE;
}

CDisplayProfile::CDisplayProfile(CDockLibrary* dock)
    : dock_(dock), busy_event_(CreateEventA(NULL, TRUE, TRUE, PROFILE_BUSY_EVENT)) {
  ZeroMemory(&captured, sizeof captured);
}

CDisplayProfile::~CDisplayProfile() {
  if (busy_event_) CloseHandle(busy_event_);
  busy_event_ = NULL;
}

BOOL CDisplayProfile::OpenProfileKey(BOOL docked, REGSAM access, HKEY* key) {
  CHAR name[32];
  if (docked) {
    DWORD dock_id = 0;
    DWORD serial_number = 0;
    if (!dock_ || dock_->GetDockID(&dock_id) != 0 || dock_->GetSerialNo(&serial_number) != 0) return FALSE;
    wsprintfA(name, PROFILE_DOCKED_KEY_FORMAT, dock_id, serial_number);
  } else {
    lstrcpynA(name, PROFILE_UNDOCKED_KEY, sizeof name);
  }
  HKEY root = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PROFILE_ROOT_KEY, 0, KEY_READ, &root) != ERROR_SUCCESS) return FALSE;
  EveryoneDescriptor descriptor;
  LONG result = ERROR_NOT_ENOUGH_MEMORY;
  if (BuildEveryoneDescriptor(&descriptor)) {
    DWORD disposition = 0;
    result = RegCreateKeyExA(root, name, 0, NULL, REG_OPTION_NON_VOLATILE, access, &descriptor.attributes, key,
                             &disposition);
    FreeEveryoneDescriptor(&descriptor);
  }
  RegCloseKey(root);
  return result == ERROR_SUCCESS;
}

BOOL CDisplayProfile::ReadRecord(BOOL docked, LPCSTR name, ModeRecord* record) {
  HKEY key = NULL;
  if (!OpenProfileKey(docked, KEY_READ, &key)) return FALSE;
  const BOOL read = ReadModeRecord(key, name, record);
  RegCloseKey(key);
  return read;
}

BOOL CDisplayProfile::WriteRecord(BOOL docked, LPCSTR name, const ModeRecord& record) {
  HKEY key = NULL;
  if (!OpenProfileKey(docked, KEY_WRITE, &key)) return FALSE;
  const LONG result =
      RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), MODE_RECORD_SIZE);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

void CDisplayProfile::DeleteRecord(BOOL docked, LPCSTR name) {
  HKEY key = NULL;
  if (!OpenProfileKey(docked, KEY_WRITE, &key)) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

BOOL CDisplayProfile::Save(BOOL docked) {
  Clear(docked);
  BOOL result = TRUE;
  DisplayWalk walk;
  while (walk.NextAdapter()) {
    while (walk.NextMonitor()) {
      CHAR name[PROFILE_VALUE_NAME_SIZE];
      walk.ValueName(name);
      ModeRecord record;
      if (TakesPart(walk)) {
        if (!ReadRegistryMode(walk.adapter.DeviceName, &record.mode)) {
          result = FALSE;
          continue;
        }
      } else if (!ReadRecord(docked, name, &record)) {
        continue;
      }
      // A monitor that does not take part keeps its stored mode; only the flag follows the adapter.
      record.attached = walk.AdapterAttached() ? 1 : 0;
      WriteRecord(docked, name, record);
    }
  }
  return result;
}

BOOL CDisplayProfile::Clear(BOOL docked) {
  DisplayWalk walk;
  while (walk.NextAdapter()) {
    while (walk.NextMonitor()) {
      if (!TakesPart(walk)) continue;
      CHAR name[PROFILE_VALUE_NAME_SIZE];
      walk.ValueName(name);
      DeleteRecord(docked, name);
    }
  }
  return TRUE;
}

BOOL CDisplayProfile::Apply(BOOL docked) {
  if (busy_event_) ResetEvent(busy_event_);
  AttachPass(docked);
  const BOOL result = ModeCheck(docked);
  if (busy_event_) SetEvent(busy_event_);
  return result;
}

BOOL CDisplayProfile::IsBusy() { return busy_event_ && WaitForSingleObject(busy_event_, 0) == WAIT_TIMEOUT; }

BOOL CDisplayProfile::Capture(CapturedMonitor* record) {
  BOOL result = TRUE;
  BOOL any_adapter = FALSE;
  BOOL last_read = FALSE;
  DWORD active = 0;
  CapturedMonitor found;
  ZeroMemory(&found, sizeof found);
  DisplayWalk walk;
  while (walk.NextAdapter()) {
    any_adapter = TRUE;
    while (walk.NextMonitor()) {
      if (!walk.MonitorActive()) continue;
      ++active;
      DEVMODEA mode;
      last_read = ReadRegistryMode(walk.adapter.DeviceName, &mode);
      if (!last_read) {
        result = FALSE;
        continue;
      }
      found.monitor = walk.monitor;
      found.mode = mode;
    }
  }
  if (!any_adapter || active != 1 || !last_read) return FALSE;
  *record = found;
  return result;
}

BOOL CDisplayProfile::AttachPass(BOOL docked) {
  BOOL result = TRUE;
  DWORD pending = 0;
  DisplayWalk walk;
  while (walk.NextAdapter()) {
    while (walk.NextMonitor()) {
      CHAR name[PROFILE_VALUE_NAME_SIZE];
      walk.ValueName(name);
      ModeRecord record;
      if (!ReadRecord(docked, name, &record)) continue;
      ResetModeHeader(&record.mode, 0);
      if (!AttachChangeNeeded(record, walk.adapter)) continue;
      PrepareAttachChange(&record, walk.adapter);
      const LONG changed = ChangeDisplaySettingsExA(walk.adapter.DeviceName, &record.mode, NULL,
                                                    CDS_UPDATEREGISTRY | CDS_NORESET, NULL);
      if (changed == DISP_CHANGE_SUCCESSFUL)
        ++pending;
      else
        result = FALSE;
    }
  }
  // The pending changes take effect together, so the desktop is re-arranged once.
  if (pending) ChangeDisplaySettingsA(NULL, 0);
  return result;
}

BOOL CDisplayProfile::AttachChangeNeeded(const ModeRecord& record, const DISPLAY_DEVICEA& adapter) {
  const BOOL attached = (adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
  return (record.attached == 1 && !attached) || (record.attached == 0 && attached);
}

BOOL CDisplayProfile::PrepareAttachChange(ModeRecord* record, const DISPLAY_DEVICEA&) {
  if (record->attached == 1) {
    // Back on the desktop where it was when the profile was saved.
    record->mode.dmFields = DM_POSITION;
    return TRUE;
  }
  record->mode.dmPelsWidth = 0;
  record->mode.dmPelsHeight = 0;
  record->mode.dmFields = kDetachFields;
  return TRUE;
}

BOOL CDisplayProfile::ModeCheck(BOOL docked) {
  BOOL result = TRUE;
  DisplayWalk walk;
  while (walk.NextAdapter()) {
    while (walk.NextMonitor()) {
      if (!walk.MonitorActive()) continue;
      DEVMODEA current;
      if (!ReadRegistryMode(walk.adapter.DeviceName, &current)) {
        result = FALSE;
        continue;
      }
      CHAR name[PROFILE_VALUE_NAME_SIZE];
      walk.ValueName(name);
      ModeRecord record;
      if (!ReadRecord(docked, name, &record)) {
        result = FALSE;
        continue;
      }
      if (SameMode(current, record.mode)) continue;
      ResetModeHeader(&record.mode, kDeviceDisplayFields);
      const LONG changed = ChangeDisplaySettingsExA(walk.adapter.DeviceName, &record.mode, NULL, CDS_UPDATEREGISTRY, NULL);
      if (changed != DISP_CHANGE_SUCCESSFUL && LogonDesktopHidden()) result = FALSE;
    }
  }
  return result;
}

void RefreshProfile(CDisplayProfile* profile, BOOL docked) {
  if (!profile) return;
  // A dock state meets its first profile here: nothing to apply yet, so the current settings are
  // kept as its profile.
  if (!profile->Apply(docked)) profile->Save(docked);
  if (!profile->Capture(&profile->captured)) ZeroMemory(&profile->captured, sizeof profile->captured);
}

void CheckDisplayChange(CDisplayProfile* profile, BOOL docked) {
  if (!profile || profile->IsBusy()) return;
  CapturedMonitor now;
  if (!profile->Capture(&now)) {
    // No single active monitor to follow: the desktop as it is becomes the profile.
    profile->Save(docked);
    return;
  }
  if (strncmp(now.monitor.DeviceID, profile->captured.monitor.DeviceID, sizeof now.monitor.DeviceID) == 0) return;
  if (!profile->Apply(docked)) profile->Save(docked);
  profile->Capture(&profile->captured);
}

// CDisplayProfile: the display profile of each dock state and its registry store.
//
// A profile is one key below HKLM\Software\Quilmet\QXERzCtl\Profiles, "Undocked" or
// "Docked(<dock id>&<serial number>)", holding one REG_BINARY record per adapter and monitor pair:
// the adapter's registry mode as a DEVMODEA, then whether the adapter was part of the desktop. The
// root key belongs to setup; the keeper only opens it for reading and creates the profile keys
// below it, each protected by EveryoneDescriptor.
//
// Every operation walks the display devices afresh, adapters first and each adapter's monitors
// below it. The busy event, "QXESRVMon Event" in the session, is clear while an apply runs, so that
// the display changes the apply itself causes do not start another one.
#pragma once

#include <windows.h>

#include "dockdev/dock_library.h"

#define PROFILE_ROOT_KEY "Software\\Quilmet\\QXERzCtl\\Profiles"
#define PROFILE_UNDOCKED_KEY "Undocked"
#define PROFILE_DOCKED_KEY_FORMAT "Docked(%08X&%08X)"
#define PROFILE_BUSY_EVENT "QXESRVMon Event"

// One stored record: exactly these 157 bytes, nothing shorter or longer counts as a record.
#pragma pack(push, 1)
struct ModeRecord {
  DEVMODEA mode;   // the adapter's registry mode as it was read
  BYTE attached;   // 1 when the adapter was part of the desktop, else 0
};
#pragma pack(pop)
#define MODE_RECORD_SIZE 157
static_assert(sizeof(ModeRecord) == MODE_RECORD_SIZE, "a profile record is 157 bytes");

// The one active monitor and its adapter's registry mode, as the last capture found them.
struct CapturedMonitor {
  DISPLAY_DEVICEA monitor;
  DEVMODEA mode;
};

// A value name is at most an adapter name (32 bytes), the colon and a monitor id (128 bytes).
#define PROFILE_VALUE_NAME_SIZE 260

// "<adapter>:<monitor id>" with every backslash turned into an underscore, into `name` (`size`
// bytes, always terminated).
void ProfileValueName(LPCSTR adapter, LPCSTR monitor_id, LPSTR name, DWORD size);

// Reads a record of `name` from an open profile key: 1 only for a REG_BINARY value of exactly
// MODE_RECORD_SIZE bytes.
BOOL ReadModeRecord(HKEY key, LPCSTR name, ModeRecord* record);

class CDisplayProfile {
 public:
  // `dock` gives the dock id and serial number of a docked profile; null leaves only "Undocked".
  explicit CDisplayProfile(CDockLibrary* dock);
  virtual ~CDisplayProfile();

  virtual BOOL Save(BOOL docked);
  virtual BOOL Clear(BOOL docked);
  virtual BOOL Apply(BOOL docked);
  virtual BOOL IsBusy();
  virtual BOOL Capture(CapturedMonitor* record);
  virtual BOOL AttachPass(BOOL docked);
  virtual BOOL AttachChangeNeeded(const ModeRecord& record, const DISPLAY_DEVICEA& adapter);
  virtual BOOL PrepareAttachChange(ModeRecord* record, const DISPLAY_DEVICEA& adapter);
  virtual BOOL ModeCheck(BOOL docked);

  // What the display-change check compares a new capture with; zeros until a capture succeeds.
  CapturedMonitor captured;

 private:
  CDisplayProfile(const CDisplayProfile&);
  CDisplayProfile& operator=(const CDisplayProfile&);

  // Opens (creating it when missing) the profile key of the dock state with `access`; 0 when the
  // root key is missing or a docked station cannot be told.
  BOOL OpenProfileKey(BOOL docked, REGSAM access, HKEY* key);
  BOOL ReadRecord(BOOL docked, LPCSTR name, ModeRecord* record);
  BOOL WriteRecord(BOOL docked, LPCSTR name, const ModeRecord& record);
  void DeleteRecord(BOOL docked, LPCSTR name);

  CDockLibrary* dock_;
  HANDLE busy_event_;
};

// The two routines the keeper's window runs. The refresh applies the dock state's profile and
// saves the current settings when that fails; the display-change check applies again only when
// the single active monitor is another one than last captured.
void RefreshProfile(CDisplayProfile* profile, BOOL docked);
void CheckDisplayChange(CDisplayProfile* profile, BOOL docked);

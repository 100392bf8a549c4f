// CDockDevList: the docking station's devices as the dock information library describes them, turned
// into lists of configuration-manager device ids.
//
// The records are read once, when the object is made (Refresh); the lists are built from them on
// request, looking each record's PCI location up in the current device tree, so that they follow
// the tree as it is at the time of the build.
//
// A list is a multi-string: NUL-terminated entries ended by an empty entry, allocated from the
// process heap. Each new entry goes in front, so entries come out in the reverse order of their
// records.
#pragma once

#include <windows.h>

#include "dockdev/cfg_mgr.h"
#include "dockdev/dock_library.h"

// One 16-byte record of the dock information library (little-endian).
struct DockDevRecord {
  BYTE flags;          // bit 7: the record is in use
  BYTE unused1[2];
  BYTE type;           // DOCK_RECORD_PCI_FUNCTION or DOCK_RECORD_HOST_PORT
  BYTE port;           // port number on the host controller
  BYTE device_function;  // PCI device (bits 7..3) and function (bits 2..0)
  BYTE bus[2];
  BYTE vendor_id[2];
  BYTE device_id[2];
  BYTE unused12[4];
};
static_assert(sizeof(DockDevRecord) == 16, "the library hands out 16-byte records");

#define DOCK_RECORD_IN_USE 0x80
#define DOCK_RECORD_PCI_FUNCTION 6
#define DOCK_RECORD_HOST_PORT 12

// Kinds of list BuildIdList builds.
#define DOCK_LIST_PCI_IDS 0
#define DOCK_LIST_PORT_ENTRIES 1

class CDockDevList : public CCfgMgr, public CDockLibrary {
 public:
  CDockDevList();
  ~CDockDevList() override;

  // Kind DOCK_LIST_PCI_IDS or DOCK_LIST_PORT_ENTRIES into `*list` (a valid list); 0 for other kinds.
  virtual BOOL BuildIdList(LPSTR* list, int kind);
  // Reads the records again; 1 when the library gave them. A count beyond 65,536 records is
  // refused as the library's fault, leaving no records.
  virtual BOOL Refresh();
  // Forgets the records; 1.
  virtual BOOL Clear();
  // The device id of each in-use PCI-function record whose node exists.
  virtual BOOL BuildPciIds(LPSTR* list);
  // "<host controller id>,<port in upper-case hex>" for each in-use host-port record whose
  // controller exists.
  virtual BOOL BuildPortEntries(LPSTR* list);

  DWORD RecordCount() const { return count_; }

 private:
  typedef void (*RecordAction)(CDockDevList* self, const DockDevRecord& record, LPCSTR id, LPSTR* list);
  // Runs `action` for each in-use record of `type` whose PCI location names a node.
  void ForEachLocatedRecord(BYTE type, RecordAction action, LPSTR* list);

  DWORD count_;
  DockDevRecord* records_;
};

// The empty list: one zero byte. Null when the heap is exhausted.
LPSTR NewMultiString();
// Puts `entry` in front of `*list`; on an allocation failure the entry is dropped and the list kept.
void PushFrontMultiString(LPSTR* list, LPCSTR entry);
// Frees a list made by these routines; null is allowed.
void FreeMultiString(LPSTR list);

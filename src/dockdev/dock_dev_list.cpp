#include "dockdev/dock_dev_list.h"

#include "shared/os_class.h"

namespace {

// Each record names one PCI function or port of a station: no station comes near this many, so a
// larger count is the library's fault. Believing it would overflow the buffer's size or take all
// memory.
const DWORD kMaxRecords = 0x10000;

int RecordBus(const DockDevRecord& record) { return record.bus[0] | (record.bus[1] << 8); }
int RecordDevice(const DockDevRecord& record) { return record.device_function >> 3; }
int RecordFunction(const DockDevRecord& record) { return record.device_function & 7; }

SIZE_T ListSize(LPCSTR list) {
  SIZE_T size = 0;
  while (list[size]) size += lstrlenA(list + size) + 1;
  return size + 1;
}

}  // namespace

LPSTR NewMultiString() { return static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 1)); }

void PushFrontMultiString(LPSTR* list, LPCSTR entry) {
  const SIZE_T old_size = *list ? ListSize(*list) : 1;
  const SIZE_T entry_size = lstrlenA(entry) + 1;
  LPSTR block = static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, old_size + entry_size));
  if (!block) return;
  CopyMemory(block, entry, entry_size);
  if (*list) CopyMemory(block + entry_size, *list, old_size);
  FreeMultiString(*list);
  *list = block;
}

void FreeMultiString(LPSTR list) {
  if (list) HeapFree(GetProcessHeap(), 0, list);
}

CDockDevList::CDockDevList() : count_(0), records_(NULL) { Refresh(); }

CDockDevList::~CDockDevList() { Clear(); }

BOOL CDockDevList::Clear() {
  if (records_) HeapFree(GetProcessHeap(), 0, records_);
  records_ = NULL;
  count_ = 0;
  return TRUE;
}

BOOL CDockDevList::Refresh() {
  if (count_ != 0) Clear();
  DWORD count = 0;
  if (GetDockDevInfoSize(&count) != 0 || count > kMaxRecords) return FALSE;
  count_ = count;
  const DWORD size = count_ * sizeof(DockDevRecord);
  records_ = static_cast<DockDevRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!records_) {
    count_ = 0;
    return FALSE;
  }
  DWORD filled = size;
  return GetDockDevInfo(records_, &filled) == 0;
}

BOOL CDockDevList::BuildIdList(LPSTR* list, int kind) {
  if (kind == DOCK_LIST_PCI_IDS) return BuildPciIds(list);
  if (kind == DOCK_LIST_PORT_ENTRIES) return BuildPortEntries(list);
  return FALSE;
}

void CDockDevList::ForEachLocatedRecord(BYTE type, RecordAction action, LPSTR* list) {
  if (!records_ || OsClass() != OS_CLASS_XP) return;
  for (DWORD i = 0; i < count_; ++i) {
    const DockDevRecord& record = records_[i];
    if (!(record.flags & DOCK_RECORD_IN_USE) || record.type != type) continue;
    CHAR id[kDeviceTextSize];
    if (FindIdByPciLocation(RecordBus(record), RecordDevice(record), RecordFunction(record), id))
      action(this, record, id, list);
  }
}

BOOL CDockDevList::BuildPciIds(LPSTR* list) {
  ForEachLocatedRecord(DOCK_RECORD_PCI_FUNCTION,
                       [](CDockDevList*, const DockDevRecord&, LPCSTR id, LPSTR* out) { PushFrontMultiString(out, id); },
                       list);
  return TRUE;
}

BOOL CDockDevList::BuildPortEntries(LPSTR* list) {
  ForEachLocatedRecord(
      DOCK_RECORD_HOST_PORT,
      [](CDockDevList*, const DockDevRecord& record, LPCSTR id, LPSTR* out) {
        CHAR entry[kDeviceTextSize + 16];  // an id of at most 199 bytes, a comma and two hex digits
        wsprintfA(entry, "%s,%X", id, record.port);
        PushFrontMultiString(out, entry);
      },
      list);
  return TRUE;
}

// HandleTable: a process's handles. Values are multiples of four, as on Windows, and a freed
// value is reused first-in first-out so that runs stay reproducible.
#pragma once

#include <windows.h>

#include <deque>
#include <map>

#include "machine/object.h"

namespace ambrix {

struct HandleEntry {
  ObjectPtr object;
  ACCESS_MASK granted = 0;
};

class HandleTable {
 public:
  HANDLE insert(const ObjectPtr& object, ACCESS_MASK granted);
  // nullptr when the handle is not open.
  HandleEntry* find(HANDLE handle);
  // False when the handle is not open. The object's handle count drops.
  bool close(HANDLE handle);
  // Closes every handle, as the end of the process does.
  struct Closed {
    size_t handles = 0;
    size_t named_objects = 0;  // named objects whose last handle was among them
  };
  Closed close_all();
  size_t size() const { return entries_.size(); }
  // Whether one of the handles is open on `object`.
  bool refers_to(const KernelObject& object) const;

 private:
  std::map<uintptr_t, HandleEntry> entries_;
  std::deque<uintptr_t> free_;
  uintptr_t next_ = 4;
};

}  // namespace ambrix

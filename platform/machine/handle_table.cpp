#include "machine/handle_table.h"

namespace ambrix {

HANDLE HandleTable::insert(const ObjectPtr& object, ACCESS_MASK granted) {
  uintptr_t value;
  if (!free_.empty()) {
    value = free_.front();
    free_.pop_front();
  } else {
    value = next_;
    next_ += 4;
  }
  entries_[value] = HandleEntry{object, granted};
  object->add_handle();
  return reinterpret_cast<HANDLE>(value);
}

HandleEntry* HandleTable::find(HANDLE handle) {
  auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
  return it == entries_.end() ? nullptr : &it->second;
}

bool HandleTable::close(HANDLE handle) {
  auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == entries_.end()) return false;
  ObjectPtr object = std::move(it->second.object);
  entries_.erase(it);
  free_.push_back(reinterpret_cast<uintptr_t>(handle));
  object->release_handle();
  return true;
}

bool HandleTable::refers_to(const KernelObject& object) const {
  for (const auto& [value, entry] : entries_)
    if (entry.object.get() == &object) return true;
  return false;
}

HandleTable::Closed HandleTable::close_all() {
  Closed closed;
  while (!entries_.empty()) {
    const ObjectPtr object = entries_.begin()->second.object;
    close(reinterpret_cast<HANDLE>(entries_.begin()->first));
    ++closed.handles;
    if (!object->name().empty() && object->handle_count() == 0) ++closed.named_objects;
  }
  return closed;
}

}  // namespace ambrix

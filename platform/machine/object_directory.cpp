#include "machine/object_directory.h"

namespace ambrix {

ObjectPtr ObjectDirectory::find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.lock();
}

void ObjectDirectory::insert(const std::string& name, const ObjectPtr& object) {
  entries_[name] = object;
  object->name_ = name;
  object->directory_ = this;
}

void ObjectDirectory::remove(KernelObject& object) {
  auto it = entries_.find(object.name_);
  if (it != entries_.end() && it->second.lock().get() == &object) entries_.erase(it);
  object.directory_ = nullptr;
}

}  // namespace ambrix

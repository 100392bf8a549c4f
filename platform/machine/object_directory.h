// ObjectDirectory: one namespace of named kernel objects ("\BaseNamedObjects" or a session's).
// Names are case-sensitive, as they are for Win32 named objects. The directory holds weak
// references: a name disappears when the last handle to its object closes.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "machine/object.h"

namespace ambrix {

class ObjectDirectory {
 public:
  explicit ObjectDirectory(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  ObjectPtr find(const std::string& name) const;
  void insert(const std::string& name, const ObjectPtr& object);
  void remove(KernelObject& object);

 private:
  std::string path_;
  std::map<std::string, std::weak_ptr<KernelObject>> entries_;
};

}  // namespace ambrix

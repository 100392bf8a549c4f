// KernelObject: the shared interface of every object a handle can refer to.
//
// In the manner of an object manager's type operations, each kind of object says whether it is
// signalled for a given waiter, what a satisfied wait does to it (an auto-reset event clears, a
// mutex is acquired), how generic rights map onto its specific rights, and what happens when its
// last handle closes. Objects are reference counted with shared_ptr; a named object stays
// reachable by name while at least one handle to it is open.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/security.h"

namespace ambrix {

class Thread;
class ObjectDirectory;

enum class ObjectKind { event, mutex, section, process, thread, token, key, file, find, device, wait_registration, other };

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  virtual ObjectKind kind() const = 0;
  virtual const char* kind_name() const = 0;
  virtual GENERIC_MAPPING generic_mapping() const = 0;

  // Waiting. An object that is not waitable makes a wait on it fail with ERROR_INVALID_HANDLE.
  virtual bool waitable() const { return false; }
  virtual bool is_signalled(const Thread& waiter) const { return false; }
  // Applies the side effect of a satisfied wait; returns true when the wait reports abandonment.
  virtual bool satisfy(Thread& waiter) { return false; }

  // Called when a thread that owns the object ends (a mutex becomes abandoned).
  virtual void owner_ended(Thread& owner) {}

  // Called when the last handle to the object is closed.
  virtual void last_handle_closed() {}

  const std::string& name() const { return name_; }
  // The object manager path, e.g. "\\BaseNamedObjects\\X"; empty for an unnamed object.
  std::string full_name() const;
  const SecurityDescriptor& security() const { return security_; }
  void set_security(SecurityDescriptor sd) { security_ = std::move(sd); }

  int handle_count() const { return handle_count_; }
  void add_handle() { ++handle_count_; }
  void release_handle();

  // Threads currently blocked in a wait that includes this object, in the order they began waiting.
  std::vector<Thread*>& waiters() { return waiters_; }

  // Wakes every waiter whose wait this object's new state can satisfy.
  void signalled();

 private:
  friend class ObjectDirectory;
  std::string name_;
  ObjectDirectory* directory_ = nullptr;
  SecurityDescriptor security_;
  int handle_count_ = 0;
  std::vector<Thread*> waiters_;
};

using ObjectPtr = std::shared_ptr<KernelObject>;

}  // namespace ambrix

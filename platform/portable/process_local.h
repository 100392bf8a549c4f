// Process-wide and machine-wide state for the suite's programs and libraries.
//
// ProcessLocal<T> holds one T per process: on Windows it is a plain static object, on the
// simulated machine several processes of one program share a host process, so each simulated
// process gets its own T, made on first use and destroyed when the process exits.
// SharedSection<T> holds one T for every process that maps a library: on Windows the variable is
// placed in a shared data section with AMBRIX_SHARED_DATA; on the simulated machine there is one T
// per machine.
//
// WSTR("text") is a wide literal on both targets.
#pragma once

#if defined(_WIN32) && !defined(AMBRIX_SIMULATED)

#define WSTR(s) L##s

#if defined(_MSC_VER)
#define AMBRIX_SHARED_DATA __declspec(allocate(".shared"))
#else
#define AMBRIX_SHARED_DATA __attribute__((section(".shared"), shared))
#endif

template <class T>
class ProcessLocal {
 public:
  ProcessLocal() : value_() {}
  explicit ProcessLocal(const T& initial) : value_(initial) {}
  T& get() { return value_; }
  T* operator->() { return &value_; }
  T& operator*() { return value_; }

 private:
  T value_;
};

template <class T>
class SharedSection {
 public:
  T& get() { return value_; }
  T* operator->() { return &value_; }
  T& operator*() { return value_; }

 private:
  T value_;
};

#else

#define WSTR(s) u##s
#define AMBRIX_SHARED_DATA

namespace ambrix::portable {
using SlotCreate = void* (*)(const void* owner);
using SlotDestroy = void (*)(void* value);
// The calling process's (or the machine's) instance for `owner`, made with `create` on first use.
void* process_local_slot(const void* owner, SlotCreate create, SlotDestroy destroy);
void* shared_section_slot(const void* owner, SlotCreate create, SlotDestroy destroy);
}  // namespace ambrix::portable

template <class T>
class ProcessLocal {
 public:
  ProcessLocal() : initial_() {}
  explicit ProcessLocal(const T& initial) : initial_(initial) {}
  T& get() { return *static_cast<T*>(ambrix::portable::process_local_slot(this, &create, &destroy)); }
  T* operator->() { return &get(); }
  T& operator*() { return get(); }

 private:
  static void* create(const void* owner) { return new T(static_cast<const ProcessLocal*>(owner)->initial_); }
  static void destroy(void* value) { delete static_cast<T*>(value); }
  T initial_;
};

template <class T>
class SharedSection {
 public:
  T& get() { return *static_cast<T*>(ambrix::portable::shared_section_slot(this, &create, &destroy)); }
  T* operator->() { return &get(); }
  T& operator*() { return get(); }

 private:
  static void* create(const void*) { return new T(); }
  static void destroy(void* value) { delete static_cast<T*>(value); }
};

#endif

// ComRuntime: the machine's COM state. It keeps each thread's apartment (how many times the
// thread has initialised COM, and in which concurrency model), the table of in-process classes
// (each class served by a DLL image of the machine, as the class registration names it), and
// counters of live COM objects and live task-memory and BSTR blocks, so that a program that
// leaks one can be caught.
#pragma once

#include <objbase.h>

#include <map>
#include <string>
#include <vector>

namespace ambrix {

class Machine;
class Thread;

class ComRuntime {
 public:
  static constexpr int kExtensionTag = 0;
  explicit ComRuntime(Machine& machine);

  // Apartments. initialize returns S_OK for the thread's first call, S_FALSE for a nested one and
  // RPC_E_CHANGED_MODE when the thread is already in an apartment of the other model.
  HRESULT initialize(const Thread& thread, bool multithreaded);
  void uninitialize(const Thread& thread);
  bool initialized(const Thread& thread) const;
  ULONG init_count(const Thread& thread) const;

  // In-process classes: `dll_path` is the full path of the image that exports DllGetClassObject
  // for `clsid`. A class whose image the machine lacks is not registered.
  void register_inproc_class(REFCLSID clsid, const std::string& dll_path);
  const std::string* inproc_server(REFCLSID clsid) const;
  // The module a process loaded for a class's DLL, or null before the first use.
  HMODULE loaded_server(DWORD process_id, const std::string& dll_path) const;
  void set_loaded_server(DWORD process_id, const std::string& dll_path, HMODULE module);

  // Counters
  void object_created() { ++live_objects_; }
  void object_destroyed() { --live_objects_; }
  long live_objects() const { return live_objects_; }
  void block_allocated() { ++live_blocks_; }
  void block_freed() { --live_blocks_; }
  // Task-memory and BSTR blocks allocated and not yet freed.
  long live_blocks() const { return live_blocks_; }

  // The runtime of the calling simulated thread's machine; null outside any machine.
  static ComRuntime* current();

 private:
  struct Apartment {
    ULONG inits = 0;
    bool multithreaded = false;
  };
  struct InprocClass {
    CLSID clsid;
    std::string dll_path;
  };

  std::map<DWORD, Apartment> apartments_;  // by thread id
  std::vector<InprocClass> classes_;
  std::map<std::pair<DWORD, std::string>, HMODULE> loaded_servers_;
  long live_objects_ = 0;
  long live_blocks_ = 0;
};

}  // namespace ambrix

// Process: a simulated process. It owns a handle table, its loaded modules, its token, its
// ProcessLocal instances, its heap and its threads; it is a kernel object signalled when it has
// exited.
//
// What a process leaves behind when it ends, the machine takes back as Windows does, and counts in
// reclaimed(): a program that relies on that for its lifetime state is fine, and one that forgets
// to give back what it takes each time shows there.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/handle_table.h"
#include "machine/image.h"
#include "machine/object.h"
#include "machine/process_heap.h"
#include "machine/security.h"
#include "machine/thread.h"

namespace ambrix {

class Machine;

struct LoadedModule {
  const Image* image = nullptr;
  int load_count = 0;      // LoadLibrary references; static imports count one each
  bool attached = false;   // DLL_PROCESS_ATTACH has returned TRUE
  bool thread_calls = true;
};

// What the machine had to take back from a process because the process did not.
struct Reclaimed {
  size_t handles = 0;        // handles still open at its exit, closed by it
  size_t named_objects = 0;  // named objects that went away with those handles (theirs were the last)
  size_t threads = 0;        // threads still running when it ended, other than one that ended it
  size_t windows = 0;        // windows whose thread ended without destroying them
  size_t heap_blocks = 0;    // heap, local, global, SID and COM task memory blocks never freed
  size_t heap_bytes = 0;     // the bytes of those blocks

  bool any() const { return handles || named_objects || threads || windows || heap_blocks; }
};

class Process : public KernelObject {
 public:
  Process(Machine& machine, DWORD id, DWORD session_id, const Image& image, TokenInfo token);
  ~Process() override;

  ObjectKind kind() const override { return ObjectKind::process; }
  const char* kind_name() const override { return "Process"; }
  GENERIC_MAPPING generic_mapping() const override;
  bool waitable() const override { return true; }
  bool is_signalled(const Thread&) const override { return exited_; }

  Machine& machine() const { return machine_; }
  DWORD id() const { return id_; }
  DWORD session_id() const { return session_id_; }
  const Image& image() const { return image_; }
  const std::string& image_name() const { return image_name_; }
  TokenInfo& token() { return token_; }
  HandleTable& handles() { return handles_; }
  bool exited() const { return exited_; }
  DWORD exit_code() const { return exit_code_; }
  // Where the Win32 allocators take the process's memory from; freed at the end of the process.
  ProcessHeap& heap() { return heap_; }
  // Complete once the process has exited and its threads have unwound.
  const Reclaimed& reclaimed() const { return reclaimed_; }
  Reclaimed& reclaimed() { return reclaimed_; }

  std::string command_line;
  std::string desktop = "WinSta0\\Default";
  int show_command = 1;  // SW_SHOWNORMAL
  STARTUPINFOA startup_info{};
  DWORD parent_id = 0;

  std::vector<ThreadPtr>& threads() { return threads_; }
  Thread* main_thread() const { return threads_.empty() ? nullptr : threads_.front().get(); }
  size_t live_threads() const;

  // Modules in load order; the executable first.
  std::vector<LoadedModule>& modules() { return modules_; }
  // Mapped views of sections, by base address.
  std::multimap<const void*, ObjectPtr>& views() { return views_; }
  LoadedModule* find_module(HMODULE base);
  LoadedModule* find_module_by_name(const std::string& file_name);

  // ProcessLocal instances, keyed by the owning ProcessLocal object.
  void* local_slot(const void* owner, void* (*create)(const void*), void (*destroy)(void*));
  void destroy_local_slots();
  // After its ProcessLocal data has gone (whose destructors may free blocks): frees what is left of
  // the heap and counts it.
  void release_heap();

  // Marks the process exited and signals its waiters; the caller has ended its threads.
  void mark_exited(DWORD code);

 private:
  struct Slot {
    void* value;
    void (*destroy)(void*);
  };
  Machine& machine_;
  DWORD id_;
  DWORD session_id_;
  const Image& image_;
  std::string image_name_;
  TokenInfo token_;
  HandleTable handles_;
  bool exited_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
  ProcessHeap heap_;
  Reclaimed reclaimed_;
  std::vector<ThreadPtr> threads_;
  std::vector<LoadedModule> modules_;
  std::multimap<const void*, ObjectPtr> views_;
  std::map<const void*, Slot> local_slots_;
  std::vector<const void*> local_slot_order_;
};

using ProcessPtr = std::shared_ptr<Process>;

}  // namespace ambrix

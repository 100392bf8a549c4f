// Machine: one simulated Windows notebook. It owns the scheduler and clock, the object manager's
// directories, the processes, the registered images, the accounts, the registry and the file
// system, and the trace.
//
// The driver (a test or the runner) builds a Machine from a MachineConfig, registers images,
// starts processes, and lets the machine run with run_for() and run_until(). It may look at and
// change the machine only while it holds the baton, which is always the case between those calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/fault_injector.h"
#include "machine/image.h"
#include "machine/object_directory.h"
#include "machine/process.h"
#include "machine/scheduler.h"
#include "machine/security.h"
#include "machine/trace.h"

namespace ambrix {

class RegistryStore;
class FileSystem;

enum class WindowsVersion { win2000, xp, vista };
enum class UiLanguage { en, ja, zh };

struct AccountConfig {
  std::string name;
  bool admin = false;
  std::string password;
};

struct MachineConfig {
  WindowsVersion windows = WindowsVersion::xp;
  UiLanguage language = UiLanguage::en;
  std::vector<AccountConfig> accounts = {{"Alice", true, ""}, {"Bob", false, ""}};
  // With a seed, the next runnable thread is a seeded choice instead of first in, first out.
  std::optional<uint64_t> seed;
  // How a seed chooses (scheduler.h), and the pct strategy's depth and span of API calls.
  ScheduleStrategy strategy = ScheduleStrategy::random;
  int pct_depth = 3;
  uint64_t pct_steps = 20000;
  // Also yield at every API entry, to explore more interleavings.
  bool exploration = false;
  // At this rate in a million, calls of the suite's programs that can fail on a real machine do
  // (fault_injector.h); 0 turns the faults off. They come from a seeded source of their own.
  uint32_t fault_rate_per_million = 0;
  // Single calls that fail whatever the rate, for a test of one failure.
  std::vector<PlannedFailure> planned_failures;
  // A thread making this many API calls without blocking is reported as a livelock.
  uint64_t livelock_calls = 2'000'000;
  // ---- system images: system DLLs this machine lacks, by file name ("powrprof.dll").
  std::vector<std::string> missing_system_dlls;
};

// Raised to the driver when the machine cannot go on: a livelock, or a thread that crashed.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What starting a process needs.
struct ProcessStart {
  std::string application;   // optional: the image path; otherwise the first token of the line
  std::string command_line;
  const Account* account = nullptr;  // nullptr: LocalSystem
  DWORD session_id = 0;
  bool interactive = true;
  int show_command = 1;
  bool suspended = false;
  std::string desktop = "WinSta0\\Default";
  std::string search_directory;  // where a bare file name is looked for first
};

struct ProcessStartResult {
  ProcessPtr process;  // null on failure
  DWORD error = ERROR_SUCCESS;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Scheduler& scheduler() { return scheduler_; }
  const Scheduler& scheduler() const { return scheduler_; }
  VirtualMs now_ms() const { return scheduler_.now_ms(); }
  Trace& trace() { return trace_; }
  RegistryStore& registry() { return *registry_; }
  const RegistryStore& registry() const { return *registry_; }
  FileSystem& files() { return *files_; }
  const FileSystem& files() const { return *files_; }

  // Accounts: LocalSystem plus the configured ones.
  const Account& system_account() const { return *accounts_.front(); }
  const Account* find_account(const std::string& name) const;
  const std::vector<std::unique_ptr<Account>>& accounts() const { return accounts_; }
  const Account& add_account(const AccountConfig& config);

  // Images. find_image and resolve_image see only the images that are on the machine: a
  // file-backed one whose file is missing is not. registered_image finds it all the same, for
  // callers that register an image once; find_image_by_base finds every image, so that a module
  // keeps working while it is loaded.
  const Image& register_image(Image image);
  const Image* find_image(const std::string& path) const;
  const Image* registered_image(const std::string& path) const;
  const Image* find_image_by_base(HMODULE base) const;
  // Resolves a bare or partial name the way the loader searches: `first_dir`, system32, windows.
  const Image* resolve_image(const std::string& name, const std::string& first_dir, const char* default_ext) const;
  // False only for a file-backed image whose file is not at its path.
  bool image_present(const Image& image) const;
  // True when `path` is the file of a file-backed image that a process still running has loaded:
  // such a file is mapped and may not be deleted.
  bool image_file_in_use(const std::string& path) const;

  // Processes
  ProcessStartResult start_process(const ProcessStart& start);
  Process* find_process(DWORD id) const;
  // Every process the machine has started, exited ones too, by id.
  std::vector<Process*> processes() const;
  // The processes still running, by id: what most walks want, at a cost that does not grow with
  // the processes that came and went before.
  std::vector<Process*> live_processes() const;
  // The thread with this id if it has not ended, else null.
  Thread* find_live_thread(DWORD id) const;
  ThreadPtr create_thread(Process& process, std::function<DWORD()> body, bool suspended);
  DWORD next_id() { return next_id_ += 4; }

  // Ending threads and processes. A thread ended from outside never runs again; its fiber
  // stays parked until the machine is destroyed. The exit_current_* calls do not return.
  void terminate_thread(Thread& thread, DWORD code);
  [[noreturn]] void exit_current_thread(DWORD code);
  [[noreturn]] void exit_current_process(DWORD code);
  // TerminateProcess: no DLL detach; does not return when `process` is the caller's.
  void terminate_process(Process& process, DWORD code);
  void thread_crashed(Thread& thread, const std::string& what);
  // Called by a thread's host when its stack has unwound: the last one of an exited process frees
  // the process's ProcessLocal data.
  void thread_unwound(Thread& thread);
  // DLL_THREAD_ATTACH for a thread that starts in a process with DLLs loaded.
  void thread_attach(Thread& thread);

  // The loader. Loads `image`'s imports (and theirs) into `process` and attaches the new DLLs.
  // Returns 0 or the NTSTATUS of the failure (STATUS_DLL_NOT_FOUND, ...).
  DWORD load_dependencies(Process& process, const Image& image, bool static_load);
  // Drops one reference to a DLL and, at zero, detaches it and its dependencies.
  void unload_module(Process& process, const Image& image);

  // Named objects. Session 0 shares the global directory before Vista.
  ObjectDirectory& global_directory() { return global_directory_; }
  ObjectDirectory& session_directory(DWORD session_id);
  // The directory and the bare name for a Win32 object name as seen from `session_id`.
  std::pair<ObjectDirectory*, std::string> resolve_object_name(const std::string& name, DWORD session_id);

  // Per-machine state of a library (the window manager, the service control manager, ...): one T,
  // made with T(Machine&) on first use and destroyed, newest first, when the machine is torn down
  // after every thread has unwound.
  template <class T>
  T& extension() {
    for (const auto& [tag, value] : extensions_)
      if (tag == &T::kExtensionTag) return *static_cast<T*>(value.get());
    auto value = std::make_shared<T>(*this);
    extensions_.emplace_back(&T::kExtensionTag, value);
    return *value;
  }

  // Called for every thread that ends, before its waiters are released; libraries drop their
  // per-thread state here (a thread's windows and message queue). An observer may register
  // another (a library made on first use while it is told): the new one hears of later ends.
  void add_thread_end_observer(std::function<void(Thread&)> observer) {
    thread_end_observers_.push_back(std::make_shared<const std::function<void(Thread&)>>(std::move(observer)));
  }

  // Shared-section instances of libraries (one per machine).
  void* shared_slot(const void* owner, void* (*create)(const void*), void (*destroy)(void*));

  // Running. run_for lets `duration_ms` of virtual time pass; run_until stops as soon as `done`
  // holds at a quiet moment (no thread runnable) and returns whether it did within `limit_ms`.
  void run_for(VirtualMs duration_ms);
  bool run_until(const std::function<bool()>& done, VirtualMs limit_ms);
  // Lets every runnable thread run without moving the clock.
  void settle();

  // A readable list of every live thread and what it waits on; with `stacks`, also how much of its
  // fiber's stack it used when it last stopped.
  std::string describe_threads(bool stacks = false) const;

  // Driver only: runs `look` with `process`'s ProcessLocal data (and its machine's shared data) as
  // what the suite's accessors give, the way a debugger looks into a process; API calls made
  // meanwhile are no-ops.
  void with_process_data(Process& process, const std::function<void()>& look);

  // Injected faults (fault_injector.h): true when this call of `call` by `thread` is to fail; the
  // failure is traced.
  bool inject_fault(Thread& thread, const char* call);
  const FaultInjector& faults() const { return faults_; }

  // Trace lines, stamped with the calling thread's context (or the driver's).
  void trace_event(const std::string& text);

  // Reports a fault; the driver's current run ends with MachineFault.
  void fault(const std::string& text);
  bool tearing_down() const { return tearing_down_; }

 private:
  void check_fault();
  void run_idle(VirtualMs horizon_ms);
  void end_thread(Thread& thread, DWORD code);
  void process_ended(Process& process, DWORD code);
  // Unwinds the stacks of the process's ended threads, other than the caller's.
  void reap_threads(Process& process);
  void destroy_process_data(Process& process);
  void detach_dlls(Process& process, DWORD reason);
  const Image* find_registered(const std::string& path, bool present_only) const;
  const Image* resolve_registered(const std::string& name, const std::string& first_dir, const char* default_ext,
                                  bool present_only) const;
  DWORD load_tree(Process& process, const Image& image, std::vector<const Image*>& loaded);
  DWORD load_dependency_list(Process& process, const Image& image, bool static_load,
                             std::vector<const Image*>& loaded);
  DWORD main_thread_body(Process& process);

  MachineConfig config_;
  Scheduler scheduler_;
  FaultInjector faults_;
  Trace trace_;
  std::unique_ptr<RegistryStore> registry_;
  std::unique_ptr<FileSystem> files_;
  std::vector<std::unique_ptr<Account>> accounts_;
  std::vector<std::unique_ptr<Image>> images_;
  std::map<DWORD, ProcessPtr> processes_;
  std::map<DWORD, Process*> live_processes_;
  std::vector<ThreadPtr> all_threads_;
  std::unordered_map<DWORD, Thread*> live_threads_;
  ObjectDirectory global_directory_{"\\BaseNamedObjects"};
  std::map<DWORD, std::unique_ptr<ObjectDirectory>> session_directories_;
  std::map<const void*, std::pair<void*, void (*)(void*)>> shared_slots_;
  std::vector<const void*> shared_slot_order_;
  std::vector<const Image*> loading_;
  std::vector<std::pair<const void*, std::shared_ptr<void>>> extensions_;
  std::vector<std::shared_ptr<const std::function<void(Thread&)>>> thread_end_observers_;
  DWORD next_id_ = 0;
  uint32_t next_account_rid_ = 1003;
  std::string fault_;
  bool tearing_down_ = false;
  // The stamp of the last trace line, with the thread (0: the driver) and moment it was made for.
  struct TraceStamp {
    DWORD thread_id = 0;
    VirtualMs now_ms = 0;
    std::string text;
  } stamp_;
};

}  // namespace ambrix

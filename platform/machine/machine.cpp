#include "machine/machine.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "machine/api.h"
#include "machine/filesystem.h"
#include "machine/registry.h"
#include "machine/waits.h"

namespace ambrix {

namespace {

thread_local bool tl_driver_tearing_down = false;
thread_local Process* tl_slot_process = nullptr;

bool iequals(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool has_extension(const std::string& name) {
  const size_t slash = name.find_last_of('\\');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

const char* state_name(ThreadState state) {
  switch (state) {
    case ThreadState::created: return "created";
    case ThreadState::runnable: return "runnable";
    case ThreadState::running: return "running";
    case ThreadState::blocked: return "blocked";
    case ThreadState::ended: return "ended";
  }
  return "?";
}

}  // namespace

// The machines that exist, for a debugger: its helper asks them to describe their threads.
static std::vector<const Machine*>& live_machines() {
  static std::vector<const Machine*> machines;
  return machines;
}

bool driver_tearing_down() { return tl_driver_tearing_down; }
Process* slot_process() { return tl_slot_process; }

Machine::Machine(MachineConfig config) : config_(std::move(config)), scheduler_(ScheduleOptions{config_.seed, config_.strategy, config_.pct_depth, config_.pct_steps,
                               config_.exploration}),
      faults_(config_.seed, config_.fault_rate_per_million, config_.planned_failures) {
  auto system = std::make_unique<Account>();
  system->name = "SYSTEM";
  system->kind = AccountKind::system;
  system->sid = Sid::local_system();
  accounts_.push_back(std::move(system));
  for (const auto& account : config_.accounts) add_account(account);
  registry_ = std::make_unique<RegistryStore>(*this);
  files_ = std::make_unique<FileSystem>(*this);
  live_machines().push_back(this);
}

Machine::~Machine() {
  std::erase(live_machines(), this);
  tearing_down_ = true;
  tl_driver_tearing_down = true;
  // Unwind every thread's fiber that still stands, one at a time, each with the baton.
  for (const auto& thread : all_threads_)
    if (!thread->host_finished()) scheduler_.unwind(*thread, scheduler_.driver(), nullptr);
  while (!extensions_.empty()) extensions_.pop_back();
  for (auto& [id, process] : processes_) {
    destroy_process_data(*process);
    process->handles().close_all();
    process->views().clear();
  }
  while (!shared_slot_order_.empty()) {
    auto slot = shared_slots_.at(shared_slot_order_.back());
    shared_slot_order_.pop_back();
    slot.second(slot.first);
  }
  for (const auto& thread : all_threads_) thread->owned.clear();
  all_threads_.clear();
  live_threads_.clear();
  live_processes_.clear();
  processes_.clear();
  tl_driver_tearing_down = false;
}

const Account* Machine::find_account(const std::string& name) const {
  for (const auto& account : accounts_)
    if (iequals(account->name, name)) return account.get();
  return nullptr;
}

const Account& Machine::add_account(const AccountConfig& config) {
  auto account = std::make_unique<Account>();
  account->name = config.name;
  account->kind = config.admin ? AccountKind::administrator : AccountKind::user;
  account->sid = Sid::account(next_account_rid_++);
  account->password = config.password;
  accounts_.push_back(std::move(account));
  return *accounts_.back();
}

const Image& Machine::register_image(Image image) {
  size_t same_kind = 0;
  for (const auto& existing : images_)
    if (existing->is_dll == image.is_dll) ++same_kind;
  const uintptr_t base = (image.is_dll ? 0x10000000u : 0x00400000u) + same_kind * 0x00100000u;
  image.base = reinterpret_cast<HMODULE>(base);
  images_.push_back(std::make_unique<Image>(std::move(image)));
  return *images_.back();
}

const Image* Machine::find_registered(const std::string& path, bool present_only) const {
  for (const auto& image : images_)
    if (iequals(image->path, path) && (!present_only || image_present(*image))) return image.get();
  return nullptr;
}

const Image* Machine::find_image(const std::string& path) const { return find_registered(path, true); }

const Image* Machine::registered_image(const std::string& path) const { return find_registered(path, false); }

const Image* Machine::find_image_by_base(HMODULE base) const {
  for (const auto& image : images_)
    if (image->base == base) return image.get();
  return nullptr;
}

bool Machine::image_present(const Image& image) const {
  if (!image.file_backed) return true;
  const PathLookup found = files_->lookup(image.path);
  return found.error == ERROR_SUCCESS && found.node && !found.node->directory;
}

bool Machine::image_file_in_use(const std::string& path) const {
  const PathLookup file = files_->lookup(path);
  if (file.error != ERROR_SUCCESS || !file.node) return false;
  // The images whose file this is, found once; then whether a running process has one loaded.
  std::vector<const Image*> backed_by_file;
  for (const auto& image : images_)
    if (image->file_backed && files_->lookup(image->path).node == file.node) backed_by_file.push_back(image.get());
  if (backed_by_file.empty()) return false;
  for (const auto& [id, process] : live_processes_)
    for (const LoadedModule& module : process->modules())
      if (std::find(backed_by_file.begin(), backed_by_file.end(), module.image) != backed_by_file.end()) return true;
  return false;
}

const Image* Machine::resolve_image(const std::string& name, const std::string& first_dir,
                                    const char* default_ext) const {
  return resolve_registered(name, first_dir, default_ext, true);
}

const Image* Machine::resolve_registered(const std::string& name, const std::string& first_dir,
                                         const char* default_ext, bool present_only) const {
  if (name.empty()) return nullptr;
  auto try_path = [&](const std::string& path) -> const Image* {
    if (const Image* image = find_registered(path, present_only)) return image;
    if (default_ext && !has_extension(path)) return find_registered(path + default_ext, present_only);
    return nullptr;
  };
  if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return try_path(name);
  std::vector<std::string> dirs;
  if (!first_dir.empty()) dirs.push_back(first_dir);
  dirs.push_back("C:\\WINDOWS\\system32");
  dirs.push_back("C:\\WINDOWS");
  for (const auto& dir : dirs)
    if (const Image* image = try_path(dir + "\\" + name)) return image;
  return nullptr;
}

namespace {

// The program named by a command line, as CreateProcess finds it: a quoted first token, or the
// shortest run of space-separated words that names an image.
const Image* image_from_command_line(const Machine& machine, const std::string& line, const std::string& dir) {
  if (!line.empty() && line[0] == '"') {
    const size_t close = line.find('"', 1);
    return machine.resolve_image(line.substr(1, close == std::string::npos ? std::string::npos : close - 1), dir,
                                 ".exe");
  }
  size_t end = 0;
  while (end < line.size()) {
    end = line.find(' ', end + 1);
    if (end == std::string::npos) end = line.size();
    if (const Image* image = machine.resolve_image(line.substr(0, end), dir, ".exe")) return image;
  }
  return nullptr;
}

// The part of a command line after the program name, as the C runtime hands it to WinMain.
size_t arguments_offset(const std::string& line) {
  size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    i = line.find('"', 1);
    i = i == std::string::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

}  // namespace

ProcessStartResult Machine::start_process(const ProcessStart& start) {
  const Image* image = start.application.empty()
                           ? image_from_command_line(*this, start.command_line, start.search_directory)
                           : resolve_image(start.application, start.search_directory, nullptr);
  if (!image) return {nullptr, ERROR_FILE_NOT_FOUND};
  if (image->is_dll || !image->win_main) return {nullptr, ERROR_BAD_EXE_FORMAT};

  const Account& account = start.account ? *start.account : system_account();
  auto process = std::make_shared<Process>(*this, next_id(), start.session_id, *image,
                                           TokenInfo::for_account(account, start.interactive));
  process->command_line = start.command_line.empty() ? "\"" + image->path + "\"" : start.command_line;
  process->show_command = start.show_command;
  process->desktop = start.desktop;
  if (Thread* parent = current_thread()) process->parent_id = parent->process().id();
  process->modules().push_back(LoadedModule{image, 1, true, false});
  processes_[process->id()] = process;
  live_processes_[process->id()] = process.get();

  char line[512];
  snprintf(line, sizeof line, "process p%u %s started as %s in session %u: %s", process->id(),
           process->image_name().c_str(), account.name.c_str(), start.session_id, process->command_line.c_str());
  trace_event(line);

  Process* raw = process.get();
  create_thread(*process, [this, raw] { return main_thread_body(*raw); }, start.suspended);
  return {process, ERROR_SUCCESS};
}

DWORD Machine::main_thread_body(Process& process) {
  if (const DWORD status = load_dependencies(process, process.image(), true)) {
    char line[128];
    snprintf(line, sizeof line, "process p%u failed to initialize: status 0x%08X", process.id(), status);
    trace_event(line);
    terminate_process(process, status);
  }
  LPSTR arguments = process.command_line.data() + arguments_offset(process.command_line);
  const int code = process.image().win_main(reinterpret_cast<HINSTANCE>(process.image().base), arguments,
                                            process.show_command);
  exit_current_process(static_cast<DWORD>(code));
}

Process* Machine::find_process(DWORD id) const {
  auto it = processes_.find(id);
  return it == processes_.end() ? nullptr : it->second.get();
}

std::vector<Process*> Machine::processes() const {
  std::vector<Process*> list;
  list.reserve(processes_.size());
  for (const auto& [id, process] : processes_) list.push_back(process.get());
  return list;
}

std::vector<Process*> Machine::live_processes() const {
  std::vector<Process*> list;
  list.reserve(live_processes_.size());
  for (const auto& [id, process] : live_processes_) list.push_back(process);
  return list;
}

Thread* Machine::find_live_thread(DWORD id) const {
  auto it = live_threads_.find(id);
  return it == live_threads_.end() ? nullptr : it->second;
}

ThreadPtr Machine::create_thread(Process& process, std::function<DWORD()> body, bool suspended) {
  auto thread = std::make_shared<Thread>(*this, process, next_id(), std::move(body));
  process.threads().push_back(thread);
  all_threads_.push_back(thread);
  live_threads_[thread->id()] = thread.get();
  if (suspended) thread->suspend_count = 1;
  scheduler_.make_runnable(*thread);
  if (process.threads().size() > 1) {
    char line[96];
    snprintf(line, sizeof line, "thread t%u created in p%u%s", thread->id(), process.id(),
             suspended ? " (suspended)" : "");
    trace_event(line);
  }
  thread->start_host();
  return thread;
}

void Machine::thread_attach(Thread& thread) {
  Process& process = thread.process();
  if (&thread == process.main_thread()) return;
  for (size_t i = 0; i < process.modules().size(); ++i) {
    LoadedModule module = process.modules()[i];
    if (module.attached && module.thread_calls && module.image->dll_main)
      module.image->dll_main(reinterpret_cast<HINSTANCE>(module.image->base), DLL_THREAD_ATTACH, nullptr);
  }
}

void Machine::detach_dlls(Process& process, DWORD reason) {
  // Newest first, so that a DLL is detached before the DLLs it depends on.
  for (size_t i = process.modules().size(); i-- > 0;) {
    LoadedModule module = process.modules()[i];
    if (!module.attached || !module.image->is_dll || !module.image->dll_main) continue;
    if (reason == DLL_THREAD_DETACH && !module.thread_calls) continue;
    module.image->dll_main(reinterpret_cast<HINSTANCE>(module.image->base), reason,
                           reason == DLL_PROCESS_DETACH ? reinterpret_cast<LPVOID>(1) : nullptr);
  }
}

void Machine::end_thread(Thread& thread, DWORD code) {
  if (thread.ended()) return;
  if (thread.state() == ThreadState::runnable) scheduler_.remove_runnable(thread);
  if (thread.state() == ThreadState::blocked) {
    for (const auto& object : thread.wait.objects) std::erase(object->waiters(), &thread);
    if (thread.wait.deadline) scheduler_.cancel_deadline(*thread.wait.deadline);
    thread.wait = WaitBlock{};
  }
  std::vector<ObjectPtr> owned = std::move(thread.owned);
  thread.owned.clear();
  for (const auto& object : owned) object->owner_ended(thread);
  // A copy: an observer that registers another must not move the list under this loop.
  const auto observers = thread_end_observers_;
  for (const auto& observer : observers) (*observer)(thread);
  thread.mark_ended(code);
  live_threads_.erase(thread.id());
  char line[96];
  snprintf(line, sizeof line, "thread t%u of p%u ended with code %u", thread.id(), thread.process().id(), code);
  trace_event(line);
}

void Machine::process_ended(Process& process, DWORD code) {
  Thread* caller = current_thread();
  for (const auto& thread : process.threads()) {
    if (thread->ended()) continue;
    if (thread.get() != caller) ++process.reclaimed().threads;
    end_thread(*thread, code);
  }
  const HandleTable::Closed closed = process.handles().close_all();
  process.reclaimed().handles += closed.handles;
  process.reclaimed().named_objects += closed.named_objects;
  process.views().clear();
  process.mark_exited(code);
  live_processes_.erase(process.id());
  char line[128];
  snprintf(line, sizeof line, "process p%u %s exited with code %u", process.id(), process.image_name().c_str(), code);
  trace_event(line);
  reap_threads(process);
  // A process ended from outside frees its data now; one that ends itself does so when the
  // exiting thread has unwound too.
  if (!caller || &caller->process() != &process) destroy_process_data(process);
}

void Machine::reap_threads(Process& process) {
  if (tearing_down_) return;
  Thread* caller = current_thread();
  Party& back = caller ? caller->party() : scheduler_.driver();
  for (const auto& thread : process.threads())
    if (thread.get() != caller && !thread->host_finished()) scheduler_.unwind(*thread, back, caller);
}

void Machine::thread_unwound(Thread& thread) {
  Process& process = thread.process();
  if (tearing_down_ || !process.exited()) return;
  for (const auto& other : process.threads())
    if (!other->host_finished()) return;
  destroy_process_data(process);
}

void Machine::with_process_data(Process& process, const std::function<void()>& look) {
  assert(!current_thread() && "only the driver looks into a process");
  struct SlotScope {
    Process* previous = tl_slot_process;
    explicit SlotScope(Process& process) { tl_slot_process = &process; }
    ~SlotScope() { tl_slot_process = previous; }
  } scope(process);
  look();
}

void Machine::destroy_process_data(Process& process) {
  // Destructors of process data act for a process that is gone: their API calls are no-ops.
  Process* previous = tl_slot_process;
  tl_slot_process = &process;
  process.destroy_local_slots();
  tl_slot_process = previous;
  process.release_heap();
}

void Machine::terminate_thread(Thread& thread, DWORD code) {
  Process& process = thread.process();
  if (process.live_threads() == 1 && !thread.ended()) {
    terminate_process(process, code);
    return;
  }
  end_thread(thread, code);
  if (&thread == current_thread()) throw ThreadExit{};
}

void Machine::exit_current_thread(DWORD code) {
  Thread& self = *current_thread();
  Process& process = self.process();
  if (process.live_threads() <= 1) exit_current_process(code);
  detach_dlls(process, DLL_THREAD_DETACH);
  end_thread(self, code);
  throw ThreadExit{};
}

void Machine::exit_current_process(DWORD code) {
  Thread& self = *current_thread();
  Process& process = self.process();
  for (const auto& thread : process.threads()) {
    if (thread.get() == &self || thread->ended()) continue;
    ++process.reclaimed().threads;
    end_thread(*thread, code);
  }
  detach_dlls(process, DLL_PROCESS_DETACH);
  process_ended(process, code);
  throw ThreadExit{};
}

void Machine::terminate_process(Process& process, DWORD code) {
  if (process.exited()) return;
  const bool self = current_thread() && &current_thread()->process() == &process;
  process_ended(process, code);
  if (self) throw ThreadExit{};
}

void Machine::thread_crashed(Thread& thread, const std::string& what) {
  char line[256];
  snprintf(line, sizeof line, "thread t%u of p%u %s crashed: %s", thread.id(), thread.process().id(),
           thread.process().image_name().c_str(), what.c_str());
  fault(line);
  if (!thread.process().exited()) process_ended(thread.process(), STATUS_ACCESS_VIOLATION);
}

DWORD Machine::load_tree(Process& process, const Image& image, std::vector<const Image*>& loaded) {
  const std::string dir = process.image().directory();
  for (const auto& import : image.imports) {
    const Image* dll = resolve_image(import.dll, dir, ".dll");
    if (!dll) {
      trace_event("loader: " + import.dll + " was not found");
      return STATUS_DLL_NOT_FOUND;
    }
    for (const auto& name : import.names)
      if (!dll->find_export(name.c_str())) {
        trace_event("loader: " + name + " was not found in " + dll->file_name());
        return STATUS_ENTRYPOINT_NOT_FOUND;
      }
    for (WORD ordinal : import.ordinals)
      if (!dll->find_export(ordinal)) {
        trace_event("loader: ordinal " + std::to_string(ordinal) + " was not found in " + dll->file_name());
        return STATUS_ORDINAL_NOT_FOUND;
      }
    if (LoadedModule* module = process.find_module(dll->base)) {
      ++module->load_count;
      continue;
    }
    if (std::find(loading_.begin(), loading_.end(), dll) != loading_.end()) continue;  // an import cycle
    loading_.push_back(dll);
    const DWORD status = load_tree(process, *dll, loaded);
    loading_.pop_back();
    if (status) return status;
    // Listed after its own imports, so that detaching newest first goes dependents before dependencies.
    process.modules().push_back(LoadedModule{dll, 1, false, true});
    loaded.push_back(dll);
  }
  return 0;
}

DWORD Machine::load_dependencies(Process& process, const Image& image, bool static_load) {
  std::vector<const Image*> loaded;
  const size_t modules_before = process.modules().size();
  const DWORD status = load_dependency_list(process, image, static_load, loaded);
  if (status && !static_load) {
    // A failed LoadLibrary leaves nothing behind: detach what attached, forget what it loaded.
    for (size_t i = process.modules().size(); i-- > modules_before;) {
      const LoadedModule module = process.modules()[i];
      if (module.attached && module.image->dll_main)
        module.image->dll_main(reinterpret_cast<HINSTANCE>(module.image->base), DLL_PROCESS_DETACH, nullptr);
    }
    process.modules().resize(modules_before);
  }
  return status;
}

DWORD Machine::load_dependency_list(Process& process, const Image& image, bool static_load,
                                    std::vector<const Image*>& loaded) {
  if (const DWORD status = load_tree(process, image, loaded)) return status;
  if (image.is_dll && !process.find_module(image.base)) {
    process.modules().push_back(LoadedModule{&image, 0, false, true});
    loaded.push_back(&image);
  }
  for (const Image* dll : loaded) {
    // Marked attached before DllMain runs: a DLL that refuses still gets its DLL_PROCESS_DETACH.
    process.find_module(dll->base)->attached = true;
    if (dll->is_dll && dll->dll_main &&
        !dll->dll_main(reinterpret_cast<HINSTANCE>(dll->base), DLL_PROCESS_ATTACH,
                       static_load ? reinterpret_cast<LPVOID>(1) : nullptr)) {
      trace_event("loader: " + dll->file_name() + " failed to initialize");
      return STATUS_DLL_INIT_FAILED;
    }
  }
  return 0;
}

void Machine::unload_module(Process& process, const Image& image) {
  LoadedModule* module = process.find_module(image.base);
  if (!module || --module->load_count > 0) return;
  if (module->attached && image.dll_main)
    image.dll_main(reinterpret_cast<HINSTANCE>(image.base), DLL_PROCESS_DETACH, nullptr);
  auto& modules = process.modules();
  std::erase_if(modules, [&](const LoadedModule& entry) { return entry.image == &image; });
  const std::string dir = process.image().directory();
  for (const auto& import : image.imports) {
    const Image* dll = resolve_image(import.dll, dir, ".dll");
    // A dependency whose file has gone since it was loaded is still loaded: find it all the same.
    if (!dll) dll = resolve_registered(import.dll, dir, ".dll", false);
    if (dll) unload_module(process, *dll);
  }
}

ObjectDirectory& Machine::session_directory(DWORD session_id) {
  if (session_id == 0 && config_.windows != WindowsVersion::vista) return global_directory_;
  auto& slot = session_directories_[session_id];
  if (!slot)
    slot = std::make_unique<ObjectDirectory>("\\Sessions\\" + std::to_string(session_id) + "\\BaseNamedObjects");
  return *slot;
}

std::pair<ObjectDirectory*, std::string> Machine::resolve_object_name(const std::string& name, DWORD session_id) {
  if (name.rfind("Global\\", 0) == 0) return {&global_directory_, name.substr(7)};
  if (name.rfind("Local\\", 0) == 0) return {&session_directory(session_id), name.substr(6)};
  if (name.find('\\') != std::string::npos) return {nullptr, std::string()};
  return {&session_directory(session_id), name};
}

void* Machine::shared_slot(const void* owner, void* (*create)(const void*), void (*destroy)(void*)) {
  auto it = shared_slots_.find(owner);
  if (it != shared_slots_.end()) return it->second.first;
  void* value = create(owner);
  shared_slots_.emplace(owner, std::make_pair(value, destroy));
  shared_slot_order_.push_back(owner);
  return value;
}

void Machine::check_fault() {
  if (!fault_.empty()) throw MachineFault(fault_);
}

void Machine::settle() { run_idle(now_ms()); }

void Machine::run_idle(VirtualMs horizon_ms) {
  check_fault();
  scheduler_.run_until_idle(horizon_ms);
  check_fault();
}

void Machine::run_for(VirtualMs duration_ms) {
  const VirtualMs horizon = now_ms() + duration_ms;
  for (;;) {
    run_idle(horizon);
    const auto next = scheduler_.next_deadline();
    if (!next || *next > horizon) break;
    scheduler_.fire_next();
  }
  scheduler_.set_now(horizon);
}

bool Machine::run_until(const std::function<bool()>& done, VirtualMs limit_ms) {
  const VirtualMs horizon = now_ms() + limit_ms;
  for (;;) {
    settle();
    if (done()) return true;
    const auto next = scheduler_.next_deadline();
    if (!next || *next > horizon) break;
    scheduler_.fire_next();
  }
  scheduler_.set_now(horizon);
  return false;
}

std::string Machine::describe_threads(bool stacks) const {
  std::string out;
  char line[512];
  for (const auto& [id, process] : processes_) {
    if (process->exited()) continue;
    for (const auto& thread : process->threads()) {
      if (thread->ended()) continue;
      snprintf(line, sizeof line, "p%u %s t%u: %s", process->id(), process->image_name().c_str(), thread->id(),
               state_name(thread->state()));
      out += line;
      if (thread->state() == ThreadState::blocked) {
        out += " in " + (thread->wait.reason.empty() ? std::string("a wait") : thread->wait.reason);
        for (const auto& object : thread->wait.objects) {
          out += std::string(" ") + object->kind_name();
          if (!object->name().empty()) out += " \"" + object->full_name() + "\"";
        }
        if (thread->wait.wait_all) out += " (all)";
        if (thread->wait.deadline) out += " (with a time-out)";
      }
      if (thread->suspend_count) out += " (suspended)";
      if (stacks && thread->suspended_at && thread->stack_high()) {
        snprintf(line, sizeof line, " (stack: %zu KiB of %zu KiB used)",
                 static_cast<size_t>(thread->stack_high() - thread->suspended_at) / 1024, Thread::kStackBytes / 1024);
        out += line;
      }
      out += '\n';
    }
  }
  return out;
}

void Machine::trace_event(const std::string& text) {
  const unsigned long long now = now_ms();
  Thread* thread = scheduler_.firing_deadlines() ? nullptr : current_thread();
  if (thread && &thread->machine() != this) thread = nullptr;
  // Events come in runs from one thread at one moment; their stamp is made once a run.
  const DWORD thread_id = thread ? thread->id() : 0;
  if (stamp_.text.empty() || stamp_.thread_id != thread_id || stamp_.now_ms != now) {
    char stamp[160];
    if (thread) {
      Process& process = thread->process();
      snprintf(stamp, sizeof stamp, "%10llums s%u p%u %s t%u ", now, process.session_id(), process.id(),
               process.image_name().c_str(), thread->id());
    } else {
      snprintf(stamp, sizeof stamp, "%10llums driver ", now);
    }
    stamp_ = {thread_id, now, stamp};
  }
  std::string line;
  line.reserve(stamp_.text.size() + text.size());
  line += stamp_.text;
  line += text;
  trace_.add(std::move(line));
}

bool Machine::inject_fault(Thread& thread, const char* call) {
  if (!faults_.should_fail(thread, call)) return false;
  trace_event(std::string("fault injected: ") + call + " fails");
  return true;
}

void Machine::fault(const std::string& text) {
  if (fault_.empty()) fault_ = text;
  trace_event("fault: " + text);
}

}  // namespace ambrix

// Called by the debugger helper (tools/gdb/ambrix.py). ambrix_debug_threads: every live machine's
// threads, with their stacks' use (the text stays until the next call); ambrix_debug_parked: the
// parked fibers, each as "tID FRAME" (the frame of the switch it stopped in), one a line.
extern "C" __attribute__((used)) const char* ambrix_debug_parked() {
  static std::string text;
  text.clear();
  for (const ambrix::Machine* machine : ambrix::live_machines())
    for (ambrix::Process* process : machine->processes())
      for (const auto& thread : process->threads()) {
        if (thread->ended() || thread->host_finished() || !thread->suspended_at ||
            thread.get() == machine->scheduler().running())
          continue;
        char line[64];
        snprintf(line, sizeof line, "%u %p\n", thread->id(), static_cast<const void*>(thread->suspended_at));
        text += line;
      }
  return text.c_str();
}

extern "C" __attribute__((used)) const char* ambrix_debug_threads() {
  static std::string text;
  text.clear();
  for (const ambrix::Machine* machine : ambrix::live_machines()) {
    char line[96];
    snprintf(line, sizeof line, "machine %p at %llu ms:\n", static_cast<const void*>(machine),
             static_cast<unsigned long long>(machine->now_ms()));
    text += line + machine->describe_threads(true);
  }
  return text.c_str();
}

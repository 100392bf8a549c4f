#include "machine/api.h"

#include <cstdio>
#include <cstdlib>

#include "machine/waits.h"

namespace ambrix {

namespace {

thread_local Thread* tl_current = nullptr;

[[noreturn]] void outside_machine(const char* what) {
  fprintf(stderr, "ambrix: %s called outside a simulated thread\n", what);
  abort();
}

bool all_signalled(const Thread& thread) {
  for (const auto& object : thread.wait.objects)
    if (!object->is_signalled(thread)) return false;
  return true;
}

}  // namespace

Thread* current_thread() { return tl_current; }
void set_current_thread(Thread* thread) { tl_current = thread; }

Thread* api_enter() {
  Thread* self = tl_current;
  if (slot_process()) return nullptr;
  if (!self) {
    if (driver_tearing_down()) return nullptr;
    outside_machine("a Win32 function");
  }
  Machine& machine = self->machine();
  if (self->ended() || self->unwinding || machine.tearing_down()) return nullptr;
  if (++self->calls_since_block > machine.config().livelock_calls) {
    char text[192];
    snprintf(text, sizeof text, "livelock: thread t%u of p%u %s made %llu API calls without blocking", self->id(),
             self->process().id(), self->process().image_name().c_str(),
             static_cast<unsigned long long>(self->calls_since_block - 1));
    machine.fault(text);
    self->wait = WaitBlock{};
    self->wait.reason = "livelock";
    self->set_state(ThreadState::blocked);
    machine.scheduler().park(*self);  // never woken: the driver stops the run
    return nullptr;
  }
  machine.scheduler().api_step(*self);
  if (machine.scheduler().exploration()) machine.scheduler().yield(*self);
  return self;
}

bool injected_fault(const char* call, DWORD error) {
  Thread* self = tl_current;
  if (!self || self->ended() || self->unwinding || !self->machine().inject_fault(*self, call)) return false;
  self->last_error = error;
  return true;
}

ProcessHeap* calling_heap() {
  if (Process* process = slot_process()) return &process->heap();
  return tl_current ? &tl_current->process().heap() : nullptr;
}

void set_last_error(DWORD code) {
  if (tl_current) tl_current->last_error = code;
}

bool try_satisfy_wait(Thread& thread, DWORD* result) {
  auto& objects = thread.wait.objects;
  if (thread.wait.wait_all) {
    if (objects.empty() || !all_signalled(thread)) return false;
    int abandoned = -1;
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->satisfy(thread) && abandoned < 0) abandoned = static_cast<int>(i);
    *result = abandoned < 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + static_cast<DWORD>(abandoned);
    return true;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]->is_signalled(thread)) continue;
    const bool abandoned = objects[i]->satisfy(thread);
    *result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    return true;
  }
  return false;
}

void finish_wait(Thread& thread, DWORD result) {
  Scheduler& scheduler = thread.machine().scheduler();
  for (const auto& object : thread.wait.objects) std::erase(object->waiters(), &thread);
  if (thread.wait.deadline) scheduler.cancel_deadline(*thread.wait.deadline);
  thread.wait.deadline.reset();
  thread.wait.objects.clear();
  thread.wait.result = result;
  scheduler.make_runnable(thread);
}

// The wait that just ended, as a span of the timeline.
TraceSpan wait_span(Thread& self, VirtualMs began_ms, const char* reason) {
  Process& process = self.process();
  TraceSpan span{began_ms, self.machine().now_ms(), process.session_id(), process.id(), self.id(),
                 process.image_name(), reason, ""};
  for (const auto& object : self.wait.objects) {
    if (!span.what.empty()) span.what += ", ";
    span.what += object->kind_name();
    if (!object->name().empty()) span.what += " \"" + object->full_name() + "\"";
  }
  return span;
}

DWORD wait_for_objects(Thread& self, const std::vector<ObjectPtr>& objects, bool wait_all, DWORD timeout_ms,
                       const char* reason) {
  self.wait = WaitBlock{};
  self.wait.objects = objects;
  self.wait.wait_all = wait_all;
  self.wait.reason = reason;
  DWORD result = WAIT_TIMEOUT;
  if (try_satisfy_wait(self, &result)) {
    self.wait = WaitBlock{};
    return result;
  }
  if (timeout_ms == 0) {
    self.wait = WaitBlock{};
    return WAIT_TIMEOUT;
  }
  Machine& machine = self.machine();
  for (const auto& object : objects) {
    auto& waiters = object->waiters();
    if (std::find(waiters.begin(), waiters.end(), &self) == waiters.end()) waiters.push_back(&self);
  }
  if (timeout_ms != INFINITE) {
    Thread* thread = &self;
    self.wait.deadline = machine.scheduler().add_deadline(machine.now_ms() + timeout_ms, [thread] {
      thread->wait.deadline.reset();
      finish_wait(*thread, WAIT_TIMEOUT);
    });
  }
  self.set_state(ThreadState::blocked);
  self.calls_since_block = 0;
  const VirtualMs began_ms = machine.now_ms();
  machine.scheduler().park(self);
  if (machine.trace().keeps_spans()) machine.trace().add_span(wait_span(self, began_ms, reason));
  result = self.wait.result;
  self.wait = WaitBlock{};
  return result;
}

ObjectPtr object_from_handle(HANDLE handle, ACCESS_MASK needed, DWORD* error) {
  Thread* self = tl_current;
  if (!self) {
    if (error) *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (handle == GetCurrentProcess()) return self->process().shared_from_this();
  if (handle == GetCurrentThread()) return self->shared_from_this();
  HandleEntry* entry = self->process().handles().find(handle);
  if (!entry) {
    if (error) *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if ((entry->granted & needed) != needed) {
    if (error) *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return entry->object;
}

HANDLE insert_handle(const ObjectPtr& object, ACCESS_MASK granted) {
  return tl_current->process().handles().insert(object, map_generic_rights(granted, object->generic_mapping()));
}

HANDLE create_named_object(const char* name, ObjectKind kind, const SECURITY_ATTRIBUTES* sa, ACCESS_MASK all_access,
                           const std::function<ObjectPtr()>& make) {
  Thread& self = *tl_current;
  Process& process = self.process();
  SecurityDescriptor security = process.token().default_descriptor();
  if (sa && sa->lpSecurityDescriptor) {
    auto given = SecurityDescriptor::from_binary(sa->lpSecurityDescriptor);
    if (!given) {
      set_last_error(ERROR_INVALID_SECURITY_DESCR);
      return nullptr;
    }
    security = *given;
    if (!security.owner) security.owner = process.token().default_owner;
  }
  if (!name || !*name) {
    ObjectPtr object = make();
    object->set_security(std::move(security));
    set_last_error(ERROR_SUCCESS);
    return insert_handle(object, all_access);
  }
  auto [directory, bare] = process.machine().resolve_object_name(name, process.session_id());
  if (!directory) {
    set_last_error(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (ObjectPtr existing = directory->find(bare)) {
    if (existing->kind() != kind) {
      set_last_error(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (!access_check(existing->security(), process.token(), all_access, existing->generic_mapping())) {
      set_last_error(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    HANDLE handle = insert_handle(existing, all_access);
    set_last_error(ERROR_ALREADY_EXISTS);
    return handle;
  }
  ObjectPtr object = make();
  object->set_security(std::move(security));
  directory->insert(bare, object);
  set_last_error(ERROR_SUCCESS);
  return insert_handle(object, all_access);
}

HANDLE open_named_object(const char* name, ObjectKind kind, ACCESS_MASK desired) {
  Thread& self = *tl_current;
  Process& process = self.process();
  if (!name) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto [directory, bare] = process.machine().resolve_object_name(name, process.session_id());
  if (!directory) {
    set_last_error(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  ObjectPtr existing = directory->find(bare);
  if (!existing) {
    set_last_error(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (existing->kind() != kind) {
    set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!access_check(existing->security(), process.token(), desired, existing->generic_mapping())) {
    set_last_error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  set_last_error(ERROR_SUCCESS);
  return insert_handle(existing, desired);
}

}  // namespace ambrix

namespace ambrix::portable {

void* process_local_slot(const void* owner, SlotCreate create, SlotDestroy destroy) {
  Process* process = slot_process() ? slot_process() : tl_current ? &tl_current->process() : nullptr;
  if (!process) outside_machine("ProcessLocal");
  return process->local_slot(owner, create, destroy);
}

void* shared_section_slot(const void* owner, SlotCreate create, SlotDestroy destroy) {
  Machine* machine = tl_current ? &tl_current->machine() : (slot_process() ? &slot_process()->machine() : nullptr);
  if (!machine) outside_machine("SharedSection");
  return machine->shared_slot(owner, create, destroy);
}

}  // namespace ambrix::portable

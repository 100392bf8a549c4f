#include "machine/process.h"

#include <strings.h>

namespace ambrix {

Process::Process(Machine& machine, DWORD id, DWORD session_id, const Image& image, TokenInfo token)
    : machine_(machine),
      id_(id),
      session_id_(session_id),
      image_(image),
      image_name_(image.file_name()),
      token_(std::move(token)) {}

Process::~Process() = default;

GENERIC_MAPPING Process::generic_mapping() const {
  return {STANDARD_RIGHTS_READ | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION,
          STANDARD_RIGHTS_WRITE | PROCESS_CREATE_PROCESS | PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION |
              PROCESS_VM_WRITE | PROCESS_DUP_HANDLE | PROCESS_TERMINATE | PROCESS_SET_INFORMATION,
          STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, PROCESS_ALL_ACCESS};
}

size_t Process::live_threads() const {
  size_t count = 0;
  for (const auto& thread : threads_)
    if (!thread->ended()) ++count;
  return count;
}

LoadedModule* Process::find_module(HMODULE base) {
  for (auto& module : modules_)
    if (module.image->base == base) return &module;
  return nullptr;
}

LoadedModule* Process::find_module_by_name(const std::string& file_name) {
  for (auto& module : modules_)
    if (strcasecmp(module.image->file_name().c_str(), file_name.c_str()) == 0) return &module;
  return nullptr;
}

void* Process::local_slot(const void* owner, void* (*create)(const void*), void (*destroy)(void*)) {
  auto it = local_slots_.find(owner);
  if (it != local_slots_.end()) return it->second.value;
  void* value = create(owner);
  local_slots_.emplace(owner, Slot{value, destroy});
  local_slot_order_.push_back(owner);
  return value;
}

void Process::destroy_local_slots() {
  // Newest first, as static objects are destroyed in the reverse order of their construction.
  while (!local_slot_order_.empty()) {
    const void* owner = local_slot_order_.back();
    local_slot_order_.pop_back();
    Slot slot = local_slots_.at(owner);
    local_slots_.erase(owner);
    slot.destroy(slot.value);
  }
}

void Process::release_heap() {
  const ProcessHeap::Released released = heap_.release_all();
  reclaimed_.heap_blocks += released.blocks;
  reclaimed_.heap_bytes += released.bytes;
}

void Process::mark_exited(DWORD code) {
  exited_ = true;
  exit_code_ = code;
  signalled();
}

}  // namespace ambrix

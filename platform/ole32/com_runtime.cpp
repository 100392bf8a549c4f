#include "ole32/com_runtime.h"

#include <wbemcli.h>

#include "machine/api.h"
#include "machine/machine.h"

namespace ambrix {

namespace {

// The in-process classes a Windows XP installation registers, with the DLL that serves each.
struct BuiltinClass {
  const CLSID* clsid;
  const char* dll_path;
};
const BuiltinClass kBuiltinClasses[] = {
    {&CLSID_WbemLocator, "C:\\WINDOWS\\system32\\wbem\\wbemprox.dll"},
};

}  // namespace

ComRuntime::ComRuntime(Machine& machine) {
  for (const BuiltinClass& builtin : kBuiltinClasses) register_inproc_class(*builtin.clsid, builtin.dll_path);
  machine.add_thread_end_observer([this](Thread& thread) { apartments_.erase(thread.id()); });
}

ComRuntime* ComRuntime::current() {
  Thread* thread = current_thread();
  return thread ? &thread->machine().extension<ComRuntime>() : nullptr;
}

HRESULT ComRuntime::initialize(const Thread& thread, bool multithreaded) {
  auto found = apartments_.find(thread.id());
  if (found == apartments_.end()) {
    apartments_[thread.id()] = Apartment{1, multithreaded};
    return S_OK;
  }
  if (found->second.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  ++found->second.inits;
  return S_FALSE;
}

void ComRuntime::uninitialize(const Thread& thread) {
  auto found = apartments_.find(thread.id());
  if (found == apartments_.end()) return;
  if (--found->second.inits == 0) apartments_.erase(found);
}

bool ComRuntime::initialized(const Thread& thread) const { return apartments_.count(thread.id()) != 0; }

ULONG ComRuntime::init_count(const Thread& thread) const {
  auto found = apartments_.find(thread.id());
  return found == apartments_.end() ? 0 : found->second.inits;
}

void ComRuntime::register_inproc_class(REFCLSID clsid, const std::string& dll_path) {
  for (InprocClass& entry : classes_)
    if (entry.clsid == clsid) {
      entry.dll_path = dll_path;
      return;
    }
  classes_.push_back({clsid, dll_path});
}

const std::string* ComRuntime::inproc_server(REFCLSID clsid) const {
  for (const InprocClass& entry : classes_)
    if (entry.clsid == clsid) return &entry.dll_path;
  return nullptr;
}

HMODULE ComRuntime::loaded_server(DWORD process_id, const std::string& dll_path) const {
  auto found = loaded_servers_.find({process_id, dll_path});
  return found == loaded_servers_.end() ? nullptr : found->second;
}

void ComRuntime::set_loaded_server(DWORD process_id, const std::string& dll_path, HMODULE module) {
  loaded_servers_[{process_id, dll_path}] = module;
}

}  // namespace ambrix

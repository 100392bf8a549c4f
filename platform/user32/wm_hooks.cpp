// The window manager's hooks. Thread hooks run before global ones, the newest first in each; a
// global hook's DLL is loaded into a process the first time the hook runs there, so its DllMain
// sees that process. A hook is not entered again on a thread that is already running it.
#include <algorithm>

#include <strings.h>

#include "machine/api.h"
#include "user32/window_manager.h"

namespace ambrix::user {

namespace {

bool known_hook(int id) {
  switch (id) {
    case WH_MSGFILTER:
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_CBT:
    case WH_CALLWNDPROCRET:
      return true;
    default:
      return false;
  }
}

}  // namespace

HHOOK WindowManager::set_hook(Thread& thread, int id, HOOKPROC proc, HINSTANCE module, Thread* target, DWORD* error) {
  if (!known_hook(id)) {
    *error = ERROR_INVALID_HOOK_FILTER;
    return nullptr;
  }
  if (!proc) {
    *error = ERROR_INVALID_FILTER_PROC;
    return nullptr;
  }
  // A hook that runs in another process must live in a DLL that can be loaded there.
  if (!module && (!target || &target->process() != &thread.process())) {
    *error = ERROR_HOOK_NEEDS_HMOD;
    return nullptr;
  }
  auto hook = std::make_unique<Hook>();
  hook->handle = reinterpret_cast<HHOOK>(next_hook_);
  next_hook_ += 2;
  hook->id = id;
  hook->proc = proc;
  hook->module = module;
  hook->owner = &thread;
  hook->target = target;
  hook->desktop = &desktop_of(target ? *target : thread);
  hooks_.insert(hooks_.begin(), std::move(hook));
  return hooks_.front()->handle;
}

bool WindowManager::unhook(HHOOK handle) {
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if ((*it)->handle != handle) continue;
    // A chain that is running keeps its pointer: mark it and let the chain skip it.
    (*it)->removed = true;
    bool running = false;
    for (const auto& [thread, chains] : hook_chains_)
      for (const auto& chain : chains)
        running |= std::find(chain.hooks.begin(), chain.hooks.end(), it->get()) != chain.hooks.end();
    if (!running) drop_removed_hooks();
    return true;
  }
  return false;
}

LRESULT WindowManager::call_hooks(Thread& thread, int id, int code, WPARAM wparam, LPARAM lparam) {
  auto& chains = hook_chains_[&thread];
  for (const auto& chain : chains)
    if (!chain.hooks.empty() && chain.hooks.front()->id == id) return 0;
  std::vector<Hook*> chain;
  Desktop* desktop = nullptr;
  for (const auto& hook : hooks_)
    if (!hook->removed && hook->id == id && hook->target == &thread) chain.push_back(hook.get());
  // Windows never loads a hook's DLL into the client-server runtime, which shows the sessions'
  // system message boxes: global hooks skip its threads.
  const bool runtime = strcasecmp(thread.process().image_name().c_str(), "csrss.exe") == 0;
  for (const auto& hook : hooks_) {
    if (hook->removed || hook->id != id || hook->target || (runtime && hook->module)) continue;
    if (!desktop) desktop = &desktop_of(thread);
    if (hook->desktop == desktop) chain.push_back(hook.get());
  }
  if (chain.empty()) return 0;
  // The chain runs from before its DLLs load: a DllMain may block, and a hook removed meanwhile
  // must stay until the chain is done with it (it is skipped, as in call_next_hook).
  hook_chains_[&thread].push_back(RunningHookChain{chain, 0});
  const size_t depth = hook_chains_[&thread].size() - 1;
  load_hook_modules(thread, chain);
  LRESULT result = 0;
  for (size_t first = 0; first < chain.size(); ++first) {
    if (chain[first]->removed) continue;
    hook_chains_[&thread][depth].at = first;
    result = chain[first]->proc(code, wparam, lparam);
    break;
  }
  auto& after = hook_chains_[&thread];
  if (!after.empty()) after.pop_back();
  drop_removed_hooks();
  return result;
}

void WindowManager::load_hook_modules(Thread& thread, const std::vector<Hook*>& chain) {
  Process& process = thread.process();
  for (Hook* hook : chain) {
    if (hook->removed || !hook->module || process.find_module(hook->module)) continue;
    const Image* image = machine_.find_image_by_base(hook->module);
    if (!image || !image->is_dll || machine_.load_dependencies(process, *image, false) != 0) continue;
    // Its DllMain may have blocked, and the process or the DLL gone meanwhile.
    if (LoadedModule* loaded = process.find_module(hook->module)) {
      loaded->load_count = 1;
      hook_loads_.push_back({process.id(), hook->module});
    }
  }
}

void WindowManager::drop_removed_hooks() {
  const size_t dropped = std::erase_if(hooks_, [&](const std::unique_ptr<Hook>& hook) {
    if (!hook->removed) return false;
    for (const auto& [owner, running] : hook_chains_)
      for (const auto& each : running)
        if (std::find(each.hooks.begin(), each.hooks.end(), hook.get()) != each.hooks.end()) return false;
    return true;
  });
  if (dropped == 0) return;
  // A process that has ended took its DLLs with it.
  std::erase_if(hook_loads_, [&](const HookLoad& load) {
    const Process* process = machine_.find_process(load.process_id);
    return !process || process->exited();
  });
  for (const HookLoad& load : hook_loads_) {
    if (module_hooked(load.module)) continue;
    for (const auto& [owner, queue] : queues_)
      if (owner->process().id() == load.process_id) queue->poke();
  }
}

bool WindowManager::module_hooked(HMODULE module) const {
  return std::any_of(hooks_.begin(), hooks_.end(),
                     [&](const std::unique_ptr<Hook>& hook) { return !hook->removed && hook->module == module; });
}

void WindowManager::release_hook_modules(Thread& thread) {
  if (hook_loads_.empty()) return;
  std::vector<HMODULE> unused;
  std::erase_if(hook_loads_, [&](const HookLoad& load) {
    if (load.process_id != thread.process().id() || module_hooked(load.module)) return false;
    unused.push_back(load.module);
    return true;
  });
  for (HMODULE module : unused)
    if (const Image* image = machine_.find_image_by_base(module); image && thread.process().find_module(module))
      machine_.unload_module(thread.process(), *image);
}

LRESULT WindowManager::call_next_hook(Thread& thread, HHOOK current, int code, WPARAM wparam, LPARAM lparam) {
  auto it = hook_chains_.find(&thread);
  if (it == hook_chains_.end() || it->second.empty()) return 0;
  const size_t depth = it->second.size() - 1;
  RunningHookChain& running = it->second.back();
  size_t from = running.at;
  for (size_t i = 0; i < running.hooks.size(); ++i)
    if (current && running.hooks[i]->handle == current) from = i;
  for (size_t next = from + 1; next < running.hooks.size(); ++next) {
    Hook* hook = running.hooks[next];
    if (hook->removed) continue;
    running.at = next;
    const LRESULT result = hook->proc(code, wparam, lparam);
    // The hook may have run other chains meanwhile; this one is still at `depth`.
    hook_chains_[&thread][depth].at = from;
    return result;
  }
  return 0;
}

}  // namespace ambrix::user

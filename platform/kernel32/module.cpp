// Modules: the loader's run-time interface.
#include <windows.h>

#include <cstring>

#include "machine/api.h"

using namespace ambrix;

namespace {

DWORD error_for_status(DWORD status) {
  switch (status) {
    case STATUS_DLL_NOT_FOUND: return ERROR_MOD_NOT_FOUND;
    case STATUS_ENTRYPOINT_NOT_FOUND:
    case STATUS_ORDINAL_NOT_FOUND: return ERROR_PROC_NOT_FOUND;
    default: return ERROR_DLL_INIT_FAILED;
  }
}

LoadedModule* module_of(Process& process, HMODULE module) {
  return module ? process.find_module(module) : &process.modules().front();
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  if (!lpLibFileName || !*lpLibFileName) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Process& process = self->process();
  Machine& machine = self->machine();
  const Image* image = machine.resolve_image(lpLibFileName, process.image().directory(), ".dll");
  if (!image) {
    machine.trace_event(std::string("LoadLibraryA \"") + lpLibFileName + "\" not found");
    set_last_error(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (LoadedModule* loaded = process.find_module(image->base)) {
    ++loaded->load_count;
    return image->base;
  }
  if (const DWORD status = machine.load_dependencies(process, *image, false)) {
    set_last_error(error_for_status(status));
    return nullptr;
  }
  process.find_module(image->base)->load_count = 1;
  machine.trace_event("LoadLibraryA " + image->file_name());
  set_last_error(ERROR_SUCCESS);
  return image->base;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  LoadedModule* module = hLibModule ? self->process().find_module(hLibModule) : nullptr;
  if (!module || !module->image->is_dll) {
    set_last_error(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  self->machine().unload_module(self->process(), *module->image);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  LoadedModule* module = module_of(self->process(), hModule);
  if (!module) {
    set_last_error(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const ImageExport* entry = IS_INTRESOURCE(lpProcName)
                                 ? module->image->find_export(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName)))
                                 : module->image->find_export(lpProcName);
  if (!entry || !entry->address) {
    set_last_error(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return entry->address;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  Process& process = self->process();
  if (!lpModuleName) return process.image().base;
  std::string name = lpModuleName;
  const size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  LoadedModule* module = process.find_module_by_name(name);
  if (!module && name.find('.') == std::string::npos) module = process.find_module_by_name(name + ".dll");
  if (!module) {
    set_last_error(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return module->image->base;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  Thread* self = api_enter();
  if (!self) return 0;
  LoadedModule* module = module_of(self->process(), hModule);
  if (!module) {
    set_last_error(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string& path = module->image->path;
  if (nSize == 0 || !lpFilename) return 0;
  if (path.size() < nSize) {
    memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  // A short buffer gets the path cut to its size and the result is the size. XP and 2000 neither
  // terminate the string nor set an error; later releases keep room for the NUL and say why.
  if (self->machine().config().windows == WindowsVersion::vista) {
    memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  memcpy(lpFilename, path.data(), nSize);
  return nSize;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  LoadedModule* module = self->process().find_module(hLibModule);
  if (!module) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  module->thread_calls = false;
  return TRUE;
}

}  // extern "C"

// The import library of the maker's dock information library, for programs that link against it
// (the eject helper imports GetDockID). The loader has mapped QXEKORVD.dll into the calling
// process before the program runs, as the program's import table asks, so each call goes to the
// function that the process's copy of the library exports.
#include <windows.h>

namespace {

FARPROC Imported(const char* name) {
  HMODULE library = GetModuleHandleA("QXEKORVD.dll");
  return library ? GetProcAddress(library, name) : nullptr;
}

}  // namespace

extern "C" DWORD WINAPI GetDockID(HANDLE driver, DWORD* dock_id) {
  using Function = DWORD(WINAPI*)(HANDLE, DWORD*);
  const auto function = reinterpret_cast<Function>(Imported("GetDockID"));
  return function ? function(driver, dock_id) : ERROR_PROC_NOT_FOUND;
}

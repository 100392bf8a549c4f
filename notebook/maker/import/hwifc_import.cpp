// The import library of the maker's hardware-interface library, for programs that bind its
// export number 2 at load time (the Swapbay program). The loader has mapped HWIFC.dll into the
// calling process before the program runs, so the call goes to the process's copy of the export.
#include <windows.h>

extern "C" DWORD WINAPI HwifcCall(BYTE* block) {
  using Function = DWORD(WINAPI*)(BYTE*);
  HMODULE library = GetModuleHandleA("HWIFC.dll");
  const auto function = reinterpret_cast<Function>(library ? GetProcAddress(library, MAKEINTRESOURCEA(2)) : nullptr);
  return function ? function(block) : 0;
}

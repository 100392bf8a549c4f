// Local, global and process-heap memory: all fixed blocks from the host's allocator.
#include <windows.h>

#include <cstdlib>

#include "machine/api.h"

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (ambrix::injected_fault("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  return (uFlags & LMEM_ZEROINIT) ? calloc(1, uBytes ? uBytes : 1) : malloc(uBytes ? uBytes : 1);
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  free(hMem);
  return nullptr;
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return LocalAlloc(uFlags & GMEM_ZEROINIT, dwBytes); }

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return LocalFree(hMem); }

LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return hMem; }

BOOL WINAPI GlobalUnlock(HGLOBAL) { return FALSE; }

HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x00150000)); }

LPVOID WINAPI HeapAlloc(HANDLE, DWORD dwFlags, SIZE_T dwBytes) {
  if (ambrix::injected_fault("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  return LocalAlloc((dwFlags & HEAP_ZERO_MEMORY) ? LMEM_ZEROINIT : 0, dwBytes);
}

BOOL WINAPI HeapFree(HANDLE, DWORD, LPVOID lpMem) {
  free(lpMem);
  return TRUE;
}

}  // extern "C"

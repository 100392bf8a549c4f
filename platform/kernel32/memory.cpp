// Local, global and process-heap memory: fixed blocks of the calling process's heap, which the
// machine frees when the process ends (machine/process_heap.h).
#include <windows.h>

#include "machine/api.h"

using namespace ambrix;

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (ambrix::injected_fault("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  void* block = ProcessHeap::allocate(calling_heap(), uBytes, (uFlags & LMEM_ZEROINIT) != 0);
  if (!block) set_last_error(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  ProcessHeap::free_block(hMem);
  return nullptr;
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return LocalAlloc(uFlags & GMEM_ZEROINIT, dwBytes); }

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return LocalFree(hMem); }

LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return hMem; }

BOOL WINAPI GlobalUnlock(HGLOBAL) { return FALSE; }

HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x00150000)); }

LPVOID WINAPI HeapAlloc(HANDLE, DWORD dwFlags, SIZE_T dwBytes) {
  if (ambrix::injected_fault("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  void* block = ProcessHeap::allocate(calling_heap(), dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
  if (!block) set_last_error(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

BOOL WINAPI HeapFree(HANDLE, DWORD, LPVOID lpMem) {
  ProcessHeap::free_block(lpMem);
  return TRUE;
}

}  // extern "C"

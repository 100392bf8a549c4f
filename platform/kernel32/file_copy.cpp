// CopyFileA, made of the file calls a program would use: the source opened for reading with
// others allowed to read, the target created (or overwritten) for writing and the contents copied.
// The copy is a normal file; the machine's programs copy none with special attributes.
#include <windows.h>

#include <string>

#include "machine/api.h"

namespace {

constexpr DWORD kChunkBytes = 64 * 1024;

// Closes the handle and keeps the last error of what failed before.
void close_keeping_error(HANDLE handle) {
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
}

bool copy_contents(HANDLE from, HANDLE to) {
  std::string chunk(kChunkBytes, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, chunk.data(), kChunkBytes, &read, nullptr)) return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!WriteFile(to, chunk.data(), read, &written, nullptr) || written != read) return false;
  }
}

}  // namespace

extern "C" {

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  if (!ambrix::api_enter()) return FALSE;
  if (!lpExistingFileName || !lpNewFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD attributes = GetFileAttributesA(lpExistingFileName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  HANDLE from = CreateFileA(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (from == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE to = CreateFileA(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    close_keeping_error(from);
    return FALSE;
  }
  const bool copied = copy_contents(from, to);
  close_keeping_error(to);
  close_keeping_error(from);
  if (!copied) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"

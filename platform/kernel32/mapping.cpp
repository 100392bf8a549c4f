// Page-file-backed file mappings and their views.
#include <windows.h>

#include <memory>

#include "machine/api.h"
#include "machine/section.h"

using namespace ambrix;

extern "C" {

HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
  if (!api_enter()) return nullptr;
  if (hFile != INVALID_HANDLE_VALUE) {
    // Only page-file-backed sections exist on this machine.
    set_last_error(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const DWORD protection = flProtect & 0xFF;
  if ((dwMaximumSizeHigh == 0 && dwMaximumSizeLow == 0) || dwMaximumSizeHigh != 0 ||
      (protection != PAGE_READWRITE && protection != PAGE_READONLY)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE handle = create_named_object(lpName, ObjectKind::section, lpFileMappingAttributes, SECTION_ALL_ACCESS, [&] {
    return std::make_shared<Section>(dwMaximumSizeLow, protection);
  });
  if (handle && lpName && *lpName && GetLastError() != ERROR_ALREADY_EXISTS)
    current_machine().trace_event("CreateFileMappingA \"" + std::string(lpName) + "\" " +
                                  std::to_string(dwMaximumSizeLow) + " bytes");
  return handle;
}

HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
  if (!api_enter()) return nullptr;
  return open_named_object(lpName, ObjectKind::section, dwDesiredAccess);
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  const ACCESS_MASK needed = (dwDesiredAccess & FILE_MAP_WRITE) ? SECTION_MAP_WRITE | SECTION_MAP_READ
                                                                 : SECTION_MAP_READ;
  auto section = handle_as<Section>(hFileMappingObject, ObjectKind::section, needed);
  if (!section) return nullptr;
  if ((dwDesiredAccess & FILE_MAP_WRITE) && section->protect() == PAGE_READONLY) {
    set_last_error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % 65536 != 0) {
    set_last_error(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset + dwNumberOfBytesToMap > section->size_bytes() || (dwNumberOfBytesToMap == 0 && offset > 0 &&
                                                                offset >= section->size_bytes())) {
    set_last_error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* view = section->data() + offset;
  self->process().views().emplace(view, section);
  set_last_error(ERROR_SUCCESS);
  return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto& views = self->process().views();
  auto it = views.find(lpBaseAddress);
  if (it == views.end()) {
    set_last_error(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  views.erase(it);
  return TRUE;
}

}  // extern "C"

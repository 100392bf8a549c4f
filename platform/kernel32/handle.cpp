// Last-error values and handles.
#include <windows.h>

#include "machine/api.h"

using namespace ambrix;

extern "C" {

DWORD WINAPI GetLastError(void) {
  Thread* self = current_thread();
  return self ? self->last_error : 0;
}

void WINAPI SetLastError(DWORD dwErrCode) { set_last_error(dwErrCode); }

BOOL WINAPI CloseHandle(HANDLE hObject) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (hObject == GetCurrentProcess() || hObject == GetCurrentThread()) return TRUE;
  if (!self->process().handles().close(hObject)) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto source = handle_as<Process>(hSourceProcessHandle, ObjectKind::process, PROCESS_DUP_HANDLE);
  auto target = handle_as<Process>(hTargetProcessHandle, ObjectKind::process, PROCESS_DUP_HANDLE);
  if (!source || !target) return FALSE;
  ObjectPtr object;
  ACCESS_MASK granted = 0;
  if (source.get() == &self->process() && (hSourceHandle == GetCurrentProcess() || hSourceHandle == GetCurrentThread())) {
    object = object_from_handle(hSourceHandle);
    granted = object->generic_mapping().GenericAll;
  } else {
    HandleEntry* entry = source->handles().find(hSourceHandle);
    if (!entry) {
      set_last_error(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = entry->object;
    granted = entry->granted;
  }
  if (!(dwOptions & DUPLICATE_SAME_ACCESS)) granted = map_generic_rights(dwDesiredAccess, object->generic_mapping());
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) source->handles().close(hSourceHandle);
  HANDLE duplicate = target->handles().insert(object, granted);
  if (lpTargetHandle) *lpTargetHandle = duplicate;
  return TRUE;
}

}  // extern "C"

#include "dock_service/eject_sleep.h"

#include "dock_service/resource.h"
#include "dock_service/sequencer.h"
#include "dock_service/session_processes.h"
#include "dock_service/settings.h"

namespace {

typedef BOOLEAN(WINAPI* PowerQueryFn)();

// Loads "PowrProf.dll" for the one call, so that a machine without it simply answers no.
BOOLEAN AskPowerPolicy(LPCSTR function_name) {
  HMODULE library = LoadLibraryA("PowrProf.dll");
  if (!library) return FALSE;
  PowerQueryFn function = reinterpret_cast<PowerQueryFn>(GetProcAddress(library, function_name));
  const BOOLEAN allowed = function ? function() : FALSE;
  FreeLibrary(library);
  return allowed;
}

// Enables the shutdown privilege in the process's token, then asks for the sleep. The request's
// own result is not looked at: the system may refuse it only after applications were asked.
BOOL RequestSleep(BOOL suspend, BOOL force) {
  HANDLE token = NULL;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return FALSE;
  TOKEN_PRIVILEGES privileges;
  ZeroMemory(&privileges, sizeof privileges);
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  BOOL enabled = FALSE;
  if (LookupPrivilegeValueA(NULL, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
    // AdjustTokenPrivileges succeeds even when the privilege is not held; only the last error tells.
    SetLastError(ERROR_SUCCESS);
    enabled = AdjustTokenPrivileges(token, FALSE, &privileges, 0, NULL, NULL) && GetLastError() == ERROR_SUCCESS;
  }
  if (enabled) SetSystemPowerState(suspend, force);
  CloseHandle(token);
  return enabled;
}

LRESULT SleepAfterEject(DWORD mode) {
  if (mode == 2 && CanHibernate()) return Hibernate(FALSE);
  if (mode == 1 || mode == 2) return PwrSuspendAllowed() ? Standby(FALSE) : 0;
  return 1;
}

}  // namespace

LRESULT EjectAndSleep() {
  const DWORD mode = Settings().eject_and_sleep_mode;
  if (mode == 0 || !IsServiceDocked()) return 0;
  // A device on the dock that could wake the PC would be lost with the undock; the user may
  // choose to sleep on the dock instead. Only an explicit No forces the undock.
  const BOOL keep_dock = Settings().enable_wake_on_check && RunWakeCheck() != 0 &&
                         ShowSessionMessage(IDS_WAKE_DEVICE_ON_DOCK, NULL, MB_YESNO | MB_ICONEXCLAMATION) != IDNO;
  if (!keep_dock) {
    const BOOL undocked = UndockProcedure();
    if (undocked != TRUE) return undocked;
  }
  return SleepAfterEject(mode);
}

BOOL Standby(BOOL force) { return RequestSleep(TRUE, force); }

BOOL Hibernate(BOOL force) { return RequestSleep(FALSE, force); }

BOOL CanHibernate() { return PwrHibernateAllowed() != 0; }

BOOLEAN PwrSuspendAllowed() { return AskPowerPolicy("IsPwrSuspendAllowed"); }

BOOLEAN PwrHibernateAllowed() { return AskPowerPolicy("IsPwrHibernateAllowed"); }

#include "dock_service/eject_sleep.h"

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

}  // namespace

LRESULT EjectAndSleep() { return 0; }
BOOL Standby(BOOL) { return FALSE; }
BOOL Hibernate(BOOL) { return FALSE; }
BOOL CanHibernate() { return FALSE; }

BOOLEAN PwrSuspendAllowed() { return AskPowerPolicy("IsPwrSuspendAllowed"); }

BOOLEAN PwrHibernateAllowed() { return AskPowerPolicy("IsPwrHibernateAllowed"); }

// powrprof: the power policy library. What it answers comes from the machine's power policy.
#include <powrprof.h>
#include <windows.h>

#include "machine/api.h"
#include "machine/power.h"
#include "powrprof/powrprof_image.h"

using namespace ambrix;

extern "C" {

BOOLEAN WINAPI IsPwrSuspendAllowed(void) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  return self->machine().extension<Power>().policy().suspend_allowed ? TRUE : FALSE;
}

BOOLEAN WINAPI IsPwrHibernateAllowed(void) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  return self->machine().extension<Power>().policy().hibernate_allowed ? TRUE : FALSE;
}

}  // extern "C"

namespace ambrix {

Image powrprof_image() {
  Image image;
  image.path = "C:\\WINDOWS\\system32\\powrprof.dll";
  image.is_dll = true;
  image.exports = {
      {"IsPwrHibernateAllowed", 0, reinterpret_cast<FARPROC>(&IsPwrHibernateAllowed)},
      {"IsPwrSuspendAllowed", 0, reinterpret_cast<FARPROC>(&IsPwrSuspendAllowed)},
  };
  return image;
}

}  // namespace ambrix

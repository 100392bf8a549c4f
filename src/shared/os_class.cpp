/*
 * The first call to OsClass queries the system version and stores the class in a process-wide
 * cache; later calls return it without asking again.
 */
#include "shared/os_class.h"

#include "process_local.h"

namespace {

// -1 until the first call has asked the system.
ProcessLocal<LONG> cached_class(-1);

DWORD ComputeOsClass() {
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  // A failed query is cached as OS_CLASS_OTHER and not retried.
  if (!GetVersionExA(&version)) return OS_CLASS_OTHER;
  const bool xp = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 5 &&
                  version.dwMinorVersion == 1;
  return xp ? OS_CLASS_XP : OS_CLASS_OTHER;
}

}  // namespace

DWORD OsClass() {
  LONG& value = cached_class.get();
  if (value < 0) value = static_cast<LONG>(ComputeOsClass());
  return static_cast<DWORD>(value);
}

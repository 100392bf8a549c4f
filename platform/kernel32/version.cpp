// kernel32 version queries. The machine can be configured as Windows 2000, XP or Vista; each
// reports the build and service pack of the release the notebook shipped with, all as NT
// workstations.
#include <windows.h>

#include <cstdio>

#include "machine/api.h"

namespace {

// Callers tell the two forms apart by these sizes.
static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

struct VersionFacts {
  DWORD major;
  DWORD minor;
  DWORD build;
  const char* service_pack;
  WORD service_pack_major;
  WORD suite_mask;
};

VersionFacts facts_for(ambrix::WindowsVersion version) {
  switch (version) {
    case ambrix::WindowsVersion::win2000:
      return {5, 0, 2195, "Service Pack 4", 4, 0};
    case ambrix::WindowsVersion::vista:
      return {6, 0, 6000, "", 0, VER_SUITE_SINGLEUSERTS};
    case ambrix::WindowsVersion::xp:
      break;
  }
  return {5, 1, 2600, "Service Pack 2", 2, VER_SUITE_SINGLEUSERTS};
}

VersionFacts machine_version() { return facts_for(ambrix::current_machine().config().windows); }

void fill_basic(OSVERSIONINFOA& info, const VersionFacts& facts) {
  info.dwMajorVersion = facts.major;
  info.dwMinorVersion = facts.minor;
  info.dwBuildNumber = facts.build;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info.szCSDVersion, 0, sizeof(info.szCSDVersion));
  std::snprintf(info.szCSDVersion, sizeof(info.szCSDVersion), "%s", facts.service_pack);
}

void fill_extended(OSVERSIONINFOEXA& info, const VersionFacts& facts) {
  info.wServicePackMajor = facts.service_pack_major;
  info.wServicePackMinor = 0;
  info.wSuiteMask = facts.suite_mask;
  info.wProductType = VER_NT_WORKSTATION;
  info.wReserved = 0;
}

}  // namespace

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  if (!lpVersionInformation) {
    ambrix::set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    ambrix::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionFacts facts = machine_version();
  fill_basic(*lpVersionInformation, facts);
  if (size == sizeof(OSVERSIONINFOEXA)) {
    fill_extended(*reinterpret_cast<OSVERSIONINFOEXA*>(lpVersionInformation), facts);
  }
  return TRUE;
}

// Low byte major, next byte minor, high word the build; the top bit stays clear on NT.
DWORD WINAPI GetVersion(void) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return 0;
  const VersionFacts facts = machine_version();
  return facts.major | (facts.minor << 8) | ((facts.build & 0x7FFF) << 16);
}

}  // extern "C"

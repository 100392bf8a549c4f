// kernel32 version queries on machines configured as each supported Windows release.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace {

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::WindowsVersion;

void in_machine(const std::function<void()>& body, MachineConfig config = {}) {
  XpMachine machine(config);
  bool ran = false;
  ambrix::testing::run_program(machine, [&] {
    body();
    ran = true;
  });
  EXPECT_TRUE(ran) << "the program did not run to its end";
}

struct Release {
  WindowsVersion windows;
  DWORD major;
  DWORD minor;
  DWORD build;
  const char* service_pack;
  WORD service_pack_major;
  DWORD packed;  // GetVersion()
};

constexpr Release releases[] = {
    {WindowsVersion::win2000, 5, 0, 2195, "Service Pack 4", 4, 0x08930005},
    {WindowsVersion::xp, 5, 1, 2600, "Service Pack 2", 2, 0x0A280105},
    {WindowsVersion::vista, 6, 0, 6000, "", 0, 0x17700006},
};

MachineConfig config_for(const Release& release) {
  MachineConfig config;
  config.windows = release.windows;
  return config;
}

TEST(Kernel32Version, GetVersionExReportsTheConfiguredRelease) {
  for (size_t i = 0; i < ARRAYSIZE(releases); ++i) {
    SCOPED_TRACE(testing::Message() << "release " << i);
    const Release& release = releases[i];
    in_machine(
        [&release] {
          OSVERSIONINFOA info;
          std::memset(&info, 0xCC, sizeof(info));
          info.dwOSVersionInfoSize = sizeof(info);
          ASSERT_TRUE(GetVersionExA(&info));
          EXPECT_EQ(release.major, info.dwMajorVersion);
          EXPECT_EQ(release.minor, info.dwMinorVersion);
          EXPECT_EQ(release.build, info.dwBuildNumber);
          EXPECT_EQ(DWORD(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
          EXPECT_STREQ(release.service_pack, info.szCSDVersion);
          EXPECT_EQ(release.packed, GetVersion());
        },
        config_for(release));
  }
}

TEST(Kernel32Version, ExtendedFormAddsServicePackAndProductType) {
  for (size_t i = 0; i < ARRAYSIZE(releases); ++i) {
    SCOPED_TRACE(testing::Message() << "release " << i);
    const Release& release = releases[i];
    in_machine(
        [&release] {
          OSVERSIONINFOEXA info;
          std::memset(&info, 0xCC, sizeof(info));
          info.dwOSVersionInfoSize = sizeof(info);
          ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)));
          EXPECT_EQ(release.major, info.dwMajorVersion);
          EXPECT_EQ(release.build, info.dwBuildNumber);
          EXPECT_STREQ(release.service_pack, info.szCSDVersion);
          EXPECT_EQ(release.service_pack_major, info.wServicePackMajor);
          EXPECT_EQ(0, info.wServicePackMinor);
          EXPECT_EQ(VER_NT_WORKSTATION, info.wProductType);
          EXPECT_EQ(156u, info.dwOSVersionInfoSize) << "the size field is the caller's";
        },
        config_for(release));
  }
}

TEST(Kernel32Version, OtherSizesAreRejected) {
  in_machine([] {
    const DWORD sizes[] = {0, 147, 149, 155, 157, 200, 0xFFFFFFFF};
    for (size_t i = 0; i < ARRAYSIZE(sizes); ++i) {
      OSVERSIONINFOEXA info;
      std::memset(&info, 0, sizeof(info));
      info.dwOSVersionInfoSize = sizes[i];
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) << "size " << sizes[i];
      EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError()) << "size " << sizes[i];
      EXPECT_EQ(0u, info.dwMajorVersion) << "size " << sizes[i] << ": must not be filled";
    }
  });
}

}  // namespace

// kernel32 profiles: values, defaults and the lists of sections and keys of INI files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "machine/filesystem.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;

constexpr const char* kIniPath = "C:\\Setup\\service.ini";
constexpr const char* kIniText =
    "; written by the setup program\r\n"
    "stray=before any section\r\n"
    "[Services]\r\n"
    "First = DockService \r\n"
    "second=\"  quoted value  \"\r\n"
    "\tThird\t=\t'single'\r\n"
    "Empty=\r\n"
    "Lonely\r\n"
    "first=shadowed\r\n"
    "[ Numbers ]\n"
    "Answer = 42\n"
    "Negative=-7\n"
    "Prefix=102abc\n"
    "Word=abc\n"
    "Blank=\n"
    "[services]\n"
    "First=second section of the same name\n";

class Kernel32ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.files().write_file(kIniPath, kIniText)); }

  XpMachine machine;
};

// The bytes of a returned list up to and including its second NUL.
std::string list_text(const char* buffer, DWORD returned) { return std::string(buffer, returned + 1); }

// A literal with embedded NULs, without the terminating one the compiler adds.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

TEST_F(Kernel32ProfileTest, ValuesAndDefaults) {
  struct Case {
    const char* section;
    const char* key;
    const char* fallback;
    const char* file;
    const char* expected;
    DWORD error;  // 0xdeadbeef: left alone
  } cases[] = {
      {"Services", "First", "x", kIniPath, "DockService", 0xdeadbeef},
      {"SERVICES", "first", "x", kIniPath, "DockService", 0xdeadbeef},
      {"Services", "second", "x", kIniPath, "  quoted value  ", 0xdeadbeef},
      {"Services", "Third", "x", kIniPath, "single", 0xdeadbeef},
      {"Services", "Empty", "x", kIniPath, "", 0xdeadbeef},
      {"Services", "Lonely", "x", kIniPath, "", 0xdeadbeef},
      {"Numbers", "Answer", "x", kIniPath, "42", 0xdeadbeef},
      {"Services", "Missing", "fallback  ", kIniPath, "fallback", ERROR_FILE_NOT_FOUND},
      {"Services", "Missing", nullptr, kIniPath, "", ERROR_FILE_NOT_FOUND},
      {"Missing", "First", "  padded  ", kIniPath, "  padded", ERROR_FILE_NOT_FOUND},
      {"Services", "stray", "none", kIniPath, "none", ERROR_FILE_NOT_FOUND},
      {"Services", "First", "none", "C:\\Setup\\missing.ini", "none", ERROR_FILE_NOT_FOUND},
      {"Services", "First", "none", "C:\\Nowhere\\service.ini", "none", ERROR_FILE_NOT_FOUND},
      {"Services", "First", "x", "c:/setup/SERVICE.INI", "DockService", 0xdeadbeef},
      {"Services", "First", "x", "\\Setup\\..\\Setup\\service.ini", "DockService", 0xdeadbeef},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      char buffer[64];
      memset(buffer, 'z', sizeof buffer);
      SetLastError(0xdeadbeef);
      const DWORD length = GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer, sizeof buffer, c.file);
      EXPECT_STREQ(c.expected, buffer) << i;
      EXPECT_EQ(strlen(c.expected), length) << i;
      EXPECT_EQ(c.error, GetLastError()) << i;
    }
  });
}

TEST_F(Kernel32ProfileTest, ABareFileNameIsLookedForInTheWindowsFolder) {
  ASSERT_TRUE(machine.files().write_file("C:\\WINDOWS\\service.ini", "[Services]\nFirst=from windows\n"));
  run_program(machine, [] {
    char buffer[32];
    EXPECT_EQ(12u, GetPrivateProfileStringA("Services", "First", "", buffer, sizeof buffer, "service.ini"));
    EXPECT_STREQ("from windows", buffer);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(4u, GetPrivateProfileStringA("Services", "First", "none", buffer, sizeof buffer, "other.ini"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  });
}

TEST_F(Kernel32ProfileTest, ValueTooLongForTheBufferIsCut) {
  struct Case {
    DWORD size;
    const char* expected;
  } cases[] = {{12, "DockService"}, {11, "DockServic"}, {5, "Dock"}, {2, "D"}, {1, ""}};
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      char buffer[16];
      memset(buffer, 'z', sizeof buffer);
      const DWORD length = GetPrivateProfileStringA("Services", "First", "", buffer, cases[i].size, kIniPath);
      EXPECT_EQ(strlen(cases[i].expected), length) << i;
      EXPECT_STREQ(cases[i].expected, buffer) << i;
      EXPECT_EQ('z', buffer[cases[i].size]) << i;  // nothing written past the buffer
      // A default is cut the same way.
      memset(buffer, 'z', sizeof buffer);
      EXPECT_EQ(strlen(cases[i].expected),
                GetPrivateProfileStringA("Services", "Missing", "DockService", buffer, cases[i].size, kIniPath))
          << i;
      EXPECT_STREQ(cases[i].expected, buffer) << i;
    }
  });
}

TEST_F(Kernel32ProfileTest, ListsOfKeysAndSections) {
  const std::string keys = bytes("First\0second\0Third\0Empty\0Lonely\0first\0\0");
  const std::string sections = bytes("Services\0Numbers\0services\0\0");
  run_program(machine, [&] {
    char buffer[128];
    DWORD length = GetPrivateProfileStringA("services", nullptr, "x", buffer, sizeof buffer, kIniPath);
    EXPECT_EQ(keys.size() - 1, length);
    EXPECT_EQ(keys, list_text(buffer, length));
    length = GetPrivateProfileStringA(nullptr, nullptr, "x", buffer, sizeof buffer, kIniPath);
    EXPECT_EQ(sections.size() - 1, length);
    EXPECT_EQ(sections, list_text(buffer, length));
    length = GetPrivateProfileStringA(nullptr, "First", "x", buffer, sizeof buffer, kIniPath);
    EXPECT_EQ(sections, list_text(buffer, length));  // no section: the key does not matter
  });
}

TEST_F(Kernel32ProfileTest, ListTooLongForTheBufferIsCutAndEndsInTwoNuls) {
  struct Case {
    DWORD size;
    std::string expected;  // through the second NUL
  } cases[] = {
      {28, bytes("Services\0Numbers\0services\0\0")},  // one to spare
      {27, bytes("Services\0Numbers\0services\0\0")},  // exactly
      {26, bytes("Services\0Numbers\0service\0\0")},
      {20, bytes("Services\0Numbers\0s\0\0")},
      {18, bytes("Services\0Numbers\0\0")},
      {17, bytes("Services\0Number\0\0")},
      {11, bytes("Services\0\0\0")},  // the cut falls just after a separator
      {4, bytes("Se\0\0")},
      {2, bytes("\0\0")},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      char buffer[40];
      memset(buffer, 'z', sizeof buffer);
      const DWORD size = cases[i].size;
      const DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, size, kIniPath);
      const DWORD expected_length = size >= 27 ? 26 : size - 2;
      EXPECT_EQ(expected_length, length) << i;
      EXPECT_EQ(cases[i].expected.substr(0, std::min<size_t>(cases[i].expected.size(), size)),
                std::string(buffer, std::min<size_t>(cases[i].expected.size(), size)))
          << i;
      EXPECT_EQ('z', buffer[size]) << i;
    }
  });
}

TEST_F(Kernel32ProfileTest, EmptyOrMissingListsGiveNothing) {
  ASSERT_TRUE(machine.files().write_file("C:\\Setup\\empty.ini", "[Services]\r\n\r\n"));
  run_program(machine, [] {
    char buffer[16];
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(0u, GetPrivateProfileStringA("Services", nullptr, "", buffer, sizeof buffer, "C:\\Setup\\empty.ini"));
    EXPECT_EQ(std::string(2, '\0'), std::string(buffer, 2));

    memset(buffer, 'z', sizeof buffer);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, "C:\\Setup\\none.ini"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ('\0', buffer[0]);

    // The keys of a section that is not there: the default, as for a missing key.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, GetPrivateProfileStringA("Services", nullptr, "", buffer, sizeof buffer, "C:\\Setup\\none.ini"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(4u, GetPrivateProfileStringA("Other", nullptr, "none", buffer, sizeof buffer, "C:\\Setup\\empty.ini"));
    EXPECT_STREQ("none", buffer);
  });
}

TEST_F(Kernel32ProfileTest, Integers) {
  struct Case {
    const char* section;
    const char* key;
    INT fallback;
    UINT expected;
  } cases[] = {
      {"Numbers", "Answer", 5, 42},
      {"numbers", "ANSWER", 5, 42},
      {"Numbers", "Negative", 5, static_cast<UINT>(-7)},
      {"Numbers", "Prefix", 5, 102},
      {"Numbers", "Word", 5, 0},
      {"Numbers", "Blank", 5, 5},
      {"Numbers", "Missing", 5, 5},
      {"Numbers", "Missing", -1, static_cast<UINT>(-1)},
      {"Missing", "Answer", 9, 9},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(cases[i].expected, GetPrivateProfileIntA(cases[i].section, cases[i].key, cases[i].fallback, kIniPath))
          << i;
    }
    SetLastError(0xdeadbeef);
    EXPECT_EQ(3u, GetPrivateProfileIntA("Numbers", "Answer", 3, "C:\\Setup\\none.ini"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  });
}

TEST_F(Kernel32ProfileTest, TheFileIsReadAfreshAtEveryCall) {
  run_program(machine, [&] {
    EXPECT_EQ(42u, GetPrivateProfileIntA("Numbers", "Answer", 0, kIniPath));
    ASSERT_TRUE(machine.files().write_file(kIniPath, "[Numbers]\nAnswer=43\n"));
    EXPECT_EQ(43u, GetPrivateProfileIntA("Numbers", "Answer", 0, kIniPath));
  });
}

}  // namespace
}  // namespace ambrix

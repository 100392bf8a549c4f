// kernel32 files, finds and folders, called from simulated processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/filesystem.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;
using Names = std::vector<std::string>;

constexpr DWORD kErrorNegativeSeek = 131;

class Kernel32FileTest : public ::testing::Test {
 protected:
  XpMachine machine;
  FileSystem& files = machine.files();
};

HANDLE open_file(const char* path, DWORD access, DWORD share = FILE_SHARE_READ, DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string read_all(HANDLE file) {
  std::string text;
  char buffer[7];  // small, so that reads take several calls
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

Names find_all(const std::string& pattern, DWORD* error) {
  Names names;
  WIN32_FIND_DATAA data;
  SetLastError(0xdeadbeef);
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  do names.push_back(data.cFileName);
  while (FindNextFileA(find, &data));
  *error = GetLastError();
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST_F(Kernel32FileTest, CreateFileDispositions) {
  struct Case {
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD error;
    DWORD size_after;  // of the file, when it exists afterwards
  } cases[] = {
      {false, CREATE_NEW, true, ERROR_SUCCESS, 0},
      {true, CREATE_NEW, false, ERROR_FILE_EXISTS, 5},
      {false, CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
      {true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
      {false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {true, OPEN_EXISTING, true, ERROR_SUCCESS, 5},
      {false, OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
      {true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 5},
      {false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, 0},
      {true, 0, false, ERROR_INVALID_PARAMETER, 5},
      {false, 6, false, ERROR_INVALID_PARAMETER, 0},
  };
  ASSERT_TRUE(files.create_directories("C:\\Data"));
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      files.remove("C:\\Data\\file.txt");
      if (c.exists) {
        ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "12345"));
      }
      SetLastError(0xdeadbeef);
      HANDLE file = open_file("C:\\Data\\file.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
      EXPECT_EQ(c.opens, file != INVALID_HANDLE_VALUE) << i;
      EXPECT_EQ(c.error, GetLastError()) << i;
      if (file != INVALID_HANDLE_VALUE) {
        EXPECT_EQ(c.size_after, GetFileSize(file, nullptr)) << i;
        EXPECT_TRUE(CloseHandle(file)) << i;
      }
      EXPECT_EQ(c.exists || c.opens, files.exists("C:\\Data\\file.txt")) << i;
      if (c.exists || c.opens) {
        EXPECT_EQ(c.size_after, files.read_file("C:\\Data\\file.txt")->size()) << i;
      }
    }
  });
}

TEST_F(Kernel32FileTest, CreateFileOnPathsThatAreNoFiles) {
  ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "x"));
  struct Case {
    const char* path;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"C:\\Missing\\file.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"C:\\Missing\\file.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt\\below.txt", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"D:\\file.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\WINDOWS", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"c:\\windows\\system32\\", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {"C:\\WINDOWS", CREATE_NEW, ERROR_FILE_EXISTS},
      {"C:\\", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\Data\\a|b.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
      {"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"\\\\.\\NOSUCH", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      HANDLE file = open_file(cases[i].path, GENERIC_READ, FILE_SHARE_READ, cases[i].disposition);
      EXPECT_EQ(INVALID_HANDLE_VALUE, file) << i << ": " << cases[i].path;
      EXPECT_EQ(cases[i].error, GetLastError()) << i << ": " << cases[i].path;
    }
  });
  EXPECT_EQ((Names{"file.txt"}), files.list("C:\\Data"));
}

TEST_F(Kernel32FileTest, RelativePathsStartAtTheRootOfC) {
  run_program(machine, [&] {
    HANDLE file = open_file("Notes/today.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);  // the folder does not exist yet
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    ASSERT_TRUE(CreateDirectoryA("Notes", nullptr));
    file = open_file("Notes/today.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
  });
  EXPECT_TRUE(files.exists("C:\\Notes\\today.txt"));
}

TEST_F(Kernel32FileTest, ReadAndWriteNeedTheirRights) {
  run_program(machine, [&] {
    HANDLE writer = open_file("C:\\out.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    DWORD count = 0xdeadbeef;
    EXPECT_TRUE(WriteFile(writer, "hello world", 11, &count, nullptr));
    EXPECT_EQ(11u, count);
    char buffer[16];
    count = 0xdeadbeef;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(0u, count);
    CloseHandle(writer);

    HANDLE reader = open_file("C:\\out.txt", GENERIC_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    count = 0xdeadbeef;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(0u, count);
    EXPECT_EQ("hello world", read_all(reader));
    CloseHandle(reader);
  });
  EXPECT_EQ(std::optional<std::string>("hello world"), files.read_file("C:\\out.txt"));
}

TEST_F(Kernel32FileTest, ReadingAtTheEndGivesNothingAndSucceeds) {
  ASSERT_TRUE(files.write_file("C:\\short.txt", "abc"));
  run_program(machine, [&] {
    HANDLE file = open_file("C:\\short.txt", GENERIC_READ);
    char buffer[8];
    DWORD count = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(3u, count);
    for (int i = 0; i < 2; ++i) {
      count = 0xdeadbeef;
      SetLastError(0xdeadbeef);
      EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr)) << i;
      EXPECT_EQ(0u, count) << i;
      EXPECT_EQ(0xdeadbeef, GetLastError()) << i;
    }
    // At an explicit offset past the end, a synchronous read reports the end as an error.
    OVERLAPPED at{};
    at.Offset = 10;
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &count, &at));
    EXPECT_EQ(ERROR_HANDLE_EOF, GetLastError());
    at.Offset = 1;
    EXPECT_TRUE(ReadFile(file, buffer, 1, &count, &at));
    EXPECT_EQ('b', buffer[0]);
    CloseHandle(file);
  });
}

TEST_F(Kernel32FileTest, HandlesOfTheWrongKindOrClosed) {
  ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "x"));
  run_program(machine, [&] {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\Data\\*", &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    HANDLE file = open_file("C:\\Data\\file.txt", GENERIC_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    char buffer[4];
    DWORD count = 0;
    const HANDLE not_files[] = {find, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x7ff0)};
    for (size_t i = 0; i < std::size(not_files); ++i) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(ReadFile(not_files[i], buffer, sizeof buffer, &count, nullptr)) << i;
      EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError()) << i;
      SetLastError(0xdeadbeef);
      EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(not_files[i], nullptr)) << i;
      EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError()) << i;
    }
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(FindNextFileA(file, &data));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_TRUE(FindClose(find));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    CloseHandle(file);
  });
}

TEST_F(Kernel32FileTest, SetFilePointerMovesAndRefusesToGoBeforeTheStart) {
  ASSERT_TRUE(files.write_file("C:\\digits.txt", "0123456789"));
  struct Case {
    LONG distance;
    DWORD method;
    DWORD result;
    DWORD error;  // 0xdeadbeef: left alone
  } cases[] = {
      {3, FILE_BEGIN, 3, 0xdeadbeef},
      {2, FILE_CURRENT, 5, 0xdeadbeef},
      {-1, FILE_CURRENT, 4, 0xdeadbeef},
      {-2, FILE_END, 8, 0xdeadbeef},
      {5, FILE_END, 15, 0xdeadbeef},  // past the end is allowed
      {-20, FILE_CURRENT, INVALID_SET_FILE_POINTER, kErrorNegativeSeek},
      {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, kErrorNegativeSeek},
      {0, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {0, FILE_CURRENT, 15, 0xdeadbeef},  // the failures left the position alone
  };
  run_program(machine, [&] {
    HANDLE file = open_file("C:\\digits.txt", GENERIC_READ);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      EXPECT_EQ(cases[i].result, SetFilePointer(file, cases[i].distance, nullptr, cases[i].method)) << i;
      EXPECT_EQ(cases[i].error, GetLastError()) << i;
    }
    EXPECT_EQ(8u, SetFilePointer(file, 8, nullptr, FILE_BEGIN));
    EXPECT_EQ("89", read_all(file));

    // With the high half, 0xFFFFFFFF is a valid position and the last error says so.
    LONG high = 0;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -1, &high, FILE_BEGIN));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_EQ(0, high);
    high = 1;
    EXPECT_EQ(4u, SetFilePointer(file, 4, &high, FILE_BEGIN));
    EXPECT_EQ(1, high);
    high = -1;  // back by 4 GB
    EXPECT_EQ(4u, SetFilePointer(file, 0, &high, FILE_CURRENT));
    EXPECT_EQ(0, high);
    high = -1;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, 0, &high, FILE_CURRENT));
    EXPECT_EQ(kErrorNegativeSeek, GetLastError());
    CloseHandle(file);
  });
}

TEST_F(Kernel32FileTest, WritingPastTheEndFillsTheGapWithZeros) {
  run_program(machine, [&] {
    HANDLE file = open_file("C:\\gap.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(4u, SetFilePointer(file, 4, nullptr, FILE_BEGIN));
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "xy", 2, &count, nullptr));
    EXPECT_EQ(6u, GetFileSize(file, nullptr));
    EXPECT_EQ(0u, SetFilePointer(file, 0, nullptr, FILE_BEGIN));
    EXPECT_TRUE(WriteFile(file, "A", 1, &count, nullptr));
    DWORD high = 0xdeadbeef;
    EXPECT_EQ(6u, GetFileSize(file, &high));
    EXPECT_EQ(0u, high);
    CloseHandle(file);
  });
  EXPECT_EQ(std::optional<std::string>(std::string("A\0\0\0xy", 6)), files.read_file("C:\\gap.bin"));
}

TEST_F(Kernel32FileTest, WritingFarPastTheEndFindsTheDriveFull) {
  run_program(machine, [&] {
    HANDLE file = open_file("C:\\huge.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
    LONG high = 0;
    EXPECT_EQ(0xFFFFFFF0u, SetFilePointer(file, static_cast<LONG>(0xFFFFFFF0u), &high, FILE_BEGIN));
    DWORD count = 0xdeadbeef;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(112u, GetLastError());  // ERROR_DISK_FULL
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, GetFileSize(file, nullptr));
    CloseHandle(file);
  });
}

TEST_F(Kernel32FileTest, OpensShareAFileAsTheirShareModesAllow) {
  ASSERT_TRUE(files.write_file("C:\\shared.txt", "x"));
  run_program(machine, [&] {
    HANDLE first = open_file("C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    struct Case {
      DWORD access;
      DWORD share;
      DWORD error;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, ERROR_SUCCESS},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SUCCESS},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
        {0, 0, ERROR_SUCCESS},  // a query-only open touches no data
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      HANDLE second = open_file("C:\\shared.txt", cases[i].access, cases[i].share);
      EXPECT_EQ(cases[i].error, GetLastError()) << i;
      EXPECT_EQ(cases[i].error == ERROR_SUCCESS, second != INVALID_HANDLE_VALUE) << i;
      if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    }
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileA("C:\\shared.txt"));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    CloseHandle(first);
    EXPECT_TRUE(DeleteFileA("C:\\shared.txt"));
  });
  EXPECT_FALSE(files.exists("C:\\shared.txt"));
}

TEST_F(Kernel32FileTest, DeletingAFileHeldWithShareDeleteKeepsTheHandleWorking) {
  ASSERT_TRUE(files.write_file("C:\\temp.txt", "kept"));
  run_program(machine, [&] {
    HANDLE file = open_file("C:\\temp.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(DeleteFileA("C:\\temp.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\temp.txt"));
    EXPECT_EQ("kept", read_all(file));
    CloseHandle(file);
  });
}

TEST_F(Kernel32FileTest, AReadOnlyFileOpensForReadingOnly) {
  run_program(machine, [&] {
    HANDLE file = CreateFileA("C:\\locked.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "x", 1, &count, nullptr));  // the creating open may write
    CloseHandle(file);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              GetFileAttributesA("C:\\locked.txt"));
    const DWORD refused[] = {GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, DELETE};
    for (size_t i = 0; i < std::size(refused); ++i) {
      SetLastError(0xdeadbeef);
      EXPECT_EQ(INVALID_HANDLE_VALUE, open_file("C:\\locked.txt", refused[i])) << i;
      EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError()) << i;
    }
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileA("C:\\locked.txt"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    file = open_file("C:\\locked.txt", GENERIC_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ("x", read_all(file));
    CloseHandle(file);
  });
}

TEST_F(Kernel32FileTest, DeleteFileErrors) {
  ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "x"));
  struct Case {
    const char* path;
    DWORD error;
  } cases[] = {
      {"C:\\Data\\missing.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Missing\\file.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Data", ERROR_ACCESS_DENIED},
      {"C:\\", ERROR_ACCESS_DENIED},
      {"C:\\Data\\file.txt", ERROR_SUCCESS},
      {"C:\\Data\\file.txt", ERROR_FILE_NOT_FOUND},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      const BOOL deleted = DeleteFileA(cases[i].path);
      EXPECT_EQ(cases[i].error == ERROR_SUCCESS, deleted != FALSE) << i;
      if (!deleted) {
        EXPECT_EQ(cases[i].error, GetLastError()) << i;
      }
    }
  });
  EXPECT_TRUE(files.is_directory("C:\\Data"));
  EXPECT_FALSE(files.exists("C:\\Data\\file.txt"));
}

TEST_F(Kernel32FileTest, FindMatchesWildcardsWithoutCase) {
  for (const char* name : {"a.txt", "B.TXT", "c.log", "readme", "notes.txt.bak"}) {
    ASSERT_TRUE(files.write_file(std::string("C:\\Find\\") + name, name));
  }
  ASSERT_TRUE(files.create_directories("C:\\Find\\sub"));
  struct Case {
    const char* pattern;
    Names names;
    DWORD error;  // after the last name, or of FindFirstFileA
  } cases[] = {
      {"C:\\Find\\*", {"a.txt", "B.TXT", "c.log", "notes.txt.bak", "readme", "sub"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\*.*", {"a.txt", "B.TXT", "c.log", "notes.txt.bak", "readme", "sub"}, ERROR_NO_MORE_FILES},
      {"c:/find/*.TXT", {"a.txt", "B.TXT"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\?.log", {"c.log"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\*.txt*", {"a.txt", "B.TXT", "notes.txt.bak"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\read*", {"readme"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\readme.*", {"readme"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\README", {"readme"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\s?b", {"sub"}, ERROR_NO_MORE_FILES},
      {"C:\\Find", {"Find"}, ERROR_NO_MORE_FILES},
      {"C:\\Find\\*.doc", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\Find\\??.log", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\Find\\", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\Find\\sub\\*", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\*", {}, ERROR_PATH_NOT_FOUND},
      {"C:\\Find\\a.txt\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      DWORD error = 0;
      EXPECT_EQ(cases[i].names, find_all(cases[i].pattern, &error)) << i << ": " << cases[i].pattern;
      EXPECT_EQ(cases[i].error, error) << i << ": " << cases[i].pattern;
    }
  });
}

TEST_F(Kernel32FileTest, FindReportsAttributesSizesAndTimes) {
  machine.run_for(2000);
  ASSERT_TRUE(files.write_file("C:\\Find\\data.bin", std::string(300, 'x')));
  ASSERT_TRUE(files.create_directories("C:\\Find\\folder"));
  run_program(machine, [&] {
    WIN32_FIND_DATAA data;
    memset(&data, 0xcc, sizeof data);
    HANDLE find = FindFirstFileA("C:\\Find\\*", &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_STREQ("data.bin", data.cFileName);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), data.dwFileAttributes);
    EXPECT_EQ(300u, data.nFileSizeLow);
    EXPECT_EQ(0u, data.nFileSizeHigh);
    EXPECT_STREQ("", data.cAlternateFileName);
    const FILETIME expected = file_time_from_ms(2000);
    EXPECT_EQ(expected.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(expected.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
    ASSERT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ("folder", data.cFileName);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), data.dwFileAttributes);
    for (int i = 0; i < 2; ++i) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(FindNextFileA(find, &data)) << i;
      EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError()) << i;
    }
    EXPECT_TRUE(FindClose(find));
  });
}

TEST_F(Kernel32FileTest, FindThenDeleteEveryMatch) {
  for (const char* name : {"one.lnk", "two.lnk", "keep.txt"}) {
    ASSERT_TRUE(files.write_file(std::string("C:\\Links\\") + name, ""));
  }
  run_program(machine, [&] {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\Links\\*.lnk", &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do EXPECT_TRUE(DeleteFileA((std::string("C:\\Links\\") + data.cFileName).c_str())) << data.cFileName;
    while (FindNextFileA(find, &data));
    FindClose(find);
  });
  EXPECT_EQ((Names{"keep.txt"}), files.list("C:\\Links"));
}

TEST_F(Kernel32FileTest, CreateAndRemoveDirectories) {
  ASSERT_TRUE(files.write_file("C:\\Tree\\file.txt", "x"));
  struct Case {
    bool create;  // else remove
    const char* path;
    DWORD error;
  } cases[] = {
      {true, "C:\\Tree\\New", ERROR_SUCCESS},
      {true, "c:\\tree\\NEW\\", ERROR_ALREADY_EXISTS},
      {true, "C:\\Tree\\file.txt", ERROR_ALREADY_EXISTS},
      {true, "C:\\Missing\\New", ERROR_PATH_NOT_FOUND},
      {true, "C:\\", ERROR_ACCESS_DENIED},
      {true, "C:\\Tree\\New\\Deeper", ERROR_SUCCESS},
      {false, "C:\\Tree\\New", ERROR_DIR_NOT_EMPTY},
      {false, "C:\\Tree\\file.txt", ERROR_DIRECTORY},
      {false, "C:\\Tree\\Missing", ERROR_FILE_NOT_FOUND},
      {false, "C:\\Missing\\New", ERROR_PATH_NOT_FOUND},
      {false, "C:\\Tree\\New\\Deeper", ERROR_SUCCESS},
      {false, "C:\\Tree\\New", ERROR_SUCCESS},
      {false, "C:\\", ERROR_ACCESS_DENIED},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      const BOOL done = cases[i].create ? CreateDirectoryA(cases[i].path, nullptr) : RemoveDirectoryA(cases[i].path);
      EXPECT_EQ(cases[i].error == ERROR_SUCCESS, done != FALSE) << i << ": " << cases[i].path;
      if (!done) {
        EXPECT_EQ(cases[i].error, GetLastError()) << i << ": " << cases[i].path;
      }
    }
  });
  EXPECT_EQ((Names{"file.txt"}), files.list("C:\\Tree"));
  EXPECT_TRUE(machine.trace().contains("CreateDirectory \"C:\\Tree\\New\\Deeper\""));
  EXPECT_TRUE(machine.trace().contains("RemoveDirectory \"C:\\Tree\\New\""));
}

TEST_F(Kernel32FileTest, FileAttributes) {
  ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "x"));
  struct Case {
    const char* path;
    DWORD attributes;
    DWORD error;
  } cases[] = {
      {"C:\\WINDOWS", FILE_ATTRIBUTE_DIRECTORY, 0xdeadbeef},
      {"c:/windows/system32/", FILE_ATTRIBUTE_DIRECTORY, 0xdeadbeef},
      {"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0xdeadbeef},
      {"C:\\DATA\\FILE.TXT", FILE_ATTRIBUTE_ARCHIVE, 0xdeadbeef},
      {"C:\\Data\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"C:\\Missing\\file.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\file.txt\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Q:\\file.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      EXPECT_EQ(cases[i].attributes, GetFileAttributesA(cases[i].path)) << i << ": " << cases[i].path;
      EXPECT_EQ(cases[i].error, GetLastError()) << i << ": " << cases[i].path;
    }
  });
}

TEST_F(Kernel32FileTest, SystemFoldersFollowTheBufferSizeContract) {
  struct Case {
    DWORD (*get)(LPSTR, UINT);
    const char* folder;
  } cases[] = {{GetSystemDirectoryA, "C:\\WINDOWS\\system32"}, {GetWindowsDirectoryA, "C:\\WINDOWS"}};
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const DWORD length = static_cast<DWORD>(strlen(cases[i].folder));
      char buffer[MAX_PATH];
      EXPECT_EQ(length + 1, cases[i].get(nullptr, 0)) << i;
      memset(buffer, 'z', sizeof buffer);
      EXPECT_EQ(length + 1, cases[i].get(buffer, length)) << i;  // no room for the NUL
      EXPECT_EQ('z', buffer[0]) << i;
      EXPECT_EQ(length, cases[i].get(buffer, length + 1)) << i;
      EXPECT_STREQ(cases[i].folder, buffer) << i;
      EXPECT_EQ(length, cases[i].get(buffer, sizeof buffer)) << i;
    }
  });
}

TEST_F(Kernel32FileTest, AFileWrittenByOneProcessIsReadByAnother) {
  run_program(machine, [] {
    // Opened without sharing and never closed: the process's exit closes the handle.
    HANDLE file = open_file("C:\\Program Files\\Suite\\state.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Suite", nullptr));
    file = open_file("C:\\Program Files\\Suite\\state.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "docked=1\r\n", 10, &written, nullptr));
  });
  std::string seen;
  run_program(machine, [&] {
    HANDLE file = open_file("c:/program files/suite/STATE.DAT", GENERIC_READ, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    seen = read_all(file);
    CloseHandle(file);
  });
  EXPECT_EQ("docked=1\r\n", seen);
  EXPECT_TRUE(machine.trace().contains("CreateDirectory \"C:\\Program Files\\Suite\""));
  EXPECT_TRUE(machine.trace().contains("CreateFile \"C:\\Program Files\\Suite\\state.dat\" created"));
  EXPECT_TRUE(machine.trace().contains("WriteFile \"C:\\Program Files\\Suite\\state.dat\" 10 bytes"));
}

TEST_F(Kernel32FileTest, CreationAndDeletionAreTraced) {
  ASSERT_TRUE(files.write_file("C:\\old.txt", "old"));
  run_program(machine, [] {
    HANDLE file = open_file("C:\\old.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA("c:\\OLD.TXT"));
  });
  EXPECT_TRUE(machine.trace().contains("CreateFile \"C:\\old.txt\" truncated"));
  EXPECT_TRUE(machine.trace().contains("DeleteFile \"C:\\old.txt\""));
}

// A device object as a driver would hand one out.
class TestDevice : public KernelObject {
 public:
  ObjectKind kind() const override { return ObjectKind::device; }
  const char* kind_name() const override { return "Device"; }
  GENERIC_MAPPING generic_mapping() const override { return {0x1, 0x2, 0x4, 0x1F01FF}; }
};

TEST_F(Kernel32FileTest, DevicesOpenThroughTheirDriver) {
  std::vector<ACCESS_MASK> asked;
  files.register_device("KORVD", [&](ACCESS_MASK desired, DWORD& error) -> ObjectPtr {
    asked.push_back(desired);
    if (desired & GENERIC_WRITE) {
      error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    return std::make_shared<TestDevice>();
  });
  run_program(machine, [] {
    SetLastError(0xdeadbeef);
    HANDLE device = CreateFileA("\\\\.\\korvd", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_TRUE(CloseHandle(device));

    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileA("\\\\.\\KORVD", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileA("\\\\.\\KORVG", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  });
  EXPECT_EQ((std::vector<ACCESS_MASK>{GENERIC_READ, GENERIC_WRITE}), asked);
}

}  // namespace
}  // namespace ambrix

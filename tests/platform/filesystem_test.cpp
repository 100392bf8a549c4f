// The machine's drive as the driver sees it: paths, case, listings, times and devices.
#include "machine/filesystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using Names = std::vector<std::string>;

class FileSystemTest : public ::testing::Test {
 protected:
  XpMachine machine;
  FileSystem& files = machine.files();
};

TEST_F(FileSystemTest, HoldsTheStandardFoldersOfAnXpMachine) {
  const char* folders[] = {"C:\\WINDOWS", "C:\\WINDOWS\\system32", "C:\\Program Files",
                           "C:\\Documents and Settings\\All Users\\Start Menu\\Programs",
                           "C:\\Documents and Settings\\All Users\\Desktop"};
  for (const char* folder : folders) EXPECT_TRUE(files.is_directory(folder)) << folder;
  EXPECT_EQ((Names{"Documents and Settings", "Program Files", "WINDOWS"}), files.list("C:\\"));
  EXPECT_EQ(std::string(kSystemDirectory), files.lookup("c:/windows/SYSTEM32").path);
}

TEST_F(FileSystemTest, EquivalentSpellingsOfAPathReachTheSameFile) {
  ASSERT_TRUE(files.write_file("C:\\Data\\Sub\\File.TXT", "contents"));
  const char* spellings[] = {
      "C:\\Data\\Sub\\File.TXT",      "c:/data/sub/file.txt",          "C:\\\\Data\\\\Sub\\\\file.txt",
      "C:\\Data\\x\\..\\Sub\\file.txt", "C:\\Data\\.\\Sub\\FILE.txt",  "C:\\..\\..\\Data\\Sub\\file.txt",
      "\\Data\\Sub\\file.txt",        "Data\\Sub\\file.txt",           "C:Data/Sub/file.txt",
  };
  for (size_t i = 0; i < std::size(spellings); ++i) {
    EXPECT_EQ(std::optional<std::string>("contents"), files.read_file(spellings[i])) << i << ": " << spellings[i];
    EXPECT_EQ("C:\\Data\\Sub\\File.TXT", files.lookup(spellings[i]).path) << i;
  }
}

TEST_F(FileSystemTest, PathsThatReachNothing) {
  ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "x"));
  struct Case {
    const char* path;
    DWORD error;  // of lookup
    bool leaf_exists;
  } cases[] = {
      {"C:\\Data\\missing.txt", ERROR_SUCCESS, false},
      {"C:\\Missing\\file.txt", ERROR_PATH_NOT_FOUND, false},
      {"C:\\Data\\file.txt\\below", ERROR_PATH_NOT_FOUND, false},
      {"D:\\Data\\file.txt", ERROR_PATH_NOT_FOUND, false},
      {"\\\\server\\share\\file.txt", ERROR_PATH_NOT_FOUND, false},
      {"\\\\.\\KORVD", ERROR_PATH_NOT_FOUND, false},
      {"", ERROR_PATH_NOT_FOUND, false},
      {"C:\\Data\\fi*.txt", ERROR_INVALID_NAME, false},
      {"C:\\Data\\a|b", ERROR_INVALID_NAME, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    PathLookup found = files.lookup(cases[i].path);
    EXPECT_EQ(cases[i].error, found.error) << i << ": " << cases[i].path;
    EXPECT_EQ(cases[i].leaf_exists, found.node != nullptr) << i;
    EXPECT_FALSE(files.read_file(cases[i].path)) << i;
  }
}

TEST_F(FileSystemTest, NamesKeepTheCaseTheyWereCreatedWith) {
  ASSERT_TRUE(files.create_directories("C:\\MixedCase\\Inner"));
  ASSERT_TRUE(files.write_file("c:\\MIXEDCASE\\inner\\Note.txt", "1"));
  ASSERT_TRUE(files.write_file("C:\\mixedcase\\INNER\\NOTE.TXT", "2"));  // the same file again
  EXPECT_EQ((Names{"Inner"}), files.list("C:\\mixedcase"));
  EXPECT_EQ((Names{"Note.txt"}), files.list("C:\\MixedCase\\Inner"));
  EXPECT_EQ(std::optional<std::string>("2"), files.read_file("C:\\MixedCase\\Inner\\Note.txt"));
}

TEST_F(FileSystemTest, ListsAreSortedAsUpperCaseNames) {
  for (const char* name : {"b.txt", "_last", "A.txt", "c.TXT", "10.log"}) {
    ASSERT_TRUE(files.write_file(std::string("C:\\List\\") + name, ""));
  }
  // Upper-cased, '_' sorts after the letters.
  EXPECT_EQ((Names{"10.log", "A.txt", "b.txt", "c.TXT", "_last"}), files.list("C:\\List"));
  EXPECT_EQ(Names{}, files.list("C:\\List\\A.txt"));
  EXPECT_EQ(Names{}, files.list("C:\\Nowhere"));
}

TEST_F(FileSystemTest, WritesThatCannotHappen) {
  ASSERT_TRUE(files.write_file("C:\\Data\\file.txt", "x"));
  const char* paths[] = {"C:\\Data", "C:\\", "C:\\Data\\file.txt\\below.txt", "D:\\file.txt", "C:\\Data\\a?b"};
  for (const char* path : paths) EXPECT_FALSE(files.write_file(path, "y")) << path;
  EXPECT_FALSE(files.create_directories("C:\\Data\\file.txt\\below"));
  EXPECT_EQ(std::optional<std::string>("x"), files.read_file("C:\\Data\\file.txt"));
}

TEST_F(FileSystemTest, RemoveTakesFilesAndEmptyFoldersOnly) {
  ASSERT_TRUE(files.write_file("C:\\Tree\\Leaf\\file.txt", "x"));
  EXPECT_FALSE(files.remove("C:\\Tree\\Leaf"));
  EXPECT_FALSE(files.remove("C:\\Tree\\missing.txt"));
  EXPECT_FALSE(files.remove("C:\\"));
  EXPECT_TRUE(files.remove("C:\\tree\\leaf\\FILE.txt"));
  EXPECT_FALSE(files.exists("C:\\Tree\\Leaf\\file.txt"));
  EXPECT_TRUE(files.remove("C:\\Tree\\Leaf"));
  EXPECT_TRUE(files.exists("C:\\Tree"));
  EXPECT_FALSE(files.exists("C:\\Tree\\Leaf"));
}

TEST_F(FileSystemTest, TimesComeFromTheVirtualClock) {
  machine.run_for(1500);
  ASSERT_TRUE(files.write_file("C:\\timed.txt", "a"));
  machine.run_for(2000);
  ASSERT_TRUE(files.write_file("C:\\timed.txt", "b"));
  FileNodePtr node = files.lookup("C:\\timed.txt").node;
  ASSERT_TRUE(node);
  EXPECT_EQ(1500u, node->created_ms);
  EXPECT_EQ(3500u, node->written_ms);
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, node->attributes);

  FILETIME boot = file_time_from_ms(0);
  FILETIME later = file_time_from_ms(1500);
  auto ticks = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  EXPECT_EQ(127885284000000000ull, ticks(boot));  // 2006-04-03 09:00:00 UTC
  EXPECT_EQ(15'000'000ull, ticks(later) - ticks(boot));
}

TEST_F(FileSystemTest, DevicesAreFoundByNameWithoutCase) {
  int opened = 0;
  files.register_device("\\\\.\\KORVD", [&](ACCESS_MASK, DWORD&) {
    ++opened;
    return ObjectPtr();
  });
  files.register_device("Other", [](ACCESS_MASK, DWORD&) { return ObjectPtr(); });
  for (const char* name : {"KORVD", "korvd", "\\\\.\\Korvd", "OTHER", "//./other"}) {
    EXPECT_NE(nullptr, files.find_device(name)) << name;
  }
  EXPECT_EQ(nullptr, files.find_device("KORVG"));
  DWORD error = 0;
  (*files.find_device("korvd"))(GENERIC_READ, error);
  EXPECT_EQ(1, opened);

  EXPECT_EQ(std::optional<std::string>("KORVD"), FileSystem::device_name("\\\\.\\KORVD"));
  EXPECT_EQ(std::optional<std::string>("x"), FileSystem::device_name("//./x"));
  EXPECT_EQ(std::nullopt, FileSystem::device_name("C:\\KORVD"));
  EXPECT_EQ(std::nullopt, FileSystem::device_name("\\\\server\\x"));
}

TEST_F(FileSystemTest, SharingFollowsTheShareModesOfEveryOpen) {
  FileNode file;
  FileOpen reader{FILE_READ_DATA, FILE_SHARE_READ};
  FileSystem::add_open(file, reader);
  struct Case {
    ACCESS_MASK access;
    DWORD share_mode;
    DWORD expected;
  } cases[] = {
      {FILE_READ_DATA, FILE_SHARE_READ, ERROR_SUCCESS},
      {FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SUCCESS},
      {FILE_READ_DATA, 0, ERROR_SHARING_VIOLATION},  // would shut out the reader already there
      {FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
      {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ERROR_SHARING_VIOLATION},
      {FILE_READ_ATTRIBUTES, 0, ERROR_SUCCESS},  // touches no data
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].expected, FileSystem::sharing_conflict(file, cases[i].access, cases[i].share_mode)) << i;
  }
  FileSystem::remove_open(file, reader);
  EXPECT_EQ(ERROR_SUCCESS, FileSystem::sharing_conflict(file, FILE_WRITE_DATA, 0));
}

}  // namespace
}  // namespace ambrix

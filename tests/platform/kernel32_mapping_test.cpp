// kernel32 file mappings backed by the page file: creation, names across sessions and
// processes, access checks on views, and the life of a view.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::register_program;
using testing::run_program;
using testing::start_program;

class Kernel32MappingTest : public ::testing::Test {
 protected:
  void run(const std::function<void()>& body, const testing::ProgramOptions& options = {}) {
    bool finished = false;
    run_program(
        machine,
        [&] {
          body();
          finished = true;
        },
        options);
    EXPECT_TRUE(finished) << "the program did not reach its end";
  }

  XpMachine machine;
};

HANDLE create_mapping(const char* name, DWORD size_bytes, DWORD protect = PAGE_READWRITE) {
  return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, 0, size_bytes, name);
}

// Writes `text` into a view of `size_bytes`, always terminated.
void put(char* view, size_t size_bytes, const char* text) { snprintf(view, size_bytes, "%s", text); }

bool all_zero(const char* view, size_t size_bytes) {
  for (size_t i = 0; i < size_bytes; ++i)
    if (view[i] != 0) return false;
  return true;
}

TEST_F(Kernel32MappingTest, APageFileMappingNeedsASize) {
  run([] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(create_mapping(nullptr, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(create_mapping("Local\\Sized", 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    HANDLE mapping = create_mapping(nullptr, 100);
    ASSERT_TRUE(mapping);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    EXPECT_TRUE(all_zero(view, 100)) << "a new mapping starts zeroed";
    put(view, 100, "written");
    auto* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 100));
    ASSERT_TRUE(second);
    EXPECT_STREQ("written", second);
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
  });
}

TEST_F(Kernel32MappingTest, AGlobalMappingIsSharedWithAnotherSession) {
  // A service in session 0 publishes the state; a user program in session 1 reads it.
  const std::string writer = register_program(machine, [] {
    HANDLE mapping = create_mapping("Global\\DockState", 4096);
    ASSERT_TRUE(mapping);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    put(view, 4096, "docked");
    Sleep(1000);
  });
  ProcessPtr service = start_program(machine, writer);
  machine.run_for(10);

  std::string seen;
  run(
      [&] {
        // The bare name is looked up in session 1's own namespace, where nothing has it.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, "DockState"));
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

        SetLastError(0xdeadbeef);
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\DockState");
        ASSERT_TRUE(mapping) << GetLastError();
        auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        ASSERT_TRUE(view);
        seen = view;
        EXPECT_TRUE(UnmapViewOfFile(view));
        EXPECT_TRUE(CloseHandle(mapping));
      },
      {.account = "Alice", .session_id = 1});
  EXPECT_EQ("docked", seen);
  EXPECT_FALSE(service->exited());
}

TEST_F(Kernel32MappingTest, AMappingWrittenByOneProcessIsReadByAnother) {
  const std::string writer = register_program(machine, [] {
    HANDLE mapping = create_mapping("Local\\Handover", 256);
    ASSERT_TRUE(mapping);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_TRUE(view);
    put(view, 256, "first");
    Sleep(100);
    // The reader's answer arrives through the same memory.
    EXPECT_STREQ("second", view);
  });
  ProcessPtr first = start_program(machine, writer);
  machine.run_for(10);
  run([] {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "Local\\Handover");
    ASSERT_TRUE(mapping);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    EXPECT_STREQ("first", view);
    put(view, 256, "second");
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  });
  ASSERT_TRUE(machine.run_until([&] { return first->exited(); }, 1000));
}

TEST_F(Kernel32MappingTest, CreatingAnExistingNameOpensIt) {
  run([] {
    HANDLE first = create_mapping("Local\\Twice", 4096);
    ASSERT_TRUE(first);
    SetLastError(0xdeadbeef);
    HANDLE second = create_mapping("Local\\Twice", 4096);
    ASSERT_TRUE(second);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_NE(first, second);
    auto* one = static_cast<char*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0));
    auto* other = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
    ASSERT_TRUE(one);
    ASSERT_TRUE(other);
    put(one, 4096, "same bytes");
    EXPECT_STREQ("same bytes", other);

    // A name that another kind of object holds cannot name a mapping.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Local\\Taken");
    ASSERT_TRUE(event);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(create_mapping("Local\\Taken", 4096));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());

    UnmapViewOfFile(one);
    UnmapViewOfFile(other);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(event);
  });
}

TEST_F(Kernel32MappingTest, OpenFileMappingErrors) {
  struct Case {
    const char* name;
    DWORD error;
  };
  static const Case cases[] = {
      {"Local\\Nothing", ERROR_FILE_NOT_FOUND},
      {"Global\\Nothing", ERROR_FILE_NOT_FOUND},
      {"Nothing", ERROR_FILE_NOT_FOUND},
      {"Local\\AnEvent", ERROR_INVALID_HANDLE},
      {"Local\\Closed", ERROR_FILE_NOT_FOUND},
      {nullptr, ERROR_INVALID_PARAMETER},
  };
  run([] {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Local\\AnEvent");
    ASSERT_TRUE(event);
    // Its only handle closed, a named mapping is gone.
    HANDLE closed = create_mapping("Local\\Closed", 4096);
    ASSERT_TRUE(closed);
    CloseHandle(closed);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i << ": " << (cases[i].name ? cases[i].name : "(null)"));
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, cases[i].name));
      EXPECT_EQ(cases[i].error, GetLastError());
    }
    CloseHandle(event);
  });
}

TEST_F(Kernel32MappingTest, AViewNeedsTheRightsOfTheHandleAndTheProtection) {
  struct Case {
    DWORD protect;
    DWORD open_access;  // 0: use the handle CreateFileMappingA returned
    DWORD view_access;
    DWORD error;        // ERROR_SUCCESS: the view maps
  };
  static const Case cases[] = {
      {PAGE_READWRITE, FILE_MAP_READ, FILE_MAP_READ, ERROR_SUCCESS},
      {PAGE_READWRITE, FILE_MAP_READ, FILE_MAP_WRITE, ERROR_ACCESS_DENIED},
      {PAGE_READWRITE, FILE_MAP_READ, FILE_MAP_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {PAGE_READWRITE, FILE_MAP_READ | FILE_MAP_WRITE, FILE_MAP_WRITE, ERROR_SUCCESS},
      {PAGE_READWRITE, FILE_MAP_ALL_ACCESS, FILE_MAP_WRITE, ERROR_SUCCESS},
      {PAGE_READWRITE, 0, FILE_MAP_WRITE, ERROR_SUCCESS},
      {PAGE_READONLY, 0, FILE_MAP_READ, ERROR_SUCCESS},
      {PAGE_READONLY, 0, FILE_MAP_WRITE, ERROR_ACCESS_DENIED},
      {PAGE_READONLY, FILE_MAP_ALL_ACCESS, FILE_MAP_WRITE, ERROR_ACCESS_DENIED},
  };
  run([] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      const Case& c = cases[i];
      HANDLE created = create_mapping("Local\\Rights", 4096, c.protect);
      ASSERT_TRUE(created);
      HANDLE handle = c.open_access ? OpenFileMappingA(c.open_access, FALSE, "Local\\Rights") : created;
      ASSERT_TRUE(handle);
      SetLastError(0xdeadbeef);
      void* view = MapViewOfFile(handle, c.view_access, 0, 0, 0);
      if (c.error == ERROR_SUCCESS) {
        EXPECT_TRUE(view);
        if (view) {
          EXPECT_TRUE(UnmapViewOfFile(view));
        }
      } else {
        EXPECT_FALSE(view);
        EXPECT_EQ(c.error, GetLastError());
      }
      if (handle != created) CloseHandle(handle);
      CloseHandle(created);
    }
  });
}

TEST_F(Kernel32MappingTest, UnmapViewOfFileAcceptsOnlyTheBaseOfAView) {
  run([] {
    HANDLE mapping = create_mapping(nullptr, 4096);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_TRUE(view);
    int local = 0;
    const void* others[] = {&local, nullptr, reinterpret_cast<const void*>(0x10000)};
    for (size_t i = 0; i < std::size(others); ++i) {
      SCOPED_TRACE(::testing::Message() << "address " << others[i]);
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(UnmapViewOfFile(others[i]));
      EXPECT_EQ(ERROR_INVALID_ADDRESS, GetLastError());
    }
    EXPECT_TRUE(UnmapViewOfFile(view));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(ERROR_INVALID_ADDRESS, GetLastError());
    CloseHandle(mapping);
  });
}

TEST_F(Kernel32MappingTest, AViewKeepsTheMemoryAfterTheHandleIsClosed) {
  run([] {
    HANDLE mapping = create_mapping("Local\\Kept", 8192);
    ASSERT_TRUE(mapping);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    EXPECT_TRUE(CloseHandle(mapping));
    // Use the whole size, beyond the first page, after the handle is gone.
    memset(view, 'k', 8192);
    view[8191] = '\0';
    EXPECT_EQ(8191u, strlen(view));
    EXPECT_TRUE(UnmapViewOfFile(view));
  });
}

}  // namespace
}  // namespace ambrix

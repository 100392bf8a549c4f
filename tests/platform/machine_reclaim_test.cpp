// What the machine takes back from a process that ends without giving it back: heap blocks of
// every Win32 allocator, handles and the named objects that went with them, threads still running
// and windows left by their threads (Process::reclaimed()). Under LeakSanitizer these tests also
// show that the blocks are really freed.
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "process_local.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::register_program;
using testing::run_program;
using testing::start_program;

Process& last_process(Machine& machine) { return *machine.processes().back(); }

TEST(MachineReclaimTest, ABlockOfEachAllocatorLeftAtExitIsFreedAndCounted) {
  struct Case {
    const char* name;
    void (*allocate_and_keep)();
    size_t bytes;
  };
  const Case cases[] = {
      {"LocalAlloc", [] { ASSERT_TRUE(LocalAlloc(LPTR, 10)); }, 10},
      {"GlobalAlloc", [] { ASSERT_TRUE(GlobalAlloc(GPTR, 20)); }, 20},
      {"HeapAlloc", [] { ASSERT_TRUE(HeapAlloc(GetProcessHeap(), 0, 30)); }, 30},
      {"AllocateAndInitializeSid",
       [] {
         SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
         PSID sid = nullptr;
         ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
       },
       12},
      {"CoTaskMemAlloc", [] { ASSERT_TRUE(CoTaskMemAlloc(40)); }, 40},
      {"CoTaskMemRealloc", [] { ASSERT_TRUE(CoTaskMemRealloc(CoTaskMemAlloc(4), 50)); }, 50},
      {"SysAllocStringLen", [] { ASSERT_TRUE(SysAllocStringLen(nullptr, 3)); }, 8 + 3 * 2 + 2},
  };
  for (const Case& c : cases) {
    XpMachine machine;
    run_program(machine, [&] {
      // A block given back is not counted.
      LocalFree(LocalAlloc(LPTR, 100));
      c.allocate_and_keep();
    });
    const Reclaimed& reclaimed = last_process(machine).reclaimed();
    EXPECT_EQ(1u, reclaimed.heap_blocks) << c.name;
    EXPECT_EQ(c.bytes, reclaimed.heap_bytes) << c.name;
  }
}

TEST(MachineReclaimTest, AProcessThatGaveEverythingBackHasNothingReclaimed) {
  XpMachine machine;
  run_program(machine, [] {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Global\\Tidy");
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64);
    HeapFree(GetProcessHeap(), 0, block);
    CloseHandle(event);
  });
  EXPECT_FALSE(last_process(machine).reclaimed().any());
}

// ProcessLocal data goes before the heap: a destructor that frees its block frees it once, and the
// block is not counted as left behind.
struct HeldBlock {
  void* block = nullptr;
  ~HeldBlock() {
    if (block) LocalFree(block);
  }
};
ProcessLocal<HeldBlock> held;

TEST(MachineReclaimTest, ABlockThatProcessDataFreesAtTheEndIsNotCounted) {
  XpMachine machine;
  run_program(machine, [] { held->block = LocalAlloc(LPTR, 16); });
  EXPECT_EQ(0u, last_process(machine).reclaimed().heap_blocks);
}

TEST(MachineReclaimTest, HandlesThreadsAndWindowsLeftAtExitAreCounted) {
  XpMachine machine;
  const std::string other = register_program(machine, [] {
    HANDLE shared = CreateEventA(nullptr, TRUE, FALSE, "Global\\Shared");
    WaitForSingleObject(shared, INFINITE);
  });
  ProcessPtr holder = start_program(machine, other);
  machine.settle();
  run_program(machine, [] {
    CreateEventA(nullptr, TRUE, FALSE, "Global\\Alone");    // its last handle: goes with the process
    CreateEventA(nullptr, TRUE, FALSE, "Global\\Shared");   // the other process keeps it
    CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CreateWindowExA(0, "STATIC", "left", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return Sleep(INFINITE), 0; }, nullptr, 0, nullptr);
    Sleep(10);
  });
  const Reclaimed& reclaimed = last_process(machine).reclaimed();
  EXPECT_EQ(4u, reclaimed.handles);  // three events and the worker thread
  EXPECT_EQ(1u, reclaimed.named_objects);
  EXPECT_EQ(1u, reclaimed.threads);
  EXPECT_EQ(1u, reclaimed.windows);
  EXPECT_FALSE(holder->exited());
}

TEST(MachineReclaimTest, AProcessEndedFromOutsideHasEveryThreadCounted) {
  XpMachine machine;
  ProcessPtr victim = start_program(machine, register_program(machine, [] {
    LocalAlloc(LPTR, 8);
    Sleep(INFINITE);
  }));
  machine.settle();
  run_program(machine, [&] {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, victim->id());
    ASSERT_TRUE(process);
    EXPECT_TRUE(TerminateProcess(process, 3));
    CloseHandle(process);
  });
  ASSERT_TRUE(victim->exited());
  EXPECT_EQ(1u, victim->reclaimed().threads);
  EXPECT_EQ(1u, victim->reclaimed().heap_blocks);
}

}  // namespace
}  // namespace ambrix

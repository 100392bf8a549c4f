// ProcessLocal<T> and SharedSection<T> on the simulated machine: one value per simulated process
// of a program, one value per machine for a shared section.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "portable/process_local.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::register_program;
using testing::run_program;
using testing::start_program;

// Counts its constructions and destructions, to see when the slots are made and destroyed.
struct Tracked {
  static inline int made = 0;
  static inline int destroyed = 0;
  int value = 0;

  Tracked() { ++made; }
  Tracked(const Tracked& other) : value(other.value) { ++made; }
  ~Tracked() { ++destroyed; }
};

ProcessLocal<int> counter(41);
ProcessLocal<int> zero_counter;
ProcessLocal<std::string> title(std::string("initial"));
ProcessLocal<DWORD> attached_process;
ProcessLocal<Tracked> tracked;
SharedSection<int> shared_count;
SharedSection<Tracked> shared_tracked;

// What one process of the counting program saw.
struct Sample {
  int before = -1;
  int after = -1;
  int shared_after_pause = -1;
};

bool both_exited(const ProcessPtr& a, const ProcessPtr& b) { return a->exited() && b->exited(); }

TEST(ProcessLocalTest, EachProcessOfAProgramHasItsOwnValueAndSharesTheSection) {
  XpMachine machine;
  std::vector<Sample> samples;
  const std::string path = register_program(machine, [&] {
    Sample sample;
    sample.before = *counter;
    ++*counter;
    ++shared_count.get();
    Sleep(10);  // the other process runs meanwhile
    sample.shared_after_pause = *shared_count;
    ++counter.get();
    sample.after = counter.get();
    samples.push_back(sample);
  });
  ProcessPtr first = start_program(machine, path);
  ProcessPtr second = start_program(machine, path);
  ASSERT_TRUE(machine.run_until([&] { return both_exited(first, second); }, 1000));
  ASSERT_EQ(2u, samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "process " << i);
    EXPECT_EQ(41, samples[i].before);
    EXPECT_EQ(43, samples[i].after);
    EXPECT_EQ(2, samples[i].shared_after_pause);
  }
}

TEST(ProcessLocalTest, ANewProcessStartsFromTheInitialValue) {
  XpMachine machine;
  std::vector<std::string> seen;
  std::vector<int> zeros;
  const std::string path = register_program(machine, [&] {
    seen.push_back(*title);
    zeros.push_back(*zero_counter);
    title->append(" changed");
    ++*zero_counter;
  });
  for (int i = 0; i < 2; ++i) {
    ProcessPtr process = start_program(machine, path);
    ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  }
  EXPECT_EQ((std::vector<std::string>{"initial", "initial"}), seen);
  EXPECT_EQ((std::vector<int>{0, 0}), zeros);
}

TEST(ProcessLocalTest, ThreadsOfOneProcessShareItsValue) {
  XpMachine machine;
  int seen_by_worker = 0;
  run_program(machine, [&] {
    *counter = 7;
    auto worker = [](LPVOID seen) -> DWORD {
      *static_cast<int*>(seen) = *counter;
      *counter = 8;
      return 0;
    };
    HANDLE thread = CreateThread(nullptr, 0, worker, &seen_by_worker, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(8, *counter);
    CloseHandle(thread);
  });
  EXPECT_EQ(7, seen_by_worker);
}

TEST(ProcessLocalTest, DllMainSeesTheLoadingProcessValue) {
  XpMachine machine;
  Image dll;
  dll.path = "C:\\test\\hook.dll";
  dll.is_dll = true;
  dll.dll_main = [](HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) *attached_process = GetCurrentProcessId();
    return TRUE;
  };
  machine.register_image(std::move(dll));
  std::vector<std::pair<DWORD, DWORD>> seen;  // (process id, value seen)
  const std::string path = register_program(machine, [&] {
    EXPECT_EQ(0u, *attached_process);
    ASSERT_TRUE(LoadLibraryA("hook.dll"));
    Sleep(10);
    seen.emplace_back(GetCurrentProcessId(), *attached_process);
  });
  ProcessPtr first = start_program(machine, path);
  ProcessPtr second = start_program(machine, path);
  ASSERT_TRUE(machine.run_until([&] { return both_exited(first, second); }, 1000));
  ASSERT_EQ(2u, seen.size());
  for (const auto& [process_id, value] : seen) EXPECT_EQ(process_id, value);
}

TEST(ProcessLocalTest, ValuesAreMadeOnFirstUseAndDestroyedWithTheMachine) {
  Tracked::made = 0;
  Tracked::destroyed = 0;
  {
    XpMachine machine;
    const std::string user = register_program(machine, [] {
      tracked->value = 5;
      shared_tracked->value = 6;
    });
    const std::string bystander = register_program(machine, [] {});
    ProcessPtr process = start_program(machine, user);
    ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
    ProcessPtr idle = start_program(machine, bystander);
    ASSERT_TRUE(machine.run_until([&] { return idle->exited(); }, 100));
    EXPECT_EQ(2, Tracked::made) << "one value for the one process that used it, one for the section";
  }
  EXPECT_EQ(2, Tracked::destroyed);
}

// process_local.h: a process's value is "destroyed when the process exits", as a program's static
// objects are on Windows.
// Disabled: Process::destroy_local_slots() is called only from Machine::~Machine; neither
// Machine::process_ended nor exit_current_process calls it (platform/machine/machine.cpp).
TEST(ProcessLocalTest, AProcessValueIsDestroyedWhenItsProcessExits) {
  Tracked::made = 0;
  Tracked::destroyed = 0;
  XpMachine machine;
  const std::string user = register_program(machine, [] { tracked->value = 5; });
  ProcessPtr process = start_program(machine, user);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ(1, Tracked::made);
  EXPECT_EQ(1, Tracked::destroyed);
}

}  // namespace
}  // namespace ambrix

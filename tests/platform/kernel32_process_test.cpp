// kernel32 processes: CreateProcessA's search for the program, what WinMain receives, exit codes,
// the ways a process ends, OpenProcess, and named objects that outlive their creator.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::register_program;
using testing::run_program;
using testing::start_program;

constexpr int kShowHide = 0;             // SW_HIDE
constexpr int kShowMinNoActive = 7;      // SW_SHOWMINNOACTIVE
constexpr int kShowDefault = 10;         // SW_SHOWDEFAULT

// How a program found itself started.
struct Launch {
  std::string image;
  std::string arguments;
  std::string command_line;
  int show = -1;
  STARTUPINFOA startup{};
};

class Kernel32ProcessTest : public ::testing::Test {
 protected:
  // Registers a program that records its start into `launch` and returns `exit_code`.
  void add_recording_program(const std::string& path, int exit_code = 0) {
    Image image;
    image.path = path;
    image.win_main = [this, path, exit_code](HINSTANCE, LPSTR arguments, int show) {
      launch.image = path;
      launch.arguments = arguments;
      launch.command_line = GetCommandLineA();
      launch.show = show;
      GetStartupInfoA(&launch.startup);
      return exit_code;
    };
    machine.register_image(std::move(image));
  }

  void add_program(const std::string& path, std::function<int()> body) {
    Image image;
    image.path = path;
    image.win_main = [body](HINSTANCE, LPSTR, int) { return body(); };
    machine.register_image(std::move(image));
  }

  void add_dll(const std::string& path, DllMainFn dll_main) {
    Image image;
    image.path = path;
    image.is_dll = true;
    image.dll_main = std::move(dll_main);
    machine.register_image(std::move(image));
  }

  XpMachine machine;
  Launch launch;
};

BOOL create_process(const char* application, const char* command_line, PROCESS_INFORMATION* info,
                    STARTUPINFOA startup = {}, DWORD flags = 0) {
  startup.cb = sizeof startup;
  std::string line = command_line ? command_line : "";
  return CreateProcessA(application, command_line ? line.data() : nullptr, nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &startup, info);
}

void close_process_handles(const PROCESS_INFORMATION& info) {
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
}

DWORD exit_code_of(HANDLE process) {
  DWORD code = 0xdeadbeef;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  return code;
}

struct FindCase {
  const char* application;
  const char* command_line;
  const char* image;  // nullptr: CreateProcessA fails with `error`
  const char* arguments;
  DWORD error;
};

TEST_F(Kernel32ProcessTest, CreateProcessFindsTheProgramAsTheLoaderDoes) {
  add_recording_program("C:\\test\\sibling.exe");
  add_recording_program("C:\\WINDOWS\\system32\\sibling.exe");  // the parent's directory comes first
  add_recording_program("C:\\WINDOWS\\system32\\sysprog.exe");
  add_recording_program("C:\\Program Files\\Demo Tools\\tool.exe");
  add_recording_program("C:\\Demo.exe");
  add_recording_program("C:\\Demo Apps\\runner.exe");
  add_dll("C:\\test\\helper.dll", nullptr);

  // Unquoted lines are split by the loader at each blank in turn, shortest first; the arguments
  // WinMain receives are cut at the first blank (or after the closing quote) whatever the loader found.
  static const FindCase cases[] = {
      {nullptr, "\"C:\\test\\sibling.exe\" one two", "C:\\test\\sibling.exe", "one two", 0},
      {nullptr, "\"C:\\test\\sibling.exe\"   spaced  out", "C:\\test\\sibling.exe", "spaced  out", 0},
      {nullptr, "C:\\test\\sibling.exe /x", "C:\\test\\sibling.exe", "/x", 0},
      {nullptr, "sibling.exe /x", "C:\\test\\sibling.exe", "/x", 0},
      {nullptr, "SIBLING /x", "C:\\test\\sibling.exe", "/x", 0},
      {nullptr, "sysprog -q", "C:\\WINDOWS\\system32\\sysprog.exe", "-q", 0},
      {nullptr, "sysprog.exe", "C:\\WINDOWS\\system32\\sysprog.exe", "", 0},
      {nullptr, "\"C:\\Program Files\\Demo Tools\\tool.exe\" /arg", "C:\\Program Files\\Demo Tools\\tool.exe", "/arg",
       0},
      {nullptr, "C:\\Program Files\\Demo Tools\\tool.exe /arg", "C:\\Program Files\\Demo Tools\\tool.exe",
       "Files\\Demo Tools\\tool.exe /arg", 0},
      {nullptr, "C:\\Demo Apps\\runner.exe /arg", "C:\\Demo.exe", "Apps\\runner.exe /arg", 0},
      {"C:\\test\\sibling.exe", "anything.exe a b", "C:\\test\\sibling.exe", "a b", 0},
      {"C:\\Program Files\\Demo Tools\\tool.exe", nullptr, "C:\\Program Files\\Demo Tools\\tool.exe", "", 0},
      {nullptr, "missing.exe /x", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, "C:\\WINDOWS\\system32\\missing.exe", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
      {"C:\\test\\missing.exe", "missing.exe", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
      {nullptr, "C:\\test\\helper.dll", nullptr, nullptr, ERROR_BAD_EXE_FORMAT},
      {nullptr, "helper.dll /x", nullptr, nullptr, ERROR_BAD_EXE_FORMAT},
      {"C:\\test\\helper.dll", "helper.dll", nullptr, nullptr, ERROR_BAD_EXE_FORMAT},
  };
  run_program(
      machine,
      [&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
          const FindCase& c = cases[i];
          SCOPED_TRACE(::testing::Message() << "case " << i << ": " << (c.command_line ? c.command_line : "(null)"));
          launch = Launch{};
          PROCESS_INFORMATION info{};
          SetLastError(0xdeadbeef);
          const BOOL created = create_process(c.application, c.command_line, &info);
          if (!c.image) {
            EXPECT_FALSE(created);
            EXPECT_EQ(c.error, GetLastError());
            continue;
          }
          ASSERT_TRUE(created) << "error " << GetLastError();
          EXPECT_NE(0u, info.dwProcessId);
          EXPECT_NE(0u, info.dwThreadId);
          EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
          EXPECT_EQ(c.image, launch.image);
          EXPECT_EQ(c.arguments, launch.arguments);
          if (c.command_line) {
            EXPECT_EQ(c.command_line, launch.command_line);
          }
          close_process_handles(info);
        }
      },
      {.name = "parent.exe"});
}

struct ShowCase {
  DWORD flags;
  WORD show_window;
  int expected;
};

TEST_F(Kernel32ProcessTest, ShowCommandComesFromTheStartupInfo) {
  add_recording_program("C:\\test\\shown.exe");
  static const ShowCase cases[] = {
      {0, 0, kShowDefault},
      {0, kShowMinNoActive, kShowDefault},
      {STARTF_USESHOWWINDOW, kShowHide, kShowHide},
      {STARTF_USESHOWWINDOW, kShowMinNoActive, kShowMinNoActive},
      {STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES, kShowDefault, kShowDefault},
  };
  run_program(machine, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      launch = Launch{};
      STARTUPINFOA startup{};
      startup.dwFlags = cases[i].flags;
      startup.wShowWindow = cases[i].show_window;
      PROCESS_INFORMATION info{};
      ASSERT_TRUE(create_process(nullptr, "shown.exe", &info, startup));
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
      EXPECT_EQ(cases[i].expected, launch.show);
      EXPECT_EQ(sizeof(STARTUPINFOA), launch.startup.cb);
      EXPECT_EQ(cases[i].flags, launch.startup.dwFlags);
      EXPECT_EQ(cases[i].show_window, launch.startup.wShowWindow);
      close_process_handles(info);
    }
  });
}

TEST_F(Kernel32ProcessTest, CreateProcessRefusesMissingArguments) {
  run_program(machine, [] {
    PROCESS_INFORMATION info{};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  });
}

TEST_F(Kernel32ProcessTest, ExitCodeIsStillActiveUntilWinMainReturns) {
  add_program("C:\\test\\waiter.exe", [] {
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, "go");
    WaitForSingleObject(go, INFINITE);
    return 42;
  });
  run_program(machine, [] {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "go");
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(create_process(nullptr, "waiter.exe", &info));
    EXPECT_EQ(info.dwProcessId, GetProcessId(info.hProcess));
    EXPECT_NE(GetCurrentProcessId(), info.dwProcessId);
    Sleep(10);
    EXPECT_EQ(STILL_ACTIVE, exit_code_of(info.hProcess));
    DWORD thread_code = 0;
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &thread_code));
    EXPECT_EQ(STILL_ACTIVE, thread_code);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(info.hProcess, 0));

    EXPECT_TRUE(SetEvent(go));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
    EXPECT_EQ(42u, exit_code_of(info.hProcess));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hThread, 0));
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &thread_code));
    EXPECT_EQ(42u, thread_code);
    close_process_handles(info);
    CloseHandle(go);
  });
}

TEST_F(Kernel32ProcessTest, ReturningFromWinMainEndsTheBlockedThreads) {
  bool worker_woke = false;
  const std::string path = register_program(
      machine,
      [&] {
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        auto sleeper = [](LPVOID woke) -> DWORD {
          Sleep(1000);
          *static_cast<bool*>(woke) = true;
          return 0;
        };
        auto waiter = [](LPVOID event) -> DWORD {
          WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
          return 0;
        };
        ASSERT_TRUE(CreateThread(nullptr, 0, sleeper, &worker_woke, 0, nullptr));
        ASSERT_TRUE(CreateThread(nullptr, 0, waiter, never, 0, nullptr));
        ASSERT_TRUE(CreateThread(nullptr, 0, sleeper, &worker_woke, CREATE_SUSPENDED, nullptr));
        Sleep(10);  // both running workers are blocked now
      },
      "lingering.exe");
  ProcessPtr process = start_program(machine, path);
  ASSERT_TRUE(process);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ(0u, process->exit_code());
  ASSERT_EQ(4u, process->threads().size());
  for (const auto& thread : process->threads()) {
    EXPECT_TRUE(thread->ended()) << "thread " << thread->id();
    EXPECT_TRUE(thread->is_signalled(*thread)) << "thread " << thread->id();
    EXPECT_EQ(0u, thread->exit_code()) << "thread " << thread->id();
  }
  machine.run_for(5000);
  EXPECT_FALSE(worker_woke) << "a thread of an exited process ran again";
}

TEST_F(Kernel32ProcessTest, ExitProcessFromAWorkerEndsTheProcessAndDetachesItsDlls) {
  std::vector<DWORD> reasons;
  std::vector<bool> terminating;
  DWORD detach_thread = 0;
  add_dll("C:\\test\\watch.dll", [&](HINSTANCE, DWORD reason, LPVOID reserved) {
    reasons.push_back(reason);
    if (reason == DLL_PROCESS_DETACH) {
      terminating.push_back(reserved != nullptr);
      detach_thread = GetCurrentThreadId();
    }
    return TRUE;
  });
  bool main_resumed = false;
  DWORD worker_id = 0;
  const std::string path = register_program(machine, [&] {
    ASSERT_TRUE(LoadLibraryA("watch.dll"));
    // The worker wakes the main thread and ends the process before the main thread can run.
    HANDLE wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto quitter = [](LPVOID event) -> DWORD {
      SetEvent(static_cast<HANDLE>(event));
      ExitProcess(9);
      return 1;
    };
    ASSERT_TRUE(CreateThread(nullptr, 0, quitter, wake, 0, &worker_id));
    WaitForSingleObject(wake, INFINITE);
    main_resumed = true;
  });
  ProcessPtr process = start_program(machine, path);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ(9u, process->exit_code());
  EXPECT_FALSE(main_resumed);
  EXPECT_EQ(9u, process->main_thread()->exit_code());
  const std::vector<DWORD> expected = {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_PROCESS_DETACH};
  EXPECT_EQ(expected, reasons);
  EXPECT_EQ(std::vector<bool>{true}, terminating);
  EXPECT_EQ(worker_id, detach_thread);
}

TEST_F(Kernel32ProcessTest, TerminateProcessEndsAnotherProcessWithoutDllDetach) {
  std::vector<DWORD> reasons;
  add_dll("C:\\test\\watch.dll", [&](HINSTANCE, DWORD reason, LPVOID) {
    reasons.push_back(reason);
    return TRUE;
  });
  bool victim_resumed = false;
  add_program("C:\\test\\victim.exe", [&] {
    LoadLibraryA("watch.dll");
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, "victim ready");
    HANDLE wake = OpenEventA(SYNCHRONIZE, FALSE, "wake victim");
    SetEvent(ready);
    WaitForSingleObject(wake, INFINITE);
    victim_resumed = true;
    return 0;
  });
  run_program(machine, [&] {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "victim ready");
    HANDLE wake = CreateEventA(nullptr, TRUE, FALSE, "wake victim");
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(create_process(nullptr, "victim.exe", &info));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, INFINITE));

    // A handle for waiting may do nothing else.
    HANDLE watcher = OpenProcess(SYNCHRONIZE, FALSE, info.dwProcessId);
    ASSERT_TRUE(watcher);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(TerminateProcess(watcher, 1));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    DWORD code = 0xdeadbeef;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetExitCodeProcess(watcher, &code));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, GetProcessId(watcher));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

    EXPECT_TRUE(TerminateProcess(info.hProcess, 0x77));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watcher, INFINITE));
    EXPECT_EQ(0x77u, exit_code_of(info.hProcess));
    DWORD thread_code = 0;
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &thread_code));
    EXPECT_EQ(0x77u, thread_code);

    // A process that has ended cannot be terminated again.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(TerminateProcess(info.hProcess, 2));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(0x77u, exit_code_of(info.hProcess));
    SetEvent(wake);
    Sleep(100);
    close_process_handles(info);
    CloseHandle(watcher);
  });
  EXPECT_FALSE(victim_resumed);
  EXPECT_EQ(std::vector<DWORD>{DLL_PROCESS_ATTACH}, reasons);
}

TEST_F(Kernel32ProcessTest, ASuspendedProcessStartsAtResumeThread) {
  bool ran = false;
  add_program("C:\\test\\late.exe", [&] {
    ran = true;
    return 4;
  });
  run_program(machine, [&] {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(create_process(nullptr, "late.exe", &info, {}, CREATE_SUSPENDED));
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(info.hProcess, 100));
    EXPECT_FALSE(ran);
    EXPECT_EQ(STILL_ACTIVE, exit_code_of(info.hProcess));
    EXPECT_EQ(1u, ResumeThread(info.hThread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
    EXPECT_TRUE(ran);
    EXPECT_EQ(4u, exit_code_of(info.hProcess));
    close_process_handles(info);
  });
}

TEST_F(Kernel32ProcessTest, TerminatingTheLastThreadEndsTheProcess) {
  add_program("C:\\test\\single.exe", [] {
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 0;
  });
  run_program(machine, [] {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(create_process(nullptr, "single.exe", &info));
    Sleep(10);
    EXPECT_TRUE(TerminateThread(info.hThread, 0x66));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
    EXPECT_EQ(0x66u, exit_code_of(info.hProcess));
    close_process_handles(info);
  });
}

TEST_F(Kernel32ProcessTest, AMutexHeldByAnExitingProcessIsAbandoned) {
  add_program("C:\\test\\owner.exe", [] {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "Owned Across");
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, "owner ready");
    SetEvent(ready);
    Sleep(50);
    return mutex ? 0 : 1;  // ends owning the mutex
  });
  run_program(machine, [] {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "owner ready");
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(create_process(nullptr, "owner.exe", &info));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, INFINITE));
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTANT_QUERY_STATE, FALSE, "Owned Across");
    ASSERT_TRUE(mutex);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(mutex, 10));
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, INFINITE));
    EXPECT_EQ(0u, exit_code_of(info.hProcess));
    EXPECT_TRUE(ReleaseMutex(mutex));
    close_process_handles(info);
    CloseHandle(mutex);
    CloseHandle(ready);
  });
}

TEST_F(Kernel32ProcessTest, TerminateProcessOfTheCallerDoesNotReturn) {
  bool returned = false;
  const std::string path = register_program(machine, [&] {
    TerminateProcess(GetCurrentProcess(), 0x1234);
    returned = true;
  });
  ProcessPtr process = start_program(machine, path);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_FALSE(returned);
  EXPECT_EQ(0x1234u, process->exit_code());
}

TEST_F(Kernel32ProcessTest, OpenProcessWaitsForARunningProcess) {
  add_program("C:\\test\\sleeper.exe", [] {
    Sleep(500);
    return 5;
  });
  run_program(machine, [] {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(create_process(nullptr, "sleeper.exe", &info));
    const DWORD id = info.dwProcessId;
    close_process_handles(info);

    SetLastError(0xdeadbeef);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id);
    ASSERT_TRUE(process) << GetLastError();
    EXPECT_EQ(id, GetProcessId(process));
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(process, 100));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, INFINITE));
    EXPECT_GE(GetTickCount(), 500u);
    EXPECT_EQ(5u, exit_code_of(process));

    // While a handle holds the ended process, its id still opens it.
    HANDLE again = OpenProcess(SYNCHRONIZE, FALSE, id);
    ASSERT_TRUE(again);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again, 0));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(process));

    // Nothing holds the ended process any more: its id names no process.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(OpenProcess(SYNCHRONIZE, FALSE, id));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  });
}

TEST_F(Kernel32ProcessTest, OpenProcessOfAnUnknownIdFails) {
  run_program(machine, [] {
    const DWORD ids[] = {0, 0xFFFFFFF0, GetCurrentProcessId() + 4000};
    for (size_t i = 0; i < std::size(ids); ++i) {
      SCOPED_TRACE(::testing::Message() << "id " << ids[i]);
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(OpenProcess(SYNCHRONIZE, FALSE, ids[i]));
      EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    }
    HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    ASSERT_TRUE(self);
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(self, 0));
    EXPECT_TRUE(CloseHandle(self));
  });
}

TEST_F(Kernel32ProcessTest, ANamedObjectLivesUntilTheLastProcessHoldingItExits) {
  // The creator makes the event and ends; the holder opens it first and keeps it until released.
  const std::string creator = register_program(machine, [] {
    ASSERT_TRUE(CreateEventA(nullptr, TRUE, FALSE, "Shared Flag"));
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "release creator");
    WaitForSingleObject(release, INFINITE);
  });
  const std::string holder = register_program(machine, [] {
    ASSERT_TRUE(OpenEventA(SYNCHRONIZE, FALSE, "Shared Flag"));
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "release holder");
    WaitForSingleObject(release, INFINITE);
  });
  auto opens = [&](const char* name) {
    DWORD error = 0;
    run_program(machine, [&] {
      SetLastError(0xdeadbeef);
      HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
      error = event ? ERROR_SUCCESS : GetLastError();
    });
    return error;
  };
  auto release = [&](const char* name) {
    run_program(machine, [&] {
      HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
      ASSERT_TRUE(event);
      SetEvent(event);
    });
  };

  ProcessPtr first = start_program(machine, creator);
  machine.run_for(10);
  ProcessPtr second = start_program(machine, holder);
  machine.run_for(10);
  release("release creator");
  ASSERT_TRUE(machine.run_until([&] { return first->exited(); }, 100));
  EXPECT_EQ(DWORD(ERROR_SUCCESS), opens("Shared Flag"));

  release("release holder");
  ASSERT_TRUE(machine.run_until([&] { return second->exited(); }, 100));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), opens("Shared Flag"));
}

}  // namespace
}  // namespace ambrix

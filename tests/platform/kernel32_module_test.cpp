// kernel32 modules: LoadLibraryA's search, GetProcAddress, reference counts, DllMain
// notifications per process and per thread, load-time imports, and the module queries.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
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

INT_PTR WINAPI answer() { return 42; }
INT_PTR WINAPI seven() { return 7; }

// One call of a DllMain.
struct Notification {
  std::string dll;
  DWORD reason;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  bool reserved = false;  // lpvReserved was not null

  bool operator==(const Notification& other) const { return dll == other.dll && reason == other.reason; }
};

std::ostream& operator<<(std::ostream& out, const Notification& n) {
  static const char* const names[] = {"PROCESS_DETACH", "PROCESS_ATTACH", "THREAD_ATTACH", "THREAD_DETACH"};
  if (n.dll == "WinMain") return out << n.dll;
  return out << n.dll << ' ' << (n.reason < 4 ? names[n.reason] : "?");
}

using Notifications = std::vector<Notification>;

class Kernel32ModuleTest : public ::testing::Test {
 protected:
  // Registers a DLL whose DllMain records every call into `notes` and answers `attach_result`.
  void add_dll(const std::string& path, std::vector<ImageExport> exports = {}, std::vector<ImageImport> imports = {},
               BOOL attach_result = TRUE) {
    Image image;
    image.path = path;
    image.is_dll = true;
    image.exports = std::move(exports);
    image.imports = std::move(imports);
    const std::string name = image.file_name();
    image.dll_main = [this, name, attach_result](HINSTANCE, DWORD reason, LPVOID reserved) {
      notes.push_back({name, reason, GetCurrentProcessId(), GetCurrentThreadId(), reserved != nullptr});
      return reason == DLL_PROCESS_ATTACH ? attach_result : TRUE;
    };
    machine.register_image(std::move(image));
  }

  // Registers a program that notes its WinMain (as the DLL "WinMain") and runs `body`.
  const Image& add_program(const std::string& path, std::vector<ImageImport> imports, std::function<void()> body) {
    Image image;
    image.path = path;
    image.imports = std::move(imports);
    image.win_main = [this, body](HINSTANCE instance, LPSTR, int) {
      winmain_instance = instance;
      notes.push_back({"WinMain", 0, GetCurrentProcessId(), GetCurrentThreadId(), false});
      body();
      return 0;
    };
    return machine.register_image(std::move(image));
  }

  void run(const std::function<void()>& body) {
    bool finished = false;
    run_program(machine, [&] {
      body();
      finished = true;
    });
    EXPECT_TRUE(finished) << "the program did not reach its end";
  }

  XpMachine machine;
  Notifications notes;
  HINSTANCE winmain_instance = nullptr;
};

Notification note(const char* dll, DWORD reason) { return {dll, reason}; }

std::string module_path(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, length);
}

struct SearchCase {
  const char* name;
  const char* path;  // nullptr: LoadLibraryA fails with ERROR_MOD_NOT_FOUND
};

TEST_F(Kernel32ModuleTest, LoadLibraryFindsDllsAsTheLoaderSearches) {
  add_dll("C:\\test\\local.dll");
  add_dll("C:\\WINDOWS\\system32\\local.dll");  // the program's directory comes first
  add_dll("C:\\WINDOWS\\system32\\sysdll.dll");
  add_dll("C:\\WINDOWS\\legacy.dll");
  static const SearchCase cases[] = {
      {"local.dll", "C:\\test\\local.dll"},
      {"local", "C:\\test\\local.dll"},
      {"LOCAL.DLL", "C:\\test\\local.dll"},
      {"C:\\WINDOWS\\system32\\local.dll", "C:\\WINDOWS\\system32\\local.dll"},
      {"sysdll", "C:\\WINDOWS\\system32\\sysdll.dll"},
      {"sysdll.dll", "C:\\WINDOWS\\system32\\sysdll.dll"},
      {"legacy.dll", "C:\\WINDOWS\\legacy.dll"},
      {"missing.dll", nullptr},
      {"missing", nullptr},
      {"C:\\test\\missing.dll", nullptr},
      {"C:\\WINDOWS\\legacy2.dll", nullptr},
  };
  run([] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i << ": " << cases[i].name);
      SetLastError(0xdeadbeef);
      HMODULE module = LoadLibraryA(cases[i].name);
      if (!cases[i].path) {
        EXPECT_FALSE(module);
        EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
        continue;
      }
      ASSERT_TRUE(module);
      EXPECT_EQ(cases[i].path, module_path(module));
      EXPECT_EQ(module, GetModuleHandleA(cases[i].path));
      EXPECT_TRUE(FreeLibrary(module));
    }
  });
}

struct ProcCase {
  LPCSTR name;
  FARPROC address;  // nullptr: GetProcAddress fails with ERROR_PROC_NOT_FOUND
};

TEST_F(Kernel32ModuleTest, GetProcAddressFindsExportsByNameAndOrdinal) {
  add_dll("C:\\test\\exports.dll", {{"Answer", 1, answer}, {"", 2, seven}, {"NamedOnly", 0, seven}});
  static const ProcCase cases[] = {
      {"Answer", answer},
      {MAKEINTRESOURCE(1), answer},
      {MAKEINTRESOURCE(2), seven},
      {"NamedOnly", seven},
      {"answer", nullptr},  // names are case-sensitive
      {"Missing", nullptr},
      {"", nullptr},
      {MAKEINTRESOURCE(3), nullptr},
  };
  run([] {
    HMODULE module = LoadLibraryA("exports.dll");
    ASSERT_TRUE(module);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      SetLastError(0xdeadbeef);
      FARPROC proc = GetProcAddress(module, cases[i].name);
      EXPECT_EQ(cases[i].address, proc);
      if (!cases[i].address) {
        EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
      }
    }
    FARPROC proc = GetProcAddress(module, "Answer");
    ASSERT_TRUE(proc);
    EXPECT_EQ(42, proc());
    EXPECT_TRUE(FreeLibrary(module));

    // A module that is no longer loaded has no exports to look up.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetProcAddress(module, "Answer"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
  });
}

TEST_F(Kernel32ModuleTest, FreeLibraryDetachesAtTheLastReferenceOnly) {
  add_dll("C:\\test\\counted.dll");
  run([this] {
    HMODULE first = LoadLibraryA("counted.dll");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, LoadLibraryA("C:\\test\\counted.dll"));
    EXPECT_EQ(first, LoadLibraryA("counted"));
    EXPECT_EQ(Notifications{note("counted.dll", DLL_PROCESS_ATTACH)}, notes);
    EXPECT_FALSE(notes[0].reserved) << "a dynamic load passes a null lpvReserved";

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(1u, notes.size());
    EXPECT_EQ(first, GetModuleHandleA("counted.dll"));

    EXPECT_TRUE(FreeLibrary(first));
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ(note("counted.dll", DLL_PROCESS_DETACH), notes[1]);
    EXPECT_FALSE(notes[1].reserved) << "FreeLibrary passes a null lpvReserved";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetModuleHandleA("counted.dll"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());

    // Loading it again attaches it again.
    EXPECT_EQ(first, LoadLibraryA("counted.dll"));
    EXPECT_EQ(3u, notes.size());
  });
}

TEST_F(Kernel32ModuleTest, ADynamicallyLoadedDllBringsItsImportsAndReleasesThem) {
  add_dll("C:\\test\\base.dll", {{"Answer", 1, answer}});
  add_dll("C:\\test\\top.dll", {}, {{"base.dll", {"Answer"}, {}}});
  run([this] {
    HMODULE base = LoadLibraryA("base.dll");
    HMODULE top = LoadLibraryA("top.dll");
    ASSERT_TRUE(base);
    ASSERT_TRUE(top);
    EXPECT_EQ((Notifications{note("base.dll", DLL_PROCESS_ATTACH), note("top.dll", DLL_PROCESS_ATTACH)}), notes);
    // top's import holds base while our own reference goes.
    EXPECT_TRUE(FreeLibrary(base));
    EXPECT_EQ(2u, notes.size());
    EXPECT_TRUE(FreeLibrary(top));
    EXPECT_EQ((Notifications{note("base.dll", DLL_PROCESS_ATTACH), note("top.dll", DLL_PROCESS_ATTACH),
                             note("top.dll", DLL_PROCESS_DETACH), note("base.dll", DLL_PROCESS_DETACH)}),
              notes);
    EXPECT_FALSE(GetModuleHandleA("base.dll"));

    // Loaded through top alone, base comes and goes with it, dependencies first in and last out.
    notes.clear();
    top = LoadLibraryA("top.dll");
    ASSERT_TRUE(top);
    EXPECT_TRUE(GetModuleHandleA("base.dll"));
    EXPECT_TRUE(FreeLibrary(top));
    EXPECT_EQ((Notifications{note("base.dll", DLL_PROCESS_ATTACH), note("top.dll", DLL_PROCESS_ATTACH),
                             note("top.dll", DLL_PROCESS_DETACH), note("base.dll", DLL_PROCESS_DETACH)}),
              notes);
    EXPECT_FALSE(GetModuleHandleA("base.dll"));
  });
}

TEST_F(Kernel32ModuleTest, EachProcessGetsItsOwnAttachAndDetach) {
  add_dll("C:\\test\\shared.dll");
  const std::string path = register_program(machine, [] {
    HMODULE module = LoadLibraryA("shared.dll");
    ASSERT_TRUE(module);
    Sleep(100);  // both processes hold the DLL at once
  });
  // A process that did not load the DLL does not see it, even while others hold it.
  bool seen_by_outsider = true;
  const std::string outsider = register_program(machine, [&] {
    Sleep(50);
    seen_by_outsider = GetModuleHandleA("shared.dll") != nullptr;
  });
  ProcessPtr first = start_program(machine, path);
  ProcessPtr second = start_program(machine, path);
  ProcessPtr third = start_program(machine, outsider);
  ASSERT_TRUE(machine.run_until([&] { return first->exited() && second->exited() && third->exited(); }, 1000));
  EXPECT_FALSE(seen_by_outsider);
  ASSERT_EQ(4u, notes.size());
  auto count = [&](DWORD process_id, DWORD reason) {
    size_t n = 0;
    for (const Notification& entry : notes)
      if (entry.process_id == process_id && entry.reason == reason) ++n;
    return n;
  };
  for (const ProcessPtr& process : {first, second}) {
    SCOPED_TRACE(::testing::Message() << "process " << process->id());
    EXPECT_EQ(1u, count(process->id(), DLL_PROCESS_ATTACH));
    EXPECT_EQ(1u, count(process->id(), DLL_PROCESS_DETACH));
  }
  EXPECT_EQ(DLL_PROCESS_ATTACH, notes[0].reason);
  EXPECT_EQ(DLL_PROCESS_ATTACH, notes[1].reason) << "the second process attaches while the first holds the DLL";
  for (const Notification& entry : notes)
    if (entry.reason == DLL_PROCESS_DETACH) {
      EXPECT_TRUE(entry.reserved) << "detach at process exit";
    }
}

TEST_F(Kernel32ModuleTest, DllMainRefusingTheAttachFailsLoadLibrary) {
  add_dll("C:\\test\\refuses.dll", {}, {}, FALSE);
  add_dll("C:\\test\\good.dll", {{"Answer", 1, answer}});
  add_dll("C:\\test\\needsgood.dll", {}, {{"good.dll", {"Answer"}, {}}}, FALSE);
  add_dll("C:\\test\\needsrefuses.dll", {}, {{"refuses.dll", {}, {}}});
  run([this] {
    const char* const names[] = {"refuses.dll", "needsgood.dll", "needsrefuses.dll", "refuses.dll"};
    for (size_t i = 0; i < std::size(names); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i << ": " << names[i]);
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(LoadLibraryA(names[i]));
      EXPECT_EQ(ERROR_DLL_INIT_FAILED, GetLastError());
      for (const char* dll : {"refuses.dll", "good.dll", "needsgood.dll", "needsrefuses.dll"})
        EXPECT_FALSE(GetModuleHandleA(dll)) << dll << " stayed loaded";
    }
    // Every failed load asked again: nothing of a failed load is kept.
    size_t refusals = 0;
    for (const Notification& entry : notes)
      if (entry.dll == "refuses.dll" && entry.reason == DLL_PROCESS_ATTACH) ++refusals;
    EXPECT_EQ(3u, refusals);
    // A dependency that did attach is detached again when its dependent refuses.
    const Notifications good = [&] {
      Notifications only;
      for (const Notification& entry : notes)
        if (entry.dll == "good.dll") only.push_back(entry);
      return only;
    }();
    EXPECT_EQ((Notifications{note("good.dll", DLL_PROCESS_ATTACH), note("good.dll", DLL_PROCESS_DETACH)}), good);
  });
}

// DllMain's documentation: when the attach of a LoadLibrary fails, the system calls the entry point
// again with DLL_PROCESS_DETACH before unloading the DLL.
// Disabled: Machine::load_dependency_list never marks the refusing DLL attached, so
// load_dependencies' clean-up skips its detach (platform/machine/machine.cpp).
TEST_F(Kernel32ModuleTest, ARefusedAttachIsFollowedByADetach) {
  add_dll("C:\\test\\refuses.dll", {}, {}, FALSE);
  run([this] {
    EXPECT_FALSE(LoadLibraryA("refuses.dll"));
    EXPECT_EQ(
        (Notifications{note("refuses.dll", DLL_PROCESS_ATTACH), note("refuses.dll", DLL_PROCESS_DETACH)}),
        notes);
  });
}

struct ImportCase {
  std::vector<ImageImport> imports;
  DWORD exit_code;  // 0: WinMain runs
  std::optional<Notifications> notes;  // none: only WinMain's absence is checked
};

TEST_F(Kernel32ModuleTest, LoadTimeImportsMustAllResolveBeforeWinMain) {
  add_dll("C:\\test\\lib.dll", {{"Answer", 1, answer}, {"", 2, seven}});
  add_dll("C:\\test\\middle.dll", {}, {{"nothere.dll", {}, {}}});
  add_dll("C:\\WINDOWS\\system32\\refuses.dll", {}, {}, FALSE);
  const Notifications lib_only = {note("lib.dll", DLL_PROCESS_ATTACH), note("WinMain", 0),
                                  note("lib.dll", DLL_PROCESS_DETACH)};
  const ImportCase cases[] = {
      {{{"lib.dll", {"Answer"}, {2}}}, 0, lib_only},
      {{{"LIB.DLL", {}, {1}}}, 0, lib_only},
      {{{"nothere.dll", {}, {}}}, STATUS_DLL_NOT_FOUND, {}},
      {{{"lib.dll", {"Answer"}, {}}, {"nothere.dll", {}, {}}}, STATUS_DLL_NOT_FOUND, {}},
      {{{"middle.dll", {}, {}}}, STATUS_DLL_NOT_FOUND, {}},
      {{{"lib.dll", {"Answer", "Missing"}, {}}}, STATUS_ENTRYPOINT_NOT_FOUND, {}},
      {{{"lib.dll", {}, {1, 9}}}, STATUS_ORDINAL_NOT_FOUND, {}},
      {{{"refuses.dll", {}, {}}}, STATUS_DLL_INIT_FAILED, std::nullopt},
  };
  std::vector<std::string> programs;
  for (size_t i = 0; i < std::size(cases); ++i)
    programs.push_back(add_program("C:\\test\\imports" + std::to_string(i) + ".exe", cases[i].imports, [] {}).path);
  run([&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      notes.clear();
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info{};
      std::string line = "\"" + programs[i] + "\"";
      // The process is created; it is its start that fails.
      SetLastError(0xdeadbeef);
      ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
      DWORD code = 0;
      EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
      EXPECT_EQ(cases[i].exit_code, code);
      if (cases[i].notes) {
        EXPECT_EQ(*cases[i].notes, notes);
      }
      const bool winmain_ran =
          std::any_of(notes.begin(), notes.end(), [](const Notification& entry) { return entry.dll == "WinMain"; });
      EXPECT_EQ(cases[i].exit_code == 0, winmain_ran);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
  });
}

TEST_F(Kernel32ModuleTest, ImportedDllsAttachBeforeWinMainDependenciesFirst) {
  add_dll("C:\\test\\base.dll", {{"Answer", 1, answer}});
  add_dll("C:\\test\\top.dll", {{"Seven", 1, seven}}, {{"base.dll", {"Answer"}, {}}});
  add_dll("C:\\WINDOWS\\system32\\other.dll");
  bool loaded_in_winmain = false;
  const Image& program = add_program("C:\\test\\app.exe", {{"top.dll", {"Seven"}, {}}, {"other.dll", {}, {}}}, [&] {
    loaded_in_winmain = GetModuleHandleA("base.dll") && GetModuleHandleA("top.dll") && GetModuleHandleA("other");
  });
  ProcessPtr process = start_program(machine, program.path);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ(0u, process->exit_code());
  EXPECT_TRUE(loaded_in_winmain);
  ASSERT_GE(notes.size(), 4u);
  const Notifications start(notes.begin(), notes.begin() + 4);
  EXPECT_EQ((Notifications{note("base.dll", DLL_PROCESS_ATTACH), note("top.dll", DLL_PROCESS_ATTACH),
                           note("other.dll", DLL_PROCESS_ATTACH), note("WinMain", 0)}),
            start);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(notes[i].reserved) << "a load-time attach passes a non-null lpvReserved";
}

// At exit the DLLs are detached in the reverse of the order they were attached in, so that a DLL
// still finds its dependencies initialised.
// Disabled: the detach at process exit follows the order of Process::modules(), in which
// Machine::load_tree puts a DLL before its imports; so base.dll is detached before top.dll
// (platform/machine/machine.cpp, load_tree's modules().push_back before recursing).
TEST_F(Kernel32ModuleTest, ProcessExitDetachesInTheReverseOfTheAttachOrder) {
  add_dll("C:\\test\\base.dll", {{"Answer", 1, answer}});
  add_dll("C:\\test\\top.dll", {{"Seven", 1, seven}}, {{"base.dll", {"Answer"}, {}}});
  add_dll("C:\\WINDOWS\\system32\\other.dll");
  const Image& program = add_program("C:\\test\\app.exe", {{"top.dll", {"Seven"}, {}}, {"other.dll", {}, {}}}, [] {});
  ProcessPtr process = start_program(machine, program.path);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ((Notifications{note("base.dll", DLL_PROCESS_ATTACH), note("top.dll", DLL_PROCESS_ATTACH),
                           note("other.dll", DLL_PROCESS_ATTACH), note("WinMain", 0),
                           note("other.dll", DLL_PROCESS_DETACH), note("top.dll", DLL_PROCESS_DETACH),
                           note("base.dll", DLL_PROCESS_DETACH)}),
            notes);
}

TEST_F(Kernel32ModuleTest, AStaticImportOutlivesLoadLibraryAndFreeLibrary) {
  add_dll("C:\\test\\lib.dll", {{"Answer", 1, answer}});
  HMODULE seen = nullptr;
  const Image& program = add_program("C:\\test\\user.exe", {{"lib.dll", {"Answer"}, {}}}, [&] {
    HMODULE lib = LoadLibraryA("lib.dll");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(FreeLibrary(lib));
    seen = GetModuleHandleA("lib.dll");
    EXPECT_EQ(lib, seen);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA("user.exe"));
    EXPECT_EQ("C:\\test\\user.exe", module_path(GetModuleHandleA(nullptr)));
    EXPECT_EQ("C:\\test\\user.exe", module_path(nullptr));
  });
  ProcessPtr process = start_program(machine, program.path);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ((Notifications{note("lib.dll", DLL_PROCESS_ATTACH), note("WinMain", 0), note("lib.dll", DLL_PROCESS_DETACH)}),
            notes);
  EXPECT_TRUE(seen) << "FreeLibrary of a LoadLibrary reference unloaded a static import";
}

DWORD WINAPI quick_thread(LPVOID) { return 0; }

DWORD WINAPI blocked_thread(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

TEST_F(Kernel32ModuleTest, ThreadsCreatedAfterTheLoadAreAnnounced) {
  add_dll("C:\\test\\threads.dll");
  run([this] {
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A thread that predates the load is not attached, but its exit is still announced.
    HANDLE early = CreateThread(nullptr, 0, blocked_thread, gate, 0, nullptr);
    Sleep(10);
    HMODULE module = LoadLibraryA("threads.dll");
    ASSERT_TRUE(module);
    DWORD id = 0;
    HANDLE late = CreateThread(nullptr, 0, quick_thread, nullptr, 0, &id);
    WaitForSingleObject(late, INFINITE);
    SetEvent(gate);
    WaitForSingleObject(early, INFINITE);
    EXPECT_EQ((Notifications{note("threads.dll", DLL_PROCESS_ATTACH), note("threads.dll", DLL_THREAD_ATTACH),
                             note("threads.dll", DLL_THREAD_DETACH), note("threads.dll", DLL_THREAD_DETACH)}),
              notes);
    ASSERT_EQ(4u, notes.size());
    EXPECT_EQ(GetCurrentThreadId(), notes[0].thread_id);
    EXPECT_EQ(id, notes[1].thread_id) << "DLL_THREAD_ATTACH runs on the new thread";
    EXPECT_EQ(id, notes[2].thread_id) << "DLL_THREAD_DETACH runs on the ending thread";
    EXPECT_NE(id, notes[3].thread_id);

    // A terminated thread leaves without a detach.
    notes.clear();
    ResetEvent(gate);
    HANDLE killed = CreateThread(nullptr, 0, blocked_thread, gate, 0, nullptr);
    Sleep(10);
    EXPECT_TRUE(TerminateThread(killed, 1));
    EXPECT_EQ(Notifications{note("threads.dll", DLL_THREAD_ATTACH)}, notes);

    // After DisableThreadLibraryCalls nothing is announced for threads.
    notes.clear();
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    late = CreateThread(nullptr, 0, quick_thread, nullptr, 0, nullptr);
    WaitForSingleObject(late, INFINITE);
    EXPECT_TRUE(notes.empty());
  });
}

TEST_F(Kernel32ModuleTest, DisableThreadLibraryCallsFromDllMain) {
  Image image;
  image.path = "C:\\test\\quiet.dll";
  image.is_dll = true;
  image.dll_main = [this](HINSTANCE instance, DWORD reason, LPVOID) {
    notes.push_back({"quiet.dll", reason});
    if (reason == DLL_PROCESS_ATTACH) {
      EXPECT_TRUE(DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(instance)));
    }
    return TRUE;
  };
  machine.register_image(std::move(image));
  run([this] {
    HMODULE module = LoadLibraryA("quiet.dll");
    ASSERT_TRUE(module);
    HANDLE thread = CreateThread(nullptr, 0, quick_thread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ((Notifications{note("quiet.dll", DLL_PROCESS_ATTACH), note("quiet.dll", DLL_PROCESS_DETACH)}), notes);
  });
}

TEST_F(Kernel32ModuleTest, GetModuleHandleFindsLoadedModulesWithoutCountingThem) {
  add_dll("C:\\test\\lib.dll");
  add_dll("C:\\test\\unloaded.dll");
  const Image& program = add_program("C:\\test\\handles.exe", {}, [&] {
    HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_EQ(reinterpret_cast<HMODULE>(winmain_instance), self);
    EXPECT_EQ(self, GetModuleHandleA("handles.exe"));
    EXPECT_EQ(self, GetModuleHandleA("C:\\test\\HANDLES.EXE"));

    HMODULE lib = LoadLibraryA("lib.dll");
    ASSERT_TRUE(lib);
    EXPECT_NE(self, lib);
    const char* const names[] = {"lib.dll", "lib", "LIB.DLL", "C:\\test\\lib.dll"};
    for (const char* name : names) EXPECT_EQ(lib, GetModuleHandleA(name)) << name;

    const char* const absent[] = {"unloaded.dll", "unloaded", "nothere.dll", "lib.exe"};
    for (const char* name : absent) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(GetModuleHandleA(name)) << name;
      EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError()) << name;
    }
    // GetModuleHandleA took no reference: one FreeLibrary unloads.
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_FALSE(GetModuleHandleA("lib.dll"));
  });
  ProcessPtr process = start_program(machine, program.path);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 100));
  EXPECT_EQ(program.base, reinterpret_cast<HMODULE>(winmain_instance));
}

struct FileNameCase {
  DWORD size;
  DWORD result;
  const char* text;      // what the buffer holds afterwards (up to the first untouched byte)
  DWORD error;           // GetLastError() after the call; 0xdeadbeef: untouched
};

TEST(Kernel32ModuleFileName, ShortBuffersFollowTheReleaseContract) {
  // The program is C:\test\names.exe: 17 characters.
  static const FileNameCase xp_cases[] = {
      {MAX_PATH, 17, "C:\\test\\names.exe", 0xdeadbeef},
      {18, 17, "C:\\test\\names.exe", 0xdeadbeef},
      {17, 17, "C:\\test\\names.exe#", 0xdeadbeef},  // no terminating NUL
      {5, 5, "C:\\te#", 0xdeadbeef},
      {1, 1, "C#", 0xdeadbeef},
      {0, 0, "#", 0xdeadbeef},
  };
  static const FileNameCase vista_cases[] = {
      {MAX_PATH, 17, "C:\\test\\names.exe", 0xdeadbeef},
      {18, 17, "C:\\test\\names.exe", 0xdeadbeef},
      {17, 17, "C:\\test\\names.ex", ERROR_INSUFFICIENT_BUFFER},
      {5, 5, "C:\\t", ERROR_INSUFFICIENT_BUFFER},
      {1, 1, "", ERROR_INSUFFICIENT_BUFFER},
  };
  struct Release {
    WindowsVersion windows;
    const FileNameCase* cases;
    size_t count;
  };
  const Release releases[] = {
      {WindowsVersion::win2000, xp_cases, std::size(xp_cases)},
      {WindowsVersion::xp, xp_cases, std::size(xp_cases)},
      {WindowsVersion::vista, vista_cases, std::size(vista_cases)},
  };
  for (const Release& release : releases) {
    SCOPED_TRACE(::testing::Message() << "release " << static_cast<int>(release.windows));
    MachineConfig config;
    config.windows = release.windows;
    XpMachine machine(config);
    run_program(
        machine,
        [&] {
          for (size_t i = 0; i < release.count; ++i) {
            const FileNameCase& c = release.cases[i];
            SCOPED_TRACE(::testing::Message() << "size " << c.size);
            char buffer[MAX_PATH + 1];
            memset(buffer, '#', sizeof buffer);
            SetLastError(0xdeadbeef);
            EXPECT_EQ(c.result, GetModuleFileNameA(nullptr, buffer, c.size));
            EXPECT_EQ(c.error, GetLastError());
            const size_t expected_length = strlen(c.text);
            const bool terminated = expected_length == 0 || c.text[expected_length - 1] != '#';
            EXPECT_EQ(std::string(c.text), std::string(buffer, expected_length));
            if (terminated) {
              EXPECT_EQ('\0', buffer[expected_length]);
            }
          }
        },
        {.name = "names.exe"});
  }
}

TEST_F(Kernel32ModuleTest, GetModuleFileNameNamesDllsAndRefusesUnknownModules) {
  add_dll("C:\\WINDOWS\\system32\\named.dll");
  run([] {
    HMODULE module = LoadLibraryA("named");
    ASSERT_TRUE(module);
    EXPECT_EQ("C:\\WINDOWS\\system32\\named.dll", module_path(module));
    EXPECT_TRUE(FreeLibrary(module));
    char buffer[MAX_PATH];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, GetModuleFileNameA(module, buffer, sizeof buffer));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
  });
}

}  // namespace
}  // namespace ambrix

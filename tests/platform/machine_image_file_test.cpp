// File-backed images: a program or DLL that is on the machine only while its file is on the drive.
// The loader, process start and LoadLibraryA see it only then; a running process that has it
// loaded keeps it, and DeleteFileA may not take its file away meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/filesystem.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;
using testing::start_program;

constexpr const char* kTool = "C:\\Program Files\\Kit\\kit.exe";
constexpr const char* kLib = "C:\\Program Files\\Kit\\kitlib.dll";
constexpr const char* kDep = "C:\\WINDOWS\\system32\\kitdep.dll";  // found from any program
constexpr const char* kUser = "C:\\Program Files\\Kit\\uses.exe";  // always there; imports kitlib.dll
constexpr const char* kAll[] = {kTool, kLib, kDep};

INT_PTR WINAPI answer() { return 42; }

class FileBackedImageTest : public ::testing::Test {
 protected:
  FileBackedImageTest() {
    Image tool;
    tool.path = kTool;
    tool.file_backed = true;
    tool.win_main = [this](HINSTANCE, LPSTR, int) { return hold(); };
    machine.register_image(std::move(tool));
    add_dll(kLib, {{"kitdep.dll", {}, {}}});
    add_dll(kDep, {});
    Image user;
    user.path = kUser;
    user.imports = {{"kitlib.dll", {"Answer"}, {}}};
    user.win_main = [](HINSTANCE, LPSTR, int) { return 7; };
    machine.register_image(std::move(user));
  }

  void add_dll(const char* path, std::vector<ImageImport> imports) {
    Image dll;
    dll.path = path;
    dll.is_dll = true;
    dll.file_backed = true;
    dll.exports = {{"Answer", 1, reinterpret_cast<FARPROC>(answer)}};
    dll.imports = std::move(imports);
    machine.register_image(std::move(dll));
  }

  // What a setup does: copies each image's file to its place.
  void install_all() {
    for (const char* path : kAll)
      ASSERT_TRUE(machine.files().write_file(path, image_file_bytes(*machine.registered_image(path)))) << path;
  }

  // The tool's WinMain: loads its library, and waits until the driver lets it go on to free it.
  int hold() {
    HMODULE lib = LoadLibraryA("kitlib.dll");
    if (!lib) return 1;
    loaded = true;
    while (!release) Sleep(10);
    answer_after_removal = GetProcAddress(lib, "Answer")();
    FreeLibrary(lib);
    freed = true;
    while (!quit) Sleep(10);
    return 0;
  }

  DWORD delete_file(const char* path) {
    DWORD error = 0xFFFFFFFF;
    run_program(machine, [&] {
      SetLastError(0xdeadbeef);
      error = DeleteFileA(path) ? ERROR_SUCCESS : GetLastError();
    });
    return error;
  }

  XpMachine machine;
  bool loaded = false;
  bool release = false;
  bool freed = false;
  bool quit = false;
  INT_PTR answer_after_removal = 0;
};

TEST_F(FileBackedImageTest, IsOnTheMachineOnlyWhileItsFileIs) {
  struct Stage {
    const char* what;
    std::function<void()> act;
    bool present;
  } stages[] = {
      {"never copied", [] {}, false},
      {"copied", [&] { install_all(); }, true},
      {"deleted", [&] { for (const char* path : kAll) ASSERT_TRUE(machine.files().remove(path)) << path; }, false},
      {"a folder in its place",
       [&] { for (const char* path : kAll) ASSERT_TRUE(machine.files().create_directories(path)) << path; }, false},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    stage.act();
    EXPECT_EQ(stage.present, machine.find_image(kLib) != nullptr);
    EXPECT_EQ(stage.present, machine.resolve_image("KITLIB", "C:\\Program Files\\Kit", ".dll") != nullptr);
    EXPECT_NE(nullptr, machine.registered_image(kLib));
    EXPECT_NE(nullptr, machine.find_image_by_base(machine.registered_image(kLib)->base));

    ProcessStart start;
    start.command_line = std::string("\"") + kTool + "\"";
    const ProcessStartResult started = machine.start_process(start);
    EXPECT_EQ(stage.present ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_FILE_NOT_FOUND), started.error);
    if (started.process) machine.terminate_process(*started.process, 0);

    // A program that imports the library fails to start without it.
    ProcessPtr user = start_program(machine, kUser);
    ASSERT_TRUE(user);
    ASSERT_TRUE(machine.run_until([&] { return user->exited(); }, 1000));
    EXPECT_EQ(stage.present ? 7u : DWORD(STATUS_DLL_NOT_FOUND), user->exit_code());

    HMODULE lib = nullptr;
    DWORD error = 0;
    run_program(machine, [&] {
      SetLastError(0xdeadbeef);
      lib = LoadLibraryA(kLib);
      error = GetLastError();
      if (lib) FreeLibrary(lib);
    });
    EXPECT_EQ(stage.present, lib != nullptr);
    EXPECT_EQ(stage.present ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_MOD_NOT_FOUND), error);
  }
}

TEST_F(FileBackedImageTest, ItsFileCannotBeDeletedWhileARunningProcessHasItLoaded) {
  install_all();
  ProcessPtr tool = start_program(machine, kTool);
  ASSERT_TRUE(tool);
  ASSERT_TRUE(machine.run_until([&] { return loaded; }, 1000));

  struct Case {
    const char* path;
    DWORD error;
  } held[] = {
      {kTool, ERROR_ACCESS_DENIED},
      {"c:/program files/KIT/./kit.EXE", ERROR_ACCESS_DENIED},
      {kLib, ERROR_ACCESS_DENIED},
      {kDep, ERROR_ACCESS_DENIED},  // loaded as kitlib.dll's import
  };
  for (const Case& c : held) EXPECT_EQ(c.error, delete_file(c.path)) << c.path;
  for (const char* path : kAll) EXPECT_TRUE(machine.find_image(path)) << path;

  // The driver is no program: it takes the files away, and the process keeps what it has loaded.
  ASSERT_TRUE(machine.files().remove(kLib));
  ASSERT_TRUE(machine.files().remove(kDep));
  EXPECT_FALSE(machine.find_image(kLib));
  release = true;
  ASSERT_TRUE(machine.run_until([&] { return freed; }, 1000));
  EXPECT_EQ(42, answer_after_removal);
  for (const LoadedModule& module : tool->modules())
    EXPECT_FALSE(module.image->is_dll && module.image->file_backed) << module.image->path << " stayed loaded";

  quit = true;
  ASSERT_TRUE(machine.run_until([&] { return tool->exited(); }, 1000));
  EXPECT_EQ(DWORD(ERROR_SUCCESS), delete_file(kTool));
  EXPECT_FALSE(machine.find_image(kTool));
}

TEST_F(FileBackedImageTest, FilesOfFreedOrUnusedImagesCanBeDeleted) {
  install_all();
  run_program(machine, [] {
    HMODULE lib = LoadLibraryA(kLib);
    ASSERT_TRUE(lib);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileA(kLib));  // the caller's own module counts too
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(FreeLibrary(lib));
    for (const char* path : kAll) EXPECT_TRUE(DeleteFileA(path)) << path;  // kitdep.dll went with kitlib.dll
  });
  for (const char* path : kAll) EXPECT_FALSE(machine.find_image(path)) << path;
}

}  // namespace
}  // namespace ambrix

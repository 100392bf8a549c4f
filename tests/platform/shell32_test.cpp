// shell32: special folders and their item identifier lists, and shortcuts made, saved and loaded
// through the shell link object, driven from simulated threads the way a program does it.
#include <objbase.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "ole32/com_runtime.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;

const char kCommonStartMenu[] = "C:\\Documents and Settings\\All Users\\Start Menu";
const char kProgram[] = "C:\\Program Files\\Dock\\QXESRV3.exe";

std::u16string wide(const std::string& ansi) {
  std::u16string result(ansi.size() + 1, u'\0');
  const int count = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, result.data(), static_cast<int>(result.size()));
  result.resize(count > 0 ? static_cast<size_t>(count - 1) : 0);
  return result;
}

std::vector<BYTE> read_file(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<BYTE> bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

bool write_file(const std::string& path, const std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return written == bytes.size();
}

DWORD dword_at(const std::vector<BYTE>& bytes, size_t at) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The path SHGetSpecialFolderLocation and SHGetPathFromIDListA give for `csidl`, freeing the list.
std::string folder_path(int csidl, HRESULT* result = nullptr) {
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  const HRESULT hr = SHGetSpecialFolderLocation(nullptr, csidl, &list);
  if (result) *result = hr;
  if (FAILED(hr)) {
    EXPECT_EQ(nullptr, list);
    return "<failed>";
  }
  char path[MAX_PATH] = "x";
  const BOOL ok = SHGetPathFromIDListA(list, path);
  CoTaskMemFree(list);
  return ok ? path : "<no path>";
}

// A shortcut as the dock service makes it, with every field the interface sets.
struct Shortcut {
  std::string path = kProgram;
  std::string arguments = "/Eject";
  std::string icon = kProgram;
  int icon_index = 1;
  std::string description = "Eject PC";
  std::string directory = "C:\\Program Files\\Dock";
  int show = SW_SHOWMINNOACTIVE;
  WORD hotkey = 0x0645;  // Ctrl+E
};

// Creates the link object, sets `shortcut` and saves it to `file`; returns Save's result.
HRESULT save_shortcut(const Shortcut& shortcut, const std::string& file) {
  IShellLinkA* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  IPersistFile* persist = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (SUCCEEDED(hr)) {
    EXPECT_EQ(S_OK, link->SetArguments(shortcut.arguments.c_str()));
    EXPECT_EQ(S_OK, link->SetIconLocation(shortcut.icon.c_str(), shortcut.icon_index));
    EXPECT_EQ(S_OK, link->SetPath(shortcut.path.c_str()));
    EXPECT_EQ(S_OK, link->SetDescription(shortcut.description.c_str()));
    EXPECT_EQ(S_OK, link->SetWorkingDirectory(shortcut.directory.c_str()));
    EXPECT_EQ(S_OK, link->SetShowCmd(shortcut.show));
    EXPECT_EQ(S_OK, link->SetHotkey(shortcut.hotkey));
    hr = persist->Save(wide(file).c_str(), TRUE);
    persist->Release();
  }
  link->Release();
  return hr;
}

class Shell32Test : public ::testing::Test {
 protected:
  explicit Shell32Test(MachineConfig config = {}) : machine(std::move(config)) {
    // The target of the shortcuts.
    run_program(machine, [] {
      CreateDirectoryA("C:\\Program Files\\Dock", nullptr);
      ASSERT_TRUE(write_file(kProgram, std::vector<BYTE>(1234, 0x90)));
    });
  }

  ComRuntime& com() { return machine.extension<ComRuntime>(); }

  XpMachine machine;
};

TEST_F(Shell32Test, MachineFoldersAndTheirIdListsAreFreedByTheCaller) {
  run_program(machine, [this] {
    const long blocks = com().live_blocks();
    const struct {
      int csidl;
      const char* path;
    } cases[] = {
        {CSIDL_COMMON_STARTMENU, kCommonStartMenu},
        {CSIDL_COMMON_PROGRAMS, "C:\\Documents and Settings\\All Users\\Start Menu\\Programs"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Documents and Settings\\All Users\\Desktop"},
        {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
        {CSIDL_SYSTEM, "C:\\WINDOWS\\system32"},
        {CSIDL_WINDOWS, "C:\\WINDOWS"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.path, folder_path(c.csidl)) << c.csidl;
      char path[MAX_PATH] = "";
      EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, FALSE)) << c.csidl;
      EXPECT_STREQ(c.path, path);
      EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path)) << c.csidl;
      EXPECT_STREQ(c.path, path);
    }
    EXPECT_EQ(blocks, com().live_blocks());
  });
}

TEST_F(Shell32Test, UnknownFoldersAndNamespaceFolders) {
  run_program(machine, [this] {
    const long blocks = com().live_blocks();
    for (int unknown : {0x7F, 0x30, -1}) {
      LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
      EXPECT_EQ(E_INVALIDARG, SHGetSpecialFolderLocation(nullptr, unknown, &list)) << unknown;
      EXPECT_EQ(nullptr, list);
      char path[MAX_PATH];
      EXPECT_EQ(E_INVALIDARG, SHGetFolderPathA(nullptr, unknown, nullptr, 0, path));
      EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, unknown, FALSE));
    }
    EXPECT_EQ(E_INVALIDARG, SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_STARTMENU, nullptr));

    // "My Computer" has an identifier list but no path.
    LPITEMIDLIST drives = nullptr;
    ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives));
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDListA(drives, path));
    EXPECT_STREQ("", path);
    CoTaskMemFree(drives);
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_EQ(blocks, com().live_blocks());
  });
}

TEST_F(Shell32Test, PerUserFoldersFollowTheCallersProfile) {
  const std::string profile = "C:\\Documents and Settings\\Alice";
  // A user without a profile on the drive yet: the folders are known but missing.
  run_program(
      machine,
      [&] {
        HRESULT hr = S_OK;
        EXPECT_EQ("<failed>", folder_path(CSIDL_STARTMENU, &hr));
        EXPECT_EQ(E_FAIL, hr);
        char path[MAX_PATH] = "";
        EXPECT_EQ(S_FALSE, SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path));
        EXPECT_EQ(profile + "\\Application Data", path);
        EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path));
        // Asking for creation makes the folder and every missing one above it.
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAMS, TRUE));
        EXPECT_EQ(profile + "\\Start Menu\\Programs", path);
        EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, path));
        EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path));
        EXPECT_EQ(profile + "\\Start Menu", folder_path(CSIDL_STARTMENU));
        EXPECT_EQ(profile + "\\Start Menu\\Programs", folder_path(CSIDL_PROGRAMS));
        EXPECT_EQ(profile + "\\Desktop", folder_path(CSIDL_DESKTOPDIRECTORY));
        EXPECT_EQ(profile + "\\Application Data", folder_path(CSIDL_APPDATA));
        // The desktop, the namespace's root, is the empty list; its path is the desktop folder.
        EXPECT_EQ(profile + "\\Desktop", folder_path(CSIDL_DESKTOP));
        EXPECT_EQ(kCommonStartMenu, folder_path(CSIDL_COMMON_STARTMENU));
      },
      {.account = "Alice"});
  // LocalSystem's folders lie in its own profile, not in a user's.
  run_program(machine, [] {
    char path[MAX_PATH] = "";
    EXPECT_EQ(S_FALSE, SHGetFolderPathA(nullptr, CSIDL_STARTMENU, nullptr, 0, path));
    EXPECT_STREQ("C:\\WINDOWS\\system32\\config\\systemprofile\\Start Menu", path);
  });
}

TEST_F(Shell32Test, ShortcutSavedAndLoadedBackWithEveryField) {
  const std::string file = std::string(kCommonStartMenu) + "\\Eject PC.lnk";
  run_program(machine, [&] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    const Shortcut saved;
    ASSERT_EQ(S_OK, save_shortcut(saved, file));

    IShellLinkA* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link)));
    IPersistFile* persist = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_ShellLink);
    LPOLESTR current = nullptr;
    EXPECT_EQ(S_FALSE, persist->GetCurFile(&current));
    CoTaskMemFree(current);
    EXPECT_EQ(S_FALSE, persist->IsDirty());

    ASSERT_EQ(S_OK, persist->Load(wide(file).c_str(), 0));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    char text[MAX_PATH] = "";
    WIN32_FIND_DATAA found = {};
    EXPECT_EQ(S_OK, link->GetPath(text, MAX_PATH, &found, SLGP_UNCPRIORITY));
    EXPECT_EQ(saved.path, text);
    EXPECT_STREQ("QXESRV3.exe", found.cFileName);
    EXPECT_EQ(1234u, found.nFileSizeLow);
    EXPECT_EQ(S_OK, link->GetArguments(text, MAX_PATH));
    EXPECT_EQ(saved.arguments, text);
    EXPECT_EQ(S_OK, link->GetDescription(text, MAX_PATH));
    EXPECT_EQ(saved.description, text);
    EXPECT_EQ(S_OK, link->GetWorkingDirectory(text, MAX_PATH));
    EXPECT_EQ(saved.directory, text);
    int index = -1;
    EXPECT_EQ(S_OK, link->GetIconLocation(text, MAX_PATH, &index));
    EXPECT_EQ(saved.icon, text);
    EXPECT_EQ(saved.icon_index, index);
    int show = 0;
    EXPECT_EQ(S_OK, link->GetShowCmd(&show));
    EXPECT_EQ(saved.show, show);
    WORD hotkey = 0;
    EXPECT_EQ(S_OK, link->GetHotkey(&hotkey));
    EXPECT_EQ(saved.hotkey, hotkey);
    EXPECT_EQ(S_OK, persist->GetCurFile(&current));
    EXPECT_EQ(wide(file), current);
    CoTaskMemFree(current);

    // A getter cuts the text to the caller's buffer, with its terminator.
    char small[4] = "xyz";
    EXPECT_EQ(S_OK, link->GetDescription(small, 4));
    EXPECT_STREQ("Eje", small);

    // A change makes the link dirty until it is saved again to its own file.
    EXPECT_EQ(S_OK, link->SetArguments("/EjectSleep"));
    EXPECT_EQ(S_OK, persist->IsDirty());
    EXPECT_EQ(S_OK, persist->Save(nullptr, FALSE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    persist->Release();
    link->Release();

    IShellLinkA* again = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&again)));
    ASSERT_EQ(S_OK, again->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    ASSERT_EQ(S_OK, persist->Load(wide(file).c_str(), 0));
    EXPECT_EQ(S_OK, again->GetArguments(text, MAX_PATH));
    EXPECT_STREQ("/EjectSleep", text);
    // Methods this shell does not offer.
    EXPECT_EQ(E_NOTIMPL, again->Resolve(nullptr, SLR_NO_UI));
    EXPECT_EQ(E_NOTIMPL, again->SetRelativePath("..", 0));
    persist->Release();
    again->Release();
    CoUninitialize();
  });
  EXPECT_EQ(0, com().live_objects());
  EXPECT_EQ(0, com().live_blocks());
}

TEST_F(Shell32Test, SavedFileHasTheShellLinkLayout) {
  const std::string file = std::string(kCommonStartMenu) + "\\Eject PC.lnk";
  run_program(machine, [&] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    ASSERT_EQ(S_OK, save_shortcut(Shortcut{}, file));
    const std::vector<BYTE> bytes = read_file(file);
    ASSERT_GT(bytes.size(), 0x4Cu + 0x1Cu);
    EXPECT_EQ(0x4Cu, dword_at(bytes, 0));
    const BYTE link_clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    EXPECT_EQ(0, std::memcmp(link_clsid, bytes.data() + 4, sizeof link_clsid));
    // HasLinkInfo, HasName, HasWorkingDir, HasArguments, HasIconLocation, IsUnicode.
    EXPECT_EQ(0x02u | 0x04u | 0x10u | 0x20u | 0x40u | 0x80u, dword_at(bytes, 0x14));
    EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, dword_at(bytes, 0x18) & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(1234u, dword_at(bytes, 0x34));         // target size
    EXPECT_EQ(1u, dword_at(bytes, 0x38));            // icon index
    EXPECT_EQ(DWORD{SW_SHOWMINNOACTIVE}, dword_at(bytes, 0x3C));
    // LinkInfo: the local base path, found through its offset.
    const DWORD info_size = dword_at(bytes, 0x4C);
    ASSERT_LE(0x4Cu + info_size, bytes.size());
    EXPECT_EQ(0x1Cu, dword_at(bytes, 0x4C + 4));
    EXPECT_EQ(1u, dword_at(bytes, 0x4C + 8));  // VolumeIDAndLocalBasePath
    EXPECT_STREQ(kProgram, reinterpret_cast<const char*>(bytes.data() + 0x4C + dword_at(bytes, 0x4C + 16)));
    // The first string is the description, counted in UTF-16 units without a terminator.
    const size_t name_at = 0x4C + info_size;
    EXPECT_EQ(8, bytes[name_at] | bytes[name_at + 1] << 8);
    EXPECT_EQ('E', bytes[name_at + 2]);
    EXPECT_EQ(0, bytes[name_at + 3]);
    // The terminal block ends the file.
    EXPECT_EQ(0u, dword_at(bytes, bytes.size() - 4));
    CoUninitialize();
  });
}

TEST_F(Shell32Test, SaveAndLoadFailures) {
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IShellLinkA* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link)));
    IPersistFile* persist = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    ASSERT_EQ(S_OK, link->SetPath(kProgram));
    ASSERT_EQ(S_OK, link->SetDescription("Eject PC"));

    // Saving into a folder that does not exist fails as CreateFileA does, and the link stays dirty.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
              persist->Save(u"C:\\Documents and Settings\\All Users\\No Menu\\Eject PC.lnk", TRUE));
    EXPECT_EQ(S_OK, persist->IsDirty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\Documents and Settings\\All Users\\No Menu"));
    // Without a name of its own, a link has nowhere to save itself.
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr, TRUE));

    // Loading: a missing file, a file that is no link, and a link cut short.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), persist->Load(u"C:\\missing.lnk", 0));
    const std::string text = "[InternetShortcut]\r\nURL=file:///C:/\r\n";
    ASSERT_TRUE(write_file("C:\\notes.lnk", std::vector<BYTE>(text.begin(), text.end())));
    EXPECT_TRUE(FAILED(persist->Load(u"C:\\notes.lnk", 0)));
    ASSERT_EQ(S_OK, persist->Save(u"C:\\whole.lnk", FALSE));
    std::vector<BYTE> whole = read_file("C:\\whole.lnk");
    for (size_t cut : {size_t{0}, size_t{0x20}, size_t{0x4C}, size_t{0x4C + 0x10}, whole.size() - 8}) {
      ASSERT_TRUE(write_file("C:\\cut.lnk", std::vector<BYTE>(whole.begin(), whole.begin() + cut)));
      EXPECT_TRUE(FAILED(persist->Load(u"C:\\cut.lnk", 0))) << cut;
    }
    // A failed load leaves the link as it was.
    char path[MAX_PATH] = "";
    EXPECT_EQ(S_OK, link->GetPath(path, MAX_PATH, nullptr, 0));
    EXPECT_STREQ(kProgram, path);
    persist->Release();
    link->Release();
    CoUninitialize();
  });
}

// Independent reading of a saved link by a host tool, when one is installed.
TEST_F(Shell32Test, HostToolReadsSavedLink) {
  if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "lnkinfo is not installed";
  std::vector<BYTE> bytes;
  run_program(machine, [&] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    ASSERT_EQ(S_OK, save_shortcut(Shortcut{}, "C:\\Eject PC.lnk"));
    bytes = read_file("C:\\Eject PC.lnk");
    CoUninitialize();
  });
  ASSERT_FALSE(bytes.empty());
  const std::string host_file = ::testing::TempDir() + "ambrix_shell32_" + std::to_string(::getpid()) + ".lnk";
  std::ofstream(host_file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string output;
  if (FILE* pipe = ::popen(("lnkinfo '" + host_file + "' 2>&1").c_str(), "r")) {
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    ::pclose(pipe);
  }
  std::remove(host_file.c_str());
  EXPECT_NE(std::string::npos, output.find("C:\\Program Files\\Dock\\QXESRV3.exe")) << output;
  EXPECT_NE(std::string::npos, output.find("/Eject")) << output;
  EXPECT_NE(std::string::npos, output.find("Eject PC")) << output;
  EXPECT_NE(std::string::npos, output.find("C:\\Program Files\\Dock\n")) << output;  // working folder
  EXPECT_EQ(std::string::npos, output.find("Unable")) << output;
}

class Shell32MissingTest : public Shell32Test {
 protected:
  Shell32MissingTest() : Shell32Test(MachineConfig{.missing_system_dlls = {"SHELL32.DLL"}}) {}
};

TEST_F(Shell32MissingTest, NoShellLinksAndNoProgramThatNeedsShell32) {
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IShellLinkA* link = reinterpret_cast<IShellLinkA*>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IShellLinkA, reinterpret_cast<void**>(&link)));
    EXPECT_EQ(nullptr, link);
    EXPECT_EQ(nullptr, LoadLibraryA("shell32.dll"));
    CoUninitialize();
  });
  Image program;
  program.path = "C:\\test\\links.exe";
  program.win_main = [](HINSTANCE, LPSTR, int) { return 0; };  // never reached
  program.imports = {{"SHELL32.dll", {"SHGetSpecialFolderLocation", "SHGetPathFromIDListA"}}};
  machine.register_image(std::move(program));
  // The loader refuses the program before its WinMain runs.
  ProcessPtr process = testing::start_program(machine, "C:\\test\\links.exe");
  ASSERT_NE(nullptr, process);
  machine.run_until([&] { return process->exited(); }, 60'000);
  EXPECT_EQ(DWORD{STATUS_DLL_NOT_FOUND}, process->exit_code());
}

TEST_F(Shell32Test, ProgramImportingShell32Starts) {
  Image program;
  program.path = "C:\\test\\links.exe";
  program.win_main = [](HINSTANCE, LPSTR, int) {
    HMODULE shell = GetModuleHandleA("shell32.dll");
    return shell && GetProcAddress(shell, "SHGetSpecialFolderLocation") ? 7 : 1;
  };
  program.imports = {{"SHELL32.dll", {"SHGetSpecialFolderLocation", "SHGetPathFromIDListA"}}};
  machine.register_image(std::move(program));
  ProcessPtr process = testing::start_program(machine, "C:\\test\\links.exe");
  ASSERT_NE(nullptr, process);
  machine.run_until([&] { return process->exited(); }, 60'000);
  EXPECT_EQ(7u, process->exit_code());
}

}  // namespace
}  // namespace ambrix

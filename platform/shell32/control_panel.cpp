// The Control Panel host: Control_RunDLL, control.exe and rundll32.exe, written against the
// Windows API like any program of the machine.
#include "shell32/control_panel.h"

#include <cpl.h>
#include <strings.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/api.h"
#include "machine/filesystem.h"
#include "machine/machine.h"
#include "shell32/shell32_image.h"

namespace ambrix::control_panel {

namespace {

constexpr int kRowHeight = 20;

std::string trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string unquoted(std::string text) {
  text = trimmed(std::move(text));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* message_name(UINT message) {
  switch (message) {
    case CPL_INIT: return "CPL_INIT";
    case CPL_GETCOUNT: return "CPL_GETCOUNT";
    case CPL_INQUIRE: return "CPL_INQUIRE";
    case CPL_SELECT: return "CPL_SELECT";
    case CPL_DBLCLK: return "CPL_DBLCLK";
    case CPL_STOP: return "CPL_STOP";
    case CPL_EXIT: return "CPL_EXIT";
    case CPL_NEWINQUIRE: return "CPL_NEWINQUIRE";
    default: return "CPL_?";
  }
}

void trace(const std::string& text) { current_machine().trace_event("control panel: " + text); }

// What the command line names: the file, and the applet by number or by name.
struct Target {
  std::string path;
  int number = 0;
  std::string name;  // when named
};

// "X.cpl", "X.cpl,@1", "X.cpl,Name", "\"C:\\path\\X.cpl\",@1,extra": the first comma after the
// file ends it; what follows the second comma is the applet's own.
Target parse_target(const std::string& line) {
  Target target;
  std::string text = trimmed(line);
  std::string file;
  std::string rest;
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    file = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    rest = close == std::string::npos ? "" : text.substr(close + 1);
  } else {
    const size_t comma = text.find(',');
    file = text.substr(0, comma);
    rest = comma == std::string::npos ? "" : text.substr(comma);
  }
  file = trimmed(file);
  target.path = file.find_first_of("\\/:") == std::string::npos ? std::string(kSystemDirectory) + "\\" + file : file;
  rest = trimmed(rest);
  if (!rest.empty() && rest.front() == ',') {
    std::string applet = rest.substr(1);
    applet = unquoted(applet.substr(0, applet.find(',')));
    if (applet.size() > 1 && applet.front() == '@') target.number = atoi(applet.c_str() + 1);
    else target.name = applet;
  }
  return target;
}

// One applet of an open file, as it described itself.
struct Applet {
  std::string name;
  std::string info;
  LONG_PTR data = 0;
};

// An applet file loaded into the calling process, driven through its CPlApplet.
class AppletFile {
 public:
  AppletFile(std::string path, HWND window) : path_(std::move(path)), file_(file_name_of(path_)), window_(window) {}
  AppletFile(const AppletFile&) = delete;
  AppletFile& operator=(const AppletFile&) = delete;
  ~AppletFile() { close(); }

  // Loads the file, initialises it and asks each applet about itself. False when nothing opens.
  bool open() {
    module_ = LoadLibraryA(path_.c_str());
    if (!module_) {
      trace(file_ + " cannot be loaded: error " + std::to_string(GetLastError()));
      return false;
    }
    proc_ = reinterpret_cast<APPLET_PROC>(GetProcAddress(module_, "CPlApplet"));
    if (!proc_) {
      trace(file_ + " has no CPlApplet");
      unload();
      return false;
    }
    if (!call(CPL_INIT, 0, 0)) {
      unload();
      return false;
    }
    initialised_ = true;
    const LONG count = call(CPL_GETCOUNT, 0, 0);
    for (LONG i = 0; i < count; ++i) applets_.push_back(inquire(i));
    return true;
  }

  const std::vector<Applet>& applets() const { return applets_; }
  const std::string& file() const { return file_; }

  // The applet `target` names: by number, or by name without case. -1 when there is none.
  int find(const Target& target) const {
    if (target.name.empty())
      return target.number >= 0 && static_cast<size_t>(target.number) < applets_.size() ? target.number : -1;
    for (size_t i = 0; i < applets_.size(); ++i)
      if (strcasecmp(applets_[i].name.c_str(), target.name.c_str()) == 0) return static_cast<int>(i);
    return -1;
  }

  // The user opens applet `index`: CPL_DBLCLK, which returns once the applet's window is gone.
  void double_click(int index) { call(CPL_DBLCLK, index, applets_[static_cast<size_t>(index)].data); }

  // CPL_STOP for each applet, CPL_EXIT, FreeLibrary.
  void close() {
    if (initialised_) {
      for (size_t i = 0; i < applets_.size(); ++i) call(CPL_STOP, static_cast<LPARAM>(i), applets_[i].data);
      call(CPL_EXIT, 0, 0);
      initialised_ = false;
    }
    unload();
  }

 private:
  LONG call(UINT message, LPARAM first, LPARAM second, const std::string& detail = {}) {
    const LONG answer = proc_(window_, message, first, second);
    std::string line = file_ + " " + message_name(message);
    if (message != CPL_INIT && message != CPL_GETCOUNT && message != CPL_EXIT)
      line += " applet " + std::to_string(static_cast<long long>(first));
    trace(line + " -> " + std::to_string(answer) + detail);
    return answer;
  }

  Applet inquire(LONG index) {
    Applet applet;
    NEWCPLINFOA info{};
    const LONG answer = proc_(window_, CPL_NEWINQUIRE, index, reinterpret_cast<LPARAM>(&info));
    if (info.dwSize != 0) {
      applet.name.assign(info.szName, strnlen(info.szName, sizeof info.szName));
      applet.info.assign(info.szInfo, strnlen(info.szInfo, sizeof info.szInfo));
      applet.data = info.lData;
      trace(file_ + " CPL_NEWINQUIRE applet " + std::to_string(index) + " -> " + std::to_string(answer) + " \"" +
            applet.name + "\"");
      return applet;
    }
    trace(file_ + " CPL_NEWINQUIRE applet " + std::to_string(index) + " -> " + std::to_string(answer) + " (not filled in)");
    CPLINFO old{};
    const LONG old_answer = proc_(window_, CPL_INQUIRE, index, reinterpret_cast<LPARAM>(&old));
    char text[128] = {};
    if (old.idName != CPL_DYNAMIC_RES && LoadStringA(module_, static_cast<UINT>(old.idName), text, sizeof text) > 0)
      applet.name = text;
    if (old.idInfo != CPL_DYNAMIC_RES && LoadStringA(module_, static_cast<UINT>(old.idInfo), text, sizeof text) > 0)
      applet.info = text;
    applet.data = old.lData;
    trace(file_ + " CPL_INQUIRE applet " + std::to_string(index) + " -> " + std::to_string(old_answer) + " \"" +
          applet.name + "\"");
    return applet;
  }

  void unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    proc_ = nullptr;
  }

  std::string path_;
  std::string file_;
  HWND window_;
  HMODULE module_ = nullptr;
  APPLET_PROC proc_ = nullptr;
  bool initialised_ = false;
  std::vector<Applet> applets_;
};

// The window classes of the host, registered once per process.
void register_class(const char* name, WNDPROC proc) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = name;
  RegisterClassA(&window_class);  // already there on a second call in the same process
}

LRESULT CALLBACK host_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK folder_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The applet files of the system folder: every .cpl image there. Images are not files of the
// drive, so the loader's images are asked, DLL by DLL, in the order they were registered.
std::vector<std::string> applet_files() {
  std::vector<std::string> files;
  const Machine& machine = current_machine();
  for (uintptr_t base = 0x10000000u;; base += 0x00100000u) {
    const Image* image = machine.find_image_by_base(reinterpret_cast<HMODULE>(base));
    if (!image) break;
    const std::string name = image->file_name();
    if (strcasecmp(image->directory().c_str(), kSystemDirectory) == 0 && name.size() > 4 &&
        strcasecmp(name.c_str() + name.size() - 4, ".cpl") == 0)
      files.push_back(image->path);
  }
  return files;
}

// The folder leaves out the files named under "Control Panel\don't load", in HKEY_LOCAL_MACHINE's
// and the user's key alike.
bool left_out(const std::string& path) {
  const std::string file = path.substr(path.find_last_of('\\') + 1);
  static const char kDontLoad[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\don't load";
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kDontLoad, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    const bool listed = RegQueryValueExA(key, file.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (listed) return true;
  }
  return false;
}

int folder_main() {
  register_class(kFolderClass, folder_proc);
  HWND folder = CreateWindowExA(0, kFolderClass, kFolderTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 480, 360,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!folder) return 1;
  int row = 0;
  for (const std::string& path : applet_files()) {
    if (left_out(path)) {
      trace("folder leaves out " + path.substr(path.find_last_of('\\') + 1) + " (don't load)");
      continue;
    }
    AppletFile file(path, folder);
    if (!file.open()) continue;
    for (size_t i = 0; i < file.applets().size(); ++i) {
      const std::string& name = file.applets()[i].name;
      trace("folder lists \"" + name + "\" (" + file.file() + " applet " + std::to_string(i) + ")");
      CreateWindowExA(0, "Static", name.c_str(), WS_CHILD | WS_VISIBLE, 8, 8 + row * kRowHeight, 300, kRowHeight - 2,
                      folder, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + row)), GetModuleHandleA(nullptr),
                      nullptr);
      ++row;
    }
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int control_main(HINSTANCE instance, LPSTR command_line, int show) {
  const std::string line = trimmed(command_line ? command_line : "");
  if (line.empty()) return folder_main();
  // control.exe hands an applet file to shell32, as rundll32 would.
  HMODULE shell = LoadLibraryA("shell32.dll");
  using Entry = void(CALLBACK*)(HWND, HINSTANCE, LPSTR, int);
  auto entry = shell ? reinterpret_cast<Entry>(GetProcAddress(shell, "Control_RunDLL")) : nullptr;
  if (!entry) {
    if (shell) FreeLibrary(shell);
    return 1;
  }
  std::string arguments = line;
  entry(nullptr, instance, arguments.data(), show);
  FreeLibrary(shell);
  return 0;
}

LRESULT CALLBACK rundll_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// rundll32 DLL,ENTRY ARGUMENTS: loads the DLL and calls ENTRY(window, instance, ARGUMENTS, show)
// with a hidden window of its own.
int rundll32_main(HINSTANCE instance, LPSTR command_line, int show) {
  const std::string line = trimmed(command_line ? command_line : "");
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return 1;
  const std::string dll = unquoted(line.substr(0, comma));
  const std::string after = line.substr(comma + 1);
  const size_t space = after.find(' ');
  const std::string entry_name = trimmed(after.substr(0, space));
  std::string arguments = space == std::string::npos ? "" : trimmed(after.substr(space + 1));
  HMODULE module = LoadLibraryA(dll.c_str());
  if (!module) return 1;
  using Entry = void(CALLBACK*)(HWND, HINSTANCE, LPSTR, int);
  auto entry = reinterpret_cast<Entry>(GetProcAddress(module, entry_name.c_str()));
  if (!entry) {
    FreeLibrary(module);
    return 1;
  }
  register_class("RundllHost", rundll_proc);
  HWND window = CreateWindowExA(0, "RundllHost", "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  entry(window, instance, arguments.data(), show);
  if (window) DestroyWindow(window);
  FreeLibrary(module);
  return 0;
}

}  // namespace

void CALLBACK Control_RunDLL(HWND, HINSTANCE, LPSTR command_line, int) {
  const Target target = parse_target(command_line ? command_line : "");
  register_class(kHostClass, host_proc);
  // The Control Panel's own window, which the applet takes as its parent.
  HWND host = CreateWindowExA(0, kHostClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  {
    AppletFile file(target.path, host);
    if (file.open()) {
      const int index = file.find(target);
      if (index >= 0) file.double_click(index);
      else trace(file.file() + " has no applet " + (target.name.empty() ? "@" + std::to_string(target.number)
                                                                        : "\"" + target.name + "\""));
    }
  }
  if (host) DestroyWindow(host);
}

Image control_image() {
  Image image;
  image.path = kControlPath;
  image.win_main = control_main;
  return image;
}

Image rundll32_image() {
  Image image;
  image.path = kRundll32Path;
  image.win_main = rundll32_main;
  return image;
}

}  // namespace ambrix::control_panel

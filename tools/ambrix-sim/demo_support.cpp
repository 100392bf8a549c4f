// What the parts of the demonstration share: programs installed under one folder, started as a
// given user in a given session, with the machine's trace printed as it happens.
#include <cstdio>

#include "demo.h"
#include "pictures.h"
#include "scenario.h"

namespace ambrix::sim {

namespace {

std::string program_path(const char* file) { return std::string("C:\\Program Files\\Ambrix Demo\\") + file; }

}  // namespace

// A trace line ("  1500ms s0 p4 ...") stamped as the runner stamps what it prints ("[     1.500s]").
std::string restamped(const std::string& line) {
  const size_t digits = line.find_first_not_of(' ');
  const size_t ms = line.find("ms ", digits);
  if (digits == std::string::npos || ms == std::string::npos) return line;
  char stamp[32];
  snprintf(stamp, sizeof stamp, "[%11s]", format_ms(std::stoull(line.substr(digits, ms - digits))).c_str());
  return std::string(stamp) + " " + line.substr(ms + 3);
}

void watch_for_pictures(Machine& machine) {
  if (demo_screenshots_dir().empty()) return;
  save_dialog_pictures(
      machine, demo_screenshots_dir(), [](const std::string& path) { printf("              picture %s\n", path.c_str()); },
      [](const std::string& why) { fprintf(stderr, "ambrix-sim: %s\n", why.c_str()); });
}

void print_trace(Machine& machine) {
  watch_for_pictures(machine);
  machine.trace().set_listener([](const std::string& line) { printf("%s\n", restamped(line).c_str()); });
}

void register_programs(Machine& machine, std::initializer_list<std::pair<const char*, WinMainFn>> programs) {
  for (const auto& [file, main] : programs) {
    Image image;
    image.path = program_path(file);
    image.win_main = main;
    machine.register_image(std::move(image));
  }
}

ProcessPtr start_program(Machine& machine, const char* file, const char* account, DWORD session_id) {
  ProcessStart start;
  if (account) start.account = machine.find_account(account);
  start.session_id = session_id;
  start.command_line = "\"" + program_path(file) + "\"";
  return machine.start_process(start).process;
}

HWND create_demo_window(HINSTANCE instance, const char* class_name, const char* title, WNDPROC procedure) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name;
  if (!RegisterClassA(&window_class)) return nullptr;
  return CreateWindowExA(0, class_name, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, instance,
                         nullptr);
}

}  // namespace ambrix::sim

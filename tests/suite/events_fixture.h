// Helpers for tests of the dock service's message event threads and shortcuts: a service-side
// process that keeps running while the test drives other processes, and a window that records
// the messages it receives.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "suite_fixture.h"

namespace ambrix::suite_testing {

// Starts `body` as the main thread of a new process of a program with the dock service's
// resources and returns at once; the caller runs the machine.
inline ProcessPtr start_in_service(SuiteMachine& suite, std::function<void()> body) {
  static int programs = 0;
  Image image;
  image.path = "C:\\Program Files\\Quilmet\\QXE3\\events_test" + std::to_string(++programs) + ".exe";
  image.win_main = [body](HINSTANCE, LPSTR, int) {
    body();
    return 0;
  };
  image.resources = &suite::qxesrv3_resources;
  const std::string path = suite.machine.register_image(std::move(image)).path;
  return ambrix::testing::start_program(suite.machine, path);
}

// Pumps the calling thread's messages until `done` holds, looking every 100 ms of virtual time.
inline void pump_until(const std::function<bool()>& done) {
  while (!done()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

struct RecordedMessage {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const RecordedMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RecordedMessage& m) {
  return out << "{" << m.message << ", " << m.wparam << ", " << m.lparam << "}";
}

// The messages from WM_USER up that the recorder window received, in order.
inline std::vector<RecordedMessage>& recorded_messages() {
  static std::vector<RecordedMessage> messages;
  return messages;
}

inline LRESULT CALLBACK recorder_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_USER) {
    recorded_messages().push_back({message, wparam, lparam});
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// A hidden top-level window of the calling thread that records what it is sent; the record starts
// empty.
inline HWND make_recorder_window() {
  recorded_messages().clear();
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = recorder_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "EventsRecorder";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "EventsRecorder", "recorder", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

}  // namespace ambrix::suite_testing

// SessionDesktops: which desktop of a session's WinSta0 has the input, as the session manager
// (winlogon, above user32) knows it. user32 asks; winlogon answers: it implements InputDesktops
// and attaches itself when it is made, so that this folder needs nothing from the one above it.
//
// Before the session manager exists nobody has logged on anywhere, and every session's input is on
// its "Winlogon" desktop.
#pragma once

#include <windows.h>

#include <string>

namespace ambrix {
class Machine;
}

namespace ambrix::user {

class InputDesktops {
 public:
  virtual ~InputDesktops() = default;
  // "Winlogon" or "Default".
  virtual std::string input_desktop(DWORD session_id) const = 0;
};

// The machine's `extension<SessionDesktops>()`.
class SessionDesktops {
 public:
  static constexpr int kExtensionTag = 0;
  explicit SessionDesktops(Machine&) {}
  SessionDesktops(const SessionDesktops&) = delete;
  SessionDesktops& operator=(const SessionDesktops&) = delete;

  // `source` outlives every question: it is a machine extension made before this one or torn
  // down with the machine after the threads that ask.
  void attach(const InputDesktops& source) { source_ = &source; }
  std::string input_desktop(DWORD session_id) const {
    return source_ ? source_->input_desktop(session_id) : "Winlogon";
  }

 private:
  const InputDesktops* source_ = nullptr;
};

}  // namespace ambrix::user

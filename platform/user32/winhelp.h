// WinHelp: the machine has no help viewer, so WinHelpA records each request for the driver (the
// runner's trace, tests) and reports success, as Windows does once it has handed the request to
// the viewer.
//
// The request's data is kept as it was given and, where it points to something, also as a copy:
// the (control id, help id) pairs of HELP_WM_HELP and HELP_CONTEXTMENU up to their zero pair, and
// the key or macro string of HELP_KEY, HELP_PARTIALKEY and HELP_COMMAND.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix {

struct WinHelpRequest {
  VirtualMs time_ms = 0;
  DWORD process_id = 0;
  std::string process_image;  // the calling program's file name
  DWORD thread_id = 0;
  HWND hwnd = nullptr;
  bool has_file = false;  // false when the help file argument was null
  std::string file;
  UINT command = 0;
  ULONG_PTR data = 0;
  std::vector<DWORD> help_ids;  // HELP_WM_HELP, HELP_CONTEXTMENU: id pairs, without the zero pair
  std::string key;              // HELP_KEY, HELP_PARTIALKEY, HELP_COMMAND
};

// The requests of one machine, oldest first.
class WinHelpLog {
 public:
  static constexpr int kExtensionTag = 0;
  explicit WinHelpLog(Machine&) {}

  const std::vector<WinHelpRequest>& requests() const { return requests_; }
  void add(WinHelpRequest request) { requests_.push_back(std::move(request)); }
  void clear() { requests_.clear(); }

 private:
  std::vector<WinHelpRequest> requests_;
};

inline WinHelpLog& winhelp_log(Machine& machine) { return machine.extension<WinHelpLog>(); }

}  // namespace ambrix

#include "user32/winhelp.h"

#include <cstdio>
#include <cstring>

#include "machine/api.h"

using namespace ambrix;

namespace {

// Bounds for what a request points to, so that a table without its zero pair or a string without
// its terminator cannot run on through memory.
constexpr size_t kMaxHelpPairs = 1024;
constexpr size_t kMaxKeyChars = 4096;

std::vector<DWORD> copy_help_pairs(const DWORD* pairs) {
  std::vector<DWORD> ids;
  for (size_t i = 0; pairs && i < kMaxHelpPairs; ++i) {
    const DWORD control = pairs[2 * i];
    const DWORD topic = pairs[2 * i + 1];
    if (control == 0 && topic == 0) break;
    ids.push_back(control);
    ids.push_back(topic);
  }
  return ids;
}

std::string copy_key(const char* text) { return text ? std::string(text, strnlen(text, kMaxKeyChars)) : std::string(); }

}  // namespace

extern "C" {

BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  WinHelpRequest request;
  request.time_ms = self->machine().now_ms();
  request.process_id = self->process().id();
  request.process_image = self->process().image_name();
  request.thread_id = self->id();
  request.hwnd = hWndMain;
  request.has_file = lpszHelp != nullptr;
  if (lpszHelp) request.file = copy_key(lpszHelp);
  request.command = uCommand;
  request.data = dwData;
  switch (uCommand) {
    case HELP_WM_HELP:
    case HELP_CONTEXTMENU: request.help_ids = copy_help_pairs(reinterpret_cast<const DWORD*>(dwData)); break;
    case HELP_KEY:
    case HELP_PARTIALKEY:
    case HELP_COMMAND: request.key = copy_key(reinterpret_cast<const char*>(dwData)); break;
    default: break;
  }
  char line[400];
  snprintf(line, sizeof line, "WinHelpA \"%s\" command 0x%X data 0x%llX", request.file.c_str(), uCommand,
           static_cast<unsigned long long>(dwData));
  self->machine().trace_event(line);
  winhelp_log(self->machine()).add(std::move(request));
  return TRUE;
}

}  // extern "C"

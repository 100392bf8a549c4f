// Closing the suite's windows before its files go, and starting a program for the setup program.
#include "process_local.h"
#include "shared/names.h"
#include "uninstall_helper/helper.h"
#include "uninstall_helper/uninstall_helper.h"

namespace rmvkit {

namespace {

const CHAR kDeviceRemovalClass[] = "QXEDevRm_Class_Name";
const CHAR kDeviceRemovalTitle[] = "QXEDevRm_Window_Name";

// The eject helper takes its hooks out of the shell before its window goes; it is looked for every
// half second, for at most half a minute: a helper that takes longer is hung, and setup goes on.
constexpr DWORD kWindowPollMs = 500;
constexpr int kMaxWindowPolls = 60;

constexpr int kCommandLineChars = MAX_PATH;

void CloseIfOpen(LPCSTR class_name, LPCSTR title) {
  if (HWND window = FindWindowA(class_name, title)) SendMessageA(window, WM_CLOSE, 0, 0);
}

void WaitUntilGone(LPCSTR class_name, LPCSTR title) {
  for (int poll = 0; poll < kMaxWindowPolls && FindWindowA(class_name, title); ++poll) Sleep(kWindowPollMs);
}

}  // namespace

}  // namespace rmvkit

using namespace rmvkit;

extern "C" {

BOOL WINAPI RemoveProgram(void) {
  CloseIfOpen(kDeviceRemovalClass, kDeviceRemovalTitle);
  CloseIfOpen(QXERZCTL_CLASS, QXERZCTL_WINDOW_TITLE);
  if (HWND helper = FindWindowA(QXEEJM_CLASS, QXEEJM_WINDOW_TITLE)) {
    SendMessageA(helper, WM_CLOSE, 0, 0);
    WaitUntilGone(QXEEJM_CLASS, QXEEJM_WINDOW_TITLE);
  }
  return 1;
}

// The account is used for network access only: the new program runs as the caller.
BOOL WINAPI QXEStartModule(LPCSTR command_line) {
  WCHAR wide[kCommandLineChars + 1];
  if (!command_line || MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, command_line, -1, wide, kCommandLineChars) == 0)
    return 0;
  wide[kCommandLineChars] = 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  WCHAR account[] = WSTR("LocalSystem");
  WCHAR password[] = WSTR("");
  if (!CreateProcessWithLogonW(account, nullptr, password, LOGON_NETCREDENTIALS_ONLY, nullptr, wide, 0, nullptr,
                               nullptr, &startup, &created))
    return 0;
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  return 1;
}

}  // extern "C"

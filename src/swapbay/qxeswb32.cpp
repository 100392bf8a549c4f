// The Swapbay program's entry: the system check and the two roles of its command line. Anything
// other than "/Service" or "/Client" ends the process at once.
#include <windows.h>

#include "shared/os_class.h"
#include "swapbay/swapbay.h"

namespace {

void RegisterMessages(SwbState& s) {
  s.ctl_message = RegisterWindowMessageA(QXESWB_CTL_MESSAGE_NAME);
  s.init_message = RegisterWindowMessageA(QXESWB_INIT_MESSAGE_NAME);
}

// The debugging level is read once; nothing depends on it.
DWORD ReadDebugLevel() {
  const DWORD kDefaultLevel = 1;
  const DWORD kHighestLevel = 4;
  HKEY key = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QXESWB_PARAMETER_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return kDefaultLevel;
  DWORD value = kDefaultLevel;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, QXESWB_VALUE_DEBUG_LEVEL, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    value = kDefaultLevel;
  RegCloseKey(key);
  return value > kHighestLevel ? kHighestLevel : value;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  SwbState& s = Swb();
  s.instance = instance;
  if (OsClass() != OS_CLASS_XP) {
    ReportSwbEvent(SWB_EVENT_ERROR, 0, "QXESWB3 :Qxeswb Not Support OS");
    return 1;
  }
  s.settings.os_code = SWB_OS_XP;
  RegisterMessages(s);
  if (command_line && lstrcmpiA(command_line, "/Client") == 0) {
    s.settings.debug_level = ReadDebugLevel();
    if (FindWindowA(QXESWB_CLIENT_CLASS, QXESWB_CLIENT_TITLE)) return 1;
    return RunSwapbayClient();
  }
  if (command_line && lstrcmpiA(command_line, "/Service") == 0) {
    s.service_role = TRUE;
    return RunSwapbayService();
  }
  return 1;
}

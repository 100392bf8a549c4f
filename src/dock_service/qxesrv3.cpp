// The dock service program. One switch on the command line chooses the role: the service itself,
// a foreground run for debugging, a sender that asks the running service for something, or one of
// the session processes that the service starts to show a dialog to the console user. Anything
// else does nothing; the process always ends with 0.
#include <windows.h>

#include "dock_service/control_thread.h"
#include "dock_service/service_control.h"
#include "dock_service/session_processes.h"
#include "dock_service/settings.h"
#include "shared/named_events.h"
#include "shared/names.h"
#include "shared/os_class.h"

namespace {

// Asks the running service for WM_QXESRV_COMMAND `code`; nothing happens when it does not run.
void SendToService(int code) {
  CHAR name[64];
  wsprintfA(name, QXE_MSG_EVENT_FORMAT, WM_QXESRV_COMMAND, code);
  SignalNamedEvent(name);
}

void RunDebug() {
  ControlThread(NULL);
}

typedef void (*Role)();
struct SwitchRole {
  LPCSTR name;
  Role role;
};

const SwitchRole kRoles[] = {
    {"/Service", [] { RunService(); }},
    {"/Debug", RunDebug},
    {"/Eject", [] { SendToService(CMD_EJECT); }},
    {"/EjectSleep", [] { SendToService(CMD_EJECT_SLEEP); }},
    {"/Logon", [] { SendToService(CMD_LOGON); }},
    {"/CreateDockProc", [] { ReloadSettings(); RunProcessingDialogProcess(PROCESSING_DOCK); }},
    {"/CreateUndockProc", [] { ReloadSettings(); RunProcessingDialogProcess(PROCESSING_UNDOCK); }},
    {"/CreateUndockComplete", [] { ReloadSettings(); RunNoticeProcess(NOTICE_UNDOCK_COMPLETE); }},
    {"/CreateDockWhenDc", [] { ReloadSettings(); RunNoticeProcess(NOTICE_DOCK_WHEN_DC); }},
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  if (OsClass() != OS_CLASS_XP || !command_line) return 0;
  ServiceProcess& service = Service();
  service.module = instance;
  service.show_command = show;
  for (const SwitchRole& role : kRoles) {
    if (lstrcmpiA(command_line, role.name) == 0) {
      role.role();
      break;
    }
  }
  return 0;
}

#include "dock_service/control_window.h"

#include <dbt.h>
#include <wtsapi32.h>

#include "dock_service/device_classes.h"
#include "dock_service/eject_sleep.h"
#include "dock_service/message_events.h"
#include "dock_service/sequencer.h"
#include "dock_service/service_control.h"
#include "dock_service/session_processes.h"
#include "dock_service/settings.h"
#include "dock_service/shortcuts.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "process_local.h"
#include "shared/named_events.h"

namespace {

// The AC state seen at the last power status change; off until the first one.
ProcessLocal<BOOL> last_ac_online(FALSE);

// The reply of the registered message: the dock state before the request in the high word.
const LRESULT kReplyDocked = 0x10000;

// A notice dialog is on screen while its event exists and is not signalled.
BOOL NoticeShown(LPCSTR event_name) { return !IsNamedEventFree(event_name); }

void SendToSelf(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SendNotifyMessageA(window, message, wparam, lparam);
}

void PostCommand(HWND window, WPARAM code, LPARAM lparam) { PostMessageA(window, WM_QXESRV_COMMAND, code, lparam); }

// True when the input desktop is a user's desktop rather than the logon screen.
BOOL UserDesktopActive() {
  HDESK desktop = OpenInputDesktop(0, FALSE, READ_CONTROL);
  if (!desktop) return FALSE;
  CHAR name[64] = "";
  DWORD needed = 0;
  const BOOL named = GetUserObjectInformationA(desktop, UOI_NAME, name, sizeof(name), &needed);
  CloseDesktop(desktop);
  return named && lstrcmpiA(name, "Winlogon") != 0;
}

LRESULT OnCreate(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The service threads reach the window through this handle from now on.
  Service().control_window = window;
  WTSRegisterSessionNotification(window, NOTIFY_FOR_ALL_SESSIONS);
  if (UserDesktopActive()) PostCommand(window, CMD_LOGON, 0);
  ReloadSettings();
  SendToSelf(window, WM_QXESRV_COMMAND, CMD_START_WORKERS, 0);
  UpdateShortcuts(IsServiceDocked());
  PostCommand(window, CMD_CREATE_DEVICE_CHECKS, 0);
  return DefWindowProcA(window, message, wparam, lparam);
}

// A processing dialog belongs to the session at the console: the old one is released and, while
// an operation still runs, a new one is started for it.
void RenewProcessingDialog() {
  ReleaseProcessingDialog();
  if (!IsIdle()) StartProcessingDialog(IsServiceDocked() ? PROCESSING_UNDOCK : PROCESSING_DOCK);
}

LRESULT Logon(HWND window) {
  if (ReadLogonStatus() == 1) return 1;
  WriteLogonStatus(1);
  UpdateShortcuts(IsServiceDocked());
  if (NoticeShown(QXE_NOTIFY_UNDOCK_COMPLETE)) PostCommand(window, CMD_SHOW_NOTICE, NOTICE_UNDOCK_COMPLETE);
  if (NoticeShown(QXE_NOTIFY_DOCK_WHEN_DC)) PostCommand(window, CMD_SHOW_NOTICE, NOTICE_DOCK_WHEN_DC);
  RenewProcessingDialog();
  return 1;
}

LRESULT Logoff(HWND window) {
  if (ReadLogonStatus() != 1) return 1;
  UpdateShortcuts(0);
  WriteLogonStatus(0);
  if (NoticeShown(QXE_NOTIFY_UNDOCK_COMPLETE)) PostCommand(window, CMD_CLOSE_NOTICE, NOTICE_UNDOCK_COMPLETE);
  if (NoticeShown(QXE_NOTIFY_DOCK_WHEN_DC)) PostCommand(window, CMD_CLOSE_NOTICE, NOTICE_DOCK_WHEN_DC);
  RenewProcessingDialog();
  return 1;
}

// An undock on request; a successful one is followed by the undock-complete notice.
LRESULT UndockOnRequest(HWND window) {
  const BOOL undocked = UndockProcedure();
  if (undocked == 1) PostCommand(window, CMD_SHOW_NOTICE, NOTICE_UNDOCK_COMPLETE);
  return undocked;
}

LRESULT ShowNotice(LPARAM kind) {
  const ServiceSettings& settings = Settings();
  if (kind == NOTICE_UNDOCK_COMPLETE)
    return settings.notify_undock_complete ? LaunchInConsoleSession("/CreateUndockComplete") : 1;
  if (kind == NOTICE_DOCK_WHEN_DC)
    return settings.notify_dock_when_dc ? LaunchInConsoleSession("/CreateDockWhenDc") : 1;
  return 0;
}

LRESULT CloseNotice(LPARAM kind) {
  if (kind == NOTICE_UNDOCK_COMPLETE) return SignalNamedEvent(QXE_NOTIFY_UNDOCK_COMPLETE) ? 1 : 0;
  if (kind == NOTICE_DOCK_WHEN_DC) return SignalNamedEvent(QXE_NOTIFY_DOCK_WHEN_DC) ? 1 : 0;
  return 0;
}

LRESULT OnCommand(HWND window, WPARAM code, LPARAM lparam) {
  switch (code) {
    case CMD_START_WORKERS: {
      const BOOL started = StartDockIoThreads();
      BeginMessageEventThreads();
      return started ? 1 : 0;
    }
    case CMD_STOP_WORKERS:
      EndMessageEventThreads();
      StopDockIoThreads();
      return 1;
    case CMD_EJECT:
      return IsServiceDocked() ? UndockOnRequest(window) : 0;
    case CMD_EJECT_SLEEP:
      return EjectAndSleep();
    case CMD_LOGON:
      return Logon(window);
    case CMD_LOGOFF:
      return Logoff(window);
    case CMD_SHOW_NOTICE:
      return ShowNotice(lparam);
    case CMD_CLOSE_NOTICE:
      return CloseNotice(lparam);
    case CMD_CREATE_DEVICE_CHECKS:
      CreateDeviceClasses();
      return 0;
    case CMD_REFRESH_SHORTCUTS:
      UpdateShortcuts(IsServiceDocked());
      return 0;
    case CMD_UNDOCK_DONE:
    default:
      return 0;
  }
}

LRESULT OnDockIo(HWND window, WPARAM code) {
  switch (code) {
    case DOCKIO_DOCKED:
      // A new dock closes an undock-complete notice still on screen.
      if (NoticeShown(QXE_NOTIFY_UNDOCK_COMPLETE)) SignalNamedEvent(QXE_NOTIFY_UNDOCK_COMPLETE);
      return IsServiceDocked() ? 1 : DockProcedure();
    case DOCKIO_EJECT_REQUEST:
      return IsServiceDocked() ? UndockOnRequest(window) : 1;
    case DOCKIO_UNDOCKED:
      return IsServiceDocked() ? UndockCleanup() : 1;
    default:
      return 1;
  }
}

// Fills the status record after the reply: the result, the dock state now and the dock's identity.
void WriteStatusRecord(DWORD result) {
  ServiceStatusRecord* record = StatusRecord();
  if (!record) return;
  record->result = result;
  record->docked = IsServiceDocked();
  record->dock_id = 0;
  record->serial_no = 0;
  CDockDevList* library = DockDevList();
  if (library) {
    library->GetDockID(&record->dock_id);
    library->GetSerialNo(&record->serial_no);
  }
}

LRESULT OnControlMessage(HWND window, WPARAM code) {
  switch (code) {
    case CTL_QUERY: {
      ResetNamedEvent(QXE_CTL_WAIT_EVENT);
      const LRESULT replied = ReplyMessage(IsServiceDocked() ? kReplyDocked : 0);
      WriteStatusRecord(0);
      SignalNamedEvent(QXE_CTL_WAIT_EVENT);
      return replied;
    }
    case CTL_EJECT: {
      ResetNamedEvent(QXE_CTL_WAIT_EVENT);
      LRESULT replied;
      if (IsServiceDocked()) {
        if (UndockProcedure() == 1) {
          replied = ReplyMessage(kReplyDocked);
          PostCommand(window, CMD_SHOW_NOTICE, NOTICE_UNDOCK_COMPLETE);
          WriteStatusRecord(0);
        } else {
          replied = ReplyMessage(kReplyDocked | STATUS_RESULT_FAILED);
          WriteStatusRecord(STATUS_RESULT_FAILED);
        }
      } else {
        replied = ReplyMessage(STATUS_RESULT_FAILED);
        WriteStatusRecord(STATUS_RESULT_FAILED);
      }
      SignalNamedEvent(QXE_CTL_WAIT_EVENT);
      return replied;
    }
    case CTL_RELOAD:
      ReloadSettings();
      UpdateShortcuts(IsServiceDocked());
      return 1;
    default:
      return 0;
  }
}

LRESULT OnPowerBroadcast(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (wparam) {
    case PBT_APMQUERYSUSPEND: {
      if (!IsIdle()) return BROADCAST_QUERY_DENY;
      const ServiceSettings& settings = Settings();
      if (settings.enable_warm_undock_service && settings.eject_and_sleep_mode == 0 && IsServiceDocked() &&
          (!settings.enable_wake_on_check || !RunWakeCheck()))
        UndockProcedure();
      return TRUE;
    }
    case PBT_APMPOWERSTATUSCHANGE: {
      SYSTEM_POWER_STATUS power;
      const BOOL ac_online = GetSystemPowerStatus(&power) && power.ACLineStatus == 1;
      BOOL& last_ac = last_ac_online.get();
      if (IsServiceDocked() && IsDockedPerLibrary() && !ac_online && last_ac)
        PostCommand(window, CMD_SHOW_NOTICE, NOTICE_DOCK_WHEN_DC);
      last_ac = ac_online;
      break;
    }
    case PBT_APMRESUMEAUTOMATIC:
      // The PC may have left the dock while it slept.
      if (IsServiceDocked() && !IsDockedPerLibrary()) UndockCleanup();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, message, wparam, lparam);
    case WM_CLOSE:
      UpdateShortcuts(0);
      SendToSelf(window, WM_QXESRV_COMMAND, CMD_STOP_WORKERS, 0);
      WTSUnRegisterSessionNotification(window);
      return DefWindowProcA(window, message, wparam, lparam);
    case WM_DESTROY:
      PostQuitMessage(0);
      Service().control_window = NULL;
      return 0;
    case WM_QUERYENDSESSION:
      if (!IsIdle()) return 0;
      return DefWindowProcA(window, message, wparam, lparam);
    case WM_ENDSESSION:
      if (wparam) {
        SendToSelf(window, WM_QXESRV_COMMAND, CMD_LOGOFF, 0);
        if (!(static_cast<DWORD>(lparam) & ENDSESSION_LOGOFF)) SendToSelf(window, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_POWERBROADCAST:
      return OnPowerBroadcast(window, message, wparam, lparam);
    case WM_DEVICECHANGE:
      if (wparam == DBT_DEVNODES_CHANGED) UpdateShortcuts(IsServiceDocked());
      return DefWindowProcA(window, message, wparam, lparam);
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_CONSOLE_CONNECT) SendToSelf(window, WM_QXESRV_COMMAND, CMD_LOGON, 0);
      if (wparam == WTS_CONSOLE_DISCONNECT) SendToSelf(window, WM_QXESRV_COMMAND, CMD_LOGOFF, 0);
      return 0;
    case WM_QXESRV_DOCKIO:
      return OnDockIo(window, wparam);
    case WM_QXESRV_COMMAND:
      return OnCommand(window, wparam, lparam);
    default:
      // Registered messages lie at 0xC000 and above.
      if (message >= 0xC000 && message == ControlMessage()) return OnControlMessage(window, wparam);
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

UINT ControlMessage() { return RegisterWindowMessageA(QXESRV_CTL_MESSAGE); }

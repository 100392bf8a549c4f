// Names that several programs of the suite share: window classes and titles, messages, named
// kernel objects and registry keys. A name with a format is printed with wsprintfA; session ids
// go in as "%04X".
#pragma once

#include <windows.h>

// The dock service's control window and its messages.
#define QXESRV_CLASS "QXESRV_CLASS"
#define QXESRV_WINDOW_TITLE "QXESRV3_Srv_Wnd"
#define QXESRV_CTL_MESSAGE "QXESRV3_CTL_MESSAGE"
#define WM_QXESRV_DOCKIO (WM_USER + 257)
#define WM_QXESRV_COMMAND (WM_USER + 258)

// WM_QXESRV_DOCKIO codes.
#define DOCKIO_DOCKED 1
#define DOCKIO_EJECT_REQUEST 2
#define DOCKIO_UNDOCKED 3

// WM_QXESRV_COMMAND codes that other programs ask for through the message events.
#define CMD_EJECT 2
#define CMD_EJECT_SLEEP 3
#define CMD_LOGON 4
#define CMD_REFRESH_SHORTCUTS 10

// Codes of the registered "QXESRV3_CTL_MESSAGE".
#define CTL_QUERY 0
#define CTL_EJECT 1
#define CTL_RELOAD 2

// Named objects in the global namespace.
#define QXE_MSG_EVENT_FORMAT "Global\\QXE3_Msg_Event[%d:%d]"
#define QXE_CPL_SETTINGS_EVENT "Global\\QXE_XP.EVENT.CPL.SETTINGS"
#define QXE_SRV_SETTINGS_EVENT "Global\\QXE_XP.EVENT.SRV.SETTINGS"
#define QXE_MSG_THREAD_FINISH_EVENT "Global\\QXE3_MsgEventThread_Finish?"
#define QXE_STATUS_SHARED_MEMORY "Global\\QXE3ServiceStatusSharedMemory"
#define QXE_CTL_WAIT_EVENT "Global\\QXE3_CTL_WaitEvent"
#define QXE_NOTIFY_DOCK_UNDOCK_PROC "Global\\QXE3_Notify_DockUndockProc"
#define QXE_NOTIFY_UNDOCK_COMPLETE "Global\\QXE3_Notify_UndockComplete"
#define QXE_NOTIFY_DOCK_WHEN_DC "Global\\QXE3_Notify_DockWhenDc"
#define QXE_DOCK_CHANGED_EVENT_FORMAT "Global\\QXE_XP.EVENT.DOCK_CHANGED.NOITIFY.%04X"
#define QXE_MENU_STATUS_EVENT_FORMAT "Global\\QXE_XP.EVENT.LUNA_MENU.STATUS.%04X"
#define QXE_RZCTL_CONTROL_EVENT_FORMAT "Global\\QXERzCtlControl[%04X]"
#define QXE_RZCTL_WAIT_EVENT "Global\\QXERzCtlWait"

// Objects local to the dock service's session.
#define QXESRV_DOCK_EVENT "QXESRV3 Dock Event"
#define QXESRV_DOCKIO_EVENT_FORMAT "QXESRV3 DockIo Event[%02X]"

// The dock service's settings key under HKEY_LOCAL_MACHINE, and the parts the applet builds it from.
#define QXESRV_SERVICE_NAME "QXESRV"
#define QXESRV_PARAMETER_KEY "System\\CurrentControlSet\\Services\\qxesrv\\Parameter"
#define QXE_SERVICES_KEY "SYSTEM\\CurrentControlSet\\Services"
#define QXE_PARAMETER_SUBKEY "Parameter"

// Values of the dock service's settings key.
#define QXE_VALUE_EJECT_AND_SLEEP_MODE "EjectAndSleepMode"
#define QXE_VALUE_ENABLE_WARM_UNDOCK "EnableWarmUndockService"
#define QXE_VALUE_ENABLE_WAKE_ON_CHECK "EnableWakeOnCheck"
#define QXE_VALUE_ENABLE_LPT_CONTROL "EnableLPTControl"
#define QXE_VALUE_NOTIFY_UNDOCK_COMPLETE "NotifyUndockComplete"
#define QXE_VALUE_NOTIFY_DOCK_WHEN_DC "NotifyDockWhenDC"
#define QXE_VALUE_ENABLE_1394_CAP_CHECK "Enable1394CapCheck"
#define QXE_VALUE_WARNING_BATTERY_PERCENT "WarningBatteryPercent"
#define QXE_VALUE_LOGON_STATUS "LogonStatus"

// The eject helper's main window, and the registered messages between it and its hook library.
#define QXEEJM_CLASS "QXEEJM_CLASS"
#define QXEEJM_WINDOW_TITLE "QXEEJM_Wnd"
#define WM_QXEEJ_SHOWUDBTN_NAME "WM_QXEEJ_SHOWUDBTN"
#define WM_QXEEJ_HIDEUDBTN_NAME "WM_QXEEJ_HIDEUDBTN"
#define WM_QXEEJ_DESTBTN_NAME "WM_QXEEJ_DESTBTN"
#define WM_QXEEJ_UNDOCKBTN_NAME "WM_QXEEJ_UNDOCKBTN"
#define WM_QXEEJ_INSTALLHOOK_NAME "WM_QXEEJ_INSTALLHOOK"
#define WM_QXEEJ_PANEL_WND_REGIST_NAME "WM_QXEEJ_PANEL_WND_REGIST"
#define WM_QXEEJ_DOCK_CHANGE_NAME "WM_QXEEJ_DOCK_CHANGE"
#define WM_QXEEJ_QXESRV_FIND_NAME "WM_QXEEJ_QXESRV_FIND"
#define WM_QXEEJ_HOOK_MENU_NAME "WM_QXEEJ_HOOK_MENU"
#define WM_QXEEJ_ACT_DLG_NAME "WM_QXEEJ_ACT_DLG"

// The shell's windows and commands the hooks watch for.
#define SHELL_TASKBAR_CLASS "Shell_TrayWnd"
#define SHELL_LOGOFF_PANE_CLASS "DesktopLogoffPane"
#define SHELL_TOOLBAR_CLASS "ToolbarWindow32"
#define SHELL_UNDOCK_BUTTON 4
#define SHELL_UNDOCK_COMMAND 410
#define SHELL_STATE_SETTING "ShellState"

// Undock button status kept by the hook library.
#define UDBTN_SHOWN 1
#define UDBTN_HIDDEN 2

// The display profile keeper's window.
#define QXERZCTL_CLASS "QXERzCtl_Wnd_Class"
#define QXERZCTL_WINDOW_TITLE "QXERzCtl_Wnd_Name"

// The Swapbay program: its session client's window, the settings applet's message to it, and the
// service's settings key with its values.
#define QXESWB_SERVICE_NAME "QXESWB"
#define QXESWB_CLIENT_CLASS "QXESWB3_CLASS"
#define QXESWB_CLIENT_TITLE "QXESWB3 Srv Wnd"
#define QXESWB_SERVICE_CLASS "QXESWB3_CLASS_EX"
#define QXESWB_SERVICE_TITLE "QXESWB3_Srv_Wnd_EX"
#define WM_SWB_SETTINGS 0x520
#define QXESWB_PARAMETER_KEY "SYSTEM\\CurrentControlSet\\Services\\Qxeswb\\Parameter"
#define QXESWB_VALUE_ENABLE "Enable"
#define QXESWB_VALUE_HOT_ENABLE "HotEnable"
#define QXESWB_VALUE_WARM_ENABLE "WarmEnable"
#define QXESWB_VALUE_SP_FAIL_FLAG "SpFailFlg"
#define QXESWB_VALUE_IDE_NODE "IDENode"
#define QXESWB_VALUE_DEBUG_LEVEL "DbgMsgLevel"

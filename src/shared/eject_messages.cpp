/*
 * Asks Windows for the number behind each message name. The same string yields the same number
 * throughout a session, so separate processes agree without exchanging numbers. A name that cannot
 * be registered leaves 0 in its field.
 */
#include "shared/eject_messages.h"

#include "shared/names.h"

void RegisterEjectHelperMessages(EjectHelperMessages* messages) {
  messages->show_button = RegisterWindowMessageA(WM_QXEEJ_SHOWUDBTN_NAME);
  messages->hide_button = RegisterWindowMessageA(WM_QXEEJ_HIDEUDBTN_NAME);
  messages->toolbar_destroyed = RegisterWindowMessageA(WM_QXEEJ_DESTBTN_NAME);
  messages->undock_command = RegisterWindowMessageA(WM_QXEEJ_UNDOCKBTN_NAME);
  messages->install_hook = RegisterWindowMessageA(WM_QXEEJ_INSTALLHOOK_NAME);
  messages->register_toolbar = RegisterWindowMessageA(WM_QXEEJ_PANEL_WND_REGIST_NAME);
  messages->dock_change = RegisterWindowMessageA(WM_QXEEJ_DOCK_CHANGE_NAME);
  messages->service_found = RegisterWindowMessageA(WM_QXEEJ_QXESRV_FIND_NAME);
  messages->hook_menu = RegisterWindowMessageA(WM_QXEEJ_HOOK_MENU_NAME);
}

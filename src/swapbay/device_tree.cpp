// The service's device-tree work for the bay: the drive hangs below one IDE channel node, which is
// emptied when a drive is pulled out or the machine goes to sleep, and the tree is enumerated
// again so that the system finds what is in the bay now.
#include "swapbay/resource.h"
#include "swapbay/swapbay.h"

namespace {

typedef CONFIGRET(WINAPI* QueryAndRemoveFn)(DEVINST, PPNP_VETO_TYPE, LPWSTR, ULONG, ULONG);

// MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST
const DWORD kNoticeStyle = 0x50030;
const ULONG kVetoNameLength = 256;

// The IDE channel node: by the IDENode setting, or by the built-in id when the setting is empty or
// names no node.
CONFIGRET LocateIdeChannel(DEVINST* node) {
  char* configured = Swb().settings.ide_node;
  if (configured[0] && CM_Locate_DevNodeA(node, configured, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS)
    return CR_SUCCESS;
  char builtin[] = SWB_DEFAULT_IDE_NODE;
  return CM_Locate_DevNodeA(node, builtin, CM_LOCATE_DEVNODE_NORMAL);
}

}  // namespace

BOOL BayDeviceAttached() {
  DEVINST channel = 0;
  DEVINST child = 0;
  return LocateIdeChannel(&channel) == CR_SUCCESS && CM_Get_Child(&child, channel, 0) == CR_SUCCESS;
}

CONFIGRET RemoveBaySubtree() {
  DEVINST channel = 0;
  CONFIGRET result = LocateIdeChannel(&channel);
  if (result != CR_SUCCESS) {
    ReportSwbEvent(SWB_EVENT_ERROR, GetLastError(), "Remove Loacate Error");
    return result;
  }
  QueryAndRemoveFn query_and_remove = reinterpret_cast<QueryAndRemoveFn>(Swb().query_and_remove);
  if (!query_and_remove) return CR_FAILURE;
  PNP_VETO_TYPE veto_type = PNP_VetoTypeUnknown;
  WCHAR veto_name[kVetoNameLength];
  veto_name[0] = 0;
  // Flags 0: the system may show its own notice of a refusal.
  result = query_and_remove(channel, &veto_type, veto_name, kVetoNameLength, 0);
  if (result != CR_SUCCESS) ReportSwbEvent(SWB_EVENT_WARNING, GetLastError(), "CM_Query_And_Remove_SubTreeW ERROR");
  return result;
}

CONFIGRET ReEnumIDEDev() {
  DEVINST root = 0;
  CONFIGRET result = CM_Locate_DevNodeA(&root, NULL, CM_LOCATE_DEVNODE_NORMAL);
  if (result != CR_SUCCESS) {
    ReportSwbEvent(SWB_EVENT_ERROR, GetLastError(), "CM_Reenumerate_DevNode Loacate Error");
    return result;
  }
  result = CM_Reenumerate_DevNode(root, CM_REENUMERATE_SYNCHRONOUS);
  if (result != CR_SUCCESS) ReportSwbEvent(SWB_EVENT_WARNING, GetLastError(), "CM_Reenumerate_DevNode ERROR");
  return result;
}

void DetachSwapbayDevice() {
  if (!BayDeviceAttached()) return;
  const CONFIGRET result = RemoveBaySubtree();
  if (result != CR_SUCCESS) ReportSwbEvent(SWB_EVENT_WARNING, result, "QXESWB3 :DetachSwapbayDevice RemoveError");
  PostMessageA(Swb().service_window, WM_SWB_REENUM, 0, 0);
}

BOOL PwdHddConnectCheck() {
  if (!BayDeviceAttached()) return TRUE;
  const CONFIGRET result = RemoveBaySubtree();
  // Found again, the unlocked drive comes back with its volumes.
  if (result == CR_SUCCESS) ReEnumIDEDev();
  ReportSwbEvent(SWB_EVENT_WARNING, result, "QXESWB3 :PwdHddConnectCheck");
  if (result == CR_SUCCESS) return TRUE;
  SendConsoleMessage(IDS_ENUMERATE_ERROR, kNoticeStyle);
  ReportSwbEvent(SWB_EVENT_ERROR, 0, "QXESWB3(Srv) :[QXESWB31]PwdHddConnectCheck Error ");
  return FALSE;
}

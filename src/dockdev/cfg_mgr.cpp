#include "dockdev/cfg_mgr.h"

#include <objbase.h>

#include "shared/os_class.h"

namespace {

// Setup classes of the host controllers the engine tells apart.
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID k1394Class = {0x6BDD1FC1, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// A class GUID as text: 38 characters and the terminator.
const ULONG kGuidTextSize = 39;

// The veto name buffer of a removal or eject request, in characters.
const ULONG kVetoNameLength = 1024;

template <class Function>
void BindFunction(HMODULE module, LPCSTR name, Function& out) {
  out = reinterpret_cast<Function>(GetProcAddress(module, name));
}

BOOL CompareBytesIgnoringCase(LPCSTR a, LPCSTR b, int count) {
  if (count == 0) return TRUE;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a, count, b, count) == CSTR_EQUAL;
}

struct PrefixSearch {
  LPCSTR prefix;
};

struct LocationSearch {
  LPCSTR expected;
};

struct DriverKeySearch {
  LPCSTR driver_key;
};

}  // namespace

BOOL TextBeginsWith(LPCSTR text, LPCSTR prefix) {
  const int count = lstrlenA(prefix);
  if (lstrlenA(text) < count) return FALSE;
  return CompareBytesIgnoringCase(text, prefix, count);
}

CCfgMgr::CCfgMgr()
    : cfgmgr32_(NULL),
      setupapi_(NULL),
      disable_devnode_(NULL),
      enable_devnode_(NULL),
      get_child_(NULL),
      get_device_id_(NULL),
      get_devnode_status_(NULL),
      get_global_state_(NULL),
      get_parent_(NULL),
      get_sibling_(NULL),
      get_devnode_property_(NULL),
      locate_devnode_(NULL),
      query_and_remove_subtree_(NULL),
      query_remove_subtree_(NULL),
      reenumerate_devnode_(NULL),
      remove_subtree_(NULL),
      request_device_eject_(NULL),
      get_hw_prof_flags_(NULL),
      get_hardware_profile_info_(NULL) {
  Bind();
}

void CCfgMgr::Bind() {
  const BOOL xp = OsClass() == OS_CLASS_XP;
  cfgmgr32_ = LoadLibraryA("Cfgmgr32.dll");
  if (cfgmgr32_ && xp) {
    BindFunction(cfgmgr32_, "CM_Disable_DevNode", disable_devnode_);
    BindFunction(cfgmgr32_, "CM_Enable_DevNode", enable_devnode_);
    BindFunction(cfgmgr32_, "CM_Get_Child", get_child_);
    BindFunction(cfgmgr32_, "CM_Get_Device_IDA", get_device_id_);
    BindFunction(cfgmgr32_, "CM_Get_DevNode_Registry_PropertyA", get_devnode_property_);
    BindFunction(cfgmgr32_, "CM_Get_DevNode_Status", get_devnode_status_);
    BindFunction(cfgmgr32_, "CM_Get_Global_State", get_global_state_);
    BindFunction(cfgmgr32_, "CM_Get_Parent", get_parent_);
    BindFunction(cfgmgr32_, "CM_Get_Sibling", get_sibling_);
    BindFunction(cfgmgr32_, "CM_Locate_DevNodeA", locate_devnode_);
    BindFunction(cfgmgr32_, "CM_Query_And_Remove_SubTreeW", query_and_remove_subtree_);
    BindFunction(cfgmgr32_, "CM_Query_Remove_SubTree", query_remove_subtree_);
    BindFunction(cfgmgr32_, "CM_Reenumerate_DevNode", reenumerate_devnode_);
    BindFunction(cfgmgr32_, "CM_Remove_SubTree", remove_subtree_);
    BindFunction(cfgmgr32_, "CM_Get_HW_Prof_FlagsA", get_hw_prof_flags_);
    BindFunction(cfgmgr32_, "CM_Get_Hardware_Profile_InfoA", get_hardware_profile_info_);
  }
  setupapi_ = LoadLibraryA("SetupAPI.dll");
  if (setupapi_ && xp) BindFunction(setupapi_, "CM_Request_Device_EjectW", request_device_eject_);
}

CCfgMgr::~CCfgMgr() {
  disable_devnode_ = NULL;
  enable_devnode_ = NULL;
  get_child_ = NULL;
  get_device_id_ = NULL;
  get_devnode_status_ = NULL;
  get_global_state_ = NULL;
  get_parent_ = NULL;
  get_sibling_ = NULL;
  get_devnode_property_ = NULL;
  locate_devnode_ = NULL;
  query_and_remove_subtree_ = NULL;
  query_remove_subtree_ = NULL;
  reenumerate_devnode_ = NULL;
  remove_subtree_ = NULL;
  request_device_eject_ = NULL;
  get_hw_prof_flags_ = NULL;
  get_hardware_profile_info_ = NULL;
  if (setupapi_) FreeLibrary(setupapi_);
  if (cfgmgr32_) FreeLibrary(cfgmgr32_);
  setupapi_ = NULL;
  cfgmgr32_ = NULL;
}

// ---- wrappers

CONFIGRET CCfgMgr::DisableDevNode(DEVINST node, ULONG flags) {
  return disable_devnode_ ? disable_devnode_(node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::EnableDevNode(DEVINST node, ULONG flags) {
  return enable_devnode_ ? enable_devnode_(node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetChild(PDEVINST child, DEVINST node, ULONG flags) {
  return get_child_ ? get_child_(child, node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetDeviceId(DEVINST node, PCHAR buffer, ULONG length, ULONG flags) {
  return get_device_id_ ? get_device_id_(node, buffer, length, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetDevNodeStatus(PULONG status, PULONG problem, DEVINST node, ULONG flags) {
  return get_devnode_status_ ? get_devnode_status_(status, problem, node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetGlobalState(PULONG state, ULONG flags) {
  return get_global_state_ ? get_global_state_(state, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetParent(PDEVINST parent, DEVINST node, ULONG flags) {
  return get_parent_ ? get_parent_(parent, node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetSibling(PDEVINST sibling, DEVINST node, ULONG flags) {
  return get_sibling_ ? get_sibling_(sibling, node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetDevNodeProperty(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG length,
                                      ULONG flags) {
  return get_devnode_property_ ? get_devnode_property_(node, property, type, buffer, length, flags)
                               : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::LocateDevNode(PDEVINST node, DEVINSTID_A id, ULONG flags) {
  return locate_devnode_ ? locate_devnode_(node, id, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::QueryAndRemoveSubTree(DEVINST node, PPNP_VETO_TYPE veto_type, LPWSTR veto_name,
                                         ULONG name_length, ULONG flags) {
  return query_and_remove_subtree_ ? query_and_remove_subtree_(node, veto_type, veto_name, name_length, flags)
                                   : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::QueryRemoveSubTree(DEVINST node, ULONG flags) {
  return query_remove_subtree_ ? query_remove_subtree_(node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::ReenumerateDevNode(DEVINST node, ULONG flags) {
  return reenumerate_devnode_ ? reenumerate_devnode_(node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::RemoveSubTree(DEVINST node, ULONG flags) {
  return remove_subtree_ ? remove_subtree_(node, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::RequestDeviceEject(DEVINST node, PPNP_VETO_TYPE veto_type, LPWSTR veto_name, ULONG name_length,
                                      ULONG flags) {
  return request_device_eject_ ? request_device_eject_(node, veto_type, veto_name, name_length, flags)
                               : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetHwProfFlags(DEVINSTID_A id, ULONG profile, PULONG flags_out, ULONG flags) {
  return get_hw_prof_flags_ ? get_hw_prof_flags_(id, profile, flags_out, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::GetHardwareProfileInfo(ULONG index, PHWPROFILEINFO_A info, ULONG flags) {
  return get_hardware_profile_info_ ? get_hardware_profile_info_(index, info, flags) : CR_FUNCTION_NOT_BOUND;
}

CONFIGRET CCfgMgr::QueryAndRemoveNode(DEVINST node) {
  PNP_VETO_TYPE veto_type = PNP_VetoTypeUnknown;
  WCHAR veto_name[kVetoNameLength];
  veto_name[0] = 0;
  return QueryAndRemoveSubTree(node, &veto_type, veto_name, kVetoNameLength, 0);
}

CONFIGRET CCfgMgr::RequestNodeEject(DEVINST node) {
  PNP_VETO_TYPE veto_type = PNP_VetoTypeUnknown;
  WCHAR veto_name[kVetoNameLength];
  veto_name[0] = 0;
  return RequestDeviceEject(node, &veto_type, veto_name, kVetoNameLength, 0);
}

// ---- tree operations

BOOL CCfgMgr::ReadNodeText(DEVINST node, ULONG property, LPSTR buffer, ULONG size) {
  buffer[0] = 0;
  ULONG length = size;
  if (GetDevNodeProperty(node, property, NULL, buffer, &length, 0) != CR_SUCCESS) {
    buffer[0] = 0;
    return FALSE;
  }
  buffer[size - 1] = 0;
  return TRUE;
}

BOOL CCfgMgr::LocateNode(LPCSTR id, DEVINST* node) {
  *node = 0;
  return LocateDevNode(node, const_cast<LPSTR>(id), 0) == CR_SUCCESS;
}

BOOL CCfgMgr::GetNodeId(DEVINST node, LPSTR buffer, ULONG size) {
  buffer[0] = 0;
  if (GetDeviceId(node, buffer, size, 0) != CR_SUCCESS) {
    buffer[0] = 0;
    return FALSE;
  }
  buffer[size - 1] = 0;
  return TRUE;
}

BOOL CCfgMgr::ReenumerateNode(LPCSTR id) {
  DEVINST node = 0;
  if (!LocateNode(id, &node)) return FALSE;
  return ReenumerateDevNode(node, 0) == CR_SUCCESS;
}

BOOL CCfgMgr::Walk(DEVINST node, NodeVisitor visit, const void* context, DEVINST* found) {
  for (DEVINST current = node;;) {
    if (visit(this, current, context)) {
      *found = current;
      return TRUE;
    }
    DEVINST child = 0;
    if (GetChild(&child, current, 0) == CR_SUCCESS && Walk(child, visit, context, found)) return TRUE;
    DEVINST next = 0;
    if (GetSibling(&next, current, 0) != CR_SUCCESS) return FALSE;
    current = next;
  }
}

BOOL CCfgMgr::WalkFromRoot(NodeVisitor visit, const void* context, DEVINST* found) {
  DEVINST root = 0;
  if (!LocateNode("", &root)) return FALSE;
  return Walk(root, visit, context, found);
}

BOOL CCfgMgr::FindIdByPrefix(LPCSTR prefix, LPSTR out) {
  out[0] = 0;
  DEVINST node = 0;
  if (prefix[0] == 0) return LocateNode("", &node) && GetNodeId(node, out, kDeviceTextSize);
  PrefixSearch search = {prefix};
  NodeVisitor visit = [](CCfgMgr* self, DEVINST candidate, const void* context) -> BOOL {
    CHAR id[kDeviceTextSize];
    return self->GetNodeId(candidate, id, sizeof id) &&
           TextBeginsWith(id, static_cast<const PrefixSearch*>(context)->prefix);
  };
  if (!WalkFromRoot(visit, &search, &node)) return FALSE;
  return GetNodeId(node, out, kDeviceTextSize);
}

BOOL CCfgMgr::FindIdByPciLocation(int bus, int device, int function, LPSTR out) {
  out[0] = 0;
  CHAR format[kDeviceTextSize];
  if (LoadStringA(GetModuleHandleA(NULL), kPciLocationStringId, format, sizeof format) <= 0) return FALSE;
  CHAR expected[1024];  // wsprintfA writes at most 1024 characters
  wsprintfA(expected, format, bus, device, function);
  LocationSearch search = {expected};
  NodeVisitor visit = [](CCfgMgr* self, DEVINST candidate, const void* context) -> BOOL {
    CHAR location[kDeviceTextSize];
    if (!self->ReadNodeText(candidate, CM_DRP_LOCATION_INFORMATION, location, sizeof location)) return FALSE;
    // The node's own text decides how much is compared; an empty one names no place.
    const int length = lstrlenA(location);
    LPCSTR wanted = static_cast<const LocationSearch*>(context)->expected;
    return length > 0 && lstrlenA(wanted) >= length && CompareBytesIgnoringCase(location, wanted, length);
  };
  DEVINST node = 0;
  if (!WalkFromRoot(visit, &search, &node)) return FALSE;
  return GetNodeId(node, out, kDeviceTextSize);
}

BOOL CCfgMgr::SubtreeHasListedId(DEVINST start, LPCSTR list) {
  NodeVisitor visit = [](CCfgMgr* self, DEVINST candidate, const void* context) -> BOOL {
    CHAR id[kDeviceTextSize];
    if (!self->GetNodeId(candidate, id, sizeof id)) return FALSE;
    for (LPCSTR entry = static_cast<LPCSTR>(context); *entry; entry += lstrlenA(entry) + 1)
      if (TextBeginsWith(entry, id)) return TRUE;
    return FALSE;
  };
  DEVINST found = 0;
  return Walk(start, visit, list, &found);
}

int CCfgMgr::GetControllerKind(LPCSTR id) {
  DEVINST node = 0;
  if (!LocateNode(id, &node)) return CONTROLLER_OTHER;
  CHAR text[kGuidTextSize];
  if (!ReadNodeText(node, CM_DRP_CLASSGUID, text, sizeof text)) return CONTROLLER_OTHER;
  WCHAR wide[kGuidTextSize];
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kGuidTextSize)) return CONTROLLER_OTHER;
  GUID guid;
  if (CLSIDFromString(wide, &guid) != NOERROR) return CONTROLLER_OTHER;
  if (IsEqualGUID(guid, kUsbClass)) return CONTROLLER_USB;
  if (IsEqualGUID(guid, k1394Class)) return CONTROLLER_1394;
  return CONTROLLER_OTHER;
}

BOOL CCfgMgr::NodeHasDriverKey(LPCSTR id, LPCSTR driver_key) {
  DEVINST node = 0;
  if (!LocateNode(id, &node)) return FALSE;
  CHAR key[kDeviceTextSize];
  if (!ReadNodeText(node, CM_DRP_DRIVER, key, sizeof key)) return FALSE;
  return lstrcmpiA(key, driver_key) == 0;
}

BOOL CCfgMgr::FindNodeByDriverKey(LPCSTR driver_key, DEVINST* node) {
  *node = 0;
  DriverKeySearch search = {driver_key};
  NodeVisitor visit = [](CCfgMgr* self, DEVINST candidate, const void* context) -> BOOL {
    CHAR key[kDeviceTextSize];
    return self->ReadNodeText(candidate, CM_DRP_DRIVER, key, sizeof key) &&
           lstrcmpiA(key, static_cast<const DriverKeySearch*>(context)->driver_key) == 0;
  };
  return WalkFromRoot(visit, &search, node);
}

BOOL CCfgMgr::GetProfileFlags(LPCSTR id, ULONG* flags) {
  *flags = 0;
  HWPROFILEINFO_A profile;
  ZeroMemory(&profile, sizeof profile);
  if (GetHardwareProfileInfo(0xFFFFFFFF, &profile, 0) != CR_SUCCESS) return FALSE;
  return GetHwProfFlags(const_cast<LPSTR>(id), profile.HWPI_ulHWProfile, flags, 0) == CR_SUCCESS;
}

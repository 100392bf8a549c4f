// cfgmgr32: the configuration manager's functions over the machine's DeviceTree. Every call is
// traced with its device and result, since device operations are what the dock software does.
#include <cfgmgr32.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cfgmgr32/cfgmgr32_image.h"
#include "cfgmgr32/device_tree.h"
#include "cfgmgr32/removal_request.h"
#include "machine/api.h"

using namespace ambrix;

namespace {

// The machine's tree, or null when the machine is tearing down.
DeviceTree* enter() {
  Thread* self = api_enter();
  return self ? &self->machine().extension<DeviceTree>() : nullptr;
}

std::string hex(ULONG value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string name_of(DeviceTree& tree, DEVINST handle) {
  DeviceNode* node = tree.node(handle);
  return node ? node->spec.instance_id : "#" + std::to_string(handle);
}

CONFIGRET traced(DeviceTree& tree, const std::string& call, CONFIGRET result) {
  tree.trace_call(call + " = " + hex(result));
  return result;
}

// The node behind a handle that the call may act on: CR_INVALID_DEVNODE for a handle never given
// out, CR_NO_SUCH_DEVNODE for a node that is gone or, unless `hidden_ok`, removed.
CONFIGRET lookup(DeviceTree& tree, DEVINST handle, bool hidden_ok, DeviceNode** out) {
  *out = tree.node(handle);
  if (*out && (hidden_ok || DeviceTree::visible(**out))) return CR_SUCCESS;
  *out = nullptr;
  return handle == 0 ? CR_INVALID_DEVNODE : CR_NO_SUCH_DEVNODE;
}

// A relative of a visible node: the parent, the first visible child or the next visible sibling.
enum class Relation { parent, child, sibling };

CONFIGRET relative(const char* call, PDEVINST result, DEVINST handle, ULONG flags, Relation relation) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = std::string(call) + "(" + name_of(*tree, handle) + ")";
  if (!result) return traced(*tree, line, CR_INVALID_POINTER);
  *result = 0;
  if (flags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, handle, false, &node)) return traced(*tree, line, error);
  const DeviceNode* found = nullptr;
  if (relation == Relation::parent) {
    found = node->parent;
  } else if (relation == Relation::child) {
    for (const auto& child : node->children)
      if (!child->removed && !found) found = child.get();
  } else if (node->parent) {
    bool after = false;
    for (const auto& sibling : node->parent->children) {
      if (sibling.get() == node) after = true;
      else if (after && !sibling->removed && !found) found = sibling.get();
    }
  }
  if (!found) return traced(*tree, line, CR_NO_SUCH_DEVNODE);
  *result = found->handle;
  return traced(*tree, line + " -> " + found->spec.instance_id, CR_SUCCESS);
}

// Fills the caller's veto outputs after a refusal; the name is cut to the buffer's length.
void fill_veto(PPNP_VETO_TYPE veto_type, LPWSTR veto_name, ULONG name_length, const std::string& vetoing_id) {
  if (veto_type) *veto_type = PNP_VetoDevice;
  if (!veto_name || name_length == 0) return;
  const size_t count = std::min<size_t>(vetoing_id.size(), name_length - 1);
  for (size_t i = 0; i < count; ++i) veto_name[i] = static_cast<unsigned char>(vetoing_id[i]);
  veto_name[count] = 0;
}

}  // namespace

namespace ambrix {

CONFIGRET remove_with_veto(const char* call, DEVINST handle, PPNP_VETO_TYPE veto_type, LPWSTR veto_name,
                           ULONG name_length, ULONG flags, bool eject) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = std::string(call) + "(" + name_of(*tree, handle) + ", " + hex(flags) + ")";
  if (flags & ~static_cast<ULONG>(CM_REMOVE_BITS)) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, handle, false, &node)) return traced(*tree, line, error);
  std::string vetoing;
  const CONFIGRET result = eject ? tree->eject(*node, &vetoing) : tree->query_and_remove(*node, &vetoing);
  if (result == CR_REMOVE_VETOED) fill_veto(veto_type, veto_name, name_length, vetoing);
  return traced(*tree, line + (vetoing.empty() ? "" : " vetoed by " + vetoing), result);
}

}  // namespace ambrix

extern "C" {

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string id = pDeviceID ? pDeviceID : "";
  const std::string line = "CM_Locate_DevNodeA(\"" + id + "\", " + hex(ulFlags) + ")";
  if (!pdnDevInst) return traced(*tree, line, CR_INVALID_POINTER);
  *pdnDevInst = 0;
  if (ulFlags & ~static_cast<ULONG>(CM_LOCATE_DEVNODE_BITS)) return traced(*tree, line, CR_INVALID_FLAG);
  if (id.size() >= MAX_DEVICE_ID_LEN) return traced(*tree, line, CR_INVALID_DEVICE_ID);
  DeviceNode* node = id.empty() ? &tree->root() : tree->find(id);
  if (!node || (!DeviceTree::visible(*node) && !(ulFlags & CM_LOCATE_DEVNODE_PHANTOM)))
    return traced(*tree, line, CR_NO_SUCH_DEVNODE);
  *pdnDevInst = node->handle;
  return traced(*tree, line, CR_SUCCESS);
}

CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  return relative("CM_Get_Child", pdnDevInst, dnDevInst, ulFlags, Relation::child);
}

CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  return relative("CM_Get_Sibling", pdnDevInst, dnDevInst, ulFlags, Relation::sibling);
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  return relative("CM_Get_Parent", pdnDevInst, dnDevInst, ulFlags, Relation::parent);
}

CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST dnDevInst, PCHAR Buffer, ULONG BufferLen, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Get_Device_IDA(" + name_of(*tree, dnDevInst) + ", " + std::to_string(BufferLen) + ")";
  if (!Buffer) return traced(*tree, line, CR_INVALID_POINTER);
  if (ulFlags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnDevInst, true, &node)) return traced(*tree, line, error);
  const std::string& id = node->spec.instance_id;
  // The id goes in as far as it fits; without room for its terminator the call reports the
  // buffer as too small.
  const size_t count = std::min<size_t>(id.size(), BufferLen);
  memcpy(Buffer, id.data(), count);
  if (count < BufferLen) Buffer[count] = '\0';
  return traced(*tree, line, id.size() < BufferLen ? CR_SUCCESS : CR_BUFFER_SMALL);
}

CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyA(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                   PVOID Buffer, PULONG pulLength, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line =
      "CM_Get_DevNode_Registry_PropertyA(" + name_of(*tree, dnDevInst) + ", " + std::to_string(ulProperty) + ")";
  if (ulProperty < CM_DRP_MIN || ulProperty > CM_DRP_MAX) return traced(*tree, line, CR_INVALID_PROPERTY);
  if (!pulLength || (!Buffer && *pulLength != 0)) return traced(*tree, line, CR_INVALID_POINTER);
  if (ulFlags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnDevInst, true, &node)) return traced(*tree, line, error);
  const auto value = tree->property(*node, ulProperty);
  if (!value) {
    *pulLength = 0;
    return traced(*tree, line, CR_NO_SUCH_VALUE);
  }
  if (pulRegDataType) *pulRegDataType = value->first;
  const ULONG needed = static_cast<ULONG>(value->second.size());
  const bool fits = *pulLength >= needed;
  if (fits) memcpy(Buffer, value->second.data(), needed);
  *pulLength = needed;
  return traced(*tree, line, fits ? CR_SUCCESS : CR_BUFFER_SMALL);
}

CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                       ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Get_DevNode_Status(" + name_of(*tree, dnDevInst) + ")";
  if (!pulStatus || !pulProblemNumber) return traced(*tree, line, CR_INVALID_POINTER);
  *pulStatus = 0;
  *pulProblemNumber = 0;
  if (ulFlags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnDevInst, false, &node)) return traced(*tree, line, error);
  *pulStatus = tree->status(*node);
  *pulProblemNumber = node->problem;
  return traced(*tree, line + " -> " + hex(*pulStatus) + " problem " + std::to_string(node->problem), CR_SUCCESS);
}

CONFIGRET WINAPI CM_Disable_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Disable_DevNode(" + name_of(*tree, dnDevInst) + ", " + hex(ulFlags) + ")";
  if (ulFlags & ~static_cast<ULONG>(CM_DISABLE_BITS)) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnDevInst, true, &node)) return traced(*tree, line, error);
  return traced(*tree, line, tree->disable(*node, ulFlags));
}

CONFIGRET WINAPI CM_Enable_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Enable_DevNode(" + name_of(*tree, dnDevInst) + ", " + hex(ulFlags) + ")";
  if (ulFlags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnDevInst, true, &node)) return traced(*tree, line, error);
  return traced(*tree, line, tree->enable(*node));
}

CONFIGRET WINAPI CM_Query_And_Remove_SubTreeW(DEVINST dnAncestor, PPNP_VETO_TYPE pVetoType, LPWSTR pszVetoName,
                                              ULONG ulNameLength, ULONG ulFlags) {
  return remove_with_veto("CM_Query_And_Remove_SubTreeW", dnAncestor, pVetoType, pszVetoName, ulNameLength, ulFlags,
                          false);
}

CONFIGRET WINAPI CM_Query_Remove_SubTree(DEVINST dnAncestor, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Query_Remove_SubTree(" + name_of(*tree, dnAncestor) + ", " + hex(ulFlags) + ")";
  if (ulFlags & ~static_cast<ULONG>(CM_REMOVE_BITS)) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnAncestor, false, &node)) return traced(*tree, line, error);
  return traced(*tree, line, tree->query_remove(*node, nullptr));
}

CONFIGRET WINAPI CM_Remove_SubTree(DEVINST dnAncestor, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Remove_SubTree(" + name_of(*tree, dnAncestor) + ", " + hex(ulFlags) + ")";
  if (ulFlags & ~static_cast<ULONG>(CM_REMOVE_BITS)) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnAncestor, false, &node)) return traced(*tree, line, error);
  return traced(*tree, line, tree->remove(*node));
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Reenumerate_DevNode(" + name_of(*tree, dnDevInst) + ", " + hex(ulFlags) + ")";
  if (ulFlags & ~static_cast<ULONG>(CM_REENUMERATE_BITS)) return traced(*tree, line, CR_INVALID_FLAG);
  DeviceNode* node = nullptr;
  if (CONFIGRET error = lookup(*tree, dnDevInst, false, &node)) return traced(*tree, line, error);
  // Enumeration here finishes before the call returns, so a synchronous request asks nothing more.
  return traced(*tree, line, tree->reenumerate(*node));
}

CONFIGRET WINAPI CM_Get_Global_State(PULONG pulState, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  if (!pulState) return traced(*tree, "CM_Get_Global_State", CR_INVALID_POINTER);
  if (ulFlags != 0) return traced(*tree, "CM_Get_Global_State", CR_INVALID_FLAG);
  *pulState = CM_GLOBAL_STATE_CAN_DO_UI | CM_GLOBAL_STATE_SERVICES_AVAILABLE;
  return traced(*tree, "CM_Get_Global_State", CR_SUCCESS);
}

CONFIGRET WINAPI CM_Get_HW_Prof_FlagsA(DEVINSTID_A szDevInstName, ULONG ulHardwareProfile, PULONG pulValue,
                                       ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string id = szDevInstName ? szDevInstName : "";
  const std::string line = "CM_Get_HW_Prof_FlagsA(\"" + id + "\", " + std::to_string(ulHardwareProfile) + ")";
  if (!szDevInstName || !pulValue) return traced(*tree, line, CR_INVALID_POINTER);
  *pulValue = 0;
  if (ulFlags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  if (id.empty() || id.size() >= MAX_DEVICE_ID_LEN) return traced(*tree, line, CR_INVALID_DEVICE_ID);
  // Profile 0 means the current one; this machine has one profile, number 1.
  if (ulHardwareProfile != 0 && ulHardwareProfile != 1) return traced(*tree, line, CR_NO_SUCH_VALUE);
  *pulValue = tree->profile_flags(id);
  return traced(*tree, line + " -> " + hex(*pulValue), CR_SUCCESS);
}

CONFIGRET WINAPI CM_Get_Hardware_Profile_InfoA(ULONG ulIndex, PHWPROFILEINFO_A pHWProfileInfo, ULONG ulFlags) {
  DeviceTree* tree = enter();
  if (!tree) return CR_FAILURE;
  const std::string line = "CM_Get_Hardware_Profile_InfoA(" + hex(ulIndex) + ")";
  if (!pHWProfileInfo) return traced(*tree, line, CR_INVALID_POINTER);
  if (ulFlags != 0) return traced(*tree, line, CR_INVALID_FLAG);
  // Index 0xFFFFFFFF is the current profile; the profiles are numbered from index 0.
  if (ulIndex != 0xFFFFFFFF && ulIndex != 0) return traced(*tree, line, CR_NO_MORE_HW_PROFILES);
  memset(pHWProfileInfo, 0, sizeof *pHWProfileInfo);
  pHWProfileInfo->HWPI_ulHWProfile = 1;
  snprintf(pHWProfileInfo->HWPI_szFriendlyName, sizeof pHWProfileInfo->HWPI_szFriendlyName, "%s", "Profile 1");
  return traced(*tree, line, CR_SUCCESS);
}

}  // extern "C"

namespace ambrix {

Image cfgmgr32_image() {
  Image image;
  image.path = "C:\\WINDOWS\\system32\\cfgmgr32.dll";
  image.is_dll = true;
  auto address = [](auto function) { return reinterpret_cast<FARPROC>(function); };
  image.exports = {
      {"CM_Disable_DevNode", 0, address(&CM_Disable_DevNode)},
      {"CM_Enable_DevNode", 0, address(&CM_Enable_DevNode)},
      {"CM_Get_Child", 0, address(&CM_Get_Child)},
      {"CM_Get_DevNode_Registry_PropertyA", 0, address(&CM_Get_DevNode_Registry_PropertyA)},
      {"CM_Get_DevNode_Status", 0, address(&CM_Get_DevNode_Status)},
      {"CM_Get_Device_IDA", 0, address(&CM_Get_Device_IDA)},
      {"CM_Get_Global_State", 0, address(&CM_Get_Global_State)},
      {"CM_Get_HW_Prof_FlagsA", 0, address(&CM_Get_HW_Prof_FlagsA)},
      {"CM_Get_Hardware_Profile_InfoA", 0, address(&CM_Get_Hardware_Profile_InfoA)},
      {"CM_Get_Parent", 0, address(&CM_Get_Parent)},
      {"CM_Get_Sibling", 0, address(&CM_Get_Sibling)},
      {"CM_Locate_DevNodeA", 0, address(&CM_Locate_DevNodeA)},
      {"CM_Query_And_Remove_SubTreeW", 0, address(&CM_Query_And_Remove_SubTreeW)},
      {"CM_Query_Remove_SubTree", 0, address(&CM_Query_Remove_SubTree)},
      {"CM_Reenumerate_DevNode", 0, address(&CM_Reenumerate_DevNode)},
      {"CM_Remove_SubTree", 0, address(&CM_Remove_SubTree)},
  };
  return image;
}

}  // namespace ambrix

// CCfgMgr: the configuration manager bound at run time, and the device-tree operations every
// object of the dock device engine is built on.
//
// The constructor loads "Cfgmgr32.dll" and "SetupAPI.dll" and looks the functions up by name (only
// on Windows XP); the destructor frees both. Each wrapper passes its arguments through unchanged and
// returns the configuration manager's status; when its function is not bound it calls nothing and
// returns 0x1013. Callers count only CR_SUCCESS as success.
//
// Device ids, location texts and driver keys are ANSI texts held in buffers of kDeviceTextSize
// bytes. The tree operations return 1 for success and 0 for failure.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>

// What a wrapper gives for a function that is not bound.
#define CR_FUNCTION_NOT_BOUND 0x1013

// Every buffer that receives a device id, a location text or a driver key.
const ULONG kDeviceTextSize = 200;

// The string-table entry of a PCI location text, "PCI bus %d, device %d, function %d" in English.
const UINT kPciLocationStringId = 7;

// Kinds of host controller told by their setup class.
#define CONTROLLER_OTHER 0
#define CONTROLLER_USB 1
#define CONTROLLER_1394 2

class CCfgMgr {
 public:
  CCfgMgr();
  virtual ~CCfgMgr();

  // Wrappers.
  CONFIGRET DisableDevNode(DEVINST node, ULONG flags);
  CONFIGRET EnableDevNode(DEVINST node, ULONG flags);
  CONFIGRET GetChild(PDEVINST child, DEVINST node, ULONG flags);
  CONFIGRET GetDeviceId(DEVINST node, PCHAR buffer, ULONG length, ULONG flags);
  CONFIGRET GetDevNodeStatus(PULONG status, PULONG problem, DEVINST node, ULONG flags);
  CONFIGRET GetGlobalState(PULONG state, ULONG flags);
  CONFIGRET GetParent(PDEVINST parent, DEVINST node, ULONG flags);
  CONFIGRET GetSibling(PDEVINST sibling, DEVINST node, ULONG flags);
  CONFIGRET GetDevNodeProperty(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG length, ULONG flags);
  CONFIGRET LocateDevNode(PDEVINST node, DEVINSTID_A id, ULONG flags);
  CONFIGRET QueryAndRemoveSubTree(DEVINST node, PPNP_VETO_TYPE veto_type, LPWSTR veto_name, ULONG name_length,
                                  ULONG flags);
  CONFIGRET QueryRemoveSubTree(DEVINST node, ULONG flags);
  CONFIGRET ReenumerateDevNode(DEVINST node, ULONG flags);
  CONFIGRET RemoveSubTree(DEVINST node, ULONG flags);
  CONFIGRET RequestDeviceEject(DEVINST node, PPNP_VETO_TYPE veto_type, LPWSTR veto_name, ULONG name_length,
                               ULONG flags);
  CONFIGRET GetHwProfFlags(DEVINSTID_A id, ULONG profile, PULONG flags_out, ULONG flags);
  CONFIGRET GetHardwareProfileInfo(ULONG index, PHWPROFILEINFO_A info, ULONG flags);

  // The query-and-remove and the eject request as the engine calls them: flags 0 and a veto
  // buffer of 1024 characters, neither of which is read afterwards.
  CONFIGRET QueryAndRemoveNode(DEVINST node);
  CONFIGRET RequestNodeEject(DEVINST node);

  // Tree operations (all flags 0).
  BOOL LocateNode(LPCSTR id, DEVINST* node);  // "" gives the root node
  BOOL GetNodeId(DEVINST node, LPSTR buffer, ULONG size);
  BOOL ReenumerateNode(LPCSTR id);
  // The first node in walk order whose id begins with `prefix`; "" gives the root's id. `out`
  // holds kDeviceTextSize bytes and is left empty when nothing matches.
  BOOL FindIdByPrefix(LPCSTR prefix, LPSTR out);
  // The first node whose location text is the PCI location's, in the program's language.
  BOOL FindIdByPciLocation(int bus, int device, int function, LPSTR out);
  // Whether a node walked from `start` has an id that begins some entry of the multi-string `list`.
  BOOL SubtreeHasListedId(DEVINST start, LPCSTR list);
  // CONTROLLER_USB, CONTROLLER_1394 or CONTROLLER_OTHER (also for any failure).
  int GetControllerKind(LPCSTR id);
  BOOL NodeHasDriverKey(LPCSTR id, LPCSTR driver_key);
  BOOL FindNodeByDriverKey(LPCSTR driver_key, DEVINST* node);
  BOOL GetProfileFlags(LPCSTR id, ULONG* flags);

 protected:
  // Reads a text property of `node` into `buffer` (`size` bytes, always terminated); 1 on success.
  BOOL ReadNodeText(DEVINST node, ULONG property, LPSTR buffer, ULONG size);

 private:
  CCfgMgr(const CCfgMgr&);
  CCfgMgr& operator=(const CCfgMgr&);

  // Calls `visit` for each node of a pre-order walk from `node` (its subtree, then its later
  // siblings with theirs) until a visit answers 1; returns that node through `found`.
  typedef BOOL (*NodeVisitor)(CCfgMgr* self, DEVINST node, const void* context);
  BOOL Walk(DEVINST node, NodeVisitor visit, const void* context, DEVINST* found);
  BOOL WalkFromRoot(NodeVisitor visit, const void* context, DEVINST* found);

  void Bind();

  HMODULE cfgmgr32_;
  HMODULE setupapi_;
  decltype(&CM_Disable_DevNode) disable_devnode_;
  decltype(&CM_Enable_DevNode) enable_devnode_;
  decltype(&CM_Get_Child) get_child_;
  decltype(&CM_Get_Device_IDA) get_device_id_;
  decltype(&CM_Get_DevNode_Status) get_devnode_status_;
  decltype(&CM_Get_Global_State) get_global_state_;
  decltype(&CM_Get_Parent) get_parent_;
  decltype(&CM_Get_Sibling) get_sibling_;
  decltype(&CM_Get_DevNode_Registry_PropertyA) get_devnode_property_;
  decltype(&CM_Locate_DevNodeA) locate_devnode_;
  decltype(&CM_Query_And_Remove_SubTreeW) query_and_remove_subtree_;
  decltype(&CM_Query_Remove_SubTree) query_remove_subtree_;
  decltype(&CM_Reenumerate_DevNode) reenumerate_devnode_;
  decltype(&CM_Remove_SubTree) remove_subtree_;
  decltype(&CM_Request_Device_EjectW) request_device_eject_;
  decltype(&CM_Get_HW_Prof_FlagsA) get_hw_prof_flags_;
  decltype(&CM_Get_Hardware_Profile_InfoA) get_hardware_profile_info_;
};

// Whether `text` begins with `prefix`: the prefix's bytes compared without regard to case.
BOOL TextBeginsWith(LPCSTR text, LPCSTR prefix);

// The shared body of the calls that ask a subtree to go (query-and-remove, eject request): checks
// the flags and the node, asks the tree, fills the caller's veto type and name on a refusal (the
// name cut to `name_length` characters, terminator included) and traces the call as `call`.
#pragma once

#include <cfgmgr32.h>

namespace ambrix {

CONFIGRET remove_with_veto(const char* call, DEVINST handle, PPNP_VETO_TYPE veto_type, LPWSTR veto_name,
                           ULONG name_length, ULONG flags, bool eject);

}  // namespace ambrix

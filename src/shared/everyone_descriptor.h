// EveryoneDescriptor: the security of every global named object of the suite. Everyone may use the
// object (GENERIC_ALL) but nobody may change its security (WRITE_DAC and WRITE_OWNER denied first).
// Because of the deny entry a create call on an object that exists already cannot open it with full
// access and fails; the programs then open the object with the rights they need.
#pragma once

#include <windows.h>

struct EveryoneDescriptor {
  PSID sid;
  PACL acl;
  PSECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes;  // points at `descriptor`; not inheritable
};

// Builds the SID, the DACL and the descriptor into `out`; 1 on success. On failure `out` holds
// nothing to free.
BOOL BuildEveryoneDescriptor(EveryoneDescriptor* out);

// Frees what BuildEveryoneDescriptor made; safe on a zeroed or already freed descriptor.
void FreeEveryoneDescriptor(EveryoneDescriptor* descriptor);

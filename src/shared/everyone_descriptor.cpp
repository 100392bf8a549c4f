/*
 * Builds the descriptor in steps, storing each part in the caller's struct as soon as it is made.
 * The struct is zeroed first, so after a failure at any step FreeEveryoneDescriptor can tell by
 * the null pointers which parts exist.
 */
#include "shared/everyone_descriptor.h"

namespace {

BOOL FillDescriptor(EveryoneDescriptor* out) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &out->sid)) {
    out->sid = NULL;
    return FALSE;
  }
  // Room for the ACL header and two ACEs that each end in the SID.
  const DWORD acl_size = 2 * GetLengthSid(out->sid) + 32;
  // The Everyone SID takes 12 bytes, so acl_size is 56; the header (8) and two entries (20 each)
  // need 48.
  out->acl = static_cast<PACL>(LocalAlloc(LPTR, acl_size));
  if (!out->acl) return FALSE;
  if (!InitializeAcl(out->acl, acl_size, ACL_REVISION)) return FALSE;
  // Entries are appended and checked in order, so this one must be added before GENERIC_ALL.
  if (!AddAccessDeniedAce(out->acl, ACL_REVISION, WRITE_DAC | WRITE_OWNER, out->sid)) return FALSE;
  if (!AddAccessAllowedAce(out->acl, ACL_REVISION, GENERIC_ALL, out->sid)) return FALSE;
  out->descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  if (!out->descriptor) return FALSE;
  if (!InitializeSecurityDescriptor(out->descriptor, SECURITY_DESCRIPTOR_REVISION)) return FALSE;
  // The descriptor only points at the ACL, which must therefore live as long as it does.
  if (!SetSecurityDescriptorDacl(out->descriptor, TRUE, out->acl, FALSE)) return FALSE;
  out->attributes.nLength = sizeof out->attributes;
  out->attributes.lpSecurityDescriptor = out->descriptor;
  out->attributes.bInheritHandle = FALSE;
  return TRUE;
}

}  // namespace

BOOL BuildEveryoneDescriptor(EveryoneDescriptor* out) {
  ZeroMemory(out, sizeof *out);
  if (FillDescriptor(out)) return TRUE;
  FreeEveryoneDescriptor(out);
  return FALSE;
}

void FreeEveryoneDescriptor(EveryoneDescriptor* descriptor) {
  if (descriptor->descriptor) LocalFree(descriptor->descriptor);
  if (descriptor->acl) LocalFree(descriptor->acl);
  if (descriptor->sid) FreeSid(descriptor->sid);
  ZeroMemory(descriptor, sizeof *descriptor);
}

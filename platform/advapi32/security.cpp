// advapi32's security-descriptor helpers: building SIDs, ACLs and absolute descriptors in the
// caller's memory. They only touch the caller's buffers and never block, so they set the last
// error without entering the scheduler.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "machine/api.h"
#include "machine/security.h"

using ambrix::fail;
using ambrix::set_last_error;

namespace {

constexpr DWORD kSidHeaderBytes = 8;
constexpr DWORD kAceFixedBytes = 8;  // ACE_HEADER and the mask; the SID follows
constexpr BYTE kMaxAllocatedSubAuthorities = 8;

DWORD sid_length(const void* sid) { return kSidHeaderBytes + 4 * static_cast<const BYTE*>(sid)[1]; }

bool valid_acl_revision(DWORD revision) { return revision >= ACL_REVISION && revision <= ACL_REVISION_DS; }

// The bytes used by the ACL's entries, or 0 when the entries do not fit the ACL.
DWORD used_acl_bytes(const ACL* acl) {
  const auto* bytes = reinterpret_cast<const BYTE*>(acl);
  DWORD offset = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (offset + sizeof(ACE_HEADER) > acl->AclSize) return 0;
    ACE_HEADER header;
    std::memcpy(&header, bytes + offset, sizeof(header));
    if (header.AceSize < sizeof(ACE_HEADER)) return 0;
    offset += header.AceSize;
  }
  return offset <= acl->AclSize ? offset : 0;
}

BOOL add_ace(PACL acl, DWORD ace_revision, BYTE type, BYTE flags, DWORD mask, PSID sid) {
  if (!acl || !valid_acl_revision(acl->AclRevision) || acl->AclSize < sizeof(ACL)) return fail(ERROR_INVALID_ACL);
  if (!valid_acl_revision(ace_revision)) return fail(ERROR_INVALID_PARAMETER);
  if (!IsValidSid(sid)) return fail(ERROR_INVALID_SID);
  const DWORD used = used_acl_bytes(acl);
  if (used == 0) return fail(ERROR_INVALID_ACL);
  const DWORD ace_size = kAceFixedBytes + sid_length(sid);
  if (used + ace_size > acl->AclSize) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);

  BYTE* at = reinterpret_cast<BYTE*>(acl) + used;
  const ACE_HEADER header{type, flags, static_cast<WORD>(ace_size)};
  std::memcpy(at, &header, sizeof(header));
  std::memcpy(at + sizeof(header), &mask, sizeof(mask));
  std::memcpy(at + kAceFixedBytes, sid, sid_length(sid));
  acl->AceCount++;
  if (ace_revision > acl->AclRevision) acl->AclRevision = static_cast<BYTE>(ace_revision);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                     DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                     DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                     DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid) {
  if (!pIdentifierAuthority || !pSid || nSubAuthorityCount > kMaxAllocatedSubAuthorities)
    return fail(ERROR_INVALID_PARAMETER);
  const DWORD sub_authorities[kMaxAllocatedSubAuthorities] = {nSubAuthority0, nSubAuthority1, nSubAuthority2,
                                                              nSubAuthority3, nSubAuthority4, nSubAuthority5,
                                                              nSubAuthority6, nSubAuthority7};
  auto* sid = static_cast<BYTE*>(ambrix::ProcessHeap::allocate(ambrix::calling_heap(), kSidHeaderBytes + 4 * nSubAuthorityCount, true));
  if (!sid) return fail(ERROR_NOT_ENOUGH_MEMORY);
  sid[0] = SID_REVISION;
  sid[1] = nSubAuthorityCount;
  std::memcpy(sid + 2, pIdentifierAuthority->Value, sizeof(pIdentifierAuthority->Value));
  std::memcpy(sid + kSidHeaderBytes, sub_authorities, 4 * nSubAuthorityCount);
  *pSid = sid;
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

PVOID WINAPI FreeSid(PSID pSid) {
  ambrix::ProcessHeap::free_block(pSid);
  return nullptr;
}

DWORD WINAPI GetLengthSid(PSID pSid) {
  if (!IsValidSid(pSid)) {
    set_last_error(ERROR_INVALID_SID);
    return 0;
  }
  return sid_length(pSid);
}

BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  if (!IsValidSid(pSid1) || !IsValidSid(pSid2)) return fail(ERROR_INVALID_SID);
  set_last_error(ERROR_SUCCESS);
  const DWORD length = sid_length(pSid1);
  return length == sid_length(pSid2) && std::memcmp(pSid1, pSid2, length) == 0;
}

BOOL WINAPI IsValidSid(PSID pSid) {
  if (!ambrix::Sid::from_binary(pSid)) return fail(ERROR_INVALID_SID);
  return TRUE;
}

BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
  if (!pAcl || nAclLength < sizeof(ACL) || nAclLength > 0xFFFF || !valid_acl_revision(dwAclRevision))
    return fail(ERROR_INVALID_PARAMETER);
  std::memset(pAcl, 0, sizeof(ACL));
  pAcl->AclRevision = static_cast<BYTE>(dwAclRevision);
  pAcl->AclSize = static_cast<WORD>(nAclLength);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
  return add_ace(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, 0, AccessMask, pSid);
}

BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid) {
  constexpr DWORD kValidFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE |
                                INHERIT_ONLY_ACE | INHERITED_ACE;
  if (AceFlags & ~kValidFlags) return fail(ERROR_INVALID_FLAGS);
  return add_ace(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, static_cast<BYTE>(AceFlags), AccessMask, pSid);
}

BOOL WINAPI AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
  return add_ace(pAcl, dwAceRevision, ACCESS_DENIED_ACE_TYPE, 0, AccessMask, pSid);
}

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
  if (!pSecurityDescriptor) return fail(ERROR_INVALID_PARAMETER);
  if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  SECURITY_DESCRIPTOR empty{};
  empty.Revision = SECURITY_DESCRIPTOR_REVISION;
  std::memcpy(pSecurityDescriptor, &empty, sizeof(empty));
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                      BOOL bDaclDefaulted) {
  if (!pSecurityDescriptor) return fail(ERROR_INVALID_PARAMETER);
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
  if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  if (sd->Control & SE_SELF_RELATIVE) return fail(ERROR_INVALID_SECURITY_DESCR);
  sd->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  sd->Dacl = nullptr;
  if (bDaclPresent) {
    sd->Control |= SE_DACL_PRESENT;
    sd->Dacl = pDacl;
    if (bDaclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
  }
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
  if (!ambrix::SecurityDescriptor::from_binary(pSecurityDescriptor)) return fail(ERROR_INVALID_SECURITY_DESCR);
  return TRUE;
}

}  // extern "C"

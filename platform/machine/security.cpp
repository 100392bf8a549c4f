#include "machine/security.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace ambrix {

namespace {

constexpr std::array<uint8_t, 6> kWorldAuthority{0, 0, 0, 0, 0, 1};
constexpr std::array<uint8_t, 6> kNtAuthority{0, 0, 0, 0, 0, 5};

// The machine's own domain part of account SIDs, fixed so that traces stay the same run to run.
constexpr uint32_t kMachineDomain[] = {21, 1004336348, 1177238915, 682003330};

constexpr size_t kSidHeaderBytes = 8;  // revision, count, 6-byte authority
constexpr size_t kAceHeaderBytes = 8;  // ACE_HEADER and the access mask

Sid nt_sid(std::initializer_list<uint32_t> sub_authorities) {
  Sid sid;
  sid.authority = kNtAuthority;
  sid.sub_authorities = sub_authorities;
  return sid;
}

template <class T>
T read_as(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Reads a SID that must fit in `size_bytes`.
std::optional<Sid> read_sid_bounded(const uint8_t* bytes, size_t size_bytes) {
  if (size_bytes < kSidHeaderBytes) return std::nullopt;
  if (kSidHeaderBytes + size_t{bytes[1]} * 4 > size_bytes) return std::nullopt;
  return Sid::from_binary(bytes);
}

std::optional<Ace> read_ace(const uint8_t* bytes, size_t size_bytes) {
  const auto header = read_as<ACE_HEADER>(bytes);
  Ace ace;
  ace.allow = header.AceType == ACCESS_ALLOWED_ACE_TYPE;
  ace.flags = header.AceFlags;
  ace.mask = read_as<ACCESS_MASK>(bytes + sizeof(ACE_HEADER));
  std::optional<Sid> sid = read_sid_bounded(bytes + kAceHeaderBytes, size_bytes - kAceHeaderBytes);
  if (!sid) return std::nullopt;
  ace.sid = std::move(*sid);
  return ace;
}

// Reads a DACL; entries of types other than allowed and denied are skipped, as the access check
// would ignore them.
std::optional<std::vector<Ace>> read_acl(const uint8_t* bytes) {
  const auto acl = read_as<ACL>(bytes);
  if (acl.AclRevision < ACL_REVISION || acl.AclRevision > ACL_REVISION_DS) return std::nullopt;
  if (acl.AclSize < sizeof(ACL)) return std::nullopt;
  std::vector<Ace> aces;
  size_t offset = sizeof(ACL);
  for (WORD i = 0; i < acl.AceCount; ++i) {
    if (offset + sizeof(ACE_HEADER) > acl.AclSize) return std::nullopt;
    const auto header = read_as<ACE_HEADER>(bytes + offset);
    if (header.AceSize < sizeof(ACE_HEADER) || offset + header.AceSize > acl.AclSize) return std::nullopt;
    if (header.AceType == ACCESS_ALLOWED_ACE_TYPE || header.AceType == ACCESS_DENIED_ACE_TYPE) {
      if (header.AceSize < kAceHeaderBytes + kSidHeaderBytes) return std::nullopt;
      std::optional<Ace> ace = read_ace(bytes + offset, header.AceSize);
      if (!ace) return std::nullopt;
      aces.push_back(std::move(*ace));
    }
    offset += header.AceSize;
  }
  return aces;
}

Ace allow(const Sid& sid, ACCESS_MASK mask) { return Ace{true, 0, mask, sid}; }

struct PrivilegeName {
  const char* name;
  DWORD value;
};

// Windows numbers its privileges in this fixed order; the values are part of its ABI.
constexpr PrivilegeName kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},        {"SeAssignPrimaryTokenPrivilege", 3},
    {"SeLockMemoryPrivilege", 4},         {"SeIncreaseQuotaPrivilege", 5},
    {"SeMachineAccountPrivilege", 6},     {"SeTcbPrivilege", 7},
    {"SeSecurityPrivilege", 8},           {"SeTakeOwnershipPrivilege", 9},
    {"SeLoadDriverPrivilege", 10},        {"SeSystemProfilePrivilege", 11},
    {"SeSystemtimePrivilege", 12},        {"SeProfileSingleProcessPrivilege", 13},
    {"SeIncreaseBasePriorityPrivilege", 14}, {"SeCreatePagefilePrivilege", 15},
    {"SeCreatePermanentPrivilege", 16},   {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},           {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},             {"SeAuditPrivilege", 21},
    {"SeSystemEnvironmentPrivilege", 22}, {"SeChangeNotifyPrivilege", 23},
    {"SeRemoteShutdownPrivilege", 24},    {"SeUndockPrivilege", 25},
};

bool same_name(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

Privilege make_privilege(const char* name, bool enabled) {
  Privilege privilege;
  privilege.name = name;
  privilege.luid = *privilege_luid(name);
  privilege.enabled = enabled;
  return privilege;
}

}  // namespace

Sid Sid::world() {
  Sid sid;
  sid.authority = kWorldAuthority;
  sid.sub_authorities = {SECURITY_WORLD_RID};
  return sid;
}

Sid Sid::local_system() { return nt_sid({SECURITY_LOCAL_SYSTEM_RID}); }
Sid Sid::administrators() { return nt_sid({SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}); }
Sid Sid::users() { return nt_sid({SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}); }
Sid Sid::authenticated_users() { return nt_sid({SECURITY_AUTHENTICATED_USER_RID}); }
Sid Sid::interactive() { return nt_sid({SECURITY_INTERACTIVE_RID}); }
Sid Sid::service() { return nt_sid({SECURITY_SERVICE_RID}); }

Sid Sid::account(uint32_t rid) {
  Sid sid = nt_sid({});
  sid.sub_authorities.assign(std::begin(kMachineDomain), std::end(kMachineDomain));
  sid.sub_authorities.push_back(rid);
  return sid;
}

std::optional<Sid> Sid::from_binary(const void* binary) {
  if (!binary) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(binary);
  if (bytes[0] != SID_REVISION || bytes[1] > SID_MAX_SUB_AUTHORITIES) return std::nullopt;
  Sid sid;
  std::memcpy(sid.authority.data(), bytes + 2, sid.authority.size());
  for (uint8_t i = 0; i < bytes[1]; ++i) sid.sub_authorities.push_back(read_as<uint32_t>(bytes + kSidHeaderBytes + 4 * i));
  return sid;
}

std::vector<uint8_t> Sid::binary() const {
  std::vector<uint8_t> bytes(kSidHeaderBytes + 4 * sub_authorities.size());
  bytes[0] = SID_REVISION;
  bytes[1] = static_cast<uint8_t>(sub_authorities.size());
  std::memcpy(bytes.data() + 2, authority.data(), authority.size());
  for (size_t i = 0; i < sub_authorities.size(); ++i)
    std::memcpy(bytes.data() + kSidHeaderBytes + 4 * i, &sub_authorities[i], 4);
  return bytes;
}

std::string Sid::text() const {
  // Authorities that fit in 32 bits print in decimal, larger ones in hexadecimal, as Windows does.
  std::string out = "S-1-";
  if (authority[0] == 0 && authority[1] == 0) {
    uint32_t value = 0;
    for (size_t i = 2; i < 6; ++i) value = (value << 8) | authority[i];
    out += std::to_string(value);
  } else {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%02X%02X%02X%02X%02X%02X", authority[0], authority[1], authority[2],
                  authority[3], authority[4], authority[5]);
    out += hex;
  }
  for (uint32_t sub : sub_authorities) out += "-" + std::to_string(sub);
  return out;
}

SecurityDescriptor SecurityDescriptor::everyone_full() {
  SecurityDescriptor sd;
  sd.dacl_present = true;
  sd.dacl = {allow(Sid::world(), GENERIC_ALL)};
  return sd;
}

std::optional<SecurityDescriptor> SecurityDescriptor::from_binary(const void* descriptor) {
  if (!descriptor) return std::nullopt;
  const auto header = read_as<SECURITY_DESCRIPTOR>(static_cast<const uint8_t*>(descriptor));
  // Callers build descriptors with InitializeSecurityDescriptor, which makes absolute ones only.
  if (header.Revision != SECURITY_DESCRIPTOR_REVISION || (header.Control & SE_SELF_RELATIVE)) return std::nullopt;
  SecurityDescriptor sd;
  if (header.Owner) {
    sd.owner = Sid::from_binary(header.Owner);
    if (!sd.owner) return std::nullopt;
  }
  if (!(header.Control & SE_DACL_PRESENT) || !header.Dacl) return sd;
  std::optional<std::vector<Ace>> aces = read_acl(static_cast<const uint8_t*>(static_cast<const void*>(header.Dacl)));
  if (!aces) return std::nullopt;
  sd.dacl_present = true;
  sd.dacl = std::move(*aces);
  return sd;
}

TokenInfo TokenInfo::for_account(const Account& account, bool interactive) {
  TokenInfo token;
  token.account = &account;
  token.groups = {Sid::world()};
  token.default_owner = account.sid;
  switch (account.kind) {
    case AccountKind::system:
      token.groups.insert(token.groups.end(), {Sid::local_system(), Sid::administrators(), Sid::authenticated_users()});
      token.privileges = {make_privilege(SE_SHUTDOWN_NAME, false), make_privilege(SE_TCB_NAME, true)};
      token.default_owner = Sid::administrators();
      break;
    case AccountKind::administrator:
      token.groups.insert(token.groups.end(), {Sid::administrators(), Sid::users(), Sid::authenticated_users()});
      if (interactive) token.groups.push_back(Sid::interactive());
      token.privileges = {make_privilege(SE_SHUTDOWN_NAME, false)};
      token.default_owner = Sid::administrators();
      break;
    case AccountKind::user:
      token.groups.insert(token.groups.end(), {Sid::users(), Sid::authenticated_users()});
      if (interactive) token.groups.push_back(Sid::interactive());
      break;
  }
  return token;
}

bool TokenInfo::has_sid(const Sid& sid) const {
  if (account && account->sid == sid) return true;
  return std::find(groups.begin(), groups.end(), sid) != groups.end();
}

SecurityDescriptor TokenInfo::default_descriptor() const {
  SecurityDescriptor sd;
  sd.owner = default_owner;
  sd.dacl_present = true;
  if (account && account->kind == AccountKind::system) {
    sd.dacl = {allow(Sid::local_system(), GENERIC_ALL),
               allow(Sid::administrators(), GENERIC_READ | GENERIC_EXECUTE)};
  } else {
    sd.dacl = {allow(account ? account->sid : default_owner, GENERIC_ALL), allow(Sid::local_system(), GENERIC_ALL)};
  }
  return sd;
}

std::optional<LUID> privilege_luid(const std::string& name) {
  for (const PrivilegeName& entry : kPrivileges)
    if (same_name(name, entry.name)) return LUID{entry.value, 0};
  return std::nullopt;
}

bool token_privilege_enabled(const TokenInfo& token, const char* name) {
  if (!name) return false;
  for (const Privilege& privilege : token.privileges)
    if (same_name(privilege.name, name)) return privilege.enabled;
  return false;
}

ACCESS_MASK map_generic_rights(ACCESS_MASK desired, const GENERIC_MAPPING& mapping) {
  ACCESS_MASK mapped = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (desired & GENERIC_READ) mapped |= mapping.GenericRead;
  if (desired & GENERIC_WRITE) mapped |= mapping.GenericWrite;
  if (desired & GENERIC_EXECUTE) mapped |= mapping.GenericExecute;
  if (desired & GENERIC_ALL) mapped |= mapping.GenericAll;
  return mapped;
}

bool access_check(const SecurityDescriptor& sd, const TokenInfo& token, ACCESS_MASK desired,
                  const GENERIC_MAPPING& mapping) {
  const ACCESS_MASK wanted = map_generic_rights(desired, mapping) & ~MAXIMUM_ALLOWED;
  if (wanted == 0 || !sd.dacl_present) return true;
  ACCESS_MASK granted = 0;
  if (sd.owner && token.has_sid(*sd.owner)) granted |= READ_CONTROL | WRITE_DAC;
  // Entries are honoured in order: a denial only counts for rights not yet granted by an earlier
  // entry, which is why deny entries are placed first in canonical lists.
  for (const Ace& ace : sd.dacl) {
    const ACCESS_MASK missing = wanted & ~granted;
    if (missing == 0) break;
    if ((ace.flags & INHERIT_ONLY_ACE) || !token.has_sid(ace.sid)) continue;
    const ACCESS_MASK mask = map_generic_rights(ace.mask, mapping);
    if (!ace.allow && (mask & missing)) return false;
    if (ace.allow) granted |= mask & missing;
  }
  return (wanted & ~granted) == 0;
}

ACCESS_MASK granted_rights(const SecurityDescriptor& sd, const TokenInfo& token, ACCESS_MASK candidates,
                           const GENERIC_MAPPING& mapping) {
  const ACCESS_MASK wanted = map_generic_rights(candidates, mapping) & ~MAXIMUM_ALLOWED;
  ACCESS_MASK granted = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const ACCESS_MASK right = ACCESS_MASK{1} << bit;
    if ((wanted & right) && access_check(sd, token, right, mapping)) granted |= right;
  }
  return granted;
}

}  // namespace ambrix

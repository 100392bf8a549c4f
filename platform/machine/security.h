// The machine's model of security: identifiers, discretionary ACLs, tokens and the access check.
//
// Callers hand the API binary SIDs, ACLs and descriptors in Windows' layout; the machine turns
// them into these values when an object or key is created, and checks every open against them:
// access-denied entries are honoured in order, the owner is implicitly granted READ_CONTROL and
// WRITE_DAC, and an absent DACL grants everything.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambrix {

struct Sid {
  std::array<uint8_t, 6> authority{};
  std::vector<uint32_t> sub_authorities;

  static Sid world();                 // S-1-1-0, Everyone
  static Sid local_system();          // S-1-5-18
  static Sid administrators();        // S-1-5-32-544
  static Sid users();                 // S-1-5-32-545
  static Sid authenticated_users();   // S-1-5-11
  static Sid interactive();           // S-1-5-4
  static Sid service();               // S-1-5-6
  static Sid account(uint32_t rid);   // S-1-5-21-...-rid, an account of this machine
  // Reads a binary SID; nullopt when it is not valid.
  static std::optional<Sid> from_binary(const void* sid);

  std::vector<uint8_t> binary() const;
  std::string text() const;  // "S-1-5-18"
  bool operator==(const Sid&) const = default;
};

struct Ace {
  bool allow = true;
  uint8_t flags = 0;
  ACCESS_MASK mask = 0;
  Sid sid;

  bool operator==(const Ace&) const = default;
};

struct SecurityDescriptor {
  std::optional<Sid> owner;
  // No DACL at all grants every access; a present but empty DACL grants none.
  bool dacl_present = false;
  std::vector<Ace> dacl;

  static SecurityDescriptor everyone_full();
  // Reads an absolute descriptor in Windows' layout; nullopt when it is not valid.
  static std::optional<SecurityDescriptor> from_binary(const void* descriptor);

  bool operator==(const SecurityDescriptor&) const = default;
};

// The privileges the suite can ask for, by their names in Windows.
struct Privilege {
  std::string name;
  LUID luid{};
  bool enabled = false;
};

enum class AccountKind { system, administrator, user };

struct Account {
  std::string name;
  AccountKind kind = AccountKind::user;
  Sid sid;
  std::string password;

  bool is_admin() const { return kind != AccountKind::user; }
};

// What a process runs as: the account, its group memberships and its privileges.
struct TokenInfo {
  const Account* account = nullptr;
  std::vector<Sid> groups;
  std::vector<Privilege> privileges;
  Sid default_owner;

  static TokenInfo for_account(const Account& account, bool interactive);
  bool has_sid(const Sid& sid) const;
  // The DACL that objects created without a descriptor get.
  SecurityDescriptor default_descriptor() const;
};

// The LUID Windows assigns to a privilege name; nullopt for a name it does not know.
std::optional<LUID> privilege_luid(const std::string& name);

ACCESS_MASK map_generic_rights(ACCESS_MASK desired, const GENERIC_MAPPING& mapping);

// True when `token` may open an object protected by `sd` with `desired`. Generic rights, in
// `desired` and in the entries alike, are mapped through `mapping` first.
bool access_check(const SecurityDescriptor& sd, const TokenInfo& token, ACCESS_MASK desired,
                  const GENERIC_MAPPING& mapping);

// The subset of `candidates` that `token` may have on an object protected by `sd`: what an open
// with MAXIMUM_ALLOWED would get, e.g. for a predefined registry handle.
ACCESS_MASK granted_rights(const SecurityDescriptor& sd, const TokenInfo& token, ACCESS_MASK candidates,
                           const GENERIC_MAPPING& mapping);

// True when the token holds the privilege `name` and it is enabled.
bool token_privilege_enabled(const TokenInfo& token, const char* name);

}  // namespace ambrix

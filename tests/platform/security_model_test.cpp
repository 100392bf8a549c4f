// The machine's security model on its own: SIDs, descriptors read from Windows' layout, tokens of
// each kind of account, and the access check. No simulated thread is needed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/security.h"

namespace ambrix {
namespace {

constexpr GENERIC_MAPPING kEventMapping = {
    STANDARD_RIGHTS_READ | EVENT_QUERY_STATE,
    STANDARD_RIGHTS_WRITE | EVENT_MODIFY_STATE,
    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE,
    EVENT_ALL_ACCESS,
};

const Account kSystem{"SYSTEM", AccountKind::system, Sid::local_system(), ""};
const Account kAlice{"Alice", AccountKind::administrator, Sid::account(1003), ""};
const Account kBob{"Bob", AccountKind::user, Sid::account(1004), ""};
const Account* const kAccounts[] = {&kSystem, &kAlice, &kBob};

// Builds an absolute descriptor in Windows' layout, the way a caller of the security API would.
class DescriptorBuilder {
 public:
  DescriptorBuilder& ace(BYTE type, ACCESS_MASK mask, const Sid& sid, BYTE flags = 0) {
    const std::vector<uint8_t> sid_bytes = sid.binary();
    const ACE_HEADER header{type, flags, static_cast<WORD>(8 + sid_bytes.size())};
    append(&header, sizeof(header));
    append(&mask, sizeof(mask));
    append(sid_bytes.data(), sid_bytes.size());
    ++ace_count_;
    return *this;
  }
  DescriptorBuilder& allow(ACCESS_MASK mask, const Sid& sid) { return ace(ACCESS_ALLOWED_ACE_TYPE, mask, sid); }
  DescriptorBuilder& deny(ACCESS_MASK mask, const Sid& sid) { return ace(ACCESS_DENIED_ACE_TYPE, mask, sid); }
  DescriptorBuilder& owner(const Sid& sid) {
    owner_ = sid.binary();
    return *this;
  }

  // The descriptor, valid while the builder lives. The hooks let a test corrupt one field.
  const void* build(BYTE acl_revision = ACL_REVISION) {
    acl_.assign(sizeof(ACL), 0);
    acl_.insert(acl_.end(), aces_.begin(), aces_.end());
    ACL header{acl_revision, 0, static_cast<WORD>(acl_.size()), ace_count_, 0};
    if (acl_hook) acl_hook(header);
    std::memcpy(acl_.data(), &header, sizeof(header));
    sd_ = SECURITY_DESCRIPTOR{};
    sd_.Revision = SECURITY_DESCRIPTOR_REVISION;
    sd_.Control = SE_DACL_PRESENT;
    sd_.Dacl = reinterpret_cast<PACL>(acl_.data());
    sd_.Owner = owner_.empty() ? nullptr : owner_.data();
    if (sd_hook) sd_hook(sd_);
    return &sd_;
  }

  std::function<void(ACL&)> acl_hook;
  std::function<void(SECURITY_DESCRIPTOR&)> sd_hook;
  std::vector<uint8_t> aces_;

 private:
  void append(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    aces_.insert(aces_.end(), bytes, bytes + size);
  }

  WORD ace_count_ = 0;
  std::vector<uint8_t> acl_;
  std::vector<uint8_t> owner_;
  SECURITY_DESCRIPTOR sd_{};
};

// [deny Everyone WRITE_DAC|WRITE_OWNER, allow Everyone GENERIC_ALL]: shared objects that anyone may
// signal but nobody may take over.
SecurityDescriptor locked_open_descriptor(const Sid& owner) {
  SecurityDescriptor sd;
  sd.owner = owner;
  sd.dacl_present = true;
  sd.dacl = {Ace{false, 0, WRITE_DAC | WRITE_OWNER, Sid::world()}, Ace{true, 0, GENERIC_ALL, Sid::world()}};
  return sd;
}

TEST(SecurityModelSid, TextOfWellKnownAndAccountSids) {
  Sid big_authority;
  big_authority.authority = {1, 0, 0, 0, 0, 2};
  big_authority.sub_authorities = {7};
  const struct {
    Sid sid;
    const char* text;
  } cases[] = {
      {Sid::world(), "S-1-1-0"},
      {Sid::local_system(), "S-1-5-18"},
      {Sid::administrators(), "S-1-5-32-544"},
      {Sid::users(), "S-1-5-32-545"},
      {Sid::authenticated_users(), "S-1-5-11"},
      {Sid::interactive(), "S-1-5-4"},
      {Sid::service(), "S-1-5-6"},
      {Sid::account(1003), "S-1-5-21-1004336348-1177238915-682003330-1003"},
      {big_authority, "S-1-0x010000000002-7"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].text, cases[i].sid.text()) << "case " << i;
}

TEST(SecurityModelSid, BinaryIsWindowsLayout) {
  const std::vector<uint8_t> expected = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0};
  EXPECT_EQ(expected, Sid::administrators().binary());
}

TEST(SecurityModelSid, FromBinaryRoundTrips) {
  const Sid sids[] = {Sid::world(), Sid::local_system(), Sid::administrators(), Sid::account(1004)};
  for (size_t i = 0; i < std::size(sids); ++i) {
    const std::vector<uint8_t> bytes = sids[i].binary();
    std::optional<Sid> read = Sid::from_binary(bytes.data());
    ASSERT_TRUE(read) << "case " << i;
    EXPECT_EQ(sids[i], *read) << "case " << i;
  }
}

TEST(SecurityModelSid, FromBinaryChecksRevisionAndCount) {
  const struct {
    uint8_t revision;
    uint8_t count;
    bool valid;
  } cases[] = {{1, 0, true}, {1, 15, true}, {1, 16, false}, {0, 1, false}, {2, 1, false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<uint8_t> bytes(8 + 4 * 16, 0);
    bytes[0] = cases[i].revision;
    bytes[1] = cases[i].count;
    bytes[7] = 5;
    EXPECT_EQ(cases[i].valid, Sid::from_binary(bytes.data()).has_value()) << "case " << i;
  }
  EXPECT_FALSE(Sid::from_binary(nullptr));
}

TEST(SecurityModelDescriptor, ReadsOwnerAndEntriesInOrder) {
  DescriptorBuilder builder;
  builder.owner(Sid::account(1004))
      .deny(WRITE_DAC, Sid::users())
      .ace(ACCESS_ALLOWED_ACE_TYPE, GENERIC_READ, Sid::world(), INHERIT_ONLY_ACE)
      .allow(EVENT_MODIFY_STATE, Sid::administrators());
  std::optional<SecurityDescriptor> sd = SecurityDescriptor::from_binary(builder.build());
  ASSERT_TRUE(sd);
  EXPECT_EQ(Sid::account(1004), sd->owner);
  EXPECT_TRUE(sd->dacl_present);
  ASSERT_EQ(3u, sd->dacl.size());
  EXPECT_FALSE(sd->dacl[0].allow);
  EXPECT_EQ(static_cast<ACCESS_MASK>(WRITE_DAC), sd->dacl[0].mask);
  EXPECT_EQ(Sid::users(), sd->dacl[0].sid);
  EXPECT_TRUE(sd->dacl[1].allow);
  EXPECT_EQ(INHERIT_ONLY_ACE, sd->dacl[1].flags);
  EXPECT_EQ(static_cast<ACCESS_MASK>(GENERIC_READ), sd->dacl[1].mask);
  EXPECT_EQ(Sid::administrators(), sd->dacl[2].sid);
}

TEST(SecurityModelDescriptor, AclRevisionsTwoAndFourAreRead) {
  const BYTE revisions[] = {ACL_REVISION, ACL_REVISION_DS};
  for (BYTE revision : revisions) {
    DescriptorBuilder builder;
    builder.allow(GENERIC_ALL, Sid::world());
    std::optional<SecurityDescriptor> sd = SecurityDescriptor::from_binary(builder.build(revision));
    ASSERT_TRUE(sd) << "revision " << int(revision);
    EXPECT_EQ(1u, sd->dacl.size()) << "revision " << int(revision);
  }
}

TEST(SecurityModelDescriptor, OtherEntryTypesAreSkipped) {
  DescriptorBuilder builder;
  builder.ace(2 /* system audit */, GENERIC_ALL, Sid::world()).allow(SYNCHRONIZE, Sid::world());
  std::optional<SecurityDescriptor> sd = SecurityDescriptor::from_binary(builder.build());
  ASSERT_TRUE(sd);
  ASSERT_EQ(1u, sd->dacl.size());
  EXPECT_EQ(static_cast<ACCESS_MASK>(SYNCHRONIZE), sd->dacl[0].mask);
}

TEST(SecurityModelDescriptor, NullOrAbsentDaclMeansNoDacl) {
  const struct {
    const char* what;
    std::function<void(SECURITY_DESCRIPTOR&)> hook;
  } cases[] = {
      {"null DACL with SE_DACL_PRESENT", [](SECURITY_DESCRIPTOR& sd) { sd.Dacl = nullptr; }},
      {"DACL pointer without SE_DACL_PRESENT", [](SECURITY_DESCRIPTOR& sd) { sd.Control = 0; }},
  };
  const TokenInfo bob = TokenInfo::for_account(kBob, true);
  for (const auto& c : cases) {
    DescriptorBuilder builder;
    builder.deny(GENERIC_ALL, Sid::world());
    builder.sd_hook = c.hook;
    std::optional<SecurityDescriptor> sd = SecurityDescriptor::from_binary(builder.build());
    ASSERT_TRUE(sd) << c.what;
    EXPECT_FALSE(sd->dacl_present) << c.what;
    EXPECT_TRUE(access_check(*sd, bob, EVENT_ALL_ACCESS, kEventMapping)) << c.what;
  }
}

TEST(SecurityModelDescriptor, MalformedDescriptorsAreRejected) {
  const struct {
    const char* what;
    std::function<void(DescriptorBuilder&)> corrupt;
  } cases[] = {
      {"descriptor revision 2", [](DescriptorBuilder& b) { b.sd_hook = [](SECURITY_DESCRIPTOR& sd) { sd.Revision = 2; }; }},
      {"self-relative", [](DescriptorBuilder& b) { b.sd_hook = [](SECURITY_DESCRIPTOR& sd) { sd.Control |= SE_SELF_RELATIVE; }; }},
      {"ACL revision 1", [](DescriptorBuilder& b) { b.acl_hook = [](ACL& acl) { acl.AclRevision = 1; }; }},
      {"ACL revision 5", [](DescriptorBuilder& b) { b.acl_hook = [](ACL& acl) { acl.AclRevision = 5; }; }},
      {"ACL smaller than its header", [](DescriptorBuilder& b) { b.acl_hook = [](ACL& acl) { acl.AclSize = 4; }; }},
      {"more entries than bytes", [](DescriptorBuilder& b) { b.acl_hook = [](ACL& acl) { acl.AceCount = 3; }; }},
      {"entry larger than the ACL", [](DescriptorBuilder& b) { b.aces_[2] = 0xF0; }},
      {"entry too small for a SID", [](DescriptorBuilder& b) { b.aces_[2] = 12; }},
      {"SID longer than its entry", [](DescriptorBuilder& b) { b.aces_[9] = 6; }},
      {"SID of revision 2", [](DescriptorBuilder& b) { b.aces_[8] = 2; }},
      {"owner of revision 0", [](DescriptorBuilder& b) { b.sd_hook = [](SECURITY_DESCRIPTOR& sd) { static_cast<BYTE*>(sd.Owner)[0] = 0; }; }},
  };
  for (const auto& c : cases) {
    DescriptorBuilder builder;
    builder.owner(Sid::users()).allow(GENERIC_ALL, Sid::world()).allow(GENERIC_READ, Sid::users());
    c.corrupt(builder);
    EXPECT_FALSE(SecurityDescriptor::from_binary(builder.build())) << c.what;
  }
  EXPECT_FALSE(SecurityDescriptor::from_binary(nullptr));
}

TEST(SecurityModelToken, GroupsFollowTheAccountKind) {
  const struct {
    const Account* account;
    bool interactive;
    std::vector<Sid> groups;
  } cases[] = {
      {&kSystem, false, {Sid::world(), Sid::local_system(), Sid::administrators(), Sid::authenticated_users()}},
      {&kAlice, true,
       {Sid::world(), Sid::administrators(), Sid::users(), Sid::authenticated_users(), Sid::interactive()}},
      {&kAlice, false, {Sid::world(), Sid::administrators(), Sid::users(), Sid::authenticated_users()}},
      {&kBob, true, {Sid::world(), Sid::users(), Sid::authenticated_users(), Sid::interactive()}},
      {&kBob, false, {Sid::world(), Sid::users(), Sid::authenticated_users()}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TokenInfo token = TokenInfo::for_account(*cases[i].account, cases[i].interactive);
    EXPECT_EQ(cases[i].groups, token.groups) << "case " << i;
    EXPECT_TRUE(token.has_sid(cases[i].account->sid)) << "case " << i;
    EXPECT_EQ(cases[i].account, token.account) << "case " << i;
  }
  const TokenInfo bob = TokenInfo::for_account(kBob, true);
  EXPECT_FALSE(bob.has_sid(kAlice.sid));
  EXPECT_FALSE(bob.has_sid(Sid::administrators()));
  EXPECT_FALSE(bob.has_sid(Sid::service()));
}

TEST(SecurityModelToken, PrivilegesAndDefaultOwner) {
  const struct {
    const Account* account;
    std::vector<std::pair<std::string, bool>> privileges;
    Sid owner;
  } cases[] = {
      {&kSystem, {{"SeShutdownPrivilege", false}, {"SeTcbPrivilege", true}}, Sid::administrators()},
      {&kAlice, {{"SeShutdownPrivilege", false}}, Sid::administrators()},
      {&kBob, {}, kBob.sid},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TokenInfo token = TokenInfo::for_account(*cases[i].account, true);
    ASSERT_EQ(cases[i].privileges.size(), token.privileges.size()) << "case " << i;
    for (size_t p = 0; p < token.privileges.size(); ++p) {
      const auto& [name, enabled] = cases[i].privileges[p];
      EXPECT_EQ(name, token.privileges[p].name) << "case " << i;
      EXPECT_EQ(enabled, token.privileges[p].enabled) << "case " << i << " " << name;
      EXPECT_EQ(enabled, token_privilege_enabled(token, name.c_str())) << "case " << i << " " << name;
      EXPECT_EQ(privilege_luid(name)->LowPart, token.privileges[p].luid.LowPart) << "case " << i << " " << name;
    }
    EXPECT_EQ(cases[i].owner, token.default_owner) << "case " << i;
  }
}

TEST(SecurityModelToken, PrivilegeEnabledFollowsTheToken) {
  TokenInfo token = TokenInfo::for_account(kAlice, true);
  EXPECT_FALSE(token_privilege_enabled(token, SE_SHUTDOWN_NAME));
  token.privileges[0].enabled = true;
  EXPECT_TRUE(token_privilege_enabled(token, SE_SHUTDOWN_NAME));
  EXPECT_TRUE(token_privilege_enabled(token, "seshutdownprivilege"));
  EXPECT_FALSE(token_privilege_enabled(token, SE_TCB_NAME));
  EXPECT_FALSE(token_privilege_enabled(token, "SeNoSuchPrivilege"));
  EXPECT_FALSE(token_privilege_enabled(token, nullptr));
}

TEST(SecurityModelToken, DefaultDescriptorProtectsTheCreator) {
  // Who may do what with an object made without a descriptor, by creator.
  const struct {
    const Account* creator;
    const Account* opener;
    ACCESS_MASK desired;
    bool granted;
  } cases[] = {
      {&kBob, &kBob, EVENT_ALL_ACCESS, true},
      {&kBob, &kSystem, EVENT_ALL_ACCESS, true},
      {&kBob, &kAlice, EVENT_MODIFY_STATE, false},
      {&kBob, &kAlice, READ_CONTROL, false},
      {&kAlice, &kAlice, EVENT_ALL_ACCESS, true},
      {&kAlice, &kBob, SYNCHRONIZE, false},
      {&kSystem, &kSystem, EVENT_ALL_ACCESS, true},
      {&kSystem, &kAlice, GENERIC_READ | SYNCHRONIZE, true},
      {&kSystem, &kAlice, WRITE_DAC, true},  // Administrators own what SYSTEM makes
      {&kSystem, &kAlice, EVENT_MODIFY_STATE, false},
      {&kSystem, &kBob, SYNCHRONIZE, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SecurityDescriptor sd = TokenInfo::for_account(*cases[i].creator, true).default_descriptor();
    const TokenInfo opener = TokenInfo::for_account(*cases[i].opener, true);
    EXPECT_EQ(cases[i].granted, access_check(sd, opener, cases[i].desired, kEventMapping)) << "case " << i;
  }
}

TEST(SecurityModelToken, DefaultDescriptorContents) {
  const SecurityDescriptor bob = TokenInfo::for_account(kBob, true).default_descriptor();
  EXPECT_EQ(kBob.sid, bob.owner);
  ASSERT_EQ(2u, bob.dacl.size());
  EXPECT_EQ(kBob.sid, bob.dacl[0].sid);
  EXPECT_EQ(Sid::local_system(), bob.dacl[1].sid);
  EXPECT_EQ(static_cast<ACCESS_MASK>(GENERIC_ALL), bob.dacl[1].mask);

  const SecurityDescriptor system = TokenInfo::for_account(kSystem, false).default_descriptor();
  EXPECT_EQ(Sid::administrators(), system.owner);
  ASSERT_EQ(2u, system.dacl.size());
  EXPECT_EQ(Sid::local_system(), system.dacl[0].sid);
  EXPECT_EQ(Sid::administrators(), system.dacl[1].sid);
  EXPECT_EQ(static_cast<ACCESS_MASK>(GENERIC_READ | GENERIC_EXECUTE), system.dacl[1].mask);
}

TEST(SecurityModelPrivilege, WellKnownValues) {
  const struct {
    const char* name;
    DWORD value;
  } cases[] = {
      {SE_SHUTDOWN_NAME, 19}, {SE_TCB_NAME, 7},         {SE_DEBUG_NAME, 20},
      {SE_LOAD_DRIVER_NAME, 10}, {SE_REMOTE_SHUTDOWN_NAME, 24}, {"SeUndockPrivilege", 25},
      {"seshutdownprivilege", 19},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::optional<LUID> luid = privilege_luid(cases[i].name);
    ASSERT_TRUE(luid) << "case " << i;
    EXPECT_EQ(cases[i].value, luid->LowPart) << "case " << i;
    EXPECT_EQ(0, luid->HighPart) << "case " << i;
  }
  EXPECT_FALSE(privilege_luid("SeNoSuchPrivilege"));
  EXPECT_FALSE(privilege_luid(""));
}

TEST(SecurityModelAccess, GenericRightsMapThroughTheObjectsMapping) {
  const struct {
    ACCESS_MASK desired;
    ACCESS_MASK mapped;
  } cases[] = {
      {GENERIC_READ, READ_CONTROL | EVENT_QUERY_STATE},
      {GENERIC_WRITE, READ_CONTROL | EVENT_MODIFY_STATE},
      {GENERIC_EXECUTE, READ_CONTROL | SYNCHRONIZE},
      {GENERIC_ALL, EVENT_ALL_ACCESS},
      {GENERIC_READ | DELETE, READ_CONTROL | EVENT_QUERY_STATE | DELETE},
      {EVENT_MODIFY_STATE, EVENT_MODIFY_STATE},
      {0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].mapped, map_generic_rights(cases[i].desired, kEventMapping)) << "case " << i;
}

TEST(SecurityModelAccess, DenyTakeoverAllowEverythingElse) {
  // Every account, whoever created the object, may signal and wait on it but never open it with
  // all access: the denial of WRITE_OWNER holds even for the owner.
  const struct {
    ACCESS_MASK desired;
    bool granted;
  } rows[] = {
      {EVENT_ALL_ACCESS, false},
      {EVENT_MODIFY_STATE | SYNCHRONIZE, true},
      {GENERIC_ALL, false},
      {GENERIC_READ, true},
      {EVENT_QUERY_STATE | EVENT_MODIFY_STATE | DELETE | SYNCHRONIZE, true},
      {WRITE_OWNER, false},
      {WRITE_OWNER | EVENT_MODIFY_STATE, false},
      {0, true},
  };
  for (const Account* creator : kAccounts) {
    const SecurityDescriptor sd = locked_open_descriptor(TokenInfo::for_account(*creator, true).default_owner);
    for (const Account* opener : kAccounts) {
      const TokenInfo token = TokenInfo::for_account(*opener, true);
      for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].granted, access_check(sd, token, rows[i].desired, kEventMapping))
            << "creator " << creator->name << ", opener " << opener->name << ", row " << i;
      }
    }
  }
}

TEST(SecurityModelAccess, EntriesAreWalkedInOrder) {
  const TokenInfo bob = TokenInfo::for_account(kBob, true);
  const TokenInfo alice = TokenInfo::for_account(kAlice, true);
  const Sid& world = Sid::world();
  const struct {
    const char* what;
    std::vector<Ace> dacl;
    const TokenInfo* token;
    ACCESS_MASK desired;
    bool granted;
  } cases[] = {
      {"allow before deny keeps the grant", {{true, 0, GENERIC_ALL, world}, {false, 0, WRITE_DAC, world}}, &bob,
       WRITE_DAC, true},
      {"deny before allow wins", {{false, 0, WRITE_DAC, world}, {true, 0, GENERIC_ALL, world}}, &bob, WRITE_DAC, false},
      {"deny of another group is ignored",
       {{false, 0, GENERIC_ALL, Sid::administrators()}, {true, 0, GENERIC_ALL, world}}, &bob, EVENT_ALL_ACCESS, true},
      {"deny of a held group counts",
       {{false, 0, GENERIC_ALL, Sid::administrators()}, {true, 0, GENERIC_ALL, world}}, &alice, SYNCHRONIZE, false},
      {"grants add up across entries",
       {{true, 0, EVENT_QUERY_STATE, Sid::users()}, {true, 0, SYNCHRONIZE, world}}, &bob,
       EVENT_QUERY_STATE | SYNCHRONIZE, true},
      {"a right no entry grants is missing",
       {{true, 0, EVENT_QUERY_STATE, Sid::users()}, {true, 0, SYNCHRONIZE, world}}, &bob,
       EVENT_QUERY_STATE | EVENT_MODIFY_STATE, false},
      {"deny counts for a still missing right",
       {{true, 0, EVENT_MODIFY_STATE, world}, {false, 0, EVENT_MODIFY_STATE | EVENT_QUERY_STATE, world},
        {true, 0, EVENT_QUERY_STATE, world}},
       &bob, EVENT_MODIFY_STATE | EVENT_QUERY_STATE, false},
      {"deny of rights already granted is moot",
       {{true, 0, EVENT_MODIFY_STATE, world}, {false, 0, EVENT_MODIFY_STATE | EVENT_QUERY_STATE, world}}, &bob,
       EVENT_MODIFY_STATE, true},
      {"inherit-only allow is skipped", {{true, INHERIT_ONLY_ACE, GENERIC_ALL, world}}, &bob, SYNCHRONIZE, false},
      {"inherit-only deny is skipped",
       {{false, INHERIT_ONLY_ACE, GENERIC_ALL, world}, {true, 0, GENERIC_ALL, world}}, &bob, SYNCHRONIZE, true},
      {"allow for the user's own SID", {{true, 0, SYNCHRONIZE, kBob.sid}}, &bob, SYNCHRONIZE, true},
      {"allow for another user's SID", {{true, 0, SYNCHRONIZE, kAlice.sid}}, &bob, SYNCHRONIZE, false},
  };
  for (const auto& c : cases) {
    SecurityDescriptor sd;
    sd.dacl_present = true;
    sd.dacl = c.dacl;
    EXPECT_EQ(c.granted, access_check(sd, *c.token, c.desired, kEventMapping)) << c.what;
  }
}

TEST(SecurityModelAccess, OwnerMayAlwaysReadAndRewriteTheDacl) {
  SecurityDescriptor sd;
  sd.owner = kBob.sid;
  sd.dacl_present = true;  // and empty: nobody is granted anything
  const TokenInfo bob = TokenInfo::for_account(kBob, true);
  const TokenInfo alice = TokenInfo::for_account(kAlice, true);
  EXPECT_TRUE(access_check(sd, bob, READ_CONTROL | WRITE_DAC, kEventMapping));
  EXPECT_FALSE(access_check(sd, bob, WRITE_OWNER, kEventMapping));
  EXPECT_FALSE(access_check(sd, bob, SYNCHRONIZE, kEventMapping));
  EXPECT_FALSE(access_check(sd, alice, READ_CONTROL, kEventMapping));
  EXPECT_TRUE(access_check(sd, alice, 0, kEventMapping));

  sd.owner = Sid::administrators();  // a group the token holds also counts
  EXPECT_TRUE(access_check(sd, alice, READ_CONTROL | WRITE_DAC, kEventMapping));
}

TEST(SecurityModelAccess, GrantedRightsIsWhatMaximumAllowedWouldGet) {
  const TokenInfo bob = TokenInfo::for_account(kBob, true);
  const TokenInfo alice = TokenInfo::for_account(kAlice, true);
  const SecurityDescriptor sd = locked_open_descriptor(kBob.sid);
  EXPECT_EQ(static_cast<ACCESS_MASK>(EVENT_ALL_ACCESS & ~WRITE_OWNER),
            granted_rights(sd, bob, EVENT_ALL_ACCESS, kEventMapping));
  EXPECT_EQ(static_cast<ACCESS_MASK>(EVENT_ALL_ACCESS & ~(WRITE_DAC | WRITE_OWNER)),
            granted_rights(sd, alice, GENERIC_ALL, kEventMapping));
  EXPECT_EQ(static_cast<ACCESS_MASK>(EVENT_ALL_ACCESS), granted_rights(SecurityDescriptor{}, bob, EVENT_ALL_ACCESS,
                                                                       kEventMapping));
}

TEST(SecurityModelAccess, EveryoneFullGrantsAll) {
  for (const Account* account : kAccounts)
    EXPECT_TRUE(access_check(SecurityDescriptor::everyone_full(), TokenInfo::for_account(*account, false),
                             EVENT_ALL_ACCESS, kEventMapping))
        << account->name;
}

}  // namespace
}  // namespace ambrix

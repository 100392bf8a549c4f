// advapi32's SID, ACL and security-descriptor builders, checked through the bytes they write and
// through what the machine reads back from them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "machine/security.h"
#include "machine/api.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace {

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

constexpr GENERIC_MAPPING kEventMapping = {
    STANDARD_RIGHTS_READ | EVENT_QUERY_STATE,
    STANDARD_RIGHTS_WRITE | EVENT_MODIFY_STATE,
    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE,
    EVENT_ALL_ACCESS,
};

void in_process(const std::function<void()>& body) {
  XpMachine machine;
  ambrix::testing::ProgramOptions options;
  options.account = "Bob";
  EXPECT_EQ(0u, run_program(machine, body, options));
}

PSID allocate_sid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0 = 0, DWORD sub1 = 0) {
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&authority, count, sub0, sub1, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}

std::string sid_text(PSID sid) {
  std::optional<ambrix::Sid> read = ambrix::Sid::from_binary(sid);
  return read ? read->text() : "(invalid)";
}

TEST(Advapi32Security, AllocateAndInitializeSidBuildsWindowsSids) {
  in_process([] {
    const struct {
      SID_IDENTIFIER_AUTHORITY authority;
      BYTE count;
      DWORD subs[8];
      const char* text;
    } cases[] = {
        {SECURITY_WORLD_SID_AUTHORITY, 1, {SECURITY_WORLD_RID}, "S-1-1-0"},
        {SECURITY_NT_AUTHORITY, 1, {SECURITY_LOCAL_SYSTEM_RID}, "S-1-5-18"},
        {SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, "S-1-5-32-544"},
        {SECURITY_NT_AUTHORITY, 0, {}, "S-1-5"},
        {SECURITY_NT_AUTHORITY, 8, {1, 2, 3, 4, 5, 6, 7, 8}, "S-1-5-1-2-3-4-5-6-7-8"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      SID_IDENTIFIER_AUTHORITY authority = cases[i].authority;
      const DWORD* s = cases[i].subs;
      PSID sid = nullptr;
      SetLastError(0xdeadbeef);
      ASSERT_TRUE(AllocateAndInitializeSid(&authority, cases[i].count, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                           &sid))
          << "case " << i;
      EXPECT_EQ(cases[i].text, sid_text(sid)) << "case " << i;
      EXPECT_TRUE(IsValidSid(sid)) << "case " << i;
      EXPECT_EQ(8u + 4u * cases[i].count, GetLengthSid(sid)) << "case " << i;
      EXPECT_EQ(nullptr, FreeSid(sid)) << "case " << i;
    }
  });
}

TEST(Advapi32Security, AllocateAndInitializeSidRejectsNineSubAuthorities) {
  in_process([] {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID sid = reinterpret_cast<PSID>(0x1234);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AllocateAndInitializeSid(&authority, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  });
}

TEST(Advapi32Security, EqualSidComparesTheWholeSid) {
  in_process([] {
    PSID admins = allocate_sid(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    PSID admins_again = allocate_sid(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    PSID users = allocate_sid(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
    PSID builtin = allocate_sid(SECURITY_NT_AUTHORITY, 1, SECURITY_BUILTIN_DOMAIN_RID);
    PSID world_32 = allocate_sid(SECURITY_WORLD_SID_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    EXPECT_TRUE(EqualSid(admins, admins_again));
    EXPECT_FALSE(EqualSid(admins, users));
    EXPECT_FALSE(EqualSid(admins, builtin));
    EXPECT_FALSE(EqualSid(admins, world_32));
    for (PSID sid : {admins, admins_again, users, builtin, world_32}) FreeSid(sid);
  });
}

TEST(Advapi32Security, IsValidSidChecksRevisionAndCount) {
  in_process([] {
    const struct {
      BYTE revision;
      BYTE count;
      BOOL valid;
    } cases[] = {{1, 1, TRUE}, {1, 15, TRUE}, {1, 16, FALSE}, {2, 1, FALSE}, {0, 1, FALSE}};
    for (size_t i = 0; i < std::size(cases); ++i) {
      std::vector<BYTE> bytes(8 + 4 * 16, 0);
      bytes[0] = cases[i].revision;
      bytes[1] = cases[i].count;
      bytes[7] = 5;
      EXPECT_EQ(cases[i].valid, IsValidSid(bytes.data())) << "case " << i;
    }
    EXPECT_FALSE(IsValidSid(nullptr));
  });
}

TEST(Advapi32Security, InitializeAclChecksSizeAndRevision) {
  in_process([] {
    const struct {
      DWORD size_bytes;
      DWORD revision;
      BOOL result;
      DWORD error;
    } cases[] = {
        {sizeof(ACL), ACL_REVISION, TRUE, 0},
        {64, ACL_REVISION_DS, TRUE, 0},
        {sizeof(ACL) - 1, ACL_REVISION, FALSE, ERROR_INVALID_PARAMETER},
        {0, ACL_REVISION, FALSE, ERROR_INVALID_PARAMETER},
        {64, 1, FALSE, ERROR_INVALID_PARAMETER},
        {64, 5, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      alignas(4) BYTE buffer[64];
      std::memset(buffer, 0xCC, sizeof(buffer));
      auto* acl = reinterpret_cast<PACL>(buffer);
      SetLastError(0xdeadbeef);
      EXPECT_EQ(cases[i].result, InitializeAcl(acl, cases[i].size_bytes, cases[i].revision)) << "case " << i;
      if (!cases[i].result) {
        EXPECT_EQ(cases[i].error, GetLastError()) << "case " << i;
        continue;
      }
      EXPECT_EQ(cases[i].revision, acl->AclRevision) << "case " << i;
      EXPECT_EQ(cases[i].size_bytes, acl->AclSize) << "case " << i;
      EXPECT_EQ(0, acl->AceCount) << "case " << i;
    }
  });
}

TEST(Advapi32Security, AddAceAppendsUntilTheAclIsFull) {
  in_process([] {
    PSID world = allocate_sid(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    const DWORD ace_bytes = 8 + GetLengthSid(world);
    EXPECT_EQ(20u, ace_bytes);
    std::vector<DWORD> storage(64);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, sizeof(ACL) + 2 * ace_bytes, ACL_REVISION));

    SetLastError(0xdeadbeef);
    EXPECT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, WRITE_DAC | WRITE_OWNER, world));
    EXPECT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, world));
    EXPECT_EQ(2, acl->AceCount);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, world));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED), GetLastError());
    EXPECT_EQ(2, acl->AceCount);

    // The entries are in Windows' layout: header, mask, then the SID at SidStart.
    const auto* first = reinterpret_cast<const ACCESS_DENIED_ACE*>(storage.data() + 2);
    EXPECT_EQ(ACCESS_DENIED_ACE_TYPE, first->Header.AceType);
    EXPECT_EQ(ace_bytes, first->Header.AceSize);
    EXPECT_EQ(static_cast<ACCESS_MASK>(WRITE_DAC | WRITE_OWNER), first->Mask);
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&first->SidStart), world));
    const auto* second = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(reinterpret_cast<const BYTE*>(first) + ace_bytes);
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, second->Header.AceType);
    EXPECT_EQ(static_cast<ACCESS_MASK>(GENERIC_ALL), second->Mask);
    FreeSid(world);
  });
}

TEST(Advapi32Security, AddAceRejectsBadAclOrSid) {
  in_process([] {
    PSID world = allocate_sid(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    std::vector<DWORD> storage(16);
    auto* acl = reinterpret_cast<PACL>(storage.data());

    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, world));  // never initialised
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ACL), GetLastError());

    ASSERT_TRUE(InitializeAcl(acl, 64, ACL_REVISION));
    BYTE bad_sid[12] = {3, 1, 0, 0, 0, 0, 0, 1};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(AddAccessDeniedAce(acl, ACL_REVISION, GENERIC_ALL, bad_sid));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SID), GetLastError());
    EXPECT_EQ(0, acl->AceCount);
    FreeSid(world);
  });
}

TEST(Advapi32Security, InitializeSecurityDescriptorOnlyKnowsRevisionOne) {
  in_process([] {
    SECURITY_DESCRIPTOR sd;
    std::memset(&sd, 0xCC, sizeof(sd));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
    EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_REVISION), GetLastError());
    EXPECT_EQ(1305u, static_cast<DWORD>(ERROR_UNKNOWN_REVISION));

    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_EQ(SECURITY_DESCRIPTOR_REVISION, sd.Revision);
    EXPECT_EQ(0, sd.Control);
    EXPECT_EQ(nullptr, sd.Owner);
    EXPECT_EQ(nullptr, sd.Dacl);
    EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
  });
}

TEST(Advapi32Security, SetSecurityDescriptorDaclSetsPresenceAndPointer) {
  in_process([] {
    std::vector<DWORD> storage(16);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, 64, ACL_REVISION));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));

    const struct {
      BOOL present;
      PACL dacl;
      bool dacl_present;  // as the machine reads the result
    } cases[] = {{TRUE, acl, true}, {TRUE, nullptr, false}, {FALSE, acl, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
      SetLastError(0xdeadbeef);
      EXPECT_TRUE(SetSecurityDescriptorDacl(&sd, cases[i].present, cases[i].dacl, FALSE)) << "case " << i;
      EXPECT_EQ(cases[i].present ? SE_DACL_PRESENT : 0, sd.Control & SE_DACL_PRESENT) << "case " << i;
      std::optional<ambrix::SecurityDescriptor> read = ambrix::SecurityDescriptor::from_binary(&sd);
      ASSERT_TRUE(read) << "case " << i;
      EXPECT_EQ(cases[i].dacl_present, read->dacl_present) << "case " << i;
    }

    SECURITY_DESCRIPTOR uninitialised{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetSecurityDescriptorDacl(&uninitialised, TRUE, acl, FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_REVISION), GetLastError());
  });
}

TEST(Advapi32Security, IsValidSecurityDescriptorRejectsBrokenOnes) {
  in_process([] {
    std::vector<DWORD> storage(16);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, 64, ACL_REVISION));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    EXPECT_TRUE(IsValidSecurityDescriptor(&sd));

    acl->AclRevision = 9;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(IsValidSecurityDescriptor(&sd));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR), GetLastError());

    acl->AclRevision = ACL_REVISION;
    sd.Revision = 0;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(IsValidSecurityDescriptor(&sd));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR), GetLastError());
  });
}

// The descriptor a program builds for an event that any user may signal: the machine reads it
// back with the same meaning.
TEST(Advapi32Security, BuiltDescriptorMeansWhatTheMachineChecks) {
  in_process([] {
    PSID world = allocate_sid(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    std::vector<DWORD> storage(32);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(storage.size() * sizeof(DWORD)), ACL_REVISION));
    ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, WRITE_DAC | WRITE_OWNER, world));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, world));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));

    std::optional<ambrix::SecurityDescriptor> read = ambrix::SecurityDescriptor::from_binary(&sd);
    ASSERT_TRUE(read);
    ASSERT_EQ(2u, read->dacl.size());
    EXPECT_FALSE(read->dacl[0].allow);
    EXPECT_EQ(ambrix::Sid::world(), read->dacl[1].sid);
    const ambrix::TokenInfo& token = ambrix::current_process().token();
    EXPECT_FALSE(ambrix::access_check(*read, token, EVENT_ALL_ACCESS, kEventMapping));
    EXPECT_TRUE(ambrix::access_check(*read, token, EVENT_MODIFY_STATE | SYNCHRONIZE, kEventMapping));
    FreeSid(world);
  });
}

}  // namespace

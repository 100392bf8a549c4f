// The registry: the store as the driver sees it, and the advapi32 functions as programs of each
// kind of account see them, security included.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/api.h"
#include "machine/registry.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace {

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::RegistryStore;

constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\KitSvc";
constexpr const char* kServicePath = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KitSvc";

class Advapi32Registry : public ::testing::Test {
 protected:
  RegistryStore& store() { return machine_.registry(); }

  void run_as(const std::string& account, const std::function<void()>& body) {
    ambrix::testing::ProgramOptions options;
    options.account = account;
    EXPECT_EQ(0u, ambrix::testing::run_program(machine_, body, options)) << account;
  }

  std::string hive_of(const std::string& account) {
    const ambrix::Account* found = machine_.find_account(account);
    return "HKU\\" + (found ? found->sid.text() : std::string("?"));
  }

  bool traced(const std::string& line) { return machine_.trace().contains(line); }

  XpMachine machine_;
};

HKEY open_key(HKEY root, const char* path, REGSAM sam) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, path, 0, sam, &key)) << path;
  return key;
}

HKEY create_key(HKEY root, const char* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition))
      << path;
  return key;
}

LONG set_dword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG set_string(HKEY key, const char* name, const char* value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
}

std::vector<std::string> enum_subkeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD chars = sizeof(name);
    const LONG error = RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_NO_MORE_ITEMS, error);
      break;
    }
    EXPECT_EQ(std::strlen(name), chars);
    names.push_back(name);
  }
  return names;
}

// The driver's side: no simulated thread, no security.

TEST_F(Advapi32Registry, StandardKeysExist) {
  const std::vector<std::string> paths = {
      "HKLM\\SOFTWARE",
      "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
      "HKLM\\SYSTEM\\CurrentControlSet\\Services",
      "HKLM\\SYSTEM\\CurrentControlSet\\Control",
      "HKLM\\SOFTWARE\\Classes",
      "HKLM\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current",
      "HKEY_LOCAL_MACHINE\\system\\currentcontrolset\\services",
      "HKCR",
      "HKEY_CURRENT_CONFIG",
      "HKU\\S-1-5-18\\Software",
      hive_of("Alice") + "\\Software",
      hive_of("Bob") + "\\Software",
  };
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(store().key_exists(paths[i])) << "case " << i << ": " << paths[i];
  EXPECT_FALSE(store().key_exists("HKLM\\SOFTWARE\\Nothing"));
  EXPECT_FALSE(store().key_exists("HKXX\\SOFTWARE"));
}

TEST_F(Advapi32Registry, HivesForAccountsAddedLater) {
  const ambrix::Account& carol = machine_.add_account({"Carol", false, ""});
  store().add_user_hive(carol.sid);
  EXPECT_TRUE(store().key_exists("HKU\\" + carol.sid.text() + "\\Software"));
}

TEST_F(Advapi32Registry, DriverValuesRoundTrip) {
  ASSERT_TRUE(store().set_dword(kServicePath, "Start", 3));
  ASSERT_TRUE(store().set_string(kServicePath, "ImagePath", "C:\\kit.exe"));
  ASSERT_TRUE(store().set_string(kServicePath, "Path", "%SystemRoot%", REG_EXPAND_SZ));
  ASSERT_TRUE(store().set_binary(kServicePath, "Blob", {1, 2, 3}));
  EXPECT_EQ(3u, store().get_dword(kServicePath, "start"));
  EXPECT_EQ("C:\\kit.exe", store().get_string(kServicePath, "IMAGEPATH"));
  EXPECT_EQ("%SystemRoot%", store().get_string(kServicePath, "Path"));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), store().get_binary(kServicePath, "Blob"));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), store().get_value(kServicePath, "ImagePath")->type);
  EXPECT_EQ(11u, store().get_value(kServicePath, "ImagePath")->data.size());  // with its NUL
  EXPECT_FALSE(store().get_dword(kServicePath, "ImagePath"));  // wrong type
  EXPECT_FALSE(store().get_string(kServicePath, "Missing"));
  EXPECT_FALSE(store().get_dword("HKLM\\SOFTWARE\\Missing", "Start"));

  EXPECT_TRUE(store().delete_value(kServicePath, "START"));
  EXPECT_FALSE(store().delete_value(kServicePath, "Start"));
  EXPECT_FALSE(store().get_dword(kServicePath, "Start"));
}

TEST_F(Advapi32Registry, DriverDeletesWholeSubtrees) {
  ASSERT_TRUE(store().create_key(std::string(kServicePath) + "\\Parameters\\Deep"));
  EXPECT_TRUE(store().delete_key(kServicePath));
  EXPECT_FALSE(store().key_exists(std::string(kServicePath) + "\\Parameters"));
  EXPECT_FALSE(store().key_exists(kServicePath));
  EXPECT_TRUE(store().key_exists("HKLM\\SYSTEM\\CurrentControlSet\\Services"));
  EXPECT_FALSE(store().delete_key(kServicePath));
  EXPECT_FALSE(store().delete_key("HKLM"));
}

TEST_F(Advapi32Registry, SubkeysSortWithoutCase) {
  for (const char* name : {"b", "_x", "C", "a1", "A"}) store().create_key(std::string("HKLM\\SOFTWARE\\Sort\\") + name);
  const std::vector<std::string> expected = {"A", "a1", "b", "C", "_x"};
  EXPECT_EQ(expected, store().subkey_names("HKLM\\SOFTWARE\\Sort"));
  run_as("Bob", [&] {
    HKEY key = open_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sort", KEY_READ);
    EXPECT_EQ(expected, enum_subkeys(key));
    RegCloseKey(key);
  });
}

// Security.

TEST_F(Advapi32Registry, ServiceKeysAreWritableByAdministratorsOnly) {
  store().set_dword(kServicePath, "Start", 2);
  const struct {
    const char* account;
    REGSAM sam;
    LONG error;
  } cases[] = {
      {"Bob", KEY_READ, ERROR_SUCCESS},
      {"Bob", KEY_QUERY_VALUE, ERROR_SUCCESS},
      {"Bob", KEY_WRITE, ERROR_ACCESS_DENIED},
      {"Bob", KEY_SET_VALUE, ERROR_ACCESS_DENIED},
      {"Bob", KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {"Bob", GENERIC_WRITE, ERROR_ACCESS_DENIED},
      {"Alice", KEY_WRITE, ERROR_SUCCESS},
      {"Alice", KEY_ALL_ACCESS, ERROR_SUCCESS},
      {"", KEY_ALL_ACCESS, ERROR_SUCCESS},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    run_as(cases[i].account, [&] {
      HKEY key = reinterpret_cast<HKEY>(0x1);
      EXPECT_EQ(cases[i].error, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, cases[i].sam, &key)) << "case " << i;
      if (cases[i].error == ERROR_SUCCESS) {
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key)) << "case " << i;
      }

      DWORD disposition = 0;
      EXPECT_EQ(cases[i].error, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, cases[i].sam, nullptr,
                                                &key, &disposition))
          << "case " << i;
      if (cases[i].error == ERROR_SUCCESS) {
        EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition) << "case " << i;
        RegCloseKey(key);
      }
    });
  }
}

TEST_F(Advapi32Registry, StandardUserCannotCreateOrWriteUnderHklm) {
  run_as("Bob", [] {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\New", 0,
                                                   nullptr, 0, KEY_READ, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, set_dword(HKEY_LOCAL_MACHINE, "Value", 1));
    HKEY services = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(services, "New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
    RegCloseKey(services);
    DWORD type = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(HKEY_LOCAL_MACHINE, "Value", nullptr, &type, nullptr, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes"));
  });
  EXPECT_FALSE(store().key_exists("HKLM\\SYSTEM\\CurrentControlSet\\Services\\New"));
  EXPECT_TRUE(store().key_exists("HKLM\\SOFTWARE\\Classes"));
}

TEST_F(Advapi32Registry, HandleRightsLimitOperations) {
  store().set_dword(kServicePath, "Start", 2);
  store().create_key(std::string(kServicePath) + "\\Enum");
  run_as("Alice", [] {
    HKEY query_only = open_key(HKEY_LOCAL_MACHINE, kServiceKey, KEY_QUERY_VALUE);
    EXPECT_EQ(ERROR_ACCESS_DENIED, set_dword(query_only, "Start", 3));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(query_only, "Start"));
    char name[32];
    DWORD chars = sizeof(name);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegEnumKeyExA(query_only, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    DWORD value = 0, size = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(query_only, "Start", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(2u, value);
    RegCloseKey(query_only);

    HKEY set_only = open_key(HKEY_LOCAL_MACHINE, kServiceKey, KEY_SET_VALUE);
    EXPECT_EQ(ERROR_SUCCESS, set_dword(set_only, "Start", 3));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExA(set_only, "Start", nullptr, nullptr, nullptr, &size));
    chars = sizeof(name);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegEnumValueA(set_only, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    // Creating a subkey is judged by the key's own security, not by the handle's rights: an
    // administrator creates one through a handle that may only set values.
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(set_only, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr));
    RegCloseKey(child);
    RegCloseKey(set_only);
  });
  EXPECT_EQ(3u, store().get_dword(kServicePath, "Start"));
  EXPECT_TRUE(store().key_exists(std::string(kServicePath) + "\\Child"));
}

TEST_F(Advapi32Registry, CurrentUserIsTheCallersOwnHive) {
  const struct {
    const char* account;
    std::string hive;
  } cases[] = {{"Alice", hive_of("Alice")}, {"Bob", hive_of("Bob")}, {"", "HKU\\S-1-5-18"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    run_as(cases[i].account, [&] {
      HKEY key = create_key(HKEY_CURRENT_USER, "Software\\Kit\\Settings");
      EXPECT_EQ(ERROR_SUCCESS, set_dword(key, "Level", static_cast<DWORD>(i + 10))) << "case " << i;
      RegCloseKey(key);
    });
    EXPECT_EQ(i + 10, store().get_dword(cases[i].hive + "\\Software\\Kit\\Settings", "Level")) << "case " << i;
  }
}

TEST_F(Advapi32Registry, UsersCannotOpenAnotherUsersHive) {
  const std::string alice_software = hive_of("Alice").substr(4) + "\\Software";
  run_as("Bob", [&] {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExA(HKEY_USERS, alice_software.c_str(), 0, KEY_READ, &key));
  });
  run_as("", [&] {
    HKEY key = open_key(HKEY_USERS, alice_software.c_str(), KEY_ALL_ACCESS);
    RegCloseKey(key);
  });
}

TEST_F(Advapi32Registry, NewKeysInheritTheirParentsSecurityUnlessGivenOne) {
  run_as("Alice", [] {
    HKEY inherited = create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Private");
    RegCloseKey(inherited);

    // Everyone may do anything below HKLM\SOFTWARE\Kit\Shared.
    SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
    PSID world = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world_authority, 1, 0, 0, 0, 0, 0, 0, 0, 0, &world));
    std::vector<DWORD> storage(16);
    auto* acl = reinterpret_cast<PACL>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, 64, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, world));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    SECURITY_ATTRIBUTES sa{sizeof(sa), &sd, FALSE};
    HKEY shared = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Shared", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, &sa, &shared, nullptr));
    RegCloseKey(shared);
    FreeSid(world);
  });
  run_as("Bob", [] {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Private", 0, KEY_WRITE, &key));
    HKEY shared = open_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Shared", KEY_WRITE);
    EXPECT_EQ(ERROR_SUCCESS, set_dword(shared, "ByBob", 1));
    // A key created below it inherits the open descriptor.
    HKEY child = create_key(shared, "Child");
    RegCloseKey(child);
    RegCloseKey(shared);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Shared\\Child"));
  });
  EXPECT_EQ(1u, store().get_dword("HKLM\\SOFTWARE\\Kit\\Shared", "ByBob"));
}

// Keys.

TEST_F(Advapi32Registry, OpenFindsKeysWithoutCase) {
  store().create_key(kServicePath);
  run_as("Bob", [] {
    const struct {
      HKEY root;
      const char* path;
      LONG error;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "system\\CURRENTCONTROLSET\\services\\kitsvc", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\KitSvc\\", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, nullptr, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Missing", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\Missing\\Services", ERROR_FILE_NOT_FOUND},
        {HKEY_CLASSES_ROOT, "", ERROR_SUCCESS},
        {HKEY_CURRENT_CONFIG, "", ERROR_SUCCESS},
        {reinterpret_cast<HKEY>(0x1230), "SOFTWARE", ERROR_INVALID_HANDLE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      HKEY key = reinterpret_cast<HKEY>(0x1);
      EXPECT_EQ(cases[i].error, RegOpenKeyExA(cases[i].root, cases[i].path, 0, KEY_READ, &key)) << "case " << i;
      if (cases[i].error == ERROR_SUCCESS) {
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key)) << "case " << i;
      } else {
        EXPECT_EQ(nullptr, key) << "case " << i;
      }
    }
  });
}

TEST_F(Advapi32Registry, CreateMakesIntermediateKeysAndReportsDisposition) {
  run_as("Alice", [] {
    DWORD disposition = 0;
    HKEY key = create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product\\Settings", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    RegCloseKey(key);
    key = create_key(HKEY_LOCAL_MACHINE, "software\\VENDOR\\product\\settings", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    RegCloseKey(key);
    key = create_key(HKEY_CLASSES_ROOT, ".kit", &disposition);
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    RegCloseKey(key);
  });
  EXPECT_TRUE(store().key_exists("HKLM\\SOFTWARE\\Vendor"));
  EXPECT_TRUE(store().key_exists("HKLM\\SOFTWARE\\Vendor\\Product\\Settings"));
  EXPECT_TRUE(store().key_exists("HKLM\\SOFTWARE\\Classes\\.kit"));
  EXPECT_EQ(std::vector<std::string>{"Settings"}, store().subkey_names("HKLM\\SOFTWARE\\Vendor\\Product"));
  EXPECT_TRUE(traced("RegCreateKeyExA HKLM\\SOFTWARE\\Vendor\\Product\\Settings"));
  EXPECT_TRUE(traced("RegCreateKeyExA HKLM\\SOFTWARE\\Classes\\.kit"));
}

// "a\\a\\..." with `levels` names.
std::string nested_path(size_t levels) {
  std::string path = "a";
  for (size_t i = 1; i < levels; ++i) path += "\\a";
  return path;
}

// A tree stops 512 levels below HKLM: deeper creates fail and leave nothing behind, through the
// API and the driver alike, and a tree at the limit is walked and deleted like any other.
TEST_F(Advapi32Registry, KeysNestAtMost512LevelsDeep) {
  run_as("Alice", [] {
    HKEY key = nullptr;
    // SOFTWARE is one level down already.
    const std::string deepest = "SOFTWARE\\" + nested_path(ambrix::kMaxRegistryKeyDepth - 1);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(HKEY_LOCAL_MACHINE, (deepest + "\\b").c_str(), 0, nullptr, 0,
                                                       KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    HKEY software = open_key(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_ALL_ACCESS);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(software, "a", 0, KEY_READ, &key));
    RegCloseKey(create_key(HKEY_LOCAL_MACHINE, deepest.c_str()));
    HKEY last = open_key(HKEY_LOCAL_MACHINE, deepest.c_str(), KEY_ALL_ACCESS);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(last, "b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, set_dword(last, "Level", 512));
    RegCloseKey(last);
    RegCloseKey(software);
  });
  const std::string deepest = "HKLM\\SOFTWARE\\" + nested_path(ambrix::kMaxRegistryKeyDepth - 1);
  EXPECT_EQ(std::optional<DWORD>(512), store().get_dword(deepest, "Level"));
  EXPECT_FALSE(store().create_key(deepest + "\\b"));
  EXPECT_FALSE(store().set_dword(deepest + "\\b\\c", "Level", 514));
  EXPECT_FALSE(store().key_exists(deepest + "\\b"));
  EXPECT_TRUE(store().delete_key("HKLM\\SOFTWARE\\a"));
  EXPECT_FALSE(store().key_exists("HKLM\\SOFTWARE\\a"));
}

TEST_F(Advapi32Registry, DeleteKeyRefusesKeysWithSubkeys) {
  store().create_key(std::string(kServicePath) + "\\Parameters");
  run_as("Alice", [] {
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServiceKey));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\kitsvc\\parameters"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\KitSvc\\Parameters"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServiceKey));
  });
  EXPECT_FALSE(store().key_exists(kServicePath));
  EXPECT_TRUE(traced("RegDeleteKeyA HKLM\\SYSTEM\\CurrentControlSet\\Services\\KitSvc\\Parameters"));
  EXPECT_TRUE(traced("RegDeleteKeyA HKLM\\SYSTEM\\CurrentControlSet\\Services\\KitSvc"));
}

TEST_F(Advapi32Registry, HandleToADeletedKeyReportsIt) {
  store().set_dword(kServicePath, "Start", 2);
  run_as("Alice", [] {
    HKEY key = open_key(HKEY_LOCAL_MACHINE, kServiceKey, KEY_ALL_ACCESS);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServiceKey));
    DWORD size = 0;
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExA(key, "Start", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_KEY_DELETED, set_dword(key, "Start", 3));
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    // The name is free again: a new key of that name is a different key.
    HKEY again = create_key(HKEY_LOCAL_MACHINE, kServiceKey);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(again, "Start", nullptr, nullptr, nullptr, &size));
    RegCloseKey(again);
  });
}

TEST_F(Advapi32Registry, CloseKeyChecksTheHandle) {
  run_as("Bob", [] {
    HKEY key = open_key(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(static_cast<HKEY>(event)));
    EXPECT_TRUE(CloseHandle(event));
  });
}

// Values.

TEST_F(Advapi32Registry, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    DWORD type;
    std::vector<BYTE> data;
  };
  const std::vector<Case> cases = {
      {REG_DWORD, {1, 0, 0, 0}},
      {REG_SZ, {'a', 'b', 'c', 0}},
      {REG_EXPAND_SZ, {'%', 'X', '%', 0}},
      {REG_BINARY, {0xde, 0xad, 0xbe, 0xef, 0x00}},
      {REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
      {REG_NONE, {}},
  };
  run_as("Alice", [&] {
    HKEY key = create_key(HKEY_LOCAL_MACHINE, kServiceKey);
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string name = "Value" + std::to_string(i);
      const Case& c = cases[i];
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name.c_str(), 0, c.type, c.data.data(),
                                              static_cast<DWORD>(c.data.size())))
          << "case " << i;
      DWORD type = 0xdead, size = 0xdead;
      EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size)) << "case " << i;
      EXPECT_EQ(c.type, type) << "case " << i;
      EXPECT_EQ(c.data.size(), size) << "case " << i;

      std::vector<BYTE> buffer(16, 0xCC);
      size = static_cast<DWORD>(buffer.size());
      EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.data(), &size))
          << "case " << i;
      EXPECT_EQ(c.data.size(), size) << "case " << i;
      EXPECT_EQ(c.data, std::vector<BYTE>(buffer.begin(), buffer.begin() + size)) << "case " << i;
      if (c.data.empty()) continue;

      size = static_cast<DWORD>(c.data.size() - 1);
      type = 0;
      EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.data(), &size))
          << "case " << i;
      EXPECT_EQ(c.data.size(), size) << "case " << i;
      EXPECT_EQ(c.type, type) << "case " << i;
    }
    RegCloseKey(key);
  });
  const std::optional<ambrix::RegistryValue> multi = store().get_value(kServicePath, "Value4");
  ASSERT_TRUE(multi);
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), multi->type);
}

TEST_F(Advapi32Registry, StringStoredWithoutTerminatorGetsOneWhenThereIsRoom) {
  run_as("Alice", [] {
    HKEY key = create_key(HKEY_LOCAL_MACHINE, kServiceKey);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3));
    const struct {
      DWORD buffer_size;
      LONG error;
      const char* text;  // what the buffer holds
    } cases[] = {{8, ERROR_SUCCESS, "abc"}, {3, ERROR_SUCCESS, "abcxxxx"}, {2, ERROR_MORE_DATA, "xxxxxxx"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
      char buffer[8] = "xxxxxxx";
      DWORD size = cases[i].buffer_size;
      EXPECT_EQ(cases[i].error, RegQueryValueExA(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size))
          << "case " << i;
      EXPECT_EQ(3u, size) << "case " << i;
      EXPECT_STREQ(cases[i].text, buffer) << "case " << i;
    }
    RegCloseKey(key);
  });
}

TEST_F(Advapi32Registry, NullOrEmptyNameIsTheDefaultValue) {
  run_as("Alice", [] {
    HKEY key = create_key(HKEY_LOCAL_MACHINE, kServiceKey);
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, set_string(key, nullptr, "default"));
    char buffer[16];
    size = sizeof(buffer);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
    EXPECT_STREQ("default", buffer);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, ""));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
  });
}

TEST_F(Advapi32Registry, ValueNamesIgnoreCaseAndKeepTheFirstSpelling) {
  run_as("Alice", [] {
    HKEY key = create_key(HKEY_LOCAL_MACHINE, kServiceKey);
    EXPECT_EQ(ERROR_SUCCESS, set_dword(key, "EjectMode", 1));
    EXPECT_EQ(ERROR_SUCCESS, set_dword(key, "EJECTMODE", 2));
    DWORD value = 0, size = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "ejectmode", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(2u, value);
    char name[32];
    DWORD chars = sizeof(name);
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("EjectMode", name);
    chars = sizeof(name);
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
  });
}

TEST_F(Advapi32Registry, DeleteValue) {
  store().set_dword(kServicePath, "Start", 2);
  run_as("Alice", [] {
    HKEY key = open_key(HKEY_LOCAL_MACHINE, kServiceKey, KEY_SET_VALUE);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "START"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "Start"));
    RegCloseKey(key);
  });
  EXPECT_FALSE(store().get_value(kServicePath, "Start"));
  EXPECT_TRUE(traced("RegDeleteValueA " + std::string(kServicePath) + " START"));
}

TEST_F(Advapi32Registry, EnumValuesInTheOrderTheyWereSet) {
  run_as("Alice", [] {
    HKEY key = create_key(HKEY_LOCAL_MACHINE, kServiceKey);
    set_dword(key, "Zeta", 1);
    set_string(key, "Alpha", "text");
    set_dword(key, "Mid", 3);
    const struct {
      const char* name;
      DWORD type;
      DWORD size;
    } expected[] = {{"Zeta", REG_DWORD, 4}, {"Alpha", REG_SZ, 5}, {"Mid", REG_DWORD, 4}};
    for (DWORD i = 0; i < std::size(expected); ++i) {
      char name[32];
      DWORD chars = sizeof(name), type = 0, size = 0;
      BYTE data[16];
      size = sizeof(data);
      EXPECT_EQ(ERROR_SUCCESS, RegEnumValueA(key, i, name, &chars, nullptr, &type, data, &size)) << "case " << i;
      EXPECT_STREQ(expected[i].name, name) << "case " << i;
      EXPECT_EQ(std::strlen(expected[i].name), chars) << "case " << i;
      EXPECT_EQ(expected[i].type, type) << "case " << i;
      EXPECT_EQ(expected[i].size, size) << "case " << i;
    }
    char name[4];
    DWORD chars = sizeof(name);
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    chars = 32;
    char long_name[32];
    BYTE small[2];
    DWORD size = sizeof(small);
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 1, long_name, &chars, nullptr, nullptr, small, &size));
    EXPECT_EQ(5u, size);
    chars = 32;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 3, long_name, &chars, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
  });
}

TEST_F(Advapi32Registry, EnumKeysReportsShortBuffers) {
  store().create_key(std::string(kServicePath) + "\\Parameters");
  store().create_key(std::string(kServicePath) + "\\Enum");
  run_as("Bob", [] {
    HKEY key = open_key(HKEY_LOCAL_MACHINE, kServiceKey, KEY_READ);
    const struct {
      DWORD index;
      DWORD chars;
      LONG error;
      const char* name;
    } cases[] = {
        {0, 32, ERROR_SUCCESS, "Enum"},
        {1, 32, ERROR_SUCCESS, "Parameters"},
        {1, 11, ERROR_SUCCESS, "Parameters"},
        {1, 10, ERROR_MORE_DATA, nullptr},
        {2, 32, ERROR_NO_MORE_ITEMS, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      char name[32] = "";
      DWORD chars = cases[i].chars;
      EXPECT_EQ(cases[i].error, RegEnumKeyExA(key, cases[i].index, name, &chars, nullptr, nullptr, nullptr, nullptr))
          << "case " << i;
      if (cases[i].name) {
        EXPECT_STREQ(cases[i].name, name) << "case " << i;
        EXPECT_EQ(std::strlen(cases[i].name), chars) << "case " << i;
      }
    }
    RegCloseKey(key);
  });
}

TEST_F(Advapi32Registry, WritesAreTraced) {
  run_as("Alice", [] {
    HKEY key = create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\KitSvc\\Parameter");
    set_dword(key, "EjectAndSleepMode", 1);
    set_string(key, "Label", "Dock");
    const BYTE blob[] = {0x0a, 0xff};
    RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof(blob));
    RegCloseKey(key);
  });
  const std::string key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KitSvc\\Parameter";
  EXPECT_TRUE(traced("RegSetValueExA " + key + " EjectAndSleepMode dword 1")) << machine_.trace().text();
  EXPECT_TRUE(traced("RegSetValueExA " + key + " Label sz \"Dock\""));
  EXPECT_TRUE(traced("RegSetValueExA " + key + " Blob binary 0aff"));
}

}  // namespace

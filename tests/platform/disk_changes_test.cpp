// Disk changes: what one machine changed in HKLM and on drive C: since a snapshot, carried over to
// a second machine that started the same, leaves both disks alike.
#include "machine/disk_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/filesystem.h"
#include "machine/machine.h"
#include "machine/registry.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;

constexpr const char* kKit = "HKLM\\SOFTWARE\\Kit";

RegistryKeyPtr hklm_key(Machine& machine, const char* below_hklm) {
  return machine.registry().find(machine.registry().local_machine(), below_hklm);
}

SecurityDescriptor users_may_not_write() {
  SecurityDescriptor sd;
  sd.owner = Sid::users();
  sd.dacl_present = true;
  sd.dacl = {Ace{false, 0, KEY_SET_VALUE, Sid::users()}, Ace{true, 0, KEY_ALL_ACCESS, Sid::world()}};
  return sd;
}

DWORD attributes_of(Machine& machine, const char* path) {
  FileNodePtr node = machine.files().lookup(path).node;
  return node ? node->attributes : INVALID_FILE_ATTRIBUTES;
}

void no_state(Machine&) {}

struct Case {
  const char* what;
  void (*prepare)(Machine&);  // the starting state, made on both machines
  void (*change)(Machine&);   // made on the first machine after its snapshot
  bool (*holds)(Machine&);    // whether a machine shows the change
  const char* described;      // a line that describe() holds
};

const Case kCases[] = {
    {"a new key with its own security and values", no_state,
     [](Machine& m) {
       m.registry().set_dword("HKLM\\SOFTWARE\\Kit\\Settings", "Level", 3);
       m.registry().set_string("HKLM\\SOFTWARE\\Kit\\Settings", "", "default");
       hklm_key(m, "SOFTWARE\\Kit\\Settings")->security = users_may_not_write();
     },
     [](Machine& m) {
       RegistryKeyPtr key = hklm_key(m, "SOFTWARE\\Kit\\Settings");
       return key && key->security == users_may_not_write() &&
              m.registry().get_dword("HKLM\\SOFTWARE\\Kit\\Settings", "Level") == 3u &&
              m.registry().get_string("HKLM\\SOFTWARE\\Kit\\Settings", "") == "default";
     },
     "key created HKLM\\SOFTWARE\\Kit\\Settings"},
    {"a value set anew, with another type", [](Machine& m) { m.registry().set_dword(kKit, "Level", 1); },
     [](Machine& m) { m.registry().set_string(kKit, "Level", "two"); },
     [](Machine& m) { return m.registry().get_string(kKit, "Level") == "two"; },
     "value set HKLM\\SOFTWARE\\Kit \"Level\""},
    {"a value removed",
     [](Machine& m) {
       m.registry().set_string(kKit, "Old", "x");
       m.registry().set_dword(kKit, "Kept", 1);
     },
     [](Machine& m) { m.registry().delete_value(kKit, "old"); },
     [](Machine& m) { return !m.registry().get_value(kKit, "Old") && m.registry().get_dword(kKit, "Kept") == 1u; },
     "value removed HKLM\\SOFTWARE\\Kit \"Old\""},
    {"a key's security changed", [](Machine& m) { m.registry().create_key(kKit); },
     [](Machine& m) { hklm_key(m, "SOFTWARE\\Kit")->security = users_may_not_write(); },
     [](Machine& m) { return hklm_key(m, "SOFTWARE\\Kit")->security == users_may_not_write(); },
     "key security changed HKLM\\SOFTWARE\\Kit"},
    {"a subtree of keys deleted",
     [](Machine& m) {
       m.registry().set_dword("HKLM\\SOFTWARE\\Gone\\Sub\\Leaf", "Value", 1);
       m.registry().create_key("HKLM\\SOFTWARE\\Gone\\Other");
       m.registry().create_key("HKLM\\SOFTWARE\\Gone Too");
     },
     [](Machine& m) { m.registry().delete_key("HKLM\\SOFTWARE\\Gone"); },
     [](Machine& m) {
       return !m.registry().key_exists("HKLM\\SOFTWARE\\Gone") && m.registry().key_exists("HKLM\\SOFTWARE\\Gone Too");
     },
     "key deleted HKLM\\SOFTWARE\\Gone\n"},
    {"a new folder with a hidden file in it", no_state,
     [](Machine& m) {
       m.files().write_file("C:\\Program Files\\Kit\\bin\\kit.dat", std::string("MZ\0data", 7));
       m.files().lookup("C:\\Program Files\\Kit\\bin\\kit.dat").node->attributes =
           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
       m.files().lookup("C:\\Program Files\\Kit").node->attributes |= FILE_ATTRIBUTE_SYSTEM;
     },
     [](Machine& m) {
       return m.files().read_file("C:\\Program Files\\Kit\\bin\\kit.dat") == std::string("MZ\0data", 7) &&
              attributes_of(m, "C:\\Program Files\\Kit\\bin\\kit.dat") ==
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY) &&
              attributes_of(m, "C:\\Program Files\\Kit") == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM);
     },
     "folder created C:\\Program Files\\Kit\\bin\n"},
    {"a file rewritten", [](Machine& m) { m.files().write_file("C:\\WINDOWS\\kit.ini", "[old]"); },
     [](Machine& m) { m.files().write_file("C:\\WINDOWS\\KIT.INI", "[new]"); },
     [](Machine& m) { return m.files().read_file("C:\\WINDOWS\\kit.ini") == "[new]"; },
     "file written C:\\WINDOWS\\kit.ini (5 bytes, attributes 0x20)"},
    {"a file's attributes changed", [](Machine& m) { m.files().write_file("C:\\WINDOWS\\kit.cfg", "[same]"); },
     [](Machine& m) { m.files().lookup("C:\\WINDOWS\\kit.cfg").node->attributes = FILE_ATTRIBUTE_READONLY; },
     [](Machine& m) { return attributes_of(m, "C:\\WINDOWS\\kit.cfg") == FILE_ATTRIBUTE_READONLY; },
     "file written C:\\WINDOWS\\kit.cfg (6 bytes, attributes 0x1)"},
    {"a folder's attributes changed", [](Machine& m) { m.files().create_directories("C:\\Shared"); },
     [](Machine& m) { m.files().lookup("C:\\Shared").node->attributes |= FILE_ATTRIBUTE_HIDDEN; },
     [](Machine& m) { return attributes_of(m, "C:\\Shared") == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN); },
     "folder attributes 0x12 C:\\Shared"},
    {"a file deleted",
     [](Machine& m) {
       m.files().write_file("C:\\Temp\\a.tmp", "a");
       m.files().write_file("C:\\Temp\\b.tmp", "b");
     },
     [](Machine& m) { m.files().remove("C:\\Temp\\a.tmp"); },
     [](Machine& m) { return !m.files().exists("C:\\Temp\\a.tmp") && m.files().exists("C:\\Temp\\b.tmp"); },
     "removed C:\\Temp\\a.tmp"},
    {"a tree of folders deleted", [](Machine& m) { m.files().write_file("C:\\Old\\sub\\f.txt", "f"); },
     [](Machine& m) {
       m.files().remove("C:\\Old\\sub\\f.txt");
       m.files().remove("C:\\Old\\sub");
       m.files().remove("C:\\Old");
     },
     [](Machine& m) { return !m.files().exists("C:\\Old"); }, "removed C:\\Old\n"},
    {"a file that became a folder", [](Machine& m) { m.files().write_file("C:\\Swap", "file"); },
     [](Machine& m) {
       m.files().remove("C:\\Swap");
       m.files().write_file("C:\\Swap\\in.txt", "in");
     },
     [](Machine& m) { return m.files().read_file("C:\\Swap\\in.txt") == "in"; }, "folder created C:\\Swap\n"},
    {"a program's own writes", no_state,
     [](Machine& m) {
       run_program(m, [] {
         HKEY key = nullptr;
         ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kit\\Run", 0, nullptr, 0,
                                                  KEY_ALL_ACCESS, nullptr, &key, nullptr));
         const DWORD one = 1;
         EXPECT_EQ(ERROR_SUCCESS,
                   RegSetValueExA(key, "Once", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one));
         RegCloseKey(key);
         ASSERT_TRUE(CreateDirectoryA("C:\\Kit", nullptr));
         HANDLE file =
             CreateFileA("C:\\Kit\\log.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
         ASSERT_NE(INVALID_HANDLE_VALUE, file);
         DWORD written = 0;
         EXPECT_TRUE(WriteFile(file, "ran", 3, &written, nullptr));
         CloseHandle(file);
       });
     },
     [](Machine& m) {
       return m.registry().get_dword("HKLM\\SOFTWARE\\Kit\\Run", "Once") == 1u &&
              m.files().read_file("C:\\Kit\\log.txt") == "ran" &&
              attributes_of(m, "C:\\Kit\\log.txt") == (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
     },
     "key created HKLM\\SOFTWARE\\Kit\\Run"},
};

// Two machines in the same starting state; the first one changes after its snapshot.
struct Pair {
  XpMachine first;
  XpMachine second;
  DiskChanges changes;

  explicit Pair(const std::vector<const Case*>& cases) {
    for (const Case* c : cases) {
      c->prepare(first);
      c->prepare(second);
    }
    const DiskSnapshot before = DiskSnapshot::take(first);
    for (const Case* c : cases) c->change(first);
    changes = changes_since(before, first);
  }

  // What still differs between the two disks; empty when they are alike.
  std::string difference() { return changes_since(DiskSnapshot::take(first), second).describe(); }
};

TEST(DiskChangesTest, EachChangeCarriesOverToAMachineThatStartedTheSame) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Pair pair({&c});
    ASSERT_TRUE(c.holds(pair.first));
    EXPECT_FALSE(c.holds(pair.second));
    EXPECT_NE(std::string::npos, pair.changes.describe().find(c.described)) << pair.changes.describe();
    apply(pair.second, pair.changes);
    EXPECT_TRUE(c.holds(pair.second)) << pair.changes.describe();
    EXPECT_EQ("", pair.difference());
  }
}

TEST(DiskChangesTest, AllChangesTogetherCarryOverInOneGo) {
  std::vector<const Case*> cases;
  for (const Case& c : kCases) cases.push_back(&c);
  Pair pair(cases);
  apply(pair.second, pair.changes);
  for (const Case* c : cases) EXPECT_TRUE(c->holds(pair.second)) << c->what;
  EXPECT_EQ("", pair.difference());
}

TEST(DiskChangesTest, NothingChangedWhenTheDiskEndsAsItBegan) {
  const Case cases[] = {
      {"nothing done", no_state, no_state, nullptr, nullptr},
      {"a value set and removed again", no_state,
       [](Machine& m) {
         m.registry().set_dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "Brief", 1);
         m.registry().delete_value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "Brief");
       },
       nullptr, nullptr},
      {"a file rewritten with the same bytes later", [](Machine& m) { m.files().write_file("C:\\same.txt", "same"); },
       [](Machine& m) {
         m.run_for(60'000);
         m.files().write_file("C:\\SAME.TXT", "same");
       },
       nullptr, nullptr},
      {"a folder made and removed", no_state,
       [](Machine& m) {
         m.files().create_directories("C:\\Brief");
         m.files().remove("C:\\Brief");
       },
       nullptr, nullptr},
      {"changes elsewhere than HKLM", no_state,
       [](Machine& m) { m.registry().set_dword("HKU\\" + Sid::local_system().text() + "\\Software\\Kit", "Seen", 1); },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair({&c});
    EXPECT_TRUE(pair.changes.empty()) << pair.changes.describe();
    EXPECT_EQ("", pair.changes.describe());
  }
}

}  // namespace
}  // namespace ambrix

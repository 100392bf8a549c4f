// RegistryStore: the machine's registry hives, with key security.
//
// Two real hives exist: HKEY_LOCAL_MACHINE and HKEY_USERS, whose children are one hive per
// account, named by the account's SID. The other predefined keys are views into these
// (HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes, HKEY_CURRENT_CONFIG the current hardware profile,
// HKEY_CURRENT_USER the caller's own hive). Key and value names compare without case and keep the
// case they were created with; subkeys enumerate in that case-insensitive order, values in the
// order they were first set.
//
// Every key carries a security descriptor, copied from its parent when it is created without one.
// The advapi32 registry functions check it for the calling token; the driver-side functions here
// (set_dword, get_string, delete_key, ...) bypass security and need no simulated thread, so that
// tests and the runner can prepare and inspect the registry. Driver paths are written as in
// Windows: "HKLM\\SYSTEM\\CurrentControlSet\\Services\\X" or "HKEY_LOCAL_MACHINE\\...".
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/object.h"
#include "machine/security.h"

namespace ambrix {

class Machine;

// Orders names as the registry compares them: byte by byte after upper-casing ASCII letters.
struct RegistryNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

bool registry_names_equal(const std::string& a, const std::string& b);

// Windows keeps a registry tree at most 512 levels deep below its hive's root; a create that would
// go deeper fails. Walking a tree (deleting, naming, exporting a key) may then recurse freely.
constexpr size_t kMaxRegistryKeyDepth = 512;

// The names of a backslash-separated key path; empty parts (a trailing backslash) are dropped.
std::vector<std::string> split_registry_path(const std::string& path);

struct RegistryValue {
  std::string name;  // empty for the key's default value
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

// One key. Handles keep a deleted key alive so that they can report it as deleted.
struct RegistryKey {
  std::string name;
  RegistryKey* parent = nullptr;  // null for a hive root and for a deleted key
  size_t depth = 0;               // levels below HKLM or HKEY_USERS
  SecurityDescriptor security;
  bool deleted = false;
  std::map<std::string, std::shared_ptr<RegistryKey>, RegistryNameLess> subkeys;
  std::vector<RegistryValue> values;

  std::shared_ptr<RegistryKey> find_subkey(const std::string& subkey_name) const;
  const RegistryValue* find_value(const std::string& value_name) const;
  void set_value(const std::string& value_name, DWORD type, std::vector<uint8_t> data);
  bool remove_value(const std::string& value_name);
  // The key's full name for traces: "HKLM\\SOFTWARE\\Classes".
  std::string path() const;
};

using RegistryKeyPtr = std::shared_ptr<RegistryKey>;

// The kernel object behind an opened key handle.
class KeyObject : public KernelObject {
 public:
  explicit KeyObject(RegistryKeyPtr key) : key_(std::move(key)) {}

  ObjectKind kind() const override { return ObjectKind::key; }
  const char* kind_name() const override { return "Key"; }
  GENERIC_MAPPING generic_mapping() const override { return mapping(); }
  static GENERIC_MAPPING mapping();

  const RegistryKeyPtr& key() const { return key_; }

 private:
  RegistryKeyPtr key_;
};

class RegistryStore {
 public:
  explicit RegistryStore(Machine& machine);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const RegistryKeyPtr& local_machine() const { return local_machine_; }
  const RegistryKeyPtr& users() const { return users_; }
  RegistryKeyPtr classes_root() const;
  RegistryKeyPtr current_config() const;
  // HKEY_USERS\<sid>, with its Software key; created on first use.
  void add_user_hive(const Sid& sid);
  RegistryKeyPtr user_hive(const Sid& sid);

  // The key at `sub_path` below `from` (empty: `from` itself); null when any part is missing.
  RegistryKeyPtr find(const RegistryKeyPtr& from, const std::string& sub_path) const;
  // Null when `parent` is kMaxRegistryKeyDepth levels deep already.
  RegistryKeyPtr create_subkey(RegistryKey& parent, const std::string& name, SecurityDescriptor security);
  // Unlinks `key` and everything below it and marks them deleted.
  void remove_key(RegistryKey& key);

  // Driver-side access. Writes create missing keys; they return false for an unknown root and for
  // a key deeper than kMaxRegistryKeyDepth.
  bool create_key(const std::string& path);
  bool key_exists(const std::string& path) const;
  bool set_value(const std::string& path, const std::string& name, DWORD type, std::vector<uint8_t> data);
  bool set_dword(const std::string& path, const std::string& name, DWORD value);
  bool set_string(const std::string& path, const std::string& name, const std::string& value,
                  DWORD type = REG_SZ);
  bool set_binary(const std::string& path, const std::string& name, const std::vector<uint8_t>& data);
  std::optional<RegistryValue> get_value(const std::string& path, const std::string& name) const;
  // nullopt also when the value has another type (a REG_EXPAND_SZ reads as a string).
  std::optional<DWORD> get_dword(const std::string& path, const std::string& name) const;
  std::optional<std::string> get_string(const std::string& path, const std::string& name) const;
  std::optional<std::vector<uint8_t>> get_binary(const std::string& path, const std::string& name) const;
  bool delete_value(const std::string& path, const std::string& name);
  // Deletes the key and its whole subtree; hive roots cannot be deleted.
  bool delete_key(const std::string& path);
  std::vector<std::string> subkey_names(const std::string& path) const;

 private:
  // The key a driver path names, creating missing keys when `create` holds.
  RegistryKeyPtr resolve(const std::string& path, bool create);
  RegistryKeyPtr resolve(const std::string& path) const;
  RegistryKeyPtr create_path(const RegistryKeyPtr& from, const std::string& sub_path);

  Machine& machine_;
  RegistryKeyPtr local_machine_;
  RegistryKeyPtr users_;
};

}  // namespace ambrix

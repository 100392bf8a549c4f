#include "machine/registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "machine/machine.h"

namespace ambrix {

namespace {

constexpr const char* kClassesPath = "SOFTWARE\\Classes";
constexpr const char* kCurrentConfigPath = "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";

constexpr const char* kStandardMachineKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    "SYSTEM\\CurrentControlSet\\Services",
    "SYSTEM\\CurrentControlSet\\Control",
    kClassesPath,
    kCurrentConfigPath,
};

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

Ace allow(const Sid& sid, ACCESS_MASK mask) { return Ace{true, 0, mask, sid}; }

// HKLM, HKEY_USERS and everything below them that is not a user's own hive.
SecurityDescriptor machine_hive_security() {
  SecurityDescriptor sd;
  sd.owner = Sid::administrators();
  sd.dacl_present = true;
  sd.dacl = {allow(Sid::administrators(), GENERIC_ALL), allow(Sid::local_system(), GENERIC_ALL),
             allow(Sid::world(), KEY_READ), allow(Sid::users(), KEY_READ)};
  return sd;
}

SecurityDescriptor user_hive_security(const Sid& user) {
  SecurityDescriptor sd;
  sd.owner = user;
  sd.dacl_present = true;
  sd.dacl = {allow(user, GENERIC_ALL), allow(Sid::administrators(), GENERIC_ALL),
             allow(Sid::local_system(), GENERIC_ALL)};
  return sd;
}

RegistryKeyPtr make_root(const std::string& name) {
  auto root = std::make_shared<RegistryKey>();
  root->name = name;
  root->security = machine_hive_security();
  return root;
}

std::vector<uint8_t> string_bytes(const std::string& value) {
  std::vector<uint8_t> bytes(value.begin(), value.end());
  bytes.push_back(0);
  return bytes;
}

void mark_deleted(RegistryKey& key) {
  key.deleted = true;
  key.parent = nullptr;
  for (auto& [name, child] : key.subkeys) mark_deleted(*child);
  key.subkeys.clear();
}

}  // namespace

std::vector<std::string> split_registry_path(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool RegistryNameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return static_cast<unsigned char>(upper(x)) <
                                                                  static_cast<unsigned char>(upper(y)); });
}

bool registry_names_equal(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::shared_ptr<RegistryKey> RegistryKey::find_subkey(const std::string& subkey_name) const {
  auto it = subkeys.find(subkey_name);
  return it == subkeys.end() ? nullptr : it->second;
}

const RegistryValue* RegistryKey::find_value(const std::string& value_name) const {
  for (const RegistryValue& value : values)
    if (registry_names_equal(value.name, value_name)) return &value;
  return nullptr;
}

void RegistryKey::set_value(const std::string& value_name, DWORD type, std::vector<uint8_t> data) {
  for (RegistryValue& value : values) {
    if (!registry_names_equal(value.name, value_name)) continue;
    value.type = type;
    value.data = std::move(data);
    return;
  }
  values.push_back(RegistryValue{value_name, type, std::move(data)});
}

bool RegistryKey::remove_value(const std::string& value_name) {
  return std::erase_if(values, [&](const RegistryValue& value) { return registry_names_equal(value.name, value_name); }) > 0;
}

std::string RegistryKey::path() const {
  return parent ? parent->path() + "\\" + name : name;
}

GENERIC_MAPPING KeyObject::mapping() { return {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS}; }

RegistryStore::RegistryStore(Machine& machine)
    : machine_(machine), local_machine_(make_root("HKLM")), users_(make_root("HKU")) {
  for (const char* path : kStandardMachineKeys) create_path(local_machine_, path);
  add_user_hive(Sid::local_system());
  for (const auto& account : machine_.accounts()) add_user_hive(account->sid);
}

RegistryStore::~RegistryStore() {
  // Handles may outlive the store while the machine unwinds; they then see deleted keys.
  mark_deleted(*local_machine_);
  mark_deleted(*users_);
}

RegistryKeyPtr RegistryStore::classes_root() const { return find(local_machine_, kClassesPath); }
RegistryKeyPtr RegistryStore::current_config() const { return find(local_machine_, kCurrentConfigPath); }

void RegistryStore::add_user_hive(const Sid& sid) { user_hive(sid); }

RegistryKeyPtr RegistryStore::user_hive(const Sid& sid) {
  const std::string name = sid.text();
  if (RegistryKeyPtr hive = users_->find_subkey(name)) return hive;
  RegistryKeyPtr hive = create_subkey(*users_, name, user_hive_security(sid));
  create_subkey(*hive, "Software", hive->security);
  return hive;
}

RegistryKeyPtr RegistryStore::find(const RegistryKeyPtr& from, const std::string& sub_path) const {
  RegistryKeyPtr key = from;
  for (const std::string& part : split_registry_path(sub_path)) {
    if (!key) return nullptr;
    key = key->find_subkey(part);
  }
  return key;
}

RegistryKeyPtr RegistryStore::create_subkey(RegistryKey& parent, const std::string& name, SecurityDescriptor security) {
  if (parent.depth >= kMaxRegistryKeyDepth) return nullptr;
  auto key = std::make_shared<RegistryKey>();
  key->name = name;
  key->parent = &parent;
  key->depth = parent.depth + 1;
  key->security = std::move(security);
  parent.subkeys.emplace(name, key);
  return key;
}

void RegistryStore::remove_key(RegistryKey& key) {
  if (key.parent) key.parent->subkeys.erase(key.name);
  mark_deleted(key);
}

RegistryKeyPtr RegistryStore::create_path(const RegistryKeyPtr& from, const std::string& sub_path) {
  RegistryKeyPtr key = from;
  for (const std::string& part : split_registry_path(sub_path)) {
    RegistryKeyPtr child = key->find_subkey(part);
    key = child ? child : create_subkey(*key, part, key->security);
    if (!key) return nullptr;
  }
  return key;
}

RegistryKeyPtr RegistryStore::resolve(const std::string& path, bool create) {
  const size_t slash = path.find('\\');
  const std::string root = path.substr(0, slash);
  const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  RegistryKeyPtr base;
  if (registry_names_equal(root, "HKLM") || registry_names_equal(root, "HKEY_LOCAL_MACHINE")) {
    base = local_machine_;
  } else if (registry_names_equal(root, "HKU") || registry_names_equal(root, "HKEY_USERS")) {
    base = users_;
  } else if (registry_names_equal(root, "HKCR") || registry_names_equal(root, "HKEY_CLASSES_ROOT")) {
    base = create ? create_path(local_machine_, kClassesPath) : classes_root();
  } else if (registry_names_equal(root, "HKCC") || registry_names_equal(root, "HKEY_CURRENT_CONFIG")) {
    base = create ? create_path(local_machine_, kCurrentConfigPath) : current_config();
  }
  if (!base) return nullptr;
  return create ? create_path(base, rest) : find(base, rest);
}

RegistryKeyPtr RegistryStore::resolve(const std::string& path) const {
  return const_cast<RegistryStore*>(this)->resolve(path, false);
}

bool RegistryStore::create_key(const std::string& path) { return resolve(path, true) != nullptr; }

bool RegistryStore::key_exists(const std::string& path) const { return resolve(path) != nullptr; }

bool RegistryStore::set_value(const std::string& path, const std::string& name, DWORD type, std::vector<uint8_t> data) {
  RegistryKeyPtr key = resolve(path, true);
  if (!key) return false;
  key->set_value(name, type, std::move(data));
  return true;
}

bool RegistryStore::set_dword(const std::string& path, const std::string& name, DWORD value) {
  std::vector<uint8_t> bytes(sizeof(value));
  std::memcpy(bytes.data(), &value, sizeof(value));
  return set_value(path, name, REG_DWORD, std::move(bytes));
}

bool RegistryStore::set_string(const std::string& path, const std::string& name, const std::string& value, DWORD type) {
  return set_value(path, name, type, string_bytes(value));
}

bool RegistryStore::set_binary(const std::string& path, const std::string& name, const std::vector<uint8_t>& data) {
  return set_value(path, name, REG_BINARY, data);
}

std::optional<RegistryValue> RegistryStore::get_value(const std::string& path, const std::string& name) const {
  RegistryKeyPtr key = resolve(path);
  const RegistryValue* value = key ? key->find_value(name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

std::optional<DWORD> RegistryStore::get_dword(const std::string& path, const std::string& name) const {
  std::optional<RegistryValue> value = get_value(path, name);
  if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD result;
  std::memcpy(&result, value->data.data(), sizeof(result));
  return result;
}

std::optional<std::string> RegistryStore::get_string(const std::string& path, const std::string& name) const {
  std::optional<RegistryValue> value = get_value(path, name);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  std::string text(value->data.begin(), value->data.end());
  // A writer may or may not have stored the terminator.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::optional<std::vector<uint8_t>> RegistryStore::get_binary(const std::string& path, const std::string& name) const {
  std::optional<RegistryValue> value = get_value(path, name);
  if (!value || value->type != REG_BINARY) return std::nullopt;
  return value->data;
}

bool RegistryStore::delete_value(const std::string& path, const std::string& name) {
  RegistryKeyPtr key = resolve(path);
  return key && key->remove_value(name);
}

bool RegistryStore::delete_key(const std::string& path) {
  RegistryKeyPtr key = resolve(path);
  if (!key || !key->parent) return false;
  remove_key(*key);
  return true;
}

std::vector<std::string> RegistryStore::subkey_names(const std::string& path) const {
  std::vector<std::string> names;
  if (RegistryKeyPtr key = resolve(path))
    for (const auto& [name, child] : key->subkeys) names.push_back(name);
  return names;
}

}  // namespace ambrix

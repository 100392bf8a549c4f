#include "machine/disk_changes.h"

#include <cassert>
#include <cstdio>
#include <set>

#include "machine/filesystem.h"
#include "machine/machine.h"

namespace ambrix {

namespace {

constexpr const char* kMachineRoot = "HKLM";

// The key of a snapshot's maps: paths compare without case, and a parent sorts before its children.
std::string fold_path(const std::string& path) { return FileSystem::fold(path); }

std::string parent_of(const std::string& folded_path) {
  const size_t slash = folded_path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : folded_path.substr(0, slash);
}

// True when an ancestor of `folded_path` is one of `tops`.
bool below_any(const std::set<std::string>& tops, const std::string& folded_path) {
  for (std::string up = parent_of(folded_path); !up.empty(); up = parent_of(up))
    if (tops.count(up)) return true;
  return false;
}

// The path of a key below HKLM, as RegistryStore::find takes it: "" for HKLM itself.
std::string below_root(const std::string& path) {
  const size_t slash = path.find('\\');
  return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

void take_keys(const RegistryKey& key, const std::string& path, std::map<std::string, DiskSnapshot::Key>& keys) {
  keys[fold_path(path)] = DiskSnapshot::Key{path, key.security, key.values};
  for (const auto& [name, child] : key.subkeys) take_keys(*child, path + "\\" + child->name, keys);
}

void take_entries(const FileNode& folder, const std::string& path,
                  std::map<std::string, DiskSnapshot::Entry>& entries) {
  for (const auto& [folded, child] : folder.children) {
    const std::string child_path = path + "\\" + child->name;
    entries[fold_path(child_path)] = DiskSnapshot::Entry{child_path, child->directory, child->attributes, child->data};
    if (child->directory) take_entries(*child, child_path, entries);
  }
}

bool same_value(const RegistryValue& a, const RegistryValue& b) { return a.type == b.type && a.data == b.data; }

const RegistryValue* value_named(const std::vector<RegistryValue>& values, const std::string& name) {
  for (const RegistryValue& value : values)
    if (registry_names_equal(value.name, name)) return &value;
  return nullptr;
}

// What changed in one key that stood before and stands after; nullopt when nothing did.
std::optional<KeyChange> key_change(const DiskSnapshot::Key& before, const DiskSnapshot::Key& after) {
  KeyChange change{after.path, false, std::nullopt, {}, {}};
  if (!(before.security == after.security)) change.security = after.security;
  for (const RegistryValue& value : after.values) {
    const RegistryValue* old = value_named(before.values, value.name);
    if (!old || !same_value(*old, value)) change.set_values.push_back(value);
  }
  for (const RegistryValue& value : before.values)
    if (!value_named(after.values, value.name)) change.removed_values.push_back(value.name);
  if (!change.security && change.set_values.empty() && change.removed_values.empty()) return std::nullopt;
  return change;
}

void diff_keys(const DiskSnapshot& before, const DiskSnapshot& after, DiskChanges& changes) {
  for (const auto& [folded, key] : after.keys()) {
    auto old = before.keys().find(folded);
    if (old == before.keys().end()) {
      changes.keys.push_back(KeyChange{key.path, true, key.security, key.values, {}});
    } else if (auto change = key_change(old->second, key)) {
      changes.keys.push_back(std::move(*change));
    }
  }
  std::set<std::string> deleted;
  for (const auto& [folded, key] : before.keys()) {
    if (after.keys().count(folded) || below_any(deleted, folded)) continue;
    deleted.insert(folded);
    changes.deleted_keys.push_back(key.path);
  }
}

void diff_entries(const DiskSnapshot& before, const DiskSnapshot& after, DiskChanges& changes) {
  for (const auto& [folded, entry] : after.entries()) {
    auto old = before.entries().find(folded);
    const bool created = old == before.entries().end() || old->second.directory != entry.directory;
    if (entry.directory) {
      if (created || old->second.attributes != entry.attributes)
        changes.folders.push_back(FolderChange{entry.path, created, entry.attributes});
    } else if (created || old->second.attributes != entry.attributes || old->second.data != entry.data) {
      changes.files.push_back(FileChange{entry.path, entry.attributes, entry.data});
    }
  }
  // An entry that became the other kind goes too, before its successor is made.
  std::set<std::string> removed;
  for (const auto& [folded, entry] : before.entries()) {
    auto now = after.entries().find(folded);
    if (now != after.entries().end() && now->second.directory == entry.directory) continue;
    if (below_any(removed, folded)) continue;
    removed.insert(folded);
    changes.removed.push_back(entry.path);
  }
}

// A changed key that the target lacks is made: the target may be at an earlier stage than the
// machine the changes were taken on (before its drivers wrote their own keys).
void apply_key(RegistryStore& registry, const KeyChange& change) {
  if (change.created || !registry.key_exists(change.path)) registry.create_key(change.path);
  RegistryKeyPtr key = registry.find(registry.local_machine(), below_root(change.path));
  assert(key && "a changed key exists on the target once its parents have been made");
  if (!key) return;
  if (change.security) key->security = *change.security;
  for (const RegistryValue& value : change.set_values) key->set_value(value.name, value.type, value.data);
  for (const std::string& name : change.removed_values) key->remove_value(name);
}

void remove_entry(FileSystem& files, const std::string& path) {
  const PathLookup found = files.lookup(path);
  if (found.error == ERROR_SUCCESS && found.node && found.parent) files.unlink(*found.parent, *found.node);
}

void set_attributes(FileSystem& files, const std::string& path, DWORD attributes) {
  if (FileNodePtr node = files.lookup(path).node) node->attributes = attributes;
}

std::string hex(DWORD value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

DiskSnapshot DiskSnapshot::take(const Machine& machine) {
  DiskSnapshot snapshot;
  take_keys(*machine.registry().local_machine(), kMachineRoot, snapshot.keys_);
  const FileNodePtr root = machine.files().lookup("C:\\").node;
  assert(root && "drive C: has a root folder");
  take_entries(*root, "C:", snapshot.entries_);
  return snapshot;
}

DiskChanges changes_since(const DiskSnapshot& before, const Machine& after) {
  const DiskSnapshot now = DiskSnapshot::take(after);
  DiskChanges changes;
  diff_keys(before, now, changes);
  diff_entries(before, now, changes);
  return changes;
}

void apply(Machine& target, const DiskChanges& changes) {
  RegistryStore& registry = target.registry();
  FileSystem& files = target.files();
  for (const std::string& path : changes.deleted_keys) registry.delete_key(path);
  for (const std::string& path : changes.removed) remove_entry(files, path);
  for (const KeyChange& change : changes.keys) apply_key(registry, change);
  for (const FolderChange& folder : changes.folders) {
    files.create_directories(folder.path);
    set_attributes(files, folder.path, folder.attributes);
  }
  for (const FileChange& file : changes.files) {
    files.write_file(file.path, file.data);
    set_attributes(files, file.path, file.attributes);
  }
}

bool DiskChanges::empty() const {
  return keys.empty() && deleted_keys.empty() && folders.empty() && files.empty() && removed.empty();
}

std::string DiskChanges::describe() const {
  std::string out;
  for (const std::string& path : deleted_keys) out += "key deleted " + path + "\n";
  for (const std::string& path : removed) out += "removed " + path + "\n";
  for (const KeyChange& key : keys) {
    if (key.created) out += "key created " + key.path + "\n";
    else if (key.security) out += "key security changed " + key.path + "\n";
    for (const RegistryValue& value : key.set_values)
      out += "value set " + key.path + " \"" + value.name + "\" type " + std::to_string(value.type) + ", " +
             std::to_string(value.data.size()) + " bytes\n";
    for (const std::string& name : key.removed_values) out += "value removed " + key.path + " \"" + name + "\"\n";
  }
  for (const FolderChange& folder : folders) {
    out += folder.created ? "folder created " : "folder attributes " + hex(folder.attributes) + " ";
    out += folder.path + "\n";
  }
  for (const FileChange& file : files)
    out += "file written " + file.path + " (" + std::to_string(file.data.size()) + " bytes, attributes " +
           hex(file.attributes) + ")\n";
  return out;
}

}  // namespace ambrix

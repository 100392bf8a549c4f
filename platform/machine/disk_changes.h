// DiskSnapshot and DiskChanges: what a run changed on a machine's disk, so that other machines
// can be given the same changes without running anything.
//
// The disk here is what survives a restart and what installing software touches: the keys and
// values of HKEY_LOCAL_MACHINE and the files and folders of drive C:. A snapshot copies both; the
// changes since a snapshot are the keys created, changed or deleted and the files and folders
// written or deleted. Applying them to a machine that started from the same state leaves its disk
// as the first machine's: one machine does the work once, and every machine built after it gets
// the result. Applying goes through the driver-side interfaces of the registry and the drive, so
// it needs no simulated thread and checks no security. Times of files are not carried over; the
// target stamps them with its own clock.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/registry.h"
#include "machine/security.h"

namespace ambrix {

class Machine;

// A key created or changed. Paths are driver paths in the case they were created with:
// "HKLM\\SOFTWARE\\Kit".
struct KeyChange {
  std::string path;
  bool created = false;
  // New keys always carry their descriptor; existing keys only when it changed.
  std::optional<SecurityDescriptor> security;
  std::vector<RegistryValue> set_values;     // new or different type or data
  std::vector<std::string> removed_values;
};

// A folder created, or one whose attributes changed.
struct FolderChange {
  std::string path;  // "C:\\Program Files\\Kit"
  bool created = false;
  DWORD attributes = FILE_ATTRIBUTE_DIRECTORY;
};

// A file written: new, or with other contents or attributes.
struct FileChange {
  std::string path;
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  std::string data;
};

struct DiskChanges {
  std::vector<KeyChange> keys;            // parents before children
  std::vector<std::string> deleted_keys;  // the top key of each deleted subtree
  std::vector<FolderChange> folders;      // parents before children
  std::vector<FileChange> files;
  std::vector<std::string> removed;       // files and folders deleted, children before parents

  bool empty() const;
  // One line per change, in the order apply() makes them: "key created HKLM\\SOFTWARE\\Kit".
  std::string describe() const;
};

class DiskSnapshot {
 public:
  static DiskSnapshot take(const Machine& machine);

  // A key as it stood, by its upper-cased path.
  struct Key {
    std::string path;
    SecurityDescriptor security;
    std::vector<RegistryValue> values;
  };
  // A file or folder as it stood, by its upper-cased path.
  struct Entry {
    std::string path;
    bool directory = false;
    DWORD attributes = 0;
    std::string data;
  };

  const std::map<std::string, Key>& keys() const { return keys_; }
  const std::map<std::string, Entry>& entries() const { return entries_; }

 private:
  std::map<std::string, Key> keys_;
  std::map<std::string, Entry> entries_;
};

// What changed on `after`'s disk since `before` was taken (of it or of a machine in the same state).
DiskChanges changes_since(const DiskSnapshot& before, const Machine& after);

// Makes `changes` on `target`: deletions first, then keys parents first, then folders and files.
void apply(Machine& target, const DiskChanges& changes);

}  // namespace ambrix

// FileSystem: the machine's drive C: and its devices.
//
// A tree of folders and files held in memory. Names are compared without case but keep the case
// they were created with; paths may use '\' or '/', repeated separators, "." and "..", and a path
// without a drive is taken from the root of C: (the machine has no current directory). Other
// drives do not exist. Times come from the virtual clock.
//
// Two kinds of callers use it. The driver (tests, the runner) uses the plain interface
// (write_file, read_file, list, ...), which knows no handles, sharing or security. kernel32 looks
// paths up with lookup() and changes the tree through the node operations, which stamp times and
// honour sharing between open files. Devices ("\\.\NAME") are not files: a driver registers an
// open function under the device name and CreateFileA calls it.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/object.h"
#include "machine/scheduler.h"

namespace ambrix {

class Machine;

inline constexpr const char* kWindowsDirectory = "C:\\WINDOWS";
inline constexpr const char* kSystemDirectory = "C:\\WINDOWS\\system32";

// How one open file uses its file, for the sharing check.
struct FileOpen {
  ACCESS_MASK access = 0;  // specific rights, generic ones already mapped
  DWORD share_mode = 0;    // FILE_SHARE_*
};

// One file or folder of the drive.
struct FileNode {
  std::string name;  // the name as created; empty for the root
  bool directory = false;
  DWORD attributes = 0;  // FILE_ATTRIBUTE_*
  std::string data;
  VirtualMs created_ms = 0;
  VirtualMs written_ms = 0;
  VirtualMs accessed_ms = 0;
  // Folders: the entries keyed by their upper-cased name, which is also the listing order.
  std::map<std::string, std::shared_ptr<FileNode>> children;
  // Files: the opens currently holding the file, for the sharing check.
  std::vector<const FileOpen*> opens;
};

using FileNodePtr = std::shared_ptr<FileNode>;

// The result of looking a path up.
struct PathLookup {
  // ERROR_SUCCESS when the folder that holds the last name exists (whether or not the name does);
  // ERROR_PATH_NOT_FOUND when a folder on the way is missing or is a file, or the drive does not
  // exist; ERROR_INVALID_NAME when a name holds a character that names may not.
  DWORD error = ERROR_SUCCESS;
  FileNodePtr parent;  // the folder holding the last name; null for the root
  FileNodePtr node;    // the entry itself; null when it does not exist
  std::string leaf;    // the last name as written by the caller; empty for the root
  std::string path;    // the full path, in stored case where the entries exist: "C:\WINDOWS\x.ini"
};

// Opens a device for CreateFileA. Returns the object for the new handle, or null with `error` set.
using DeviceOpener = std::function<ObjectPtr(ACCESS_MASK desired, DWORD& error)>;

// What CreateFileA asked of a device, for openers that honour share modes and overlapped I/O. The
// opener sets `granted`: the rights the new handle holds.
struct DeviceOpenRequest {
  ACCESS_MASK desired = 0;
  DWORD share_mode = 0;
  DWORD flags_and_attributes = 0;
  ACCESS_MASK granted = 0;
};
using DeviceRequestOpener = std::function<ObjectPtr(DeviceOpenRequest& request, DWORD& error)>;

class FileSystem {
 public:
  explicit FileSystem(Machine& machine);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // The driver's interface. Paths as above; false or nullopt when the path is not usable.
  bool write_file(const std::string& path, std::string bytes);  // creates missing folders
  std::optional<std::string> read_file(const std::string& path) const;
  bool remove(const std::string& path);  // a file or an empty folder
  bool exists(const std::string& path) const;
  bool is_directory(const std::string& path) const;
  bool create_directories(const std::string& path);  // true when the folder exists afterwards
  std::vector<std::string> list(const std::string& dir) const;  // sorted without case

  // kernel32's interface.
  PathLookup lookup(const std::string& path) const;
  FileNodePtr create_file(FileNode& parent, const std::string& name, DWORD attributes);
  FileNodePtr create_directory(FileNode& parent, const std::string& name);
  void unlink(FileNode& parent, const FileNode& node);
  // Replaces `length` bytes at `offset` (growing the file, zero-filled past its end).
  void write(FileNode& file, uint64_t offset, const char* bytes, size_t length);
  void truncate(FileNode& file);
  // ERROR_SHARING_VIOLATION when an open with `access` and `share_mode` conflicts with an open
  // already holding `file`, else ERROR_SUCCESS.
  static DWORD sharing_conflict(const FileNode& file, ACCESS_MASK access, DWORD share_mode);
  static void add_open(FileNode& file, const FileOpen& open);
  static void remove_open(FileNode& file, const FileOpen& open);

  // Devices, registered by NAME or "\\.\NAME", found without case.
  void register_device(std::string name, DeviceOpener open);
  const DeviceOpener* find_device(const std::string& name) const;
  // The NAME of a "\\.\NAME" path (either separator), or nullopt for any other path.
  static std::optional<std::string> device_name(const std::string& path);
  // Devices whose opener sees the whole request; CreateFileA asks these first.
  void register_device_opener(std::string name, DeviceRequestOpener open);
  const DeviceRequestOpener* find_device_opener(const std::string& name) const;

  // Names compare by their upper-cased form (ASCII letters only; other bytes as they are).
  static std::string fold(const std::string& name);

 private:
  FileNodePtr make_node(const std::string& name, bool directory, DWORD attributes) const;
  FileNodePtr find(const std::string& path) const;

  Machine& machine_;
  FileNodePtr root_;
  std::map<std::string, DeviceOpener> devices_;
  std::map<std::string, DeviceRequestOpener> request_openers_;
};

// The FILETIME of a moment of the virtual clock. The machine was switched on at
// 2006-04-03 09:00:00 UTC.
FILETIME file_time_from_ms(VirtualMs ms);

}  // namespace ambrix

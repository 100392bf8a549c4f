#include "machine/filesystem.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "machine/machine.h"

namespace ambrix {

namespace {

// 2006-04-03 09:00:00 UTC in 100-nanosecond units since 1601-01-01.
constexpr uint64_t kBootFileTime = 127885284000000000ull;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool valid_name(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x20) return false;
    if (std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

// A path taken apart into the names below the root of C:, with "." and ".." applied.
struct SplitPath {
  DWORD error = ERROR_SUCCESS;
  std::vector<std::string> parts;
};

SplitPath split_path(const std::string& path) {
  SplitPath split;
  std::string_view rest = path;
  if (rest.empty() || (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1]))) {
    split.error = ERROR_PATH_NOT_FOUND;  // nothing, or a network or device path
    return split;
  }
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') {
      split.error = ERROR_PATH_NOT_FOUND;
      return split;
    }
    rest.remove_prefix(2);
  }
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string part(rest.substr(0, end));
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!split.parts.empty()) split.parts.pop_back();
      continue;
    }
    if (!valid_name(part)) split.error = ERROR_INVALID_NAME;
    split.parts.push_back(std::move(part));
  }
  return split;
}

FileNodePtr child_of(const FileNode& folder, const std::string& name) {
  auto it = folder.children.find(FileSystem::fold(name));
  return it == folder.children.end() ? nullptr : it->second;
}

constexpr ACCESS_MASK kReadingRights = FILE_READ_DATA | 0x0020;  // FILE_EXECUTE
constexpr ACCESS_MASK kWritingRights = FILE_WRITE_DATA | FILE_APPEND_DATA;

// True when an open asking for `access` is refused by an open that shares only `share_mode`.
bool refused_by(ACCESS_MASK access, DWORD share_mode) {
  return ((access & kReadingRights) && !(share_mode & FILE_SHARE_READ)) ||
         ((access & kWritingRights) && !(share_mode & FILE_SHARE_WRITE)) ||
         ((access & DELETE) && !(share_mode & FILE_SHARE_DELETE));
}

std::string strip_device_prefix(std::string name) {
  if (auto bare = FileSystem::device_name(name)) return *bare;
  return name;
}

}  // namespace

FileSystem::FileSystem(Machine& machine) : machine_(machine) {
  root_ = make_node("", true, FILE_ATTRIBUTE_DIRECTORY);
  for (const char* folder : {kWindowsDirectory, kSystemDirectory, "C:\\Program Files",
                             "C:\\Documents and Settings\\All Users\\Start Menu\\Programs",
                             "C:\\Documents and Settings\\All Users\\Desktop"}) {
    bool made = create_directories(folder);
    assert(made && "the standard folders of the drive must be creatable");
    (void)made;
  }
}

FileSystem::~FileSystem() = default;

std::string FileSystem::fold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

FileNodePtr FileSystem::make_node(const std::string& name, bool directory, DWORD attributes) const {
  auto node = std::make_shared<FileNode>();
  node->name = name;
  node->directory = directory;
  node->attributes = attributes;
  node->created_ms = node->written_ms = node->accessed_ms = machine_.now_ms();
  return node;
}

PathLookup FileSystem::lookup(const std::string& path) const {
  PathLookup result;
  SplitPath split = split_path(path);
  result.error = split.error;
  if (split.error != ERROR_SUCCESS) return result;
  result.node = root_;
  result.path = "C:";
  for (size_t i = 0; i < split.parts.size(); ++i) {
    if (!result.node || !result.node->directory) {
      PathLookup missing;
      missing.error = ERROR_PATH_NOT_FOUND;
      return missing;
    }
    result.parent = result.node;
    result.leaf = split.parts[i];
    result.node = child_of(*result.parent, result.leaf);
    result.path += "\\" + (result.node ? result.node->name : result.leaf);
  }
  if (split.parts.empty()) result.path += "\\";
  return result;
}

FileNodePtr FileSystem::find(const std::string& path) const {
  PathLookup found = lookup(path);
  return found.error == ERROR_SUCCESS ? found.node : nullptr;
}

FileNodePtr FileSystem::create_file(FileNode& parent, const std::string& name, DWORD attributes) {
  assert(parent.directory && !child_of(parent, name) && "a new file goes into a folder, under a free name");
  FileNodePtr node = make_node(name, false, attributes);
  parent.children[fold(name)] = node;
  parent.written_ms = machine_.now_ms();
  return node;
}

FileNodePtr FileSystem::create_directory(FileNode& parent, const std::string& name) {
  assert(parent.directory && !child_of(parent, name) && "a new folder goes into a folder, under a free name");
  FileNodePtr node = make_node(name, true, FILE_ATTRIBUTE_DIRECTORY);
  parent.children[fold(name)] = node;
  parent.written_ms = machine_.now_ms();
  return node;
}

void FileSystem::unlink(FileNode& parent, const FileNode& node) {
  auto it = parent.children.find(fold(node.name));
  assert(it != parent.children.end() && it->second.get() == &node && "only an entry of the folder is unlinked");
  parent.children.erase(it);
  parent.written_ms = machine_.now_ms();
}

void FileSystem::write(FileNode& file, uint64_t offset, const char* bytes, size_t length) {
  if (length == 0) return;
  if (file.data.size() < offset + length) file.data.resize(offset + length, '\0');
  std::copy(bytes, bytes + length, file.data.begin() + static_cast<std::ptrdiff_t>(offset));
  file.written_ms = file.accessed_ms = machine_.now_ms();
}

void FileSystem::truncate(FileNode& file) {
  file.data.clear();
  file.written_ms = file.accessed_ms = machine_.now_ms();
}

DWORD FileSystem::sharing_conflict(const FileNode& file, ACCESS_MASK access, DWORD share_mode) {
  // An open that neither reads, writes nor deletes (attributes only) takes no part in sharing.
  if (!(access & (kReadingRights | kWritingRights | DELETE))) return ERROR_SUCCESS;
  for (const FileOpen* open : file.opens) {
    if (refused_by(access, open->share_mode) || refused_by(open->access, share_mode)) return ERROR_SHARING_VIOLATION;
  }
  return ERROR_SUCCESS;
}

void FileSystem::add_open(FileNode& file, const FileOpen& open) { file.opens.push_back(&open); }

void FileSystem::remove_open(FileNode& file, const FileOpen& open) {
  std::erase(file.opens, &open);
}

bool FileSystem::write_file(const std::string& path, std::string bytes) {
  SplitPath split = split_path(path);
  if (split.error != ERROR_SUCCESS || split.parts.empty()) return false;
  std::string leaf = split.parts.back();
  split.parts.pop_back();
  std::string folder = "C:";
  for (const std::string& part : split.parts) folder += "\\" + part;
  if (!create_directories(folder)) return false;
  FileNodePtr parent = find(folder);
  FileNodePtr node = child_of(*parent, leaf);
  if (node && node->directory) return false;
  if (!node) node = create_file(*parent, leaf, FILE_ATTRIBUTE_ARCHIVE);
  node->data = std::move(bytes);
  node->written_ms = node->accessed_ms = machine_.now_ms();
  return true;
}

std::optional<std::string> FileSystem::read_file(const std::string& path) const {
  FileNodePtr node = find(path);
  if (!node || node->directory) return std::nullopt;
  return node->data;
}

bool FileSystem::remove(const std::string& path) {
  PathLookup found = lookup(path);
  if (found.error != ERROR_SUCCESS || !found.node || !found.parent) return false;
  if (found.node->directory && !found.node->children.empty()) return false;
  unlink(*found.parent, *found.node);
  return true;
}

bool FileSystem::exists(const std::string& path) const { return find(path) != nullptr; }

bool FileSystem::is_directory(const std::string& path) const {
  FileNodePtr node = find(path);
  return node && node->directory;
}

bool FileSystem::create_directories(const std::string& path) {
  SplitPath split = split_path(path);
  if (split.error != ERROR_SUCCESS) return false;
  FileNodePtr folder = root_;
  for (const std::string& part : split.parts) {
    FileNodePtr next = child_of(*folder, part);
    if (!next) next = create_directory(*folder, part);
    if (!next->directory) return false;
    folder = next;
  }
  return true;
}

std::vector<std::string> FileSystem::list(const std::string& dir) const {
  std::vector<std::string> names;
  FileNodePtr folder = find(dir);
  if (!folder || !folder->directory) return names;
  for (const auto& [key, child] : folder->children) names.push_back(child->name);
  return names;
}

void FileSystem::register_device(std::string name, DeviceOpener open) {
  devices_[fold(strip_device_prefix(std::move(name)))] = std::move(open);
}

const DeviceOpener* FileSystem::find_device(const std::string& name) const {
  auto it = devices_.find(fold(strip_device_prefix(name)));
  return it == devices_.end() ? nullptr : &it->second;
}

void FileSystem::register_device_opener(std::string name, DeviceRequestOpener open) {
  request_openers_[fold(strip_device_prefix(std::move(name)))] = std::move(open);
}

const DeviceRequestOpener* FileSystem::find_device_opener(const std::string& name) const {
  auto it = request_openers_.find(fold(strip_device_prefix(name)));
  return it == request_openers_.end() ? nullptr : &it->second;
}

std::optional<std::string> FileSystem::device_name(const std::string& path) {
  if (path.size() < 4 || !is_separator(path[0]) || !is_separator(path[1]) || path[2] != '.' || !is_separator(path[3])) {
    return std::nullopt;
  }
  return path.substr(4);
}

FILETIME file_time_from_ms(VirtualMs ms) {
  uint64_t ticks = kBootFileTime + ms * 10'000;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace ambrix

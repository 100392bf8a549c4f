// kernel32 files and folders: CreateFileA and the calls on file handles, finds, folders,
// attributes and the two system folders, over the machine's drive C: and its devices.
//
// Open files and finds are kernel objects in the caller's handle table. I/O is synchronous; a
// handle reads and writes only with the rights it was opened with, and opens of one file share it
// as their share modes allow. Deleting a file that others hold open with FILE_SHARE_DELETE takes
// its name away at once; the open handles keep reading and writing the orphaned contents. The
// file of a program or DLL that a running process has loaded cannot be deleted.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "machine/api.h"
#include "machine/filesystem.h"

namespace ambrix {

namespace {

constexpr ACCESS_MASK kFileGenericRead = STANDARD_RIGHTS_READ | SYNCHRONIZE | 0x0089;
constexpr ACCESS_MASK kFileGenericWrite = STANDARD_RIGHTS_WRITE | SYNCHRONIZE | 0x0116;
constexpr ACCESS_MASK kFileGenericExecute = STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE | 0x00A0;
constexpr ACCESS_MASK kFindAccess = SYNCHRONIZE | 0x0001;  // FILE_LIST_DIRECTORY
constexpr DWORD kErrorNegativeSeek = 131;                  // ERROR_NEGATIVE_SEEK
constexpr DWORD kErrorDiskFull = 112;                      // ERROR_DISK_FULL
// The drive is held in memory: no file grows beyond this.
constexpr uint64_t kMaxFileSizeBytes = 64ull << 20;
constexpr DWORD kCreationAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

constexpr GENERIC_MAPPING kFileMapping = {kFileGenericRead, kFileGenericWrite, kFileGenericExecute, FILE_ALL_ACCESS};

// An open file: the file, the caller's position in it and how the open shares it.
class OpenFile : public KernelObject {
 public:
  OpenFile(FileNodePtr node, std::string path, FileOpen open)
      : node_(std::move(node)), path_(std::move(path)), open_(open) {
    FileSystem::add_open(*node_, open_);
  }
  ~OpenFile() override { stop_sharing(); }

  ObjectKind kind() const override { return ObjectKind::file; }
  const char* kind_name() const override { return "File"; }
  GENERIC_MAPPING generic_mapping() const override { return kFileMapping; }
  void last_handle_closed() override { stop_sharing(); }

  FileNode& node() { return *node_; }
  const std::string& path() const { return path_; }
  uint64_t position = 0;

 private:
  void stop_sharing() {
    if (!sharing_) return;
    FileSystem::remove_open(*node_, open_);
    sharing_ = false;
  }

  FileNodePtr node_;
  std::string path_;
  FileOpen open_;
  bool sharing_ = true;
};

// A find in progress: the entries that matched when it began, and the next one to report.
class FindSearch : public KernelObject {
 public:
  explicit FindSearch(std::vector<FileNodePtr> entries) : entries_(std::move(entries)) {}

  ObjectKind kind() const override { return ObjectKind::find; }
  const char* kind_name() const override { return "Find"; }
  GENERIC_MAPPING generic_mapping() const override { return kFileMapping; }

  const FileNode* next() { return next_ < entries_.size() ? entries_[next_++].get() : nullptr; }

 private:
  std::vector<FileNodePtr> entries_;
  size_t next_ = 0;
};

FileSystem& drive() { return current_machine().files(); }

void trace_file(const char* what, const std::string& path, const std::string& detail = {}) {
  std::string line = std::string(what) + " \"" + path + "\"";
  if (!detail.empty()) line += " " + detail;
  current_machine().trace_event(line);
}

HANDLE open_device(const std::string& name, DWORD desired_access, DWORD share_mode, DWORD flags_and_attributes) {
  if (const DeviceRequestOpener* open = drive().find_device_opener(name)) {
    DeviceOpenRequest request{desired_access, share_mode, flags_and_attributes, 0};
    DWORD error = ERROR_SUCCESS;
    ObjectPtr device = (*open)(request, error);
    if (!device) {
      set_last_error(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = insert_handle(device, request.granted);
    set_last_error(ERROR_SUCCESS);
    return handle;
  }
  const DeviceOpener* opener = drive().find_device(name);
  if (!opener) {
    set_last_error(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = ERROR_SUCCESS;
  ObjectPtr device = (*opener)(desired_access, error);
  if (!device) {
    set_last_error(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = insert_handle(device, desired_access);
  set_last_error(ERROR_SUCCESS);
  return handle;
}

// Why an existing file may not be opened this way, or ERROR_SUCCESS.
DWORD refusal_to_open(const FileNode& file, ACCESS_MASK granted, DWORD share_mode) {
  const bool changes = granted & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE);
  if ((file.attributes & FILE_ATTRIBUTE_READONLY) && changes) return ERROR_ACCESS_DENIED;
  return FileSystem::sharing_conflict(file, granted, share_mode);
}

// Where CreateFileA stops before opening anything, or ERROR_SUCCESS.
DWORD refusal_to_create(const PathLookup& found, DWORD disposition, ACCESS_MASK granted) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return ERROR_INVALID_PARAMETER;
  if (found.error != ERROR_SUCCESS) return found.error;
  if (found.node && disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
  if (found.node && found.node->directory) return ERROR_ACCESS_DENIED;
  if (!found.node && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) return ERROR_FILE_NOT_FOUND;
  if (disposition == TRUNCATE_EXISTING && !(granted & FILE_WRITE_DATA)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// Opens or creates the file `found` as CreateFileA's disposition says; the checks have passed.
FileNodePtr take_file(const PathLookup& found, DWORD disposition, DWORD flags_and_attributes) {
  if (!found.node) {
    FileNodePtr node = drive().create_file(*found.parent, found.leaf,
                                           (flags_and_attributes & kCreationAttributes) | FILE_ATTRIBUTE_ARCHIVE);
    trace_file("CreateFile", found.path, "created");
    return node;
  }
  if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
    drive().truncate(*found.node);
    trace_file("CreateFile", found.path, "truncated");
  }
  return found.node;
}

uint64_t overlapped_offset(const OVERLAPPED& overlapped) {
  return (static_cast<uint64_t>(overlapped.OffsetHigh) << 32) | overlapped.Offset;
}

void fill_find_data(const FileNode& node, WIN32_FIND_DATAA& data) {
  memset(&data, 0, sizeof data);
  data.dwFileAttributes = node.attributes;
  data.ftCreationTime = file_time_from_ms(node.created_ms);
  data.ftLastAccessTime = file_time_from_ms(node.accessed_ms);
  data.ftLastWriteTime = file_time_from_ms(node.written_ms);
  data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(node.data.size()) >> 32);
  data.nFileSizeLow = static_cast<DWORD>(node.data.size());
  snprintf(data.cFileName, sizeof data.cFileName, "%s", node.name.c_str());
}

// '*' matches any run of characters and '?' any one; letters match without case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As the command prompt has always had it, a pattern ending in ".*" also matches names without
// an extension, so "*.*" matches everything.
bool name_matches(const std::string& pattern, const std::string& name) {
  const std::string folded_pattern = FileSystem::fold(pattern);
  const std::string folded_name = FileSystem::fold(name);
  if (wildcard_match(folded_pattern, folded_name)) return true;
  std::string_view bare = folded_pattern;
  if (!bare.ends_with(".*")) return false;
  bare.remove_suffix(2);
  return wildcard_match(bare, folded_name);
}

// "C:\dir\*.txt" -> the folder part (with its separator) and the pattern after it.
std::pair<std::string, std::string> split_find_path(const std::string& path) {
  size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) return {path.substr(0, separator + 1), path.substr(separator + 1)};
  if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2) + "\\", path.substr(2)};
  return {"C:\\", path};
}

DWORD copy_folder_name(const char* folder, LPSTR buffer, UINT size) {
  const DWORD length = static_cast<DWORD>(strlen(folder));
  if (!buffer || size <= length) return length + 1;
  snprintf(buffer, size, "%s", folder);
  return length;
}

}  // namespace

}  // namespace ambrix

using ambrix::api_enter;
using ambrix::FileNode;
using ambrix::FileNodePtr;
using ambrix::FileSystem;
using ambrix::FindSearch;
using ambrix::handle_as;
using ambrix::ObjectKind;
using ambrix::OpenFile;
using ambrix::PathLookup;
using ambrix::set_last_error;
using ambrix::Thread;

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  Thread* self = api_enter();
  if (!self) return INVALID_HANDLE_VALUE;
  if (!lpFileName) {
    set_last_error(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (auto device = FileSystem::device_name(lpFileName)) return ambrix::open_device(*device, dwDesiredAccess, dwShareMode, dwFlagsAndAttributes);
  const ACCESS_MASK granted = ambrix::map_generic_rights(dwDesiredAccess, ambrix::kFileMapping);
  const PathLookup found = ambrix::drive().lookup(lpFileName);
  DWORD error = ambrix::refusal_to_create(found, dwCreationDisposition, granted);
  if (error == ERROR_SUCCESS && found.node) error = ambrix::refusal_to_open(*found.node, granted, dwShareMode);
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return INVALID_HANDLE_VALUE;
  }
  FileNodePtr node = ambrix::take_file(found, dwCreationDisposition, dwFlagsAndAttributes);
  auto file = std::make_shared<OpenFile>(node, found.path, ambrix::FileOpen{granted, dwShareMode});
  HANDLE handle = ambrix::insert_handle(file, granted);
  const bool reopened = found.node && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  set_last_error(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = handle_as<OpenFile>(hFile, ObjectKind::file, FILE_READ_DATA);
  if (!file) return FALSE;
  if (!lpBuffer && nNumberOfBytesToRead > 0) {
    set_last_error(ERROR_NOACCESS);
    return FALSE;
  }
  const std::string& data = file->node().data;
  const uint64_t position = lpOverlapped ? ambrix::overlapped_offset(*lpOverlapped) : file->position;
  const uint64_t available = position < data.size() ? data.size() - position : 0;
  const DWORD count = static_cast<DWORD>(std::min<uint64_t>(nNumberOfBytesToRead, available));
  // A synchronous read at a given offset past the end fails, unlike one at the file position.
  if (lpOverlapped && count == 0 && nNumberOfBytesToRead > 0) {
    set_last_error(ERROR_HANDLE_EOF);
    return FALSE;
  }
  if (count > 0) memcpy(lpBuffer, data.data() + position, count);
  file->position = position + count;
  file->node().accessed_ms = ambrix::current_machine().now_ms();
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = count;
  if (lpOverlapped) {
    lpOverlapped->Internal = ERROR_SUCCESS;
    lpOverlapped->InternalHigh = count;
  }
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = handle_as<OpenFile>(hFile, ObjectKind::file, FILE_WRITE_DATA);
  if (!file) return FALSE;
  const uint64_t position = lpOverlapped ? ambrix::overlapped_offset(*lpOverlapped) : file->position;
  if (!lpBuffer && nNumberOfBytesToWrite > 0) {
    set_last_error(ERROR_NOACCESS);
    return FALSE;
  }
  if (nNumberOfBytesToWrite > 0 && position + nNumberOfBytesToWrite > ambrix::kMaxFileSizeBytes) {
    set_last_error(ambrix::kErrorDiskFull);
    return FALSE;
  }
  if (nNumberOfBytesToWrite > 0) {
    ambrix::drive().write(file->node(), position, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite);
    ambrix::trace_file("WriteFile", file->path(), std::to_string(nNumberOfBytesToWrite) + " bytes");
  }
  file->position = position + nNumberOfBytesToWrite;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
  if (lpOverlapped) {
    lpOverlapped->Internal = ERROR_SUCCESS;
    lpOverlapped->InternalHigh = nNumberOfBytesToWrite;
  }
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  Thread* self = api_enter();
  if (!self) return INVALID_SET_FILE_POINTER;
  auto file = handle_as<OpenFile>(hFile, ObjectKind::file);
  if (!file) return INVALID_SET_FILE_POINTER;
  const int64_t distance = lpDistanceToMoveHigh
                               ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                      static_cast<uint32_t>(lDistanceToMove))
                               : lDistanceToMove;
  int64_t origin = 0;
  switch (dwMoveMethod) {
    case FILE_BEGIN: origin = 0; break;
    case FILE_CURRENT: origin = static_cast<int64_t>(file->position); break;
    case FILE_END: origin = static_cast<int64_t>(file->node().data.size()); break;
    default:
      set_last_error(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = origin + distance;
  if (target < 0) {
    set_last_error(ambrix::kErrorNegativeSeek);
    return INVALID_SET_FILE_POINTER;
  }
  if (!lpDistanceToMoveHigh && target > 0xFFFFFFFEll) {
    set_last_error(ERROR_INVALID_PARAMETER);  // the new position would not fit the result
    return INVALID_SET_FILE_POINTER;
  }
  file->position = static_cast<uint64_t>(target);
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(target >> 32);
  const DWORD low = static_cast<DWORD>(target);
  // The caller tells this success from a failure by the last error only.
  if (low == INVALID_SET_FILE_POINTER) set_last_error(ERROR_SUCCESS);
  return low;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  Thread* self = api_enter();
  if (!self) return INVALID_FILE_SIZE;
  auto file = handle_as<OpenFile>(hFile, ObjectKind::file);
  if (!file) return INVALID_FILE_SIZE;
  const uint64_t size = file->node().data.size();
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  const DWORD low = static_cast<DWORD>(size);
  if (low == INVALID_FILE_SIZE) set_last_error(ERROR_SUCCESS);
  return low;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  const PathLookup found = ambrix::drive().lookup(lpFileName ? lpFileName : "");
  DWORD error = found.error;
  if (error == ERROR_SUCCESS && !found.node) error = ERROR_FILE_NOT_FOUND;
  if (error == ERROR_SUCCESS && found.node->directory) error = ERROR_ACCESS_DENIED;
  // The file of a program or DLL that a running process has loaded is mapped: it stays.
  if (error == ERROR_SUCCESS && self->machine().image_file_in_use(found.path)) error = ERROR_ACCESS_DENIED;
  if (error == ERROR_SUCCESS) {
    error = ambrix::refusal_to_open(*found.node, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return FALSE;
  }
  ambrix::drive().unlink(*found.parent, *found.node);
  ambrix::trace_file("DeleteFile", found.path);
  return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  Thread* self = api_enter();
  if (!self) return INVALID_HANDLE_VALUE;
  const auto [folder_path, pattern] = ambrix::split_find_path(lpFileName ? lpFileName : "");
  const PathLookup folder = ambrix::drive().lookup(folder_path);
  DWORD error = folder.error;
  if (error == ERROR_SUCCESS && !(folder.node && folder.node->directory)) error = ERROR_PATH_NOT_FOUND;
  std::vector<FileNodePtr> matches;
  if (error == ERROR_SUCCESS) {
    for (const auto& [key, child] : folder.node->children) {
      if (!pattern.empty() && ambrix::name_matches(pattern, child->name)) matches.push_back(child);
    }
    if (matches.empty()) error = ERROR_FILE_NOT_FOUND;
  }
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindSearch>(std::move(matches));
  ambrix::fill_find_data(*search->next(), *lpFindFileData);
  return ambrix::insert_handle(search, ambrix::kFindAccess);
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto search = handle_as<FindSearch>(hFindFile, ObjectKind::find);
  if (!search) return FALSE;
  const FileNode* entry = search->next();
  if (!entry) {
    set_last_error(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  ambrix::fill_find_data(*entry, *lpFindFileData);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!handle_as<FindSearch>(hFindFile, ObjectKind::find)) return FALSE;
  self->process().handles().close(hFindFile);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  const PathLookup found = ambrix::drive().lookup(lpPathName ? lpPathName : "");
  DWORD error = found.error;
  if (error == ERROR_SUCCESS && !found.parent) error = ERROR_ACCESS_DENIED;  // the root
  if (error == ERROR_SUCCESS && found.node) error = ERROR_ALREADY_EXISTS;
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return FALSE;
  }
  ambrix::drive().create_directory(*found.parent, found.leaf);
  ambrix::trace_file("CreateDirectory", found.path);
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  const PathLookup found = ambrix::drive().lookup(lpPathName ? lpPathName : "");
  DWORD error = found.error;
  if (error == ERROR_SUCCESS && !found.node) error = ERROR_FILE_NOT_FOUND;
  if (error == ERROR_SUCCESS && !found.parent) error = ERROR_ACCESS_DENIED;  // the root
  if (error == ERROR_SUCCESS && !found.node->directory) error = ERROR_DIRECTORY;
  if (error == ERROR_SUCCESS && !found.node->children.empty()) error = ERROR_DIR_NOT_EMPTY;
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return FALSE;
  }
  ambrix::drive().unlink(*found.parent, *found.node);
  ambrix::trace_file("RemoveDirectory", found.path);
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  Thread* self = api_enter();
  if (!self) return INVALID_FILE_ATTRIBUTES;
  const PathLookup found = ambrix::drive().lookup(lpFileName ? lpFileName : "");
  DWORD error = found.error;
  if (error == ERROR_SUCCESS && !found.node) error = ERROR_FILE_NOT_FOUND;
  if (error != ERROR_SUCCESS) {
    set_last_error(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  return found.node->attributes;
}

DWORD WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  Thread* self = api_enter();
  if (!self) return 0;
  return ambrix::copy_folder_name(ambrix::kSystemDirectory, lpBuffer, uSize);
}

DWORD WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  Thread* self = api_enter();
  if (!self) return 0;
  return ambrix::copy_folder_name(ambrix::kWindowsDirectory, lpBuffer, uSize);
}

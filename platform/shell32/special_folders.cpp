// shell32: special folders and the item identifier lists that name them.
//
// An identifier list made here holds one item: a kind byte and then either the folder's full path
// (a folder of the drive) or the CSIDL of a namespace folder that has no path. The empty list is
// the desktop, the root of the namespace, whose path is the caller's desktop folder.
#include "shell32/special_folders.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <memory>

#include "machine/api.h"
#include "machine/filesystem.h"
#include "machine/security.h"
#include "advapi32/session_token.h"

namespace ambrix::shell32 {

namespace {

constexpr BYTE kFileSystemItem = 'F';
constexpr BYTE kNamespaceItem = 'N';
constexpr const char* kAllUsers = "C:\\Documents and Settings\\All Users";

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates `path` and each missing folder above it.
bool create_folders(const std::string& path) {
  if (is_directory(path)) return true;
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos && slash > 2 && !create_folders(path.substr(0, slash))) return false;
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The calling process's account; null outside any machine and for LocalSystem alike.
const Account* caller_account() {
  Thread* self = current_thread();
  return self ? self->process().token().account : nullptr;
}

// The folder and whether it exists (creating it first when `flags` ask for it). Returns the
// HRESULT the special-folder functions share: E_INVALIDARG for an unknown CSIDL.
HRESULT find_folder(int csidl_and_flags, const Account* account, SpecialFolder& folder, bool& exists) {
  std::optional<SpecialFolder> found = special_folder(csidl_and_flags & ~CSIDL_FLAG_MASK, account);
  if (!found) return E_INVALIDARG;
  folder = *found;
  exists = !folder.file_system || is_directory(folder.path);
  if (!exists && (csidl_and_flags & CSIDL_FLAG_CREATE)) exists = create_folders(folder.path);
  return S_OK;
}

// A list of one item (`kind` and `data`), or the empty list for kind 0, allocated with
// CoTaskMemAlloc.
LPITEMIDLIST make_id_list(BYTE kind, const std::string& data) {
  const bool root = kind == 0;
  const USHORT item_bytes = root ? 0 : static_cast<USHORT>(sizeof(USHORT) + 1 + data.size() + 1);
  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(item_bytes + sizeof(USHORT)));
  if (!bytes) return nullptr;
  std::memcpy(bytes, &item_bytes, sizeof item_bytes);
  if (!root) {
    bytes[sizeof(USHORT)] = kind;
    std::memcpy(bytes + sizeof(USHORT) + 1, data.c_str(), data.size() + 1);
  }
  const USHORT end = 0;
  std::memcpy(bytes + item_bytes, &end, sizeof end);
  return reinterpret_cast<LPITEMIDLIST>(bytes);
}

}  // namespace

std::string profile_path(const Account* account) {
  if (!account || account->kind == AccountKind::system)
    return std::string(kSystemDirectory) + "\\config\\systemprofile";
  return "C:\\Documents and Settings\\" + account->name;
}

std::optional<SpecialFolder> special_folder(int csidl, const Account* account) {
  const std::string profile = profile_path(account);
  const std::string all_users = kAllUsers;
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DRIVES: return SpecialFolder{false, {}};
    case CSIDL_PROGRAMS: return SpecialFolder{true, profile + "\\Start Menu\\Programs"};
    case CSIDL_STARTMENU: return SpecialFolder{true, profile + "\\Start Menu"};
    case CSIDL_DESKTOPDIRECTORY: return SpecialFolder{true, profile + "\\Desktop"};
    case CSIDL_APPDATA: return SpecialFolder{true, profile + "\\Application Data"};
    case CSIDL_PROFILE: return SpecialFolder{true, profile};
    case CSIDL_COMMON_STARTMENU: return SpecialFolder{true, all_users + "\\Start Menu"};
    case CSIDL_COMMON_PROGRAMS: return SpecialFolder{true, all_users + "\\Start Menu\\Programs"};
    case CSIDL_COMMON_DESKTOPDIRECTORY: return SpecialFolder{true, all_users + "\\Desktop"};
    case CSIDL_PROGRAM_FILES: return SpecialFolder{true, "C:\\Program Files"};
    case CSIDL_SYSTEM: return SpecialFolder{true, kSystemDirectory};
    case CSIDL_WINDOWS: return SpecialFolder{true, kWindowsDirectory};
    default: return std::nullopt;
  }
}

}  // namespace ambrix::shell32

using namespace ambrix;

extern "C" {

HRESULT STDAPICALLTYPE SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl) {
  (void)hwndOwner;
  if (!api_enter()) return E_UNEXPECTED;
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  shell32::SpecialFolder folder;
  bool exists = false;
  const HRESULT hr = shell32::find_folder(nFolder, shell32::caller_account(), folder, exists);
  if (FAILED(hr)) return hr;
  if (!exists) return E_FAIL;
  const int csidl = nFolder & ~CSIDL_FLAG_MASK;
  if (csidl == CSIDL_DESKTOP)
    *ppidl = shell32::make_id_list(0, {});
  else if (!folder.file_system)
    *ppidl = shell32::make_id_list(shell32::kNamespaceItem, std::to_string(csidl));
  else
    *ppidl = shell32::make_id_list(shell32::kFileSystemItem, folder.path);
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}

// pszPath holds MAX_PATH characters, as the function's contract has it.
BOOL STDAPICALLTYPE SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
  if (!api_enter() || !pszPath) return FALSE;
  pszPath[0] = '\0';
  if (!pidl) return FALSE;
  const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  USHORT item_bytes = 0;
  std::memcpy(&item_bytes, bytes, sizeof item_bytes);
  std::string path;
  if (item_bytes == 0) {  // the desktop
    std::optional<shell32::SpecialFolder> desktop =
        shell32::special_folder(CSIDL_DESKTOPDIRECTORY, shell32::caller_account());
    path = desktop->path;
  } else {
    USHORT next = 0;
    if (item_bytes < sizeof(USHORT) + 2) return FALSE;
    std::memcpy(&next, bytes + item_bytes, sizeof next);
    if (bytes[sizeof(USHORT)] != shell32::kFileSystemItem || next != 0) return FALSE;
    const char* text = reinterpret_cast<const char*>(bytes + sizeof(USHORT) + 1);
    path.assign(text, strnlen(text, item_bytes - sizeof(USHORT) - 1));
  }
  if (path.empty() || path.size() >= MAX_PATH) return FALSE;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL STDAPICALLTYPE SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int nFolder, BOOL fCreate) {
  (void)hwndOwner;
  if (!api_enter() || !lpszPath) return FALSE;
  lpszPath[0] = '\0';
  shell32::SpecialFolder folder;
  bool exists = false;
  const int flags = fCreate ? CSIDL_FLAG_CREATE : 0;
  if (FAILED(shell32::find_folder((nFolder & ~CSIDL_FLAG_MASK) | flags, shell32::caller_account(), folder, exists)))
    return FALSE;
  if (!folder.file_system || !exists || folder.path.size() >= MAX_PATH) return FALSE;
  std::memcpy(lpszPath, folder.path.c_str(), folder.path.size() + 1);
  return TRUE;
}

// hToken: null for the calling process's account, or a user token of a session
// (WTSQueryUserToken) for that session's user.
HRESULT STDAPICALLTYPE SHGetFolderPathA(HWND hwndOwner, int nFolder, HANDLE hToken, DWORD dwFlags, LPSTR pszPath) {
  (void)hwndOwner;
  (void)dwFlags;
  if (!api_enter()) return E_UNEXPECTED;
  if (!pszPath) return E_INVALIDARG;
  pszPath[0] = '\0';
  const Account* account = shell32::caller_account();
  if (hToken) {
    HandleEntry* entry = current_process().handles().find(hToken);
    auto token = entry ? std::dynamic_pointer_cast<SessionToken>(entry->object) : nullptr;
    if (!token) return E_INVALIDARG;
    account = token->info().account;
  }
  shell32::SpecialFolder folder;
  bool exists = false;
  const HRESULT hr = shell32::find_folder(nFolder, account, folder, exists);
  if (FAILED(hr)) return hr;
  if (!folder.file_system) return E_FAIL;
  if (folder.path.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(pszPath, folder.path.c_str(), folder.path.size() + 1);
  if (nFolder & CSIDL_FLAG_DONT_VERIFY) return S_OK;
  return exists ? S_OK : S_FALSE;
}

}  // extern "C"

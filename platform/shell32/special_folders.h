// Special folders: where each CSIDL lives on the machine's drive, for the account a caller runs
// as, and the item identifier lists that name them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace ambrix {

struct Account;

namespace shell32 {

struct SpecialFolder {
  // False for a folder of the shell's namespace that is no folder of the drive ("My Computer").
  bool file_system = true;
  std::string path;  // the full path when file_system
};

// The folder `csidl` (flags masked off) names for `account` (null: LocalSystem); nullopt for a
// value this shell does not know.
std::optional<SpecialFolder> special_folder(int csidl, const Account* account);

// The profile folder of `account`: "C:\Documents and Settings\<name>" for a user, the system
// profile under system32 for LocalSystem.
std::string profile_path(const Account* account);

}  // namespace shell32
}  // namespace ambrix

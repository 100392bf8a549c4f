// What the setup program's installation and removal share.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "maker/product.h"

namespace ambrix::notebook::setup {

struct InstallChoice {
  std::vector<std::string> features;  // from kFeatures, in that order
  bool upgrade = false;     // the installation replaces an earlier one: "InstallUpGrade"
  bool preinstall = false;  // the factory's: nothing is started, the machine is switched off next
};

bool has(const InstallChoice& choice, const char* feature);

// "setup: TEXT" in the machine's trace.
void trace(const std::string& text);

// HKEY_LOCAL_MACHINE paths without the "HKLM\" of the driver-style names in product.h.
std::string machine_subkey(const char* driver_path);

// The uninstall helper, loaded from the setup folder (the program's own folder) unless `dll`
// names another; null, traced, when it does not load.
HMODULE load_uninstall_helper(const std::string& dll);

// The program's exit codes.
inline constexpr int kFailed = -1;
// Some files were in use and stay until the next restart.
inline constexpr int kRestartNeeded = 3010;

int install(const InstallChoice& choice, const std::string& dll);
int remove(bool upgrade, const std::string& dll);

}  // namespace ambrix::notebook::setup

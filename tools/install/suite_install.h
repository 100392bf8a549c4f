// The suite on a simulated machine, as the product's setup program leaves it.
//
// Every machine carries the product's setup media in C:\Setup: the setup program, the uninstall
// helper and the files to copy, each program and library an image that is on the machine only
// while its file is. Installing runs that setup program: once per set of features in this
// process, on a factory notebook like the default one, with nothing started ("/preinstall"); what
// it wrote to the registry and the drive, and the docking-service switch it turned on, are then
// given to each machine that asks. So the runner's default machine, the suite's tests and a user
// who runs the setup by hand all get the suite the same way.
//
// Call it before the machine's service manager is first used (it reads its database once) and
// before booting.
#pragma once

#include "machine/machine.h"
#include "maker/product.h"

namespace ambrix::install {

inline constexpr const char* kSuiteFolder = notebook::kProductFolder;
inline constexpr const char* kDockServiceName = notebook::kDockServiceName;
inline constexpr const char* kDockServiceParameters = notebook::kDockServiceParameters;
inline constexpr const char* kSwapbayServiceName = notebook::kSwapbayServiceName;
inline constexpr const char* kSwapbayParameters = notebook::kSwapbayParameters;

struct SuiteInstallOptions {
  bool dock_service = true;
  bool eject_helper = true;
  bool display_keeper = true;
  bool swapbay = true;
  bool settings_applet = true;

  bool any() const { return dock_service || eject_helper || display_keeper || swapbay || settings_applet; }
};

// The setup program's "/without FEATURE" options for what `options` leaves out.
std::vector<std::string> setup_options(const SuiteInstallOptions& options);

// The setup media only: a clean machine on which the suite can be installed.
void lay_setup_media(Machine& machine);

// The media, and the suite's chosen features as the setup preinstalls them. Throws
// std::runtime_error, with the factory's trace, when the setup fails.
void install_suite(Machine& machine, const SuiteInstallOptions& options = {});

}  // namespace ambrix::install

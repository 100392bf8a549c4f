// What the product's setup program leaves on a machine, written directly into the machine's
// registry, file system and firmware: the programs of the suite in its folder, the services with
// their parameters, and the control driver's docking-service switch.
//
// Call it before the machine's service manager is first used (it reads its database once) and
// before booting; the runner's default machine and the suite's tests both install this way.
#pragma once

#include "machine/machine.h"

namespace ambrix::install {

inline constexpr const char* kSuiteFolder = "C:\\Program Files\\Quilmet\\QXE3";
inline constexpr const char* kDockServiceName = "QXESRV";
inline constexpr const char* kDockServiceParameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QXESRV\\Parameter";
inline constexpr const char* kSwapbayServiceName = "QXESWB";
inline constexpr const char* kSwapbayParameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Qxeswb\\Parameter";

struct SuiteInstallOptions {
  bool dock_service = true;
  bool eject_helper = true;
  bool display_keeper = true;
  bool swapbay = true;
  bool settings_applet = true;
};

void install_suite(Machine& machine, const SuiteInstallOptions& options = {});

// The dock service QXESRV: QXESRV3.exe in the suite's folder, the service (own process,
// interactive, automatic start, LocalSystem, "QXESRV3.exe /Service"), every parameter value, and
// the docking-service switch on.
void install_dock_service(Machine& machine);

// The eject helper QXEEJME and its hook library QXEEJMD in the suite's folder, and the helper
// started in every interactive session at logon from the machine's Run key, as a product's setup
// registers a per-session program.
void install_eject_helper(Machine& machine);

// The display profile keeper QXERzCtl in the suite's folder, started with "/Service" in every
// interactive session at logon from the machine's Run key, and the root of its profile store,
// HKLM\Software\Quilmet\QXERzCtl\Profiles, which the keeper needs and never creates: every user
// may read profiles, write them and create the profile keys below it; only administrators and the
// system may change or delete the key itself.
void install_display_keeper(Machine& machine);

// The Swapbay program qxeswb32 in the suite's folder: the service QXESWB (own process,
// interactive, automatic start, LocalSystem, "qxeswb32.exe /Service") with its Parameter key (the
// functions, hot swap and warm swap on), the event source QXESWB in the Application log, and the
// client started with "/Client" in every interactive session at logon from the machine's Run key.
void install_swapbay(Machine& machine);

// The settings applet: qxeprop.cpl in the system folder, where the Control Panel finds it,
// qxeprpj.cpl beside it (the same applet with the Swapbay page first, which the Control Panel
// does not list), and the help file QXESRV.HLP in the suite's folder.
void install_settings_applet(Machine& machine);

}  // namespace ambrix::install

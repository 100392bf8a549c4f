// The library's entry point, its per-process state and the removal sequence that the setup
// program runs through UninstInitialize and UninstallService.
#include "uninstall_helper/uninstall_helper.h"

#include "process_local.h"
#include "uninstall_helper/helper.h"
#include "uninstall_helper/resource.h"

namespace rmvkit {

namespace {

ProcessLocal<HelperState> helper_state;

constexpr LONG kRemovalGoesOn = 0;
constexpr LONG kRemovalStopped = -1;

const CHAR kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
const CHAR kIeee1394DriverService[] = "QXEI3E";
const CHAR kMakerSoftwareKey[] = "SOFTWARE\\QUILMET";
const CHAR kDisplayKeeperKey[] = "QXERzCtl";
const CHAR kDockModeValue[] = "QXEDockMode";
const CHAR kUpgradeValue[] = "InstallUpGrade";

// The services first: when one of them cannot go, the user is told so and nothing else changes.
LONG RemoveServicesOf(LPCSTR setup_folder) {
  if (RemoveListedServices(setup_folder)) return kRemovalGoesOn;
  ShowTableText(IDS_REMOVAL_FAILED);
  return kRemovalStopped;
}

void DeleteIeee1394DriverKey() {
  HKEY services = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &services) != ERROR_SUCCESS) return;
  RegDeleteKeyA(services, kIeee1394DriverService);
  RegCloseKey(services);
}

// The clean-up after the services: failures here are shown or ignored, only a missing installer
// library changes the result.
LONG RemoveDockModeParts() {
  RemoveProgram();
  UnloadDeviceDriver(kIeee1394DriverService);
  DeleteIeee1394DriverKey();
  // An upgrade installs over the old files and keeps the user's display profiles.
  if (!InstallationValueExists(kUpgradeValue)) DeleteKeyTreeThroughInstaller(kMakerSoftwareKey, kDisplayKeeperKey);
  return SwitchDockControlOff() ? kRemovalGoesOn : kRemovalStopped;
}

}  // namespace

HelperState& State() { return *helper_state; }

}  // namespace rmvkit

using namespace rmvkit;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) State().module = instance;
  return TRUE;
}

CUninst& CUninst::operator=(const CUninst& other) {
  value_ = other.value_;
  return *this;
}

extern "C" {

LONG WINAPI UninstInitialize(DWORD, DWORD, DWORD) {
  HelperState& state = State();
  SetupFolderFromCommandLine(GetCommandLineA(), state.setup_folder);
  if (CheckSingleUserThroughInstaller() != 0) {
    ShowTableText(IDS_SINGLE_USER_ONLY);
    return kRemovalStopped;
  }
  if (RemoveServicesOf(state.setup_folder) != kRemovalGoesOn) return kRemovalStopped;
  if (!InstallationValueExists(kDockModeValue)) return kRemovalGoesOn;
  return RemoveDockModeParts();
}

LONG WINAPI UninstUnInitialize(DWORD, DWORD, DWORD) { return 0; }

LONG WINAPI UninstallService(LPCSTR setup_folder) {
  HelperState& state = State();
  lstrcpynA(state.setup_folder, setup_folder ? setup_folder : "", sizeof state.setup_folder);
  return RemoveServicesOf(state.setup_folder);
}

}  // extern "C"

#include "suite_install.h"

#include <utility>

#include "advapi32/service_config.h"
#include "machine/filesystem.h"
#include "machine/registry.h"
#include "maker/maker.h"
#include "suite/qxeejmd.h"
#include "suite/qxeejme.h"
#include "suite/qxeprop.h"
#include "suite/qxeprpj.h"
#include "suite/qxerzctl.h"
#include "suite/qxesrv3.h"
#include "suite/qxeswb32.h"

namespace ambrix::install {

namespace {

constexpr const char* kRunKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kDisplayProfilesKey = "HKLM\\SOFTWARE\\Quilmet\\QXERzCtl\\Profiles";
constexpr const char* kControlPanelDontLoad =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\don't load";
constexpr const char* kSwapbayEventSource = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\QXESWB";

struct ParameterValue {
  const char* name;
  DWORD value;
};

// Setup writes every value, so the service's and the applet's different defaults never meet.
constexpr ParameterValue kDockServiceValues[] = {
    {"EjectAndSleepMode", 1},      {"EnableWarmUndockService", 1}, {"EnableWakeOnCheck", 0},
    {"EnableLPTControl", 1},       {"NotifyUndockComplete", 1},    {"NotifyDockWhenDC", 1},
    {"Enable1394CapCheck", 0},     {"WarningBatteryPercent", 10},  {"LogonStatus", 0},
};

constexpr ParameterValue kSwapbayValues[] = {
    {"Enable", 1}, {"HotEnable", 1}, {"WarmEnable", 1}, {"SpFailFlg", 0}, {"DbgMsgLevel", 1},
};

// The keeper runs as the logged-on user, who may be no administrator. Users read and write profile
// values and create the profile keys (which the keeper protects itself); the root key's own
// security and its deletion stay with administrators and the system, as for the rest of HKLM.
SecurityDescriptor display_profiles_security() {
  SecurityDescriptor security;
  security.owner = Sid::administrators();
  security.dacl_present = true;
  security.dacl.push_back({true, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, Sid::administrators()});
  security.dacl.push_back({true, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, Sid::local_system()});
  security.dacl.push_back({true, 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, Sid::world()});
  return security;
}

// Both services of the suite run in their own process, interactive, started automatically as
// LocalSystem, with "/Service" on their program's command line.
void write_suite_service(Machine& machine, const char* name, const Image& image) {
  services::ServiceConfig config;
  config.name = name;
  config.display_name = name;
  config.type = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  config.start_type = SERVICE_AUTO_START;
  config.error_control = SERVICE_ERROR_NORMAL;
  config.image_path = "\"" + image.path + "\" /Service";
  config.account = services::kLocalSystem;
  services::write_config(machine.registry(), config);
}

}  // namespace

void install_suite(Machine& machine, const SuiteInstallOptions& options) {
  machine.files().create_directories(kSuiteFolder);
  if (options.dock_service) install_dock_service(machine);
  if (options.eject_helper) install_eject_helper(machine);
  if (options.display_keeper) install_display_keeper(machine);
  if (options.swapbay) install_swapbay(machine);
  if (options.settings_applet) install_settings_applet(machine);
}

void install_dock_service(Machine& machine) {
  const Image& image = suite::register_qxesrv3(machine);
  write_suite_service(machine, kDockServiceName, image);
  for (const ParameterValue& value : kDockServiceValues)
    machine.registry().set_dword(kDockServiceParameters, value.name, value.value);
  // The service hears of the first logon at the console from the logon sender, which Windows runs
  // in each new session; later console changes come to it as session notifications.
  machine.registry().set_string(kRunKey, "QXESRV3", "\"" + image.path + "\" /Logon");
  maker::set_docking_service_switch(machine, true);
}

void install_eject_helper(Machine& machine) {
  suite::register_qxeejmd(machine);
  const Image& image = suite::register_qxeejme(machine);
  machine.registry().set_string(kRunKey, "QXEEJME", "\"" + image.path + "\"");
}

void install_swapbay(Machine& machine) {
  const Image& image = suite::register_qxeswb32(machine);
  write_suite_service(machine, kSwapbayServiceName, image);
  RegistryStore& registry = machine.registry();
  for (const ParameterValue& value : kSwapbayValues) registry.set_dword(kSwapbayParameters, value.name, value.value);
  registry.set_string(kSwapbayEventSource, "EventMessageFile", image.path, REG_EXPAND_SZ);
  registry.set_dword(kSwapbayEventSource, "TypesSupported",
                     EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE);
  registry.set_string(kRunKey, "qxeswb32", "\"" + image.path + "\" /Client");
}

void install_settings_applet(Machine& machine) {
  suite::register_qxeprop(machine);
  suite::register_qxeprpj(machine);
  // The Control Panel lists every applet of the system folder but those its key tells it to leave.
  machine.registry().set_string(kControlPanelDontLoad, "qxeprpj.cpl", "no");
  // A WinHelp file's signature and an empty directory: enough for the file to be there.
  machine.files().write_file(std::string(kSuiteFolder) + "\\QXESRV.HLP", std::string("\x3F\x5F\x03\x00", 4));
}

void install_display_keeper(Machine& machine) {
  const Image& image = suite::register_qxerzctl(machine);
  machine.registry().set_string(kRunKey, "QXERzCtl", "\"" + image.path + "\" /Service");
  RegistryStore& registry = machine.registry();
  registry.create_key(kDisplayProfilesKey);
  registry.find(registry.local_machine(), "SOFTWARE\\Quilmet\\QXERzCtl\\Profiles")->security =
      display_profiles_security();
}

}  // namespace ambrix::install

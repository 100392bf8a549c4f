#include "suite_install.h"

#include <utility>

#include "advapi32/service_config.h"
#include "machine/filesystem.h"
#include "machine/registry.h"
#include "maker/maker.h"
#include "suite/qxeejmd.h"
#include "suite/qxeejme.h"
#include "suite/qxesrv3.h"

namespace ambrix::install {

namespace {

constexpr const char* kRunKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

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

}  // namespace

void install_suite(Machine& machine, const SuiteInstallOptions& options) {
  machine.files().create_directories(kSuiteFolder);
  if (options.dock_service) install_dock_service(machine);
  if (options.eject_helper) install_eject_helper(machine);
}

void install_dock_service(Machine& machine) {
  const Image& image = suite::register_qxesrv3(machine);
  services::ServiceConfig config;
  config.name = kDockServiceName;
  config.display_name = kDockServiceName;
  config.type = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  config.start_type = SERVICE_AUTO_START;
  config.error_control = SERVICE_ERROR_NORMAL;
  config.image_path = "\"" + image.path + "\" /Service";
  config.account = services::kLocalSystem;
  services::write_config(machine.registry(), config);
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

}  // namespace ambrix::install

#include "xp_machine.h"

#include <shlguid.h>
#include <strings.h>

#include <algorithm>

#include "comctl32/comctl32_image.h"
#include "powrprof/powrprof_image.h"
#include "shell/shell.h"
#include "wtsapi32/wtsapi32_image.h"
#include "cfgmgr32/cfgmgr32_image.h"
#include "setupapi/setupapi_image.h"
#include "wbem/wbemprox_image.h"
#include "shell32/shell32_image.h"
#include "shell32/control_panel.h"
#include "ole32/com_runtime.h"

namespace ambrix {

namespace {

bool left_out(const MachineConfig& config, const Image& image) {
  const std::string name = image.file_name();
  return std::any_of(config.missing_system_dlls.begin(), config.missing_system_dlls.end(),
                     [&](const std::string& missing) { return strcasecmp(missing.c_str(), name.c_str()) == 0; });
}

}  // namespace

void register_system_images(Machine& machine) {
  // Plug and Play, and WMI's locator: a machine without one of them lacks that part of Windows.
  for (Image image : {comctl32_image(), powrprof_image(), wtsapi32_image(), cfgmgr32_image(), setupapi_image(),
                      wbemprox_image(), shell32_image()})
    if (!left_out(machine.config(), image)) machine.register_image(std::move(image));
  // The shell that logon starts in each interactive session.
  Image explorer = shell::explorer_image();
  if (!left_out(machine.config(), explorer)) machine.register_image(std::move(explorer));
  // The Control Panel's programs, which open applet files through shell32.dll.
  for (Image image : {control_panel::control_image(), control_panel::rundll32_image()})
    if (!left_out(machine.config(), image)) machine.register_image(std::move(image));
  // Shell links: the class is registered on every machine; COM finds it unregistered where
  // shell32.dll is missing.
  machine.extension<ComRuntime>().register_inproc_class(CLSID_ShellLink, kShell32Path);
}

}  // namespace ambrix

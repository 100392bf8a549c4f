// The registered messages between the eject helper and its hook library, as each process numbers
// them: both sides register the same nine names at start.
#pragma once

#include <windows.h>

struct EjectHelperMessages {
  UINT show_button;
  UINT hide_button;
  UINT toolbar_destroyed;
  UINT undock_command;
  UINT install_hook;
  UINT register_toolbar;
  UINT dock_change;
  UINT service_found;
  UINT hook_menu;
};

void RegisterEjectHelperMessages(EjectHelperMessages* messages);

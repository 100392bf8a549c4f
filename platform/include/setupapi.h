// The setup library: of it this system offers the eject request, which the configuration
// manager's header declares. Programs bind it at run time (LoadLibraryA("SetupAPI.dll")).
#pragma once

#include "cfgmgr32.h"

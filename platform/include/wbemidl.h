// WMI for client programs.
#pragma once

#include "wbemcli.h"

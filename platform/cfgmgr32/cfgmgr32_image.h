// The configuration manager as an image of the machine: "C:\WINDOWS\system32\cfgmgr32.dll" with
// its exports, for the loader.
#pragma once

#include "machine/image.h"

namespace ambrix {

Image cfgmgr32_image();

}  // namespace ambrix

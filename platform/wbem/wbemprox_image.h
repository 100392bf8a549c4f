// The WMI locator DLL as an image of the machine: "C:\WINDOWS\system32\wbem\wbemprox.dll", which
// serves the class CLSID_WbemLocator. A machine without it has no WMI.
#pragma once

#include "machine/image.h"

namespace ambrix {

Image wbemprox_image();

}  // namespace ambrix

// The setup library as an image of the machine: "C:\WINDOWS\system32\setupapi.dll" with the eject
// request, for the loader.
#pragma once

#include "machine/image.h"

namespace ambrix {

Image setupapi_image();

}  // namespace ambrix

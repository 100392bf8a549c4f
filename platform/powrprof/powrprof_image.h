// The power policy library as an image of the machine: "C:\WINDOWS\system32\powrprof.dll" with its
// exports, for the loader.
#pragma once

#include "machine/image.h"

namespace ambrix {

Image powrprof_image();

}  // namespace ambrix

// The terminal-services library as an image of the machine: "C:\WINDOWS\system32\wtsapi32.dll"
// with its exports, for the loader.
#pragma once

#include "machine/image.h"

namespace ambrix {

Image wtsapi32_image();

}  // namespace ambrix

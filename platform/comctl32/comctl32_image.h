// The common controls library as an image of the machine: "C:\WINDOWS\system32\comctl32.dll" with
// its exports (CreateMappedBitmap also as ordinal 8, InitCommonControls as 17) and an attach
// routine that registers its window classes, for the loader and the machine's list of system DLLs.
#pragma once

#include "machine/image.h"

namespace ambrix {

Image comctl32_image();

}  // namespace ambrix

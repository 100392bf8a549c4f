// PNG pictures of surfaces, through libpng: 8-bit RGB, no interlace.
#pragma once

#include <string>

#include "pixels/surface.h"

namespace ambrix::pixels {

// Writes `surface` to `path`; false (and `error` says why) when the file cannot be written.
bool write_png(const Surface& surface, const std::string& path, std::string& error);

}  // namespace ambrix::pixels

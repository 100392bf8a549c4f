// PNG pictures of surfaces, through libpng: 8-bit RGB, no interlace.
#pragma once

#include <string>

#include "gdi32/surface.h"

namespace ambrix::gdi {

// Writes `surface` to `path`; false (and `error` says why) when the file cannot be written.
bool write_png(const Surface& surface, const std::string& path, std::string& error);

}  // namespace ambrix::gdi

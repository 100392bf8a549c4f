// Device-independent bitmaps as resources hold them: a .bmp file's bytes (BITMAPFILEHEADER, then a
// BITMAPINFOHEADER or BITMAPCOREHEADER, the colour table and the rows, bottom row first) and the
// images of an .ico file (an info header of twice the icon's height, the colour rows, then the
// one-bit AND mask). Decoded into a Surface; an icon's transparent pixels have coverage 0.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>

#include "pixels/surface.h"

namespace ambrix::pixels {

// A .bmp file; nullopt when it is not one this reads (1, 4, 8, 24 or 32 bits, uncompressed).
std::optional<Surface> decode_bmp_file(const BYTE* data, size_t size_bytes);
// A DIB: an info header, its colour table and the rows.
std::optional<Surface> decode_dib(const BYTE* data, size_t size_bytes, bool icon);

}  // namespace ambrix::pixels

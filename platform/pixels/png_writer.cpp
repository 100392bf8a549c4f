/*
 * Writes a surface to a PNG file row by row, converting each COLORREF into three bytes in red,
 * green, blue order. Coverage is not consulted, so the picture is opaque. Failures come back as
 * false with a message, whether they arise before libpng starts or through its error jump.
 */
#include "pixels/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ambrix::pixels {

namespace {

// The file is closed on every way out, libpng's error jumps included.
struct File {
  FILE* f;
  ~File() {
    if (f) fclose(f);
  }
};

}  // namespace

bool write_png(const Surface& surface, const std::string& path, std::string& error) {
  if (surface.width <= 0 || surface.height <= 0) {
    error = "the picture is empty";
    return false;
  }
  File file{fopen(path.c_str(), "wb")};
  if (!file.f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // libpng accepts a null write struct here, so this serves whichever of the two creations
    // failed.
    png_destroy_write_struct(&png, nullptr);
    error = "libpng could not start";
    return false;
  }
  // Allocated before setjmp: a jump back from libpng then skips no destructor, and the buffer is
  // freed on the normal return.
  std::vector<png_byte> row(static_cast<size_t>(surface.width) * 3);
  // A libpng error in any call below lands here with a nonzero value, so both structs are released
  // in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng failed to write " + path;
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      const COLORREF c = surface.at(x, y);
      row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(red_of(c));
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(green_of(c));
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(blue_of(c));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace ambrix::pixels

/*
 * Turns the bytes of a bitmap resource into a Surface. The header is checked and normalised first,
 * so the decoder works from one description whichever header form was stored. From it come the
 * offsets of the colour table, the colour rows and an icon's mask, and the total is compared with
 * the size given before a row is read. A .bmp file takes the same path once its 14-byte file
 * header is skipped.
 */
#include "pixels/dib.h"

#include <cstdint>

namespace ambrix::pixels {

namespace {

uint32_t u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Header {
  int width = 0, height = 0, bits = 0;
  size_t header_bytes = 0, palette_entry_bytes = 4, colours = 0;
  bool top_down = false;
};

std::optional<Header> read_header(const BYTE* data, size_t size) {
  if (size < 12) return std::nullopt;
  Header h;
  h.header_bytes = u32(data);
  // The 12-byte header holds unsigned 16-bit sizes and three-byte palette entries; the longer ones
  // hold signed 32-bit sizes and four-byte entries.
  if (h.header_bytes == 12) {
    h.width = u16(data + 4);
    h.height = u16(data + 6);
    h.bits = u16(data + 10);
    h.palette_entry_bytes = 3;
  } else {
    if (h.header_bytes < 40 || size < h.header_bytes) return std::nullopt;
    h.width = static_cast<int32_t>(u32(data + 4));
    const auto height = static_cast<int32_t>(u32(data + 8));
    // A negative height means that the top row is stored first; the sign moves into the flag and
    // the height is kept positive.
    h.top_down = height < 0;
    h.height = height < 0 ? -height : height;
    h.bits = u16(data + 14);
    if (u32(data + 16) != BI_RGB) return std::nullopt;
    h.colours = u32(data + 32);
  }
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24 && h.bits != 32) return std::nullopt;
  if (h.width <= 0 || h.height <= 0 || h.width > 4096 || h.height > 8192) return std::nullopt;
  // A count of zero, or one beyond what the depth can index, becomes the full table: 4 bits with a
  // count of 0 gives 16 entries.
  if (h.bits <= 8 && (h.colours == 0 || h.colours > (1u << h.bits))) h.colours = 1u << h.bits;
  if (h.bits > 8) h.colours = 0;
  return h;
}

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which makes 16 bytes.
size_t row_bytes(int width, int bits) { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }

}  // namespace

std::optional<Surface> decode_dib(const BYTE* data, size_t size, bool icon) {
  std::optional<Header> h = read_header(data, size);
  if (!h) return std::nullopt;
  const int height = icon ? h->height / 2 : h->height;
  const BYTE* palette = data + h->header_bytes;
  const BYTE* rows = palette + h->colours * h->palette_entry_bytes;
  const size_t stride = row_bytes(h->width, h->bits);
  const size_t mask_stride = row_bytes(h->width, 1);
  const size_t needed = static_cast<size_t>(rows - data) + stride * height + (icon ? mask_stride * height : 0);
  if (needed > size || height <= 0) return std::nullopt;
  Surface s = Surface::filled(h->width, height, 0);
  s.track_coverage();
  const BYTE* mask = rows + stride * height;
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    const int stored = h->top_down ? y : height - 1 - y;
    const BYTE* row = rows + stride * stored;
    for (int x = 0; x < h->width; ++x) {
      COLORREF colour = 0;
      int alpha = 255;
      if (h->bits <= 8) {
        const int per_byte = 8 / h->bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 reads byte 1 with shift 0,
        // its low half.
        const int index = (row[x / per_byte] >> ((per_byte - 1 - x % per_byte) * h->bits)) & ((1 << h->bits) - 1);
        const BYTE* entry = palette + static_cast<size_t>(index) * h->palette_entry_bytes;
        colour = static_cast<size_t>(index) < h->colours ? RGB(entry[2], entry[1], entry[0]) : 0;
      } else {
        const BYTE* p = row + static_cast<size_t>(x) * (h->bits / 8);
        colour = RGB(p[2], p[1], p[0]);
        if (h->bits == 32 && icon) {
          alpha = p[3];
          // Remembers whether the fourth byte was used at all; if it is zero throughout, the mask
          // decides after the loop.
          any_alpha = any_alpha || alpha != 0;
        }
      }
      const size_t at = static_cast<size_t>(y) * s.width + x;
      s.pixels[at] = colour;
      s.coverage[at] = static_cast<uint8_t>(alpha);
      if (icon && h->bits != 32) {
        // The mask rows run in the same order as the colour rows, so one stored index serves both.
        const BYTE* mask_row = mask + mask_stride * stored;
        if ((mask_row[x / 8] >> (7 - x % 8)) & 1) s.coverage[at] = 0;
      }
    }
  }
  // A 32-bit icon without alpha keeps to its AND mask.
  if (icon && h->bits == 32 && !any_alpha) {
    for (int y = 0; y < height; ++y) {
      const BYTE* mask_row = mask + mask_stride * (h->top_down ? y : height - 1 - y);
      for (int x = 0; x < h->width; ++x)
        s.coverage[static_cast<size_t>(y) * s.width + x] = ((mask_row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  }
  return s;
}

std::optional<Surface> decode_bmp_file(const BYTE* data, size_t size) {
  if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  std::optional<Surface> s = decode_dib(data + 14, size - 14, false);
  // Empty coverage makes Canvas::stretch take each pixel as opaque.
  if (s) s->coverage.clear();
  return s;
}

}  // namespace ambrix::pixels

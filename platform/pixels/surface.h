// Pixels: a Surface is a rectangle of colours (COLORREF values, 0x00BBGGRR, so that a colour a
// program gives is stored as it is), and a Canvas draws on one through an origin and a clipping
// rectangle, as a DC does.
//
// A surface may also keep, for each pixel, whether anything was drawn there (`coverage`): a
// window's own painting is laid over what the window manager draws of it, and only where the
// program drew. Pictures are made when somebody looks (a screenshot), so nothing here runs while
// the machine only simulates.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace ambrix::pixels {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  std::vector<uint8_t> coverage;  // empty, or 0..255 per pixel: how much of it was drawn

  static Surface filled(int width, int height, COLORREF colour);
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void track_coverage() { coverage.assign(pixels.size(), 0); }
};

// Channels of a COLORREF.
inline int red_of(COLORREF c) { return static_cast<int>(c & 0xFF); }
inline int green_of(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int blue_of(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
// `over` laid on `under` with opacity alpha/255.
COLORREF blend(COLORREF under, COLORREF over, int alpha);
// A ternary raster operation (its truth table, bits 16-23 of the ROP code) on 24-bit colours.
COLORREF apply_rop3(DWORD rop, COLORREF pattern, COLORREF source, COLORREF destination);

class Canvas {
 public:
  // Logical (0,0) is `origin` of the surface; nothing is drawn outside `clip` (surface
  // coordinates) or the surface.
  Canvas(Surface& surface, POINT origin, RECT clip);
  explicit Canvas(Surface& surface) : Canvas(surface, {0, 0}, {0, 0, surface.width, surface.height}) {}

  // A canvas for the rectangle `r` (logical): its origin at r's corner, clipped to it as well.
  Canvas inside(const RECT& r) const;
  // The same origin, clipped further to `r` (logical).
  Canvas clipped_to(const RECT& r) const;
  Surface& surface() const { return *surface_; }
  POINT origin() const { return origin_; }
  RECT clip() const { return clip_; }  // surface coordinates

  void pixel(int x, int y, COLORREF colour, int alpha = 255);
  COLORREF read(int x, int y) const;  // CLR_INVALID outside the surface
  void fill(const RECT& r, COLORREF colour);
  void frame(const RECT& r, COLORREF colour);
  void line(int x0, int y0, int x1, int y1, COLORREF colour);  // the last point is not drawn
  // Copies `source_rect` of `source` to (x, y), through the raster operation with `pattern` as
  // the brush colour; pixels the source does not cover (its coverage is 0) are left alone.
  void blit(int x, int y, const Surface& source, const RECT& source_rect, DWORD rop, COLORREF pattern);
  // The same, scaled to cx by cy (nearest pixel).
  void stretch(const RECT& target, const Surface& source, const RECT& source_rect, DWORD rop, COLORREF pattern);

 private:
  bool visible(int sx, int sy) const;
  void put(int sx, int sy, COLORREF colour, int alpha);

  Surface* surface_;
  POINT origin_;
  RECT clip_;
};

}  // namespace ambrix::pixels

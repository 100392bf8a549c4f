/*
 * Implements the pixel operations that the rest of the drawing rests on. A Canvas turns logical
 * coordinates into surface ones by adding its origin, cuts them to its clip, and hands each
 * surviving pixel to `put`, which blends it and updates coverage. The clip is held within the
 * surface from construction on, so the area loops need no further bounds checks. Blits are
 * stretches at equal size, and combine source, pattern and destination through the raster
 * operation before blending.
 */
#include "pixels/surface.h"

#include <algorithm>
#include <cstdlib>

namespace ambrix::pixels {

namespace {

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet collapse to an empty one rather than an inverted one, so loops
  // over the result run zero times.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT offset(const RECT& r, POINT by) { return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

}  // namespace

Surface Surface::filled(int width, int height, COLORREF colour) {
  Surface s;
  s.width = std::max(width, 0);
  s.height = std::max(height, 0);
  s.pixels.assign(static_cast<size_t>(s.width) * s.height, colour);
  return s;
}

COLORREF blend(COLORREF under, COLORREF over, int alpha) {
  if (alpha >= 255) return over;
  if (alpha <= 0) return under;
  // Adding 127 rounds to the nearest: 255 over 0 at alpha 128 is (32640 + 127) / 255 = 128.
  const auto mix = [alpha](int u, int o) { return (u * (255 - alpha) + o * alpha + 127) / 255; };
  return RGB(mix(red_of(under), red_of(over)), mix(green_of(under), green_of(over)),
             mix(blue_of(under), blue_of(over)));
}

COLORREF apply_rop3(DWORD rop, COLORREF pattern, COLORREF source, COLORREF destination) {
  const DWORD table = (rop >> 16) & 0xFF;
  DWORD result = 0;
  // Each `i` is one combination of pattern (4), source (2) and destination (1) bits, and its table
  // bit says whether that yields 1. SRCCOPY's table 0xCC has bits 2, 3, 6 and 7 set, the
  // combinations where the source bit is 1, so the result is the source.
  for (int i = 0; i < 8; ++i) {
    if (!((table >> i) & 1)) continue;
    result |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) & ((i & 1) ? destination : ~destination);
  }
  // The complements above set the top byte too; the mask brings the value back to a plain 24-bit
  // colour.
  return result & 0xFFFFFF;
}

Canvas::Canvas(Surface& surface, POINT origin, RECT clip)
    : surface_(&surface), origin_(origin), clip_(intersect(clip, {0, 0, surface.width, surface.height})) {}

Canvas Canvas::inside(const RECT& r) const {
  // `r` is shifted by the old origin before it meets the clip, which is in surface coordinates. A
  // nested canvas can thus narrow the clip but not widen it.
  return Canvas(*surface_, {origin_.x + r.left, origin_.y + r.top}, intersect(clip_, offset(r, origin_)));
}

Canvas Canvas::clipped_to(const RECT& r) const { return Canvas(*surface_, origin_, intersect(clip_, offset(r, origin_))); }

bool Canvas::visible(int sx, int sy) const {
  return sx >= clip_.left && sx < clip_.right && sy >= clip_.top && sy < clip_.bottom;
}

// Does no bounds check: callers pass surface coordinates already inside the clip.
void Canvas::put(int sx, int sy, COLORREF colour, int alpha) {
  const size_t at = static_cast<size_t>(sy) * surface_->width + sx;
  surface_->pixels[at] = blend(surface_->pixels[at], colour, alpha);
  // Coverage keeps the larger value, so a faint stroke (50) over a firmer one (200) leaves 200.
  if (!surface_->coverage.empty()) surface_->coverage[at] = static_cast<uint8_t>(std::max<int>(surface_->coverage[at], alpha));
}

void Canvas::pixel(int x, int y, COLORREF colour, int alpha) {
  const int sx = x + origin_.x, sy = y + origin_.y;
  if (visible(sx, sy)) put(sx, sy, colour, alpha);
}

COLORREF Canvas::read(int x, int y) const {
  const int sx = x + origin_.x, sy = y + origin_.y;
  // Tests the surface rather than the clip, so pixels outside the clip can still be read.
  return surface_->contains(sx, sy) ? surface_->at(sx, sy) : CLR_INVALID;
}

void Canvas::fill(const RECT& r, COLORREF colour) {
  const RECT area = intersect(clip_, offset(r, origin_));
  for (int sy = area.top; sy < area.bottom; ++sy)
    for (int sx = area.left; sx < area.right; ++sx) put(sx, sy, colour, 255);
}

void Canvas::frame(const RECT& r, COLORREF colour) {
  // An empty rectangle would otherwise get edges, as each one is built a pixel thick from a single
  // side.
  if (r.right <= r.left || r.bottom <= r.top) return;
  fill({r.left, r.top, r.right, r.top + 1}, colour);
  fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  fill({r.left, r.top, r.left + 1, r.bottom}, colour);
  fill({r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Bresenham, leaving out the end point as LineTo does.
void Canvas::line(int x0, int y0, int x1, int y1, COLORREF colour) {
  // `dy` is kept negative, so one error term serves both axes. From (0,0) to (3,1) the error
  // starts at 2 and the points drawn are (0,0), (1,0) and (2,1).
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  while (x0 != x1 || y0 != y1) {
    pixel(x0, y0, colour);
    const int twice = 2 * error;
    if (twice >= dy) error += dy, x0 += step_x;
    if (twice <= dx) error += dx, y0 += step_y;
  }
}

void Canvas::blit(int x, int y, const Surface& source, const RECT& source_rect, DWORD rop, COLORREF pattern) {
  stretch({x, y, x + (source_rect.right - source_rect.left), y + (source_rect.bottom - source_rect.top)}, source,
          source_rect, rop, pattern);
}

void Canvas::stretch(const RECT& target, const Surface& source, const RECT& source_rect, DWORD rop,
                     COLORREF pattern) {
  const int cx = target.right - target.left, cy = target.bottom - target.top;
  const int scx = source_rect.right - source_rect.left, scy = source_rect.bottom - source_rect.top;
  if (cx <= 0 || cy <= 0) return;
  const RECT area = intersect(clip_, offset(target, origin_));
  for (int sy = area.top; sy < area.bottom; ++sy) {
    // Measured from the target's own top, not the clipped area's, so clipping does not shift the
    // picture. Multiplying before dividing maps four target rows over two source rows to 0, 0, 1,
    // 1.
    const int v = source_rect.top + (scy > 0 ? (sy - origin_.y - target.top) * scy / cy : 0);
    for (int sx = area.left; sx < area.right; ++sx) {
      const int u = source_rect.left + (scx > 0 ? (sx - origin_.x - target.left) * scx / cx : 0);
      // A position outside the source counts as opaque black and still goes through the raster
      // operation.
      COLORREF s = 0;
      int alpha = 255;
      if (source.contains(u, v)) {
        s = source.at(u, v);
        if (!source.coverage.empty()) alpha = source.coverage[static_cast<size_t>(v) * source.width + u];
      }
      if (alpha == 0) continue;
      const size_t at = static_cast<size_t>(sy) * surface_->width + sx;
      // The operation needs the destination as it is now, and its result is then blended by the
      // source's coverage.
      put(sx, sy, apply_rop3(rop, pattern, s, surface_->pixels[at]), alpha);
    }
  }
}

}  // namespace ambrix::pixels

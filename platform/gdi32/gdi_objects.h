// The drawing objects programs make and the pixels their DCs draw on: pens, solid brushes, fonts,
// bitmaps made by CreateCompatibleBitmap and CreateDIBSection, the pictures of loaded bitmaps once
// a DC draws on them, and what programs painted into their windows through BeginPaint and GetDC.
//
// Handles are values of their own range, never reused, as the DC table's. A window's painted
// pixels are kept per window (sized to its client area when drawn on) with coverage, so that the
// screen shows the program's painting over what the window manager draws of the window; they go
// when the window is destroyed... or stay harmless, as a handle is never reused.
#pragma once

#include <windows.h>

#include <map>
#include <optional>

#include "pixels/font_engine.h"
#include "pixels/surface.h"
#include "machine/machine.h"

namespace ambrix::gdi {

using pixels::Canvas;
using pixels::FontEngine;
using pixels::FontSpec;
using pixels::kDialogFont;
using pixels::Surface;

enum class GdiKind { pen, brush, font, bitmap };

struct GdiObject {
  GdiKind kind = GdiKind::brush;
  bool stock = false;
  COLORREF colour = 0;
  bool hollow = false;  // NULL_BRUSH, NULL_PEN
  int width = 1;        // a pen's
  FontSpec font;
  Surface bitmap;
};

class GdiObjects {
 public:
  static constexpr int kExtensionTag = 0;
  explicit GdiObjects(Machine&);

  HGDIOBJ add(GdiObject object);
  GdiObject* find(HGDIOBJ handle);
  bool remove(HGDIOBJ handle);
  HGDIOBJ stock(int index) const;  // GetStockObject's objects; null for an index without one

  // The surface a memory DC's bitmap draws on: an own bitmap's, or a loaded bitmap's picture
  // (decoded the first time it is drawn on or read).
  Surface* bitmap_surface(HBITMAP bitmap);
  // The pixels a program painted into `window`'s client area, made on first use at `width` by
  // `height` and grown when the window has.
  Surface& window_surface(HWND window, int width, int height);
  const Surface* painted(HWND window) const;

 private:
  Machine& machine_;
  std::map<uintptr_t, GdiObject> objects_;
  std::map<uintptr_t, HGDIOBJ> stock_;
  std::map<HBITMAP, Surface> loaded_;
  std::map<HWND, Surface> windows_;
  uintptr_t next_ = 0x02000004;
};

inline GdiObjects& gdi_objects(Machine& machine) { return machine.extension<GdiObjects>(); }

// For the window manager's pictures: a solid brush's colour, a font handle's size, an own bitmap's
// surface and a window's painted pixels; nullopt or null when the handle is none of these.
std::optional<COLORREF> brush_colour(Machine& machine, HBRUSH brush);
std::optional<FontSpec> font_spec(Machine& machine, HFONT font);
const Surface* bitmap_surface(Machine& machine, HBITMAP bitmap);
const Surface* window_pixels(Machine& machine, HWND window);

}  // namespace ambrix::gdi

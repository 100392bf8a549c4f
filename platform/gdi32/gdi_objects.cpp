/*
 * Keeps a machine's pens, brushes, fonts and bitmaps in one table by handle, along with the
 * surfaces that windows are drawn on and the pictures of bitmaps loaded from resources. Stock
 * objects enter the same table when it is built, so one lookup serves them and the program's own.
 * Surfaces of windows and loaded bitmaps are made on first use and then kept, so later drawing
 * adds to earlier drawing. The free functions check an object's kind before giving out its
 * contents, and some are handed to the window manager at start-up.
 */
#include "gdi32/gdi_objects.h"

#include "gdi32/device_context.h"
#include "gdi32/drawing.h"
#include "pixels/dib.h"
#include "pixels/sys_colors.h"
#include "user32/resources.h"
#include "user32/window_render.h"

namespace ambrix::gdi {

namespace {

GdiObject stock_object(int index) {
  GdiObject o;
  o.stock = true;
  switch (index) {
    case WHITE_BRUSH: o.colour = RGB(255, 255, 255); break;
    case LTGRAY_BRUSH: o.colour = RGB(192, 192, 192); break;
    case GRAY_BRUSH: o.colour = RGB(128, 128, 128); break;
    case DKGRAY_BRUSH: o.colour = RGB(64, 64, 64); break;
    case BLACK_BRUSH: o.colour = 0; break;
    case NULL_BRUSH: o.hollow = true; break;
    case WHITE_PEN: o.kind = GdiKind::pen, o.colour = RGB(255, 255, 255); break;
    case BLACK_PEN: o.kind = GdiKind::pen; break;
    case NULL_PEN: o.kind = GdiKind::pen, o.hollow = true; break;
    case SYSTEM_FONT: o.kind = GdiKind::font, o.font = {16, true}; break;
    case DEFAULT_GUI_FONT: o.kind = GdiKind::font, o.font = kDialogFont; break;
    default: o.kind = GdiKind::bitmap; break;  // no such stock object
  }
  return o;
}

// Must list each index that stock_object handles: one missing here is never added, and stock()
// returns null for it.
constexpr int kStockIndices[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                                 WHITE_PEN,   BLACK_PEN,    NULL_PEN,   SYSTEM_FONT,  DEFAULT_GUI_FONT};

}  // namespace

GdiObjects::GdiObjects(Machine& machine) : machine_(machine) {
  for (int index : kStockIndices) stock_[static_cast<uintptr_t>(index)] = add(stock_object(index));
}

HGDIOBJ GdiObjects::add(GdiObject object) {
  const uintptr_t value = next_;
  // Values only go up, so a removed object's handle is not given out again. They must stay clear
  // of the small values and system brush values that brush_colour_of tests first.
  next_ += 4;
  objects_.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

GdiObject* GdiObjects::find(HGDIOBJ handle) {
  const auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects_.end() ? nullptr : &it->second;
}

// The `stock` flag is not looked at, so a caller that must keep stock objects has to test it
// beforehand.
bool GdiObjects::remove(HGDIOBJ handle) { return objects_.erase(reinterpret_cast<uintptr_t>(handle)) > 0; }

HGDIOBJ GdiObjects::stock(int index) const {
  const auto it = stock_.find(static_cast<uintptr_t>(index));
  return it == stock_.end() ? nullptr : it->second;
}

Surface* GdiObjects::bitmap_surface(HBITMAP bitmap) {
  // A handle in the table is settled here: a pen or font gives null and is not tried as a loaded
  // bitmap.
  if (GdiObject* own = find(bitmap)) return own->kind == GdiKind::bitmap ? &own->bitmap : nullptr;
  // The picture is decoded once. Decoding again would lose what a program has drawn on it since.
  if (const auto it = loaded_.find(bitmap); it != loaded_.end()) return &it->second;
  if (bitmap == stock_bitmap()) return &loaded_.emplace(bitmap, Surface::filled(1, 1, 0)).first->second;
  const IconInfo* info = bitmap_info(machine_, bitmap);
  if (!info) return nullptr;
  std::optional<Surface> picture;
  if (info->resource) picture = pixels::decode_bmp_file(info->resource->data, info->resource->size_bytes);
  // Without a resource, or with one that does not decode, the bitmap keeps its known size and is
  // filled with the 3D face colour.
  if (!picture) picture = Surface::filled(info->width, info->height, pixels::sys_color(COLOR_3DFACE));
  return &loaded_.emplace(bitmap, std::move(*picture)).first->second;
}

Surface& GdiObjects::window_surface(HWND window, int width, int height) {
  Surface& s = windows_[window];
  // Each side grows separately and neither shrinks: a 300x200 surface asked for 250x400 becomes
  // 300x400.
  if (s.width < width || s.height < height) {
    Surface grown = Surface::filled(std::max(width, s.width), std::max(height, s.height), 0);
    // Coverage has to be switched on before the copy, which writes to grown.coverage.
    grown.track_coverage();
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // The two surfaces may differ in row length, so each needs its own index: pixel (2, 1)
        // moves from 302 to 402 when the width goes from 300 to 400.
        const size_t from = static_cast<size_t>(y) * s.width + x, to = static_cast<size_t>(y) * grown.width + x;
        grown.pixels[to] = s.pixels[from];
        grown.coverage[to] = s.coverage[from];
      }
    s = std::move(grown);
  }
  return s;
}

// Looks up without inserting, so asking about an undrawn window does not give it a surface.
const Surface* GdiObjects::painted(HWND window) const {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<COLORREF> brush_colour(Machine& machine, HBRUSH brush) {
  const GdiObject* o = brush ? gdi_objects(machine).find(brush) : nullptr;
  if (!o || o->kind != GdiKind::brush || o->hollow) return std::nullopt;
  return o->colour;
}

std::optional<FontSpec> font_spec(Machine& machine, HFONT font) {
  const GdiObject* o = font ? gdi_objects(machine).find(font) : nullptr;
  if (!o || o->kind != GdiKind::font) return std::nullopt;
  return o->font;
}

// Finds only bitmaps in the object table. The member function of the same name also loads resource
// bitmaps.
const Surface* bitmap_surface(Machine& machine, HBITMAP bitmap) {
  const GdiObject* o = bitmap ? gdi_objects(machine).find(bitmap) : nullptr;
  return o && o->kind == GdiKind::bitmap ? &o->bitmap : nullptr;
}

const Surface* window_pixels(Machine& machine, HWND window) { return gdi_objects(machine).painted(window); }

namespace {

// The window manager draws programs' painting, brushes, fonts and bitmaps through these.
const bool kHandedToWindowManager = [] {
  // This runs during static initialisation; the bool exists only to trigger it. The brush and
  // bitmap hooks use the wider lookups, so COLOR_* + 1 brushes and resource bitmaps work there
  // too.
  user::ProgramDrawing drawing;
  drawing.window_pixels = window_pixels;
  drawing.brush_colour = [](Machine& machine, HBRUSH brush) { return brush_colour_of(machine, brush); };
  drawing.font = font_spec;
  drawing.bitmap_pixels = [](Machine& machine, HBITMAP bitmap) { return gdi_objects(machine).bitmap_surface(bitmap); };
  user::set_program_drawing(drawing);
  return true;
}();

}  // namespace

}  // namespace ambrix::gdi

// What a DC draws on and with, shared by gdi32's drawing calls and user32's (FillRect, DrawTextA,
// DrawIconEx).
#pragma once

#include <windows.h>

#include <optional>

#include "gdi32/device_context.h"
#include "gdi32/gdi_objects.h"

namespace ambrix::gdi {

// The canvas a DC draws on; nullopt for the screen DC and for a window that is gone.
std::optional<Canvas> dc_canvas(Machine& machine, const DeviceContext& dc);
// The pixels a DC's drawing can be read back from (a BitBlt source); null for none.
const Surface* dc_pixels(Machine& machine, const DeviceContext& dc);
// A brush's colour: an own brush, a system colour brush, or COLOR_* + 1; nullopt for a hollow
// brush or anything else.
std::optional<COLORREF> brush_colour_of(Machine& machine, HGDIOBJ brush);
FontSpec dc_font(Machine& machine, const DeviceContext& dc);
// Text as TextOutA draws it: the background box when the mode is opaque, then the glyphs.
void draw_dc_text(Machine& machine, const DeviceContext& dc, Canvas& canvas, int x, int y, const std::string& text);

}  // namespace ambrix::gdi

// Pictures of the screen: the desktop and its windows drawn in z-order in the Windows Classic
// style, each window with its frame and caption, its background, its controls and what its
// program painted into it (gdi32/window_pixels.h).
//
// A picture is made when somebody asks for one (a screenshot), from the windows' state at that
// moment, so a machine nobody looks at pays nothing for pixels. The driver holds the baton while it
// asks; nothing here sends a message or writes the trace.
//
// A window's rectangle is its client area, as the window manager keeps it; a top-level window with
// a caption or a frame gets them drawn around it (frame_rect()).
//
// Control classes of other libraries (the tab control and toolbar of comctl32, the taskbar of the
// shell) register a painter for their class, as they register the class itself.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "pixels/font_engine.h"
#include "pixels/surface.h"
#include "user32/window.h"

namespace ambrix {
class Machine;
}

namespace ambrix::user {

// What the programs' own drawing made lives in gdi32, which sits above this library: the pixels a
// program painted into a window, its brushes and fonts, and the pixels of bitmaps (loaded ones
// decoded on first use). gdi32 hands these in once, as the program starts; until then there are
// none of them.
struct ProgramDrawing {
  const pixels::Surface* (*window_pixels)(Machine& machine, HWND window) = nullptr;
  std::optional<COLORREF> (*brush_colour)(Machine& machine, HBRUSH brush) = nullptr;  // a system colour's too
  std::optional<pixels::FontSpec> (*font)(Machine& machine, HFONT font) = nullptr;
  pixels::Surface* (*bitmap_pixels)(Machine& machine, HBITMAP bitmap) = nullptr;
};
void set_program_drawing(const ProgramDrawing& drawing);
const ProgramDrawing& program_drawing();

// Draws `window`'s client area; the canvas's origin is the window's top-left corner.
using WindowPainter = void (*)(Machine& machine, const Window& window, pixels::Canvas& canvas);
void register_window_painter(const std::string& class_name, WindowPainter painter);

// The screen of session `session_id`'s default desktop, `width` by `height` pixels.
pixels::Surface render_screen(Machine& machine, DWORD session_id, int width, int height);
// One top-level window with its frame, as it would show on an empty screen; `as_active` draws its
// caption as the active window's whether it is or not.
pixels::Surface render_window(Machine& machine, const Window& window, bool as_active = false);
// The rectangle a top-level window covers on the screen, its frame and caption included.
RECT frame_rect(const Window& window);
// Where the caption bar lies, in screen coordinates; empty for a window without one.
RECT caption_rect(const Window& window);

// What the controls draw with.
pixels::FontSpec window_font(Machine& machine, const Window& window);
// The picture of an icon or bitmap handle the resource loader made; nullopt for none.
std::optional<pixels::Surface> icon_picture(Machine& machine, HICON icon);
std::optional<pixels::Surface> bitmap_picture(Machine& machine, HBITMAP bitmap);
// Draws an icon with its top-left corner at (x, y), scaled to cx by cy (0: its own size).
void draw_icon(Machine& machine, pixels::Canvas& canvas, HICON icon, int x, int y, int cx = 0, int cy = 0);

// The built-in controls' painters (control_paint.cpp).
void paint_button(Machine& machine, const Window& window, pixels::Canvas& canvas);
void paint_static(Machine& machine, const Window& window, pixels::Canvas& canvas);
void paint_edit(Machine& machine, const Window& window, pixels::Canvas& canvas);
void paint_combo_box(Machine& machine, const Window& window, pixels::Canvas& canvas);

}  // namespace ambrix::user

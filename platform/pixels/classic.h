// The Windows Classic look, drawn on a Canvas: 3-D edges, the caption's gradient, the glyphs of
// check marks, arrows and the close box, and the system icons of message boxes. One place, so
// that the frame, the controls and the shell bevel alike.
#pragma once

#include <windows.h>

#include <string>

#include "pixels/font_engine.h"
#include "pixels/surface.h"

namespace ambrix::pixels {

enum class Edge { raised, sunken, raised_inner, sunken_outer, etched };

// Draws the edge just inside `r` (two pixels, one for the single ones) and returns what lies
// inside it.
RECT draw_edge(Canvas& canvas, RECT r, Edge edge);
// A push button's face: raised, or pushed in; `default_button` adds the black frame around it.
RECT draw_button_face(Canvas& canvas, RECT r, bool pushed, bool default_button);
// A horizontal gradient from `left` to `right`.
void fill_gradient(Canvas& canvas, const RECT& r, COLORREF left, COLORREF right);
// The dotted rectangle that marks the focus.
void draw_focus_rect(Canvas& canvas, const RECT& r);
// A check box's check mark, 7 by 7 pixels, its top-left corner at (x, y).
void draw_check_mark(Canvas& canvas, int x, int y, COLORREF colour);
// A solid triangle pointing down, `width` pixels wide at its top, centred in `r`.
void draw_down_arrow(Canvas& canvas, const RECT& r, int width, COLORREF colour);
// The close box's cross, centred in `r`.
void draw_close_cross(Canvas& canvas, const RECT& r, COLORREF colour);
// A system icon by its name ("information", "warning", "error", "question"; anything else is the
// application icon), 32 by 32 pixels with its top-left corner at (x, y).
void draw_system_icon(Canvas& canvas, int x, int y, const std::string& name);

// Text with '&' marking a mnemonic: the '&' go ("&&" is one), as XP hides the underlines until
// the Alt key is pressed.
std::string strip_mnemonics(const std::string& text);

// Lines of `text` that fit `width` pixels, broken at spaces (or between CJK characters) and at
// line feeds.
std::vector<std::string> wrap_text(const std::string& text, int width, const FontSpec& font);

}  // namespace ambrix::pixels

// Text as the screen shows it: glyphs drawn by FreeType from font files of the host.
//
// Two faces stand in for Windows XP's: a Latin sans face for the 8-point dialog font (and its bold
// for captions), and a CJK face for what the Latin one lacks (Japanese and Simplified Chinese). The
// files are found by path at first use, from AMBRIX_FONT_DIR when it is set and then the places
// Debian's font packages put them (./ambrix installs them). A character no face has is drawn as an
// empty box, the way Windows shows a missing glyph; with no font file at all every character is
// one, and `available()` says so.
//
// The engine is one per host process (the files and the glyphs drawn from them never change) and
// takes a lock, as machines of several host threads may draw at once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixels/surface.h"

namespace ambrix::pixels {

// What a font handle or a control asks for: its cell height in pixels (a LOGFONT's height, taken
// as the character height when negative) and its weight.
struct FontSpec {
  int height_px = 13;
  bool bold = false;
  bool operator<(const FontSpec& o) const { return height_px != o.height_px ? height_px < o.height_px : bold < o.bold; }
};

// The font the dialog manager and the controls use: the 8-point dialog font.
constexpr FontSpec kDialogFont{13, false};
constexpr FontSpec kCaptionFont{13, true};

class FontEngine {
 public:
  static FontEngine& instance();

  bool available() const;                 // a Latin face was found
  std::string latin_path() const;
  std::string cjk_path() const;

  // The width of `text` (UTF-8) and the font's line height.
  SIZE measure(const std::string& text, const FontSpec& font);
  int line_height(const FontSpec& font);
  int ascent(const FontSpec& font);
  // Draws `text` with its cell's top-left corner at (x, y); returns the pen's x after it.
  int draw(Canvas& canvas, int x, int y, const std::string& text, const FontSpec& font, COLORREF colour);

  // How many character cells UTF-8 text fills: an East Asian wide character (an ideograph, kana,
  // hangul, a full-width form) takes two, as the dialog fonts of those languages draw it twice as
  // wide as a Latin letter; layouts that count characters count these.
  static int columns(const std::string& text);
  static bool is_wide(char32_t c);

  // The code points of UTF-8 text; what is ill-formed reads as U+FFFD.
  static std::vector<char32_t> code_points(const std::string& text);

  struct Impl;

 private:
  FontEngine();
  Impl* impl_;
};

}  // namespace ambrix::pixels

/*
 * Draws and measures UTF-8 text with glyphs that FreeType renders on demand. A character goes
 * through the cache first; on a miss a face is chosen, the glyph is rendered or replaced by a box,
 * and the result is kept for the life of the process. Measuring and drawing walk the same cached
 * glyphs, so their widths agree. The faces, their current pixel size and the cache are shared
 * state, which both guard with one mutex.
 */
#include "pixels/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unistd.h>

#include "utf.h"

namespace ambrix::pixels {

namespace {

// Order is preference: the first readable path wins, so DejaVu is used only when none of the
// Liberation files can be read.
const char* const kLatinFiles[] = {
    "LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
const char* const kLatinBoldFiles[] = {
    "LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
const char* const kCjkFiles[] = {
    "wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};

// The first of `candidates` that exists: a bare file name is looked for in AMBRIX_FONT_DIR only.
template <size_t N>
std::string find_file(const char* const (&candidates)[N]) {
  const char* dir = std::getenv("AMBRIX_FONT_DIR");
  for (const char* candidate : candidates) {
    std::string path = candidate;
    if (path[0] != '/') {
      // Without the variable a bare name is skipped, so the working directory is not searched.
      if (!dir || !*dir) continue;
      path = std::string(dir) + "/" + path;
    }
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}

struct Glyph {
  // `top` counts upwards from the baseline to the first row, so drawing subtracts it.
  int left = 0, top = 0;  // from the pen position on the baseline
  int width = 0, rows = 0;
  int advance = 0;
  // One byte of opacity per pixel, row after row without padding, whatever format FreeType
  // delivered.
  std::vector<uint8_t> alpha;
};

}  // namespace

// The methods here take no lock themselves. Callers of `glyph` must hold `lock`, since it may
// insert into the map and resize a shared face.
struct FontEngine::Impl {
  std::mutex lock;
  FT_Library library = nullptr;
  std::string latin_path, bold_path, cjk_path;
  FT_Face latin = nullptr, bold = nullptr, cjk = nullptr;
  std::map<std::tuple<int, bool, char32_t>, Glyph> glyphs;

  FT_Face open(const std::string& path) {
    FT_Face face = nullptr;
    if (path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0) return nullptr;
    return face;
  }

  Impl() {
    // With no library the faces stay null, and `render` then falls back to boxes.
    if (FT_Init_FreeType(&library) != 0) return;
    latin_path = find_file(kLatinFiles);
    bold_path = find_file(kLatinBoldFiles);
    cjk_path = find_file(kCjkFiles);
    latin = open(latin_path);
    bold = open(bold_path);
    cjk = open(cjk_path);
  }

  // The character height a cell of `height_px` holds, as Windows splits a cell into internal
  // leading and the character.
  static int pixel_size(const FontSpec& font) { return std::max(1, font.height_px * 11 / 13); }

  FT_Face face_for(const FontSpec& font, char32_t c) {
    // Bold text uses the regular Latin face when no bold one was opened. The CJK face has a single
    // weight, so bold changes nothing there.
    FT_Face primary = font.bold && bold ? bold : latin;
    if (primary && FT_Get_Char_Index(primary, c)) return primary;
    if (cjk && FT_Get_Char_Index(cjk, c)) return cjk;
    return nullptr;
  }

  // A missing character: an empty box the height of a capital.
  Glyph box(const FontSpec& font) {
    // For a 13-pixel cell the character size is 11, giving a box 6 wide and 8 high with an advance
    // of 8. The minimums keep the box hollow at tiny sizes.
    Glyph g;
    const int size = pixel_size(font);
    g.width = std::max(3, size * 6 / 11);
    g.rows = std::max(4, size * 8 / 11);
    g.left = 1;
    g.top = g.rows;
    g.advance = g.width + 2;
    g.alpha.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x)
        if (x == 0 || y == 0 || x == g.width - 1 || y == g.rows - 1) g.alpha[static_cast<size_t>(y) * g.width + x] = 255;
    return g;
  }

  Glyph render(const FontSpec& font, char32_t c) {
    FT_Face face = face_for(font, c);
    if (!face) return box(font);
    const bool latin_face = face != cjk;
    // A CJK face is drawn a pixel larger: its ideographs fill the em, where Latin capitals do not.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size(font) + (latin_face ? 0 : 1)));
    // Latin glyphs are rendered in one bit per pixel for hard edges, CJK ones in grey levels; the
    // copy loop below handles both formats.
    const FT_Int32 flags = FT_LOAD_RENDER | (latin_face ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Char(face, c, flags) != 0) return box(font);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    // FreeType gives the advance in 64ths of a pixel. Adding 32 rounds to the nearest: 480 (7.5
    // pixels) becomes 512 >> 6 = 8.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.alpha.resize(static_cast<size_t>(g.width) * g.rows);
    for (int y = 0; y < g.rows; ++y) {
      // The pitch is the byte distance between rows and may include padding, so the width cannot
      // stand in for it.
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int x = 0; x < g.width; ++x) {
        // A mono bitmap packs eight pixels in a byte, leftmost in the top bit; each becomes 0 or
        // 255 so that drawing needs one rule only.
        const int value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
        g.alpha[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(value);
      }
    }
    return g;
  }

  // The reference stays good after later insertions, because a std::map does not move its nodes
  // and nothing here erases entries.
  const Glyph& glyph(const FontSpec& font, char32_t c) {
    const auto key = std::make_tuple(font.height_px, font.bold, c);
    auto it = glyphs.find(key);
    if (it == glyphs.end()) it = glyphs.emplace(key, render(font, c)).first;
    return it->second;
  }

  // The baseline's distance from the cell's top.
  static int ascent(const FontSpec& font) { return (font.height_px * 10 + 6) / 13; }
};

FontEngine& FontEngine::instance() {
  // A function-local static is built once even when several threads arrive together, so the font
  // files are opened a single time.
  static FontEngine engine;
  return engine;
}

FontEngine::FontEngine() : impl_(new Impl) {}

// Tells of the regular Latin face only; CJK text may still draw when this is false.
bool FontEngine::available() const { return impl_->latin != nullptr; }
std::string FontEngine::latin_path() const { return impl_->latin_path; }
std::string FontEngine::cjk_path() const { return impl_->cjk_path; }

std::vector<char32_t> FontEngine::code_points(const std::string& text) {
  const std::u32string points = text::utf8_to_code_points(text);
  return {points.begin(), points.end()};
}

bool FontEngine::is_wide(char32_t c) {
  // U+303F, a half-width filler, lies inside the CJK range and is left out by hand.
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int FontEngine::columns(const std::string& text) {
  int n = 0;
  for (char32_t c : code_points(text)) n += is_wide(c) ? 2 : 1;
  return n;
}

int FontEngine::line_height(const FontSpec& font) { return font.height_px; }
int FontEngine::ascent(const FontSpec& font) { return Impl::ascent(font); }

SIZE FontEngine::measure(const std::string& text, const FontSpec& font) {
  // Held for the whole string, because each lookup may render. The mutex is not recursive, so code
  // under it must not call `measure` or `draw`.
  std::lock_guard<std::mutex> guard(impl_->lock);
  int width = 0;
  for (char32_t c : code_points(text)) width += impl_->glyph(font, c).advance;
  return {width, font.height_px};
}

int FontEngine::draw(Canvas& canvas, int x, int y, const std::string& text, const FontSpec& font, COLORREF colour) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // `y` is the cell's top. At a height of 13 the ascent is 136 / 13 = 10, so the baseline lies ten
  // pixels lower.
  const int baseline = y + Impl::ascent(font);
  for (char32_t c : code_points(text)) {
    const Glyph& g = impl_->glyph(font, c);
    for (int row = 0; row < g.rows; ++row)
      for (int column = 0; column < g.width; ++column)
        if (const int a = g.alpha[static_cast<size_t>(row) * g.width + column])
          canvas.pixel(x + g.left + column, baseline - g.top + row, colour, a);
    x += g.advance;
  }
  return x;
}

}  // namespace ambrix::pixels

#include "pixels/classic.h"

#include <algorithm>
#include <cmath>

#include "pixels/sys_colors.h"
#include "utf.h"

namespace ambrix::pixels {

namespace {

void bevel(Canvas& c, const RECT& r, COLORREF top_left, COLORREF bottom_right) {
  c.fill({r.left, r.top, r.right - 1, r.top + 1}, top_left);
  c.fill({r.left, r.top, r.left + 1, r.bottom - 1}, top_left);
  c.fill({r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  c.fill({r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

RECT shrink(const RECT& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// A disc of radius `radius` about (cx, cy), its edge smoothed over a pixel.
void disc(Canvas& c, double cx, double cy, double radius, COLORREF colour) {
  for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); ++y)
    for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1); ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
      if (cover > 0) c.pixel(x, y, colour, static_cast<int>(cover * 255));
    }
}

bool is_cjk(char32_t c) { return c >= 0x2E80; }

std::string encode(const std::vector<char32_t>& points, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) text::append_utf8(out, points[i]);
  return out;
}

// Breaks one paragraph: as many characters as fit, back to the last space or CJK character.
void wrap_paragraph(const std::vector<char32_t>& points, int width, const FontSpec& font,
                    std::vector<std::string>& lines) {
  FontEngine& engine = FontEngine::instance();
  size_t start = 0;
  while (start < points.size()) {
    size_t end = start, last_break = start;
    int used = 0;
    while (end < points.size()) {
      const int advance = engine.measure(encode(points, end, end + 1), font).cx;
      if (used + advance > width && end > start) break;
      used += advance;
      ++end;
      if (points[end - 1] == U' ' || is_cjk(points[end - 1]) || (end < points.size() && is_cjk(points[end])))
        last_break = end;
    }
    if (end < points.size() && last_break > start) end = last_break;
    size_t trimmed = end;
    while (trimmed > start && points[trimmed - 1] == U' ') --trimmed;
    lines.push_back(encode(points, start, trimmed));
    start = end;
    while (start < points.size() && points[start] == U' ') ++start;
  }
}

}  // namespace

RECT draw_edge(Canvas& c, RECT r, Edge edge) {
  switch (edge) {
    case Edge::raised:
      bevel(c, r, sys_color(COLOR_3DLIGHT), sys_color(COLOR_3DDKSHADOW));
      bevel(c, shrink(r, 1), sys_color(COLOR_3DHILIGHT), sys_color(COLOR_3DSHADOW));
      return shrink(r, 2);
    case Edge::sunken:
      bevel(c, r, sys_color(COLOR_3DSHADOW), sys_color(COLOR_3DHILIGHT));
      bevel(c, shrink(r, 1), sys_color(COLOR_3DDKSHADOW), sys_color(COLOR_3DLIGHT));
      return shrink(r, 2);
    case Edge::raised_inner:
      bevel(c, r, sys_color(COLOR_3DHILIGHT), sys_color(COLOR_3DSHADOW));
      return shrink(r, 1);
    case Edge::sunken_outer:
      bevel(c, r, sys_color(COLOR_3DSHADOW), sys_color(COLOR_3DHILIGHT));
      return shrink(r, 1);
    case Edge::etched:
      c.frame({r.left, r.top, r.right - 1, r.bottom - 1}, sys_color(COLOR_3DSHADOW));
      c.frame({r.left + 1, r.top + 1, r.right, r.bottom}, sys_color(COLOR_3DHILIGHT));
      return shrink(r, 2);
  }
  return r;
}

RECT draw_button_face(Canvas& c, RECT r, bool pushed, bool default_button) {
  c.fill(r, sys_color(COLOR_BTNFACE));
  if (default_button || pushed) {
    c.frame(r, sys_color(COLOR_WINDOWFRAME));
    r = shrink(r, 1);
  }
  if (pushed) {
    c.frame(r, sys_color(COLOR_3DSHADOW));
    return shrink(r, 1);
  }
  return draw_edge(c, r, Edge::raised);
}

void fill_gradient(Canvas& c, const RECT& r, COLORREF left, COLORREF right) {
  const int width = std::max<int>(1, r.right - r.left - 1);
  for (int x = r.left; x < r.right; ++x)
    c.fill({x, r.top, x + 1, r.bottom}, blend(left, right, (x - r.left) * 255 / width));
}

void draw_focus_rect(Canvas& c, const RECT& r) {
  const COLORREF colour = sys_color(COLOR_WINDOWTEXT);
  for (int x = r.left; x < r.right; x += 2) {
    c.pixel(x, r.top, colour);
    c.pixel(x, r.bottom - 1, colour);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    c.pixel(r.left, y, colour);
    c.pixel(r.right - 1, y, colour);
  }
}

void draw_check_mark(Canvas& c, int x, int y, COLORREF colour) {
  // Three pixels tall strokes: down two to the right, then up four.
  static constexpr int kRise[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) c.fill({x + i, y + kRise[i], x + i + 1, y + kRise[i] + 3}, colour);
}

void draw_down_arrow(Canvas& c, const RECT& r, int width, COLORREF colour) {
  const int rows = (width + 1) / 2;
  const int left = (r.left + r.right - width) / 2, top = (r.top + r.bottom - rows) / 2;
  for (int i = 0; i < rows; ++i) c.fill({left + i, top + i, left + width - i, top + i + 1}, colour);
}

void draw_close_cross(Canvas& c, const RECT& r, COLORREF colour) {
  const int left = (r.left + r.right - 8) / 2, top = (r.top + r.bottom - 7) / 2;
  for (int i = 0; i < 7; ++i) {
    c.fill({left + i, top + i, left + i + 2, top + i + 1}, colour);
    c.fill({left + 6 - i, top + i, left + 8 - i, top + i + 1}, colour);
  }
}

void draw_system_icon(Canvas& c, int x, int y, const std::string& name) {
  FontEngine& fonts = FontEngine::instance();
  const FontSpec glyph_font{26, true};
  const auto centred_glyph = [&](const char* glyph, COLORREF colour, int dy) {
    const int w = fonts.measure(glyph, glyph_font).cx;
    fonts.draw(c, x + (32 - w) / 2, y + dy, glyph, glyph_font, colour);
  };
  if (name == "warning") {
    // A yellow triangle with a black edge and a black '!'.
    for (int row = 0; row < 28; ++row) {
      const double half = row * 15.0 / 27;
      c.fill({x + static_cast<int>(16 - half) - 1, y + 2 + row, x + static_cast<int>(16 + half) + 1, y + 3 + row}, RGB(0, 0, 0));
      if (row > 1 && row < 27)
        c.fill({x + static_cast<int>(16 - half) + 1, y + 2 + row, x + static_cast<int>(16 + half) - 1, y + 3 + row},
               RGB(255, 255, 0));
    }
    centred_glyph("!", RGB(0, 0, 0), 5);
  } else if (name == "error") {
    disc(c, x + 16, y + 16, 15, RGB(128, 0, 0));
    disc(c, x + 16, y + 16, 14, RGB(255, 0, 0));
    for (int i = 0; i < 12; ++i) {
      c.fill({x + 10 + i, y + 10 + i, x + 13 + i, y + 11 + i}, RGB(255, 255, 255));
      c.fill({x + 19 - i, y + 10 + i, x + 22 - i, y + 11 + i}, RGB(255, 255, 255));
    }
  } else if (name == "information" || name == "question") {
    // The speech balloon: white with a dark edge and a tail at its lower left.
    disc(c, x + 16, y + 14, 14, RGB(0, 0, 0));
    disc(c, x + 16, y + 14, 13, RGB(255, 255, 255));
    for (int i = 0; i < 6; ++i) c.fill({x + 7 - i / 2, y + 25 + i, x + 11 - i, y + 26 + i}, RGB(255, 255, 255));
    centred_glyph(name == "information" ? "i" : "?", RGB(0, 0, 255), 1);
  } else {
    c.fill({x + 2, y + 4, x + 30, y + 28}, RGB(255, 255, 255));
    c.frame({x + 2, y + 4, x + 30, y + 28}, RGB(0, 0, 0));
    fill_gradient(c, {x + 3, y + 5, x + 29, y + 10}, sys_color(COLOR_ACTIVECAPTION),
                  sys_color(COLOR_GRADIENTACTIVECAPTION));
  }
}

std::string strip_mnemonics(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

std::vector<std::string> wrap_text(const std::string& text, int width, const FontSpec& font) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    const size_t before = lines.size();
    wrap_paragraph(FontEngine::code_points(paragraph), std::max(width, 1), font, lines);
    if (lines.size() == before) lines.emplace_back();
    start = end + 1;
  }
  return lines;
}

}  // namespace ambrix::pixels

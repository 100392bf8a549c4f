// The built-in controls as Windows Classic draws them: push buttons with their bevels, check boxes
// and radio buttons, group boxes, static texts, icons, bitmaps and frames, edits (a password edit
// shows its mask), and drop-down lists. Each reads the control's state and draws on the canvas
// of its client area.
#include <string>

#include "pixels/classic.h"
#include "pixels/font_engine.h"
#include "pixels/sys_colors.h"
#include "user32/button.h"
#include "user32/combobox.h"
#include "user32/edit.h"
#include "user32/static.h"
#include "user32/window_render.h"

namespace ambrix::user {

namespace {

using pixels::sys_color;

RECT client(const Window& w) { return {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

template <class State>
const State* state_of(const Window& w) {
  return dynamic_cast<const State*>(w.control.get());
}

COLORREF text_colour(const Window& w) { return sys_color(w.enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

// Text as a disabled control shows it: grey with a white shadow below and to the right.
void draw_label(pixels::Canvas& c, int x, int y, const std::string& text, const pixels::FontSpec& font, const Window& w) {
  pixels::FontEngine& engine = pixels::FontEngine::instance();
  if (!w.enabled()) engine.draw(c, x + 1, y + 1, text, font, sys_color(COLOR_3DHILIGHT));
  engine.draw(c, x, y, text, font, text_colour(w));
}

void draw_centred_image(Machine& machine, pixels::Canvas& c, const RECT& r, HICON icon, HBITMAP bitmap) {
  const std::optional<pixels::Surface> picture = icon ? icon_picture(machine, icon) : bitmap_picture(machine, bitmap);
  if (!picture) return;
  const int x = (r.left + r.right - picture->width) / 2, y = (r.top + r.bottom - picture->height) / 2;
  c.blit(x, y, *picture, {0, 0, picture->width, picture->height}, SRCCOPY, 0);
}

void paint_push_button(Machine& machine, const Window& w, const Button& b, pixels::Canvas& c) {
  const RECT r = client(w);
  const bool is_default = Button::type_of(w.style) == BS_DEFPUSHBUTTON || b.focused;
  const RECT face = pixels::draw_button_face(c, r, b.pushed, is_default);
  if (b.icon || b.bitmap) {
    draw_centred_image(machine, c, face, b.icon, b.bitmap);
  } else {
    const pixels::FontSpec font = window_font(machine, w);
    const std::string text = pixels::strip_mnemonics(w.text);
    const SIZE size = pixels::FontEngine::instance().measure(text, font);
    const int shift = b.pushed ? 1 : 0;
    pixels::Canvas inside = c.clipped_to(face);
    draw_label(inside, (r.right - size.cx) / 2 + shift, (r.bottom - size.cy) / 2 + shift, text, font, w);
  }
  if (b.focused) pixels::draw_focus_rect(c, {face.left + 2, face.top + 2, face.right - 2, face.bottom - 2});
}

void paint_check(Machine& machine, const Window& w, const Button& b, pixels::Canvas& c) {
  const RECT r = client(w);
  const int top = (r.bottom - 13) / 2;
  const RECT box{0, top, 13, top + 13};
  if (Button::is_radio_button(w.style)) {
    // A round well: the shadow arc above, the light one below, white inside, a dot when chosen.
    static constexpr const char* kRows[12] = {"....ssss....", "..ssddddss..", ".sdd....ddh.", ".sd......lh.",
                                              "sd........lh", "sd........lh", "sd........lh", "sd........lh",
                                              ".sl......lh.", ".hll....llh.", "..hhllllhh..", "....hhhh...."};
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const char k = kRows[y][x];
        const COLORREF colour = k == 's' ? sys_color(COLOR_3DSHADOW)
                                : k == 'd' ? sys_color(COLOR_3DDKSHADOW)
                                : k == 'h' ? sys_color(COLOR_3DHILIGHT)
                                : k == 'l' ? sys_color(COLOR_3DLIGHT)
                                           : sys_color(w.enabled() ? COLOR_WINDOW : COLOR_3DFACE);
        const bool inside = k == '.' && x > 1 && x < 10 && y > 1 && y < 10;
        if (k != '.' || inside) c.pixel(x, top + y, colour);
      }
    if (b.check == BST_CHECKED) c.fill({4, top + 4, 8, top + 8}, text_colour(w));
  } else {
    const RECT inner = pixels::draw_edge(c, box, pixels::Edge::sunken);
    const bool mixed = b.check == BST_INDETERMINATE;
    c.fill(inner, sys_color(w.enabled() && !mixed ? COLOR_WINDOW : COLOR_3DFACE));
    if (b.check == BST_CHECKED || mixed) pixels::draw_check_mark(c, 3, top + 3, mixed ? sys_color(COLOR_3DSHADOW) : text_colour(w));
  }
  const pixels::FontSpec font = window_font(machine, w);
  const std::string text = pixels::strip_mnemonics(w.text);
  pixels::Canvas label = c.clipped_to({17, 0, r.right, r.bottom});
  const int text_y = (r.bottom - pixels::FontEngine::instance().line_height(font)) / 2;
  draw_label(label, 17, text_y, text, font, w);
  if (b.focused && !text.empty()) {
    const SIZE size = pixels::FontEngine::instance().measure(text, font);
    pixels::draw_focus_rect(c, {16, text_y - 1, 17 + size.cx + 2, text_y + size.cy + 1});
  }
}

void paint_group_box(Machine& machine, const Window& w, pixels::Canvas& c) {
  const RECT r = client(w);
  const pixels::FontSpec font = window_font(machine, w);
  const std::string text = pixels::strip_mnemonics(w.text);
  const int half = pixels::FontEngine::instance().line_height(font) / 2;
  pixels::draw_edge(c, {0, half, r.right, r.bottom}, pixels::Edge::etched);
  if (text.empty()) return;
  const SIZE size = pixels::FontEngine::instance().measure(text, font);
  c.fill({7, 0, 9 + size.cx + 2, size.cy}, sys_color(COLOR_3DFACE));
  draw_label(c, 9, 0, text, font, w);
}

void paint_static_text(Machine& machine, const Window& w, pixels::Canvas& c) {
  const RECT r = client(w);
  const UINT type = Static::type_of(w.style);
  const pixels::FontSpec font = window_font(machine, w);
  pixels::FontEngine& engine = pixels::FontEngine::instance();
  const std::string text = (w.style & SS_NOPREFIX) ? w.text : pixels::strip_mnemonics(w.text);
  const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
  const std::vector<std::string> lines = wraps ? pixels::wrap_text(text, r.right, font) : std::vector<std::string>{text};
  int y = 0;
  if ((w.style & SS_CENTERIMAGE) && lines.size() == 1) y = (r.bottom - engine.line_height(font)) / 2;
  for (const std::string& line : lines) {
    const int width = engine.measure(line, font).cx;
    const int x = type == SS_CENTER ? (r.right - width) / 2 : type == SS_RIGHT ? r.right - width : 0;
    draw_label(c, x, y, line, font, w);
    y += engine.line_height(font);
  }
}

}  // namespace

void paint_button(Machine& machine, const Window& w, pixels::Canvas& c) {
  const Button* b = state_of<Button>(w);
  if (!b) return;
  if (Button::type_of(w.style) == BS_GROUPBOX) return paint_group_box(machine, w, c);
  c.fill(client(w), sys_color(COLOR_3DFACE));
  if (Button::is_check_box(w.style) || Button::is_radio_button(w.style)) return paint_check(machine, w, *b, c);
  paint_push_button(machine, w, *b, c);
}

void paint_static(Machine& machine, const Window& w, pixels::Canvas& c) {
  const Static* s = state_of<Static>(w);
  if (!s) return;
  const RECT r = client(w);
  switch (Static::type_of(w.style)) {
    case SS_ICON:
      if (s->icon) draw_icon(machine, c, s->icon, 0, 0);
      return;
    case SS_BITMAP:
      if (s->bitmap) draw_centred_image(machine, c, (w.style & SS_CENTERIMAGE) ? r : RECT{0, 0, 0, 0}, nullptr, s->bitmap);
      return;
    case SS_BLACKRECT: c.fill(r, sys_color(COLOR_3DDKSHADOW)); return;
    case SS_GRAYFRAME: c.frame(r, sys_color(COLOR_3DSHADOW)); return;
    case SS_ETCHEDHORZ: pixels::draw_edge(c, {0, 0, r.right, 2}, pixels::Edge::sunken_outer); return;
    case SS_ETCHEDVERT: pixels::draw_edge(c, {0, 0, 2, r.bottom}, pixels::Edge::sunken_outer); return;
    case SS_ETCHEDFRAME: pixels::draw_edge(c, r, pixels::Edge::etched); return;
    default: break;
  }
  c.fill(r, sys_color(COLOR_3DFACE));
  if (w.style & SS_SUNKEN) pixels::draw_edge(c, r, pixels::Edge::sunken_outer);
  paint_static_text(machine, w, c);
}

void paint_edit(Machine& machine, const Window& w, pixels::Canvas& c) {
  const Edit* e = state_of<Edit>(w);
  if (!e) return;
  RECT r = client(w);
  const bool read_only = (w.style & ES_READONLY) != 0;
  if (w.ex_style & WS_EX_CLIENTEDGE) r = pixels::draw_edge(c, r, pixels::Edge::sunken);
  else if (w.style & WS_BORDER) {
    c.frame(r, sys_color(COLOR_WINDOWFRAME));
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  c.fill(r, sys_color(w.enabled() && !read_only ? COLOR_WINDOW : COLOR_3DFACE));
  const pixels::FontSpec font = window_font(machine, w);
  pixels::Canvas inside = c.clipped_to(r);
  pixels::FontEngine::instance().draw(inside, r.left + 1, r.top + 1, e->shown_text(), font,
                                   sys_color(w.enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

void paint_combo_box(Machine& machine, const Window& w, pixels::Canvas& c) {
  const ComboBox* box = state_of<ComboBox>(w);
  if (!box) return;
  const RECT whole = client(w);
  const RECT field_rect{0, 0, whole.right, std::min<int>(whole.bottom, 21)};
  const RECT field = pixels::draw_edge(c, field_rect, pixels::Edge::sunken);
  c.fill(field, sys_color(w.enabled() ? COLOR_WINDOW : COLOR_3DFACE));
  const RECT button{field.right - 16, field.top, field.right, field.bottom};
  const RECT face = pixels::draw_button_face(c, button, box->dropped, false);
  pixels::draw_down_arrow(c, face, 7, text_colour(w));
  const pixels::FontSpec font = window_font(machine, w);
  const RECT text_area{field.left + 1, field.top + 1, button.left - 1, field.bottom - 1};
  const bool highlighted = box->focused && !box->dropped && (w.style & 0x3) == CBS_DROPDOWNLIST;
  if (highlighted) c.fill(text_area, sys_color(COLOR_HIGHLIGHT));
  pixels::Canvas inside = c.clipped_to(text_area);
  pixels::FontEngine::instance().draw(inside, text_area.left + 2, text_area.top + 1, box->selected_text(), font,
                                   sys_color(highlighted ? COLOR_HIGHLIGHTTEXT : w.enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

}  // namespace ambrix::user

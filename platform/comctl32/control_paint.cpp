// The pictures of comctl32's controls in the classic style (user32/window_render.h): the tab
// control's row of tabs over its raised page, and the toolbar's buttons, flat with their texts.
#include "comctl32/comctl32.h"
#include "comctl32/tab_control.h"
#include "comctl32/toolbar.h"
#include "pixels/classic.h"
#include "pixels/sys_colors.h"
#include "user32/window_render.h"

namespace ambrix::comctl {

namespace {

using pixels::sys_color;

// The selected tab stands two pixels taller and wider than the others and opens into the page.
void paint_tab(pixels::Canvas& c, RECT r, bool selected, const std::string& text, const pixels::FontSpec& font) {
  if (selected) r = {r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
  c.fill(r, sys_color(COLOR_3DFACE));
  c.fill({r.left, r.top + 2, r.left + 1, r.bottom}, sys_color(COLOR_3DHILIGHT));
  c.pixel(r.left + 1, r.top + 1, sys_color(COLOR_3DHILIGHT));
  c.fill({r.left + 2, r.top, r.right - 2, r.top + 1}, sys_color(COLOR_3DHILIGHT));
  c.pixel(r.right - 2, r.top + 1, sys_color(COLOR_3DDKSHADOW));
  c.fill({r.right - 2, r.top + 2, r.right - 1, r.bottom}, sys_color(COLOR_3DSHADOW));
  c.fill({r.right - 1, r.top + 2, r.right, r.bottom}, sys_color(COLOR_3DDKSHADOW));
  pixels::FontEngine& engine = pixels::FontEngine::instance();
  const std::string label = pixels::strip_mnemonics(text);
  const SIZE size = engine.measure(label, font);
  engine.draw(c, (r.left + r.right - size.cx) / 2, r.top + (r.bottom - r.top - size.cy) / 2 + (selected ? 0 : 1), label,
              font, sys_color(COLOR_BTNTEXT));
}

void paint_tab_control(Machine& machine, const user::Window& w, pixels::Canvas& c) {
  const TabControl* tabs = tab_control_state(w);
  if (!tabs) return;
  const RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  const int top = tabs->items.empty() ? 0 : TabControl::kTabHeight;
  // Only the row of tabs and the page's edge: a property sheet's page lies inside the edge, created
  // after the tab control and so below it among the sheet's children, and is drawn first; the
  // page's own face is what shows there, as on a screen where the page is in front.
  c.fill({0, 0, r.right, top}, sys_color(COLOR_3DFACE));
  const RECT page{0, top, r.right, r.bottom};
  pixels::draw_edge(c, page, pixels::Edge::raised);
  const pixels::FontSpec font = user::window_font(machine, w);
  for (int i = 0; i < static_cast<int>(tabs->items.size()); ++i)
    if (i != tabs->current) paint_tab(c, tabs->item_rect(i), false, tabs->items[static_cast<size_t>(i)].text, font);
  if (tabs->current >= 0 && tabs->current < static_cast<int>(tabs->items.size()))
    paint_tab(c, tabs->item_rect(tabs->current), true, tabs->items[static_cast<size_t>(tabs->current)].text, font);
}

void paint_toolbar(Machine& machine, const user::Window& w, pixels::Canvas& c) {
  const Toolbar* toolbar = toolbar_state(w);
  if (!toolbar) return;
  const pixels::FontSpec font = user::window_font(machine, w);
  pixels::FontEngine& engine = pixels::FontEngine::instance();
  for (int i = 0; i < static_cast<int>(toolbar->buttons.size()); ++i) {
    const Toolbar::Button& b = toolbar->buttons[static_cast<size_t>(i)];
    if (toolbar->hidden(i) || (b.style & BTNS_SEP) || b.rect.right <= b.rect.left) continue;
    if (toolbar->pressed == i || (b.state & TBSTATE_PRESSED)) pixels::draw_edge(c, b.rect, pixels::Edge::sunken_outer);
    const bool enabled = (b.state & TBSTATE_ENABLED) != 0;
    const std::string label = pixels::strip_mnemonics(b.text);
    const SIZE size = engine.measure(label, font);
    const int x = (b.rect.left + b.rect.right - size.cx) / 2, y = (b.rect.top + b.rect.bottom - size.cy) / 2;
    if (!enabled) engine.draw(c, x + 1, y + 1, label, font, sys_color(COLOR_3DHILIGHT));
    engine.draw(c, x, y, label, font, sys_color(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
}

}  // namespace

void register_painters() {
  user::register_window_painter(WC_TABCONTROLA, paint_tab_control);
  user::register_window_painter(TOOLBARCLASSNAMEA, paint_toolbar);
}

}  // namespace ambrix::comctl

// The pictures of the shell's windows in the classic style (user32/window_render.h): the taskbar
// with its Start button and the notification area, and the Start menu with its banner, its two
// columns and the log-off pane whose toolbar holds Log Off, Turn Off Computer and, when the dock
// says so, Undock Computer.
#include "machine/process.h"
#include "pixels/classic.h"
#include "pixels/font_engine.h"
#include "pixels/sys_colors.h"
#include "shell/shell.h"
#include "user32/window_render.h"

namespace ambrix::shell {

namespace {

using pixels::sys_color;

RECT client(const user::Window& w) { return {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

// The four-pane flag of the Start button, in its four colours.
void draw_flag(pixels::Canvas& c, int x, int y) {
  c.fill({x, y, x + 6, y + 5}, RGB(255, 64, 0));
  c.fill({x + 7, y, x + 13, y + 5}, RGB(0, 160, 0));
  c.fill({x, y + 6, x + 6, y + 11}, RGB(0, 96, 255));
  c.fill({x + 7, y + 6, x + 13, y + 11}, RGB(255, 200, 0));
}

void paint_taskbar(Machine& machine, const user::Window& w, pixels::Canvas& c) {
  (void)machine;
  const RECT r = client(w);
  c.fill(r, sys_color(COLOR_3DFACE));
  c.fill({0, 0, r.right, 1}, sys_color(COLOR_3DLIGHT));
  c.fill({0, 1, r.right, 2}, sys_color(COLOR_3DHILIGHT));
  const ShellSession* session = shell(machine).session(w.desktop ? w.desktop->session_id : 0);
  const bool open = session && session->start_menu && shell(machine).start_menu_open(session->session_id);
  const RECT start{2, 4, 58, r.bottom - 3};
  pixels::draw_button_face(c, start, open, false);
  const int shift = open ? 1 : 0;
  draw_flag(c, start.left + 5 + shift, (start.top + start.bottom - 11) / 2 + shift);
  pixels::FontEngine::instance().draw(c, start.left + 22 + shift, (start.top + start.bottom - 13) / 2 + shift, "Start",
                                   pixels::kCaptionFont, sys_color(COLOR_BTNTEXT));
  const RECT tray{r.right - 64, 4, r.right - 2, r.bottom - 3};
  pixels::draw_edge(c, tray, pixels::Edge::sunken_outer);
}

void paint_start_menu(Machine& machine, const user::Window& w, pixels::Canvas& c) {
  (void)machine;
  const RECT r = client(w);
  const RECT inside = pixels::draw_edge(c, r, pixels::Edge::raised);
  constexpr int kBanner = 54;
  pixels::fill_gradient(c, {inside.left, inside.top, inside.right, inside.top + kBanner}, sys_color(COLOR_ACTIVECAPTION),
                     sys_color(COLOR_GRADIENTACTIVECAPTION));
  // The banner names the user the shell runs for.
  if (w.process && w.process->token().account) {
    constexpr pixels::FontSpec kBannerFont{16, true};
    pixels::FontEngine& fonts = pixels::FontEngine::instance();
    fonts.draw(c, inside.left + 12, inside.top + (kBanner - fonts.line_height(kBannerFont)) / 2,
               w.process->token().account->name, kBannerFont, sys_color(COLOR_CAPTIONTEXT));
  }
  const int middle = (inside.left + inside.right) / 2;
  c.fill({inside.left, inside.top + kBanner, middle, inside.bottom}, sys_color(COLOR_WINDOW));
  c.fill({middle, inside.top + kBanner, inside.right, inside.bottom}, sys_color(COLOR_MENU));
  c.fill({middle, inside.top + kBanner, middle + 1, inside.bottom}, sys_color(COLOR_3DSHADOW));
}

void paint_logoff_pane(Machine& machine, const user::Window& w, pixels::Canvas& c) {
  (void)machine;
  const RECT r = client(w);
  c.fill(r, sys_color(COLOR_3DFACE));
  pixels::draw_edge(c, {0, 0, r.right, 2}, pixels::Edge::sunken_outer);
}

}  // namespace

void register_painters() {
  user::register_window_painter(kTaskbarClass, paint_taskbar);
  user::register_window_painter(kStartMenuClass, paint_start_menu);
  user::register_window_painter(kLogoffPaneClass, paint_logoff_pane);
}

}  // namespace ambrix::shell

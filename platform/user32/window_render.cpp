#include "user32/window_render.h"

#include <map>
#include <mutex>

#include "pixels/classic.h"
#include "pixels/dib.h"
#include "pixels/font_engine.h"
#include "pixels/sys_colors.h"
#include "machine/machine.h"
#include "user32/resources.h"
#include "user32/window_manager.h"

namespace ambrix::user {

namespace {

constexpr int kFrame = 3;     // a dialog frame: the raised edge and one pixel of face
constexpr int kCaption = 18;  // the caption bar
constexpr int kBorder = 1;

struct Painters {
  std::mutex lock;
  std::map<std::string, WindowPainter> by_class;
};

Painters& painters() {
  static Painters registry;
  return registry;
}

WindowPainter painter_of(const Window& window) {
  if (!window.window_class) return nullptr;
  const std::string& name = window.window_class->name;
  if (name == "Button") return paint_button;
  if (name == "Static") return paint_static;
  if (name == "Edit") return paint_edit;
  if (name == "ComboBox") return paint_combo_box;
  Painters& registry = painters();
  std::lock_guard<std::mutex> guard(registry.lock);
  const auto it = registry.by_class.find(name);
  return it == registry.by_class.end() ? nullptr : it->second;
}

bool has_caption(const Window& w) { return !w.is_child() && (w.style & WS_CAPTION) == WS_CAPTION; }
bool has_frame(const Window& w) {
  return !w.is_child() && ((w.style & (WS_DLGFRAME | WS_THICKFRAME)) || (w.ex_style & WS_EX_DLGMODALFRAME));
}
int frame_width(const Window& w) {
  if (has_frame(w)) return kFrame + ((w.style & WS_THICKFRAME) ? 1 : 0);
  if (!w.is_child() && (w.style & WS_BORDER)) return kBorder;
  return 0;
}

RECT client_size(const Window& w) { return {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

// The colour a window's class background brush paints; nullopt for none.
std::optional<COLORREF> background_of(Machine& machine, const Window& w) {
  if (w.window_class && w.window_class->name == "#32770") return pixels::sys_color(COLOR_3DFACE);
  const HBRUSH brush = w.window_class ? w.window_class->background : nullptr;
  if (!brush) return std::nullopt;
  const auto value = reinterpret_cast<uintptr_t>(brush);
  // A class brush may be given as COLOR_* + 1.
  if (value > 0 && value <= static_cast<uintptr_t>(pixels::kSysColorCount))
    return pixels::sys_color(static_cast<int>(value - 1));
  if (program_drawing().brush_colour) return program_drawing().brush_colour(machine, brush);
  return std::nullopt;
}

bool is_active(const Window& w) {
  const Window* foreground = w.desktop ? w.desktop->foreground : nullptr;
  for (const Window* f = foreground; f; f = f->owner)
    if (f == &w) return true;
  return false;
}

void paint_nonclient(Machine& machine, const Window& w, pixels::Canvas& canvas, const RECT& outer, bool as_active) {
  RECT inside = outer;
  if (has_frame(w)) {
    canvas.fill(outer, pixels::sys_color(COLOR_3DFACE));
    inside = pixels::draw_edge(canvas, outer, pixels::Edge::raised);
    inside = {inside.left + 1, inside.top + 1, inside.right - 1, inside.bottom - 1};
    if (w.style & WS_THICKFRAME) inside = {inside.left + 1, inside.top + 1, inside.right - 1, inside.bottom - 1};
  } else if (frame_width(w)) {
    canvas.frame(outer, pixels::sys_color(COLOR_WINDOWFRAME));
    inside = {outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  }
  if (!has_caption(w)) return;
  const bool active = as_active || is_active(w);
  const RECT bar{inside.left, inside.top, inside.right, inside.top + kCaption};
  pixels::fill_gradient(canvas, bar, pixels::sys_color(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION),
                     pixels::sys_color(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION));
  canvas.fill({bar.left, bar.bottom, bar.right, bar.bottom + 1}, pixels::sys_color(COLOR_3DFACE));
  int text_right = bar.right - 2;
  if (w.style & WS_SYSMENU) {
    const RECT box{bar.right - 18, bar.top + 2, bar.right - 2, bar.top + 16};
    const RECT face = pixels::draw_button_face(canvas, box, false, false);
    (void)face;
    pixels::draw_close_cross(canvas, {box.left, box.top, box.right - 1, box.bottom}, pixels::sys_color(COLOR_BTNTEXT));
    text_right = box.left - 2;
  }
  pixels::Canvas title = canvas.clipped_to({bar.left, bar.top, text_right, bar.bottom});
  pixels::FontEngine::instance().draw(title, bar.left + 3, bar.top + 2, w.text, pixels::kCaptionFont,
                                   pixels::sys_color(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
}

void paint_client(Machine& machine, const Window& w, pixels::Canvas& canvas);

void paint_children(Machine& machine, const Window& w, pixels::Canvas& canvas) {
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    const Window& child = **it;
    if (!child.visible() || child.destroyed) continue;
    pixels::Canvas inner = canvas.inside(child.rect);
    paint_client(machine, child, inner);
  }
}

void paint_client(Machine& machine, const Window& w, pixels::Canvas& canvas) {
  if (const std::optional<COLORREF> background = background_of(machine, w)) canvas.fill(client_size(w), *background);
  if (const WindowPainter painter = painter_of(w)) painter(machine, w, canvas);
  const pixels::Surface* drawn =
      program_drawing().window_pixels ? program_drawing().window_pixels(machine, w.handle) : nullptr;
  if (drawn) {
    canvas.blit(0, 0, *drawn, {0, 0, drawn->width, drawn->height}, SRCCOPY, 0);
  }
  paint_children(machine, w, canvas);
}

void paint_top_level(Machine& machine, const Window& w, pixels::Canvas& screen, POINT at, bool as_active = false) {
  const RECT outer = frame_rect(w);
  pixels::Canvas frame = screen.inside({at.x, at.y, at.x + outer.right - outer.left, at.y + outer.bottom - outer.top});
  paint_nonclient(machine, w, frame, {0, 0, outer.right - outer.left, outer.bottom - outer.top}, as_active);
  const int dx = w.rect.left - outer.left, dy = w.rect.top - outer.top;
  pixels::Canvas client = frame.inside({dx, dy, dx + w.rect.right - w.rect.left, dy + w.rect.bottom - w.rect.top});
  paint_client(machine, w, client);
}

}  // namespace

namespace {

ProgramDrawing& drawing_hooks() {
  static ProgramDrawing hooks;
  return hooks;
}

}  // namespace

void set_program_drawing(const ProgramDrawing& drawing) { drawing_hooks() = drawing; }
const ProgramDrawing& program_drawing() { return drawing_hooks(); }

void register_window_painter(const std::string& class_name, WindowPainter painter) {
  Painters& registry = painters();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.by_class[class_name] = painter;
}

RECT frame_rect(const Window& w) {
  const int f = frame_width(w);
  const int top = f + (has_caption(w) ? kCaption + 1 : 0);
  return {w.rect.left - f, w.rect.top - top, w.rect.right + f, w.rect.bottom + f};
}

RECT caption_rect(const Window& w) {
  if (!has_caption(w)) return {};
  const RECT outer = frame_rect(w);
  const int f = frame_width(w);
  return {outer.left + f, outer.top + f, outer.right - f, outer.top + f + kCaption};
}

pixels::Surface render_screen(Machine& machine, DWORD session_id, int width, int height) {
  pixels::Surface screen = pixels::Surface::filled(width, height, pixels::sys_color(COLOR_BACKGROUND));
  pixels::Canvas canvas(screen);
  WindowManager& manager = machine.extension<WindowManager>();
  for (Desktop* desktop : manager.desktops()) {
    if (desktop->session_id != session_id || desktop->name != "Default") continue;
    for (auto it = desktop->top_level.rbegin(); it != desktop->top_level.rend(); ++it) {
      const Window& w = **it;
      if (!w.visible() || w.destroyed || w.message_only) continue;
      const RECT outer = frame_rect(w);
      paint_top_level(machine, w, canvas, {outer.left, outer.top});
    }
  }
  return screen;
}

pixels::Surface render_window(Machine& machine, const Window& w, bool as_active) {
  const RECT outer = frame_rect(w);
  pixels::Surface picture =
      pixels::Surface::filled(outer.right - outer.left, outer.bottom - outer.top, pixels::sys_color(COLOR_BACKGROUND));
  pixels::Canvas canvas(picture);
  paint_top_level(machine, w, canvas, {0, 0}, as_active);
  return picture;
}

pixels::FontSpec window_font(Machine& machine, const Window& w) {
  if (program_drawing().font)
    if (const std::optional<pixels::FontSpec> font = program_drawing().font(machine, w.font)) return *font;
  return pixels::kDialogFont;
}

std::optional<pixels::Surface> icon_picture(Machine& machine, HICON icon) {
  const IconInfo* info = icon ? icon_info(machine, icon) : nullptr;
  if (!info) return std::nullopt;
  if (info->system || !info->resource) {
    pixels::Surface s = pixels::Surface::filled(32, 32, 0);
    s.track_coverage();
    pixels::Canvas c(s);
    pixels::draw_system_icon(c, 0, 0, info->system_name ? info->system_name : "");
    return s;
  }
  const std::vector<IconImage> images = icon_images(*info->resource);
  if (images.empty()) return std::nullopt;
  const IconImage& image = images[info->image >= 0 && static_cast<size_t>(info->image) < images.size()
                                      ? static_cast<size_t>(info->image)
                                      : 0];
  return pixels::decode_dib(image.data, image.size_bytes, true);
}

std::optional<pixels::Surface> bitmap_picture(Machine& machine, HBITMAP bitmap) {
  if (program_drawing().bitmap_pixels)
    if (const pixels::Surface* own = program_drawing().bitmap_pixels(machine, bitmap)) return *own;
  const IconInfo* info = bitmap ? bitmap_info(machine, bitmap) : nullptr;
  if (!info || !info->resource) return std::nullopt;
  return pixels::decode_bmp_file(info->resource->data, info->resource->size_bytes);
}

void draw_icon(Machine& machine, pixels::Canvas& canvas, HICON icon, int x, int y, int cx, int cy) {
  const std::optional<pixels::Surface> picture = icon_picture(machine, icon);
  if (!picture) return;
  const int w = cx ? cx : picture->width, h = cy ? cy : picture->height;
  canvas.stretch({x, y, x + w, y + h}, *picture, {0, 0, picture->width, picture->height}, SRCCOPY, 0);
}

}  // namespace ambrix::user

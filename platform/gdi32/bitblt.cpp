// BitBlt: checks both DCs, moves the pixels, and records the copy in the machine's BlitLog and
// the trace, one line a blit:
//
//   gdi: BitBlt 0x10024 (Static #1021) 16x16 at 0,0 from bitmap 0x600004 (qxeprop.exe:#140) SRCCOPY
//
// The target is a window DC's window (its class and, for a child, its id; else its title), the
// screen, or a memory DC with its bitmap. The source's origin is added when it is not 0,0; a raster
// operation that does not read the source (PATCOPY, BLACKNESS, ...) names none.
#include <cstdio>
#include <string>

#include "gdi32/device_context.h"
#include "gdi32/drawing.h"
#include "gdi32/gdi_objects.h"
#include "machine/api.h"
#include "user32/resources.h"
#include "user32/window_manager.h"

namespace ambrix::gdi {

namespace {

struct RopName {
  DWORD rop;
  const char* name;
};

constexpr RopName kRops[] = {
    {SRCCOPY, "SRCCOPY"},         {SRCPAINT, "SRCPAINT"},       {SRCAND, "SRCAND"},
    {SRCINVERT, "SRCINVERT"},     {SRCERASE, "SRCERASE"},       {NOTSRCCOPY, "NOTSRCCOPY"},
    {NOTSRCERASE, "NOTSRCERASE"}, {MERGECOPY, "MERGECOPY"},     {MERGEPAINT, "MERGEPAINT"},
    {PATCOPY, "PATCOPY"},         {PATPAINT, "PATPAINT"},       {PATINVERT, "PATINVERT"},
    {DSTINVERT, "DSTINVERT"},     {BLACKNESS, "BLACKNESS"},     {WHITENESS, "WHITENESS"},
};

// Whether a ternary raster operation's result depends on the source: its truth table (bits 16-23)
// differs between S = 0 and S = 1 somewhere.
bool reads_source(DWORD rop) {
  const DWORD table = (rop >> 16) & 0xFF;
  return (((table >> 2) ^ table) & 0x33) != 0;
}

std::string hex(const void* handle) {
  char text[32];
  snprintf(text, sizeof text, "%p", handle);
  return text;
}

std::string describe_window(Machine& machine, HWND hwnd) {
  const user::Window* window = machine.extension<user::WindowManager>().window(hwnd);
  if (!window) return hex(hwnd) + " (gone)";
  const std::string class_name = window->window_class ? window->window_class->name : "#32769";
  if (window->is_child()) return hex(hwnd) + " (" + class_name + " #" + std::to_string(window->id) + ")";
  return hex(hwnd) + " (" + class_name + " \"" + window->text + "\")";
}

std::string describe_bitmap(Machine& machine, HBITMAP bitmap) {
  if (bitmap == stock_bitmap()) return "bitmap " + hex(bitmap) + " (stock 1x1)";
  const IconInfo* info = bitmap_info(machine, bitmap);
  if (!info) return "bitmap " + hex(bitmap);
  const Image* image = machine.find_image_by_base(info->module);
  const std::string module = image ? image->file_name() : "?";
  const std::string name = info->name.is_ordinal ? "#" + std::to_string(info->name.ordinal) : info->name.text;
  return "bitmap " + hex(bitmap) + " (" + module + ":" + name + ")";
}

std::string describe_dc(Machine& machine, const DeviceContext& dc) {
  switch (dc.kind) {
    case DcKind::window: return describe_window(machine, dc.window);
    case DcKind::screen: return "screen";
    case DcKind::memory: break;
  }
  return "memory DC with " + describe_bitmap(machine, dc.bitmap);
}

std::string describe_source(Machine& machine, const DeviceContext& dc) {
  if (dc.kind == DcKind::memory) return describe_bitmap(machine, dc.bitmap);
  if (dc.kind == DcKind::screen) return "screen";
  return "window " + describe_window(machine, dc.window);
}

void trace_blit(Machine& machine, const BlitRecord& blit, const DeviceContext& target, const DeviceContext* source) {
  char size[96];
  snprintf(size, sizeof size, " %dx%d at %d,%d", static_cast<int>(blit.rect.right - blit.rect.left),
           static_cast<int>(blit.rect.bottom - blit.rect.top), static_cast<int>(blit.rect.left),
           static_cast<int>(blit.rect.top));
  std::string line = "gdi: BitBlt " + describe_dc(machine, target) + size;
  if (source) {
    line += " from " + describe_source(machine, *source);
    if (blit.source_origin.x || blit.source_origin.y)
      line += " at " + std::to_string(blit.source_origin.x) + "," + std::to_string(blit.source_origin.y);
  }
  machine.trace_event(line + " " + raster_op_name(blit.rop));
}

// The copy itself: a raster operation that reads no source still fills with the DC's brush.
void copy_pixels(Machine& machine, const DeviceContext& target, const DeviceContext* source, const BlitRecord& blit) {
  std::optional<Canvas> canvas = dc_canvas(machine, target);
  if (!canvas) return;
  static const Surface kNoSource = Surface::filled(1, 1, 0);
  const Surface* pixels = source ? dc_pixels(machine, *source) : &kNoSource;
  if (!pixels) return;
  const int cx = blit.rect.right - blit.rect.left, cy = blit.rect.bottom - blit.rect.top;
  const RECT from = source ? RECT{blit.source_origin.x, blit.source_origin.y, blit.source_origin.x + cx,
                                  blit.source_origin.y + cy}
                           : RECT{0, 0, 0, 0};
  const COLORREF pattern = brush_colour_of(machine, target.brush ? target.brush : gdi_objects(machine).stock(WHITE_BRUSH))
                               .value_or(0);
  canvas->stretch(blit.rect, *pixels, from, blit.rop, pattern);
}

}  // namespace

std::string raster_op_name(DWORD rop) {
  for (const RopName& known : kRops)
    if (known.rop == rop) return known.name;
  char text[32];
  snprintf(text, sizeof text, "rop 0x%08X", static_cast<unsigned>(rop));
  return text;
}

}  // namespace ambrix::gdi

using namespace ambrix;
using namespace ambrix::gdi;

extern "C" {

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  Machine& machine = self->machine();
  DcTable& table = dc_table(machine);
  const DWORD process_id = self->process().id();
  const DeviceContext* target = table.find(hdc, process_id);
  const DeviceContext* source = reads_source(rop) ? table.find(hdcSrc, process_id) : nullptr;
  if (!target || (reads_source(rop) && !source)) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BlitRecord blit;
  blit.time_ms = machine.now_ms();
  blit.process_id = process_id;
  blit.thread_id = self->id();
  blit.target = target->kind;
  blit.window = target->window;
  blit.from_paint = target->paint;
  blit.target_bitmap = target->kind == DcKind::memory ? target->bitmap : nullptr;
  blit.rect = {x, y, x + cx, y + cy};
  if (source) {
    blit.has_source = true;
    blit.source = source->kind;
    blit.source_window = source->window;
    blit.source_bitmap = source->kind == DcKind::memory ? source->bitmap : nullptr;
    blit.source_origin = {x1, y1};
  }
  blit.rop = rop;
  trace_blit(machine, blit, *target, source);
  copy_pixels(machine, *target, source, blit);
  blit_log(machine).add(std::move(blit));
  return TRUE;
}

}  // extern "C"

// The DC table and gdi32's DC and object functions: CreateCompatibleDC, DeleteDC, SelectObject,
// GetObjectA and DeleteObject. Invalid handles fail with ERROR_INVALID_HANDLE.
#include "gdi32/device_context.h"

#include <cstring>

#include "gdi32/display.h"
#include "gdi32/gdi_objects.h"
#include "machine/api.h"
#include "user32/resources.h"

namespace ambrix::gdi {

namespace {

// A loaded bitmap's colour depth: the primary display's, or one bit for a monochrome resource
// (the bits per pixel sit at the same offset of both kinds of info header).
WORD bitmap_depth(Machine& machine, const IconInfo& bitmap) {
  const BinaryResource* resource = bitmap.resource;
  if (resource && resource->size_bytes >= 14 + 16) {
    const BYTE* header = resource->data + 14;
    const bool core = header[0] == 12;
    const WORD bits = static_cast<WORD>(header[core ? 10 : 14] | (header[core ? 11 : 15] << 8));
    if (bits == 1) return 1;
  }
  const DWORD display_bits = display_state(machine).adapters()[0].current.mode.bits_per_pixel;
  return static_cast<WORD>(display_bits ? display_bits : 32);
}

BITMAP describe_bitmap(LONG width, LONG height, WORD bits) {
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  bm.bmWidth = width;
  bm.bmHeight = height;
  bm.bmWidthBytes = (width * bits + 15) / 16 * 2;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = bits;
  return bm;
}

bool is_bitmap(Machine& machine, HGDIOBJ object) {
  return object == stock_bitmap() || bitmap_info(machine, static_cast<HBITMAP>(object)) ||
         bitmap_surface(machine, static_cast<HBITMAP>(object));
}

// Selects a pen, brush or font (a system colour brush is a brush) and gives back the one it
// replaces, the stock default when the DC had none of its own.
HGDIOBJ select_tool(Machine& machine, DeviceContext& dc, HGDIOBJ h) {
  GdiObjects& objects = gdi_objects(machine);
  const GdiObject* o = objects.find(h);
  const GdiKind kind = is_sys_color_brush(h) ? GdiKind::brush : o->kind;
  HGDIOBJ* slot = kind == GdiKind::pen ? &dc.pen : kind == GdiKind::brush ? &dc.brush : &dc.font;
  const int fallback = kind == GdiKind::pen ? BLACK_PEN : kind == GdiKind::brush ? WHITE_BRUSH : SYSTEM_FONT;
  const HGDIOBJ previous = *slot ? *slot : objects.stock(fallback);
  *slot = h;
  return previous;
}

bool is_tool(Machine& machine, HGDIOBJ h) {
  if (is_sys_color_brush(h)) return true;
  const GdiObject* o = gdi_objects(machine).find(h);
  return o && o->kind != GdiKind::bitmap;
}

template <class T>
T invalid_handle(T result) {
  set_last_error(ERROR_INVALID_HANDLE);
  return result;
}

}  // namespace

bool is_sys_color_brush(HGDIOBJ object) {
  const auto value = reinterpret_cast<uintptr_t>(object);
  return value >= kFirstSysColorBrushValue && value < kFirstSysColorBrushValue + 4 * kSysColorCount &&
         (value - kFirstSysColorBrushValue) % 4 == 0;
}

HDC DcTable::add(const DeviceContext& dc) {
  const uintptr_t value = next_;
  next_ += 4;
  dcs_.emplace(value, dc);
  return reinterpret_cast<HDC>(value);
}

DeviceContext* DcTable::find(HDC dc, DWORD process_id) {
  const auto it = dcs_.find(reinterpret_cast<uintptr_t>(dc));
  return it == dcs_.end() || it->second.process_id != process_id ? nullptr : &it->second;
}

HDC DcTable::holder_of(HBITMAP bitmap) const {
  for (const auto& [value, dc] : dcs_)
    if (dc.kind == DcKind::memory && dc.bitmap == bitmap) return reinterpret_cast<HDC>(value);
  return nullptr;
}

HDC open_window_dc(Thread& thread, HWND window, bool paint) {
  DeviceContext dc;
  dc.kind = window ? DcKind::window : DcKind::screen;
  dc.process_id = thread.process().id();
  dc.window = window;
  dc.paint = paint;
  return dc_table(thread.machine()).add(dc);
}

bool release_window_dc(Thread& thread, HDC dc) {
  DcTable& table = dc_table(thread.machine());
  const DeviceContext* found = table.find(dc, thread.process().id());
  if (!found || found->kind == DcKind::memory) return false;
  table.remove(dc);
  return true;
}

}  // namespace ambrix::gdi

using namespace ambrix;
using namespace ambrix::gdi;

extern "C" {

// A memory DC compatible with `hdc`, or with the screen when it is null.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  DcTable& table = dc_table(self->machine());
  if (hdc && !table.find(hdc, self->process().id())) return invalid_handle<HDC>(nullptr);
  DeviceContext dc;
  dc.process_id = self->process().id();
  dc.bitmap = stock_bitmap();
  return table.add(dc);
}

// Only memory DCs are deleted; a window DC goes back with ReleaseDC or EndPaint.
BOOL WINAPI DeleteDC(HDC hdc) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  DcTable& table = dc_table(self->machine());
  const DeviceContext* dc = table.find(hdc, self->process().id());
  if (!dc || dc->kind != DcKind::memory) return invalid_handle(FALSE);
  table.remove(hdc);
  return TRUE;
}

// Bitmaps go into memory DCs only, and into one DC at a time. Selecting the bitmap a DC already
// holds gives it back.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  Machine& machine = self->machine();
  DcTable& table = dc_table(machine);
  DeviceContext* dc = table.find(hdc, self->process().id());
  if (dc && h && is_tool(machine, h)) return select_tool(machine, *dc, h);
  if (!dc || !h || !is_bitmap(machine, h)) return invalid_handle<HGDIOBJ>(nullptr);
  const auto bitmap = static_cast<HBITMAP>(h);
  if (dc->kind != DcKind::memory) return nullptr;
  const HDC holder = bitmap == stock_bitmap() ? nullptr : table.holder_of(bitmap);
  if (holder && holder != hdc) return nullptr;
  const HBITMAP previous = dc->bitmap;
  dc->bitmap = bitmap;
  return previous;
}

// Bitmaps only: with no buffer, the size a BITMAP needs; else fills one and returns its size.
int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
  Thread* self = api_enter();
  if (!self) return 0;
  Machine& machine = self->machine();
  BITMAP bm;
  if (h && h == stock_bitmap()) {
    bm = describe_bitmap(1, 1, 1);
  } else if (const IconInfo* info = h ? bitmap_info(machine, static_cast<HBITMAP>(h)) : nullptr) {
    bm = describe_bitmap(info->width, info->height, bitmap_depth(machine, *info));
  } else if (const Surface* own = h ? bitmap_surface(machine, static_cast<HBITMAP>(h)) : nullptr) {
    bm = describe_bitmap(own->width, own->height, 32);
  } else {
    return invalid_handle(0);
  }
  if (!pv) return sizeof bm;
  if (c < static_cast<int>(sizeof bm)) return 0;
  std::memcpy(pv, &bm, sizeof bm);
  return sizeof bm;
}

// Stock objects stay and the call succeeds; a bitmap still selected into a DC is not deleted.
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (ho && (ho == stock_bitmap() || is_sys_color_brush(ho))) return TRUE;
  const auto bitmap = static_cast<HBITMAP>(ho);
  GdiObjects& objects = gdi_objects(self->machine());
  if (const GdiObject* own = ho ? objects.find(ho) : nullptr) {
    if (own->stock) return TRUE;
    if (own->kind == GdiKind::bitmap && dc_table(self->machine()).holder_of(bitmap)) return FALSE;
    return objects.remove(ho) ? TRUE : FALSE;
  }
  if (!ho || !bitmap_info(self->machine(), bitmap)) return invalid_handle(FALSE);
  if (dc_table(self->machine()).holder_of(bitmap)) return FALSE;
  return delete_bitmap(bitmap) ? TRUE : FALSE;
}

}  // extern "C"

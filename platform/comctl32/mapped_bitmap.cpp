// CreateMappedBitmap: a bitmap resource loaded through the resource loader, with the colour map
// that was applied recorded beside it, and applied to its pixels.
#include <cstdio>
#include <map>

#include "comctl32/comctl32.h"
#include "pixels/sys_colors.h"
#include "user32/window_render.h"
#include "machine/api.h"

namespace ambrix::comctl {

namespace {

class MappedBitmaps {
 public:
  static constexpr int kExtensionTag = 0;
  explicit MappedBitmaps(Machine&) {}

  std::map<HBITMAP, MappedBitmapInfo> bitmaps;
};

// Without a map, the standard button colours: black, dark grey, light grey and white become the
// button text, shadow, face and highlight.
std::vector<COLORMAP> standard_map() {
  return {{RGB(0, 0, 0), pixels::sys_color(COLOR_BTNTEXT)},
          {RGB(128, 128, 128), pixels::sys_color(COLOR_BTNSHADOW)},
          {RGB(192, 192, 192), pixels::sys_color(COLOR_BTNFACE)},
          {RGB(255, 255, 255), pixels::sys_color(COLOR_BTNHIGHLIGHT)}};
}

void map_colours(Machine& machine, HBITMAP bitmap, const MappedBitmapInfo& info) {
  const user::ProgramDrawing& drawing = user::program_drawing();
  pixels::Surface* pixels = drawing.bitmap_pixels ? drawing.bitmap_pixels(machine, bitmap) : nullptr;
  if (!pixels) return;
  const std::vector<COLORMAP> map = info.default_map ? standard_map() : info.color_map;
  for (COLORREF& pixel : pixels->pixels)
    for (const COLORMAP& entry : map)
      if (pixel == (entry.from & 0xFFFFFF)) {
        pixel = entry.to & 0xFFFFFF;
        break;
      }
}

}  // namespace

const MappedBitmapInfo* mapped_bitmap_info(Machine& machine, HBITMAP bitmap) {
  if (!bitmap_info(machine, bitmap)) return nullptr;
  const auto& bitmaps = machine.extension<MappedBitmaps>().bitmaps;
  const auto it = bitmaps.find(bitmap);
  return it == bitmaps.end() ? nullptr : &it->second;
}

}  // namespace ambrix::comctl

using namespace ambrix;
using namespace ambrix::comctl;

extern "C" {

HBITMAP WINAPI CreateMappedBitmap(HINSTANCE hInstance, INT_PTR idBitmap, UINT wFlags, LPCOLORMAP lpColorMap,
                                  int iNumMaps) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  const auto id = static_cast<WORD>(idBitmap);
  auto bitmap = static_cast<HBITMAP>(load_image(hInstance, MAKEINTRESOURCEA(id), ImageKind::bitmap, 0, 0, 0));
  if (!bitmap) return nullptr;
  MappedBitmapInfo info;
  info.module = hInstance;
  info.bitmap_id = id;
  info.flags = wFlags;
  info.default_map = lpColorMap == nullptr;
  if (lpColorMap && iNumMaps > 0) info.color_map.assign(lpColorMap, lpColorMap + iNumMaps);
  map_colours(self->machine(), bitmap, info);
  self->machine().extension<MappedBitmaps>().bitmaps[bitmap] = std::move(info);
  char line[160];
  snprintf(line, sizeof line, "CreateMappedBitmap %u flags 0x%X with %d colour map entries", id, wFlags,
           lpColorMap ? iNumMaps : -1);
  self->machine().trace_event(line);
  return bitmap;
}

}  // extern "C"

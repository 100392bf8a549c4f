// Device contexts and the GDI objects that go into them, as far as programs of the machine paint:
// memory DCs holding bitmaps, window DCs from BeginPaint and GetDC, and BitBlt between them.
//
// A DC remembers what it is (a memory DC with its selected bitmap, or the DC of one window, or of
// the screen) and what it draws with. A memory DC draws on its bitmap's pixels, a window DC on the
// pixels the window's program paints (gdi32/gdi_objects.h), which the screen shows when somebody
// takes a picture of it; the screen DC draws nowhere. BitBlt also records what was copied where in
// the machine's BlitLog and the trace, so that a scenario can see that a control painted its
// picture; no other drawing call is traced.
//
// Handles: DCs are handle values of their own range, never reused, and belong to the process that
// made them; another process's DC is an invalid handle, as on Windows. Bitmaps are those of the
// user32 loader (LoadBitmap, LoadImage, CreateMappedBitmap: user32/resources.h) plus the stock 1x1
// monochrome bitmap every memory DC starts with. A bitmap is selected into one memory DC at a time
// and cannot be deleted while it is. The system colour brushes (GetSysColorBrush) are stock
// objects: DeleteObject leaves them alone and succeeds.
//
// A loaded bitmap is device-dependent, as LoadBitmap makes it: GetObject reports the primary
// display's colour depth, or one bit for a monochrome resource, and rows padded to 16 bits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "pixels/sys_colors.h"

namespace ambrix::gdi {

enum class DcKind { memory, window, screen };

struct DeviceContext {
  DcKind kind = DcKind::memory;
  DWORD process_id = 0;
  HWND window = nullptr;     // a window DC's window
  bool paint = false;        // handed out by BeginPaint
  HBITMAP bitmap = nullptr;  // a memory DC's selected bitmap
  // What it draws with; null is the default: the black pen, the white brush, the system font.
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF text_colour = 0;
  COLORREF background_colour = 0x00FFFFFF;
  int background_mode = 2;  // OPAQUE
  POINT position{0, 0};
};

// The stock objects: the bitmap a new memory DC holds, and the brush of each system colour. Their
// values lie below the DCs', which grow upwards.
constexpr uintptr_t kStockBitmapValue = 0x01000004;
constexpr uintptr_t kFirstSysColorBrushValue = 0x01000100;
constexpr int kSysColorCount = pixels::kSysColorCount;
inline HBITMAP stock_bitmap() { return reinterpret_cast<HBITMAP>(kStockBitmapValue); }
inline HBRUSH sys_color_brush(int index) {
  return reinterpret_cast<HBRUSH>(kFirstSysColorBrushValue + 4 * static_cast<uintptr_t>(index));
}
bool is_sys_color_brush(HGDIOBJ object);

// The DCs of one machine.
class DcTable {
 public:
  static constexpr int kExtensionTag = 0;
  explicit DcTable(Machine&) {}

  HDC add(const DeviceContext& dc);
  // The DC `dc` of process `process_id`, or null.
  DeviceContext* find(HDC dc, DWORD process_id);
  void remove(HDC dc) { dcs_.erase(reinterpret_cast<uintptr_t>(dc)); }
  // The memory DC that holds `bitmap`, or null.
  HDC holder_of(HBITMAP bitmap) const;

 private:
  std::map<uintptr_t, DeviceContext> dcs_;
  uintptr_t next_ = 0x01010004;
};

inline DcTable& dc_table(Machine& machine) { return machine.extension<DcTable>(); }

// user32's side: a new DC for `window` (null: the screen) owned by the calling process, and its
// release. release_window_dc is false when `dc` is not a window or screen DC of the caller.
HDC open_window_dc(Thread& thread, HWND window, bool paint);
bool release_window_dc(Thread& thread, HDC dc);

// One BitBlt. For a source DC the raster operation does not read, the source fields stay empty.
struct BlitRecord {
  VirtualMs time_ms = 0;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  DcKind target = DcKind::memory;
  HWND window = nullptr;           // a window DC's window
  bool from_paint = false;         // the target DC came from BeginPaint
  HBITMAP target_bitmap = nullptr; // a memory DC's bitmap
  RECT rect{};                     // left, top, left + width, top + height, as given
  bool has_source = false;
  DcKind source = DcKind::memory;
  HWND source_window = nullptr;
  HBITMAP source_bitmap = nullptr;
  POINT source_origin{0, 0};
  DWORD rop = 0;
};

// The blits of one machine, oldest first.
class BlitLog {
 public:
  static constexpr int kExtensionTag = 0;
  explicit BlitLog(Machine&) {}

  const std::vector<BlitRecord>& blits() const { return blits_; }
  void add(BlitRecord blit) { blits_.push_back(std::move(blit)); }
  void clear() { blits_.clear(); }

 private:
  std::vector<BlitRecord> blits_;
};

inline BlitLog& blit_log(Machine& machine) { return machine.extension<BlitLog>(); }

// The name of a raster operation ("SRCCOPY"), or its value ("rop 0x00123456").
std::string raster_op_name(DWORD rop);

}  // namespace ambrix::gdi

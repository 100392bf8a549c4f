// gdi32's drawing calls: stock objects, pens, brushes, fonts, bitmaps of the program's own, text,
// lines and rectangles, pixels and StretchBlt. They draw on the DC's pixels (gdi32/drawing.h)
// and are not traced: a picture shows what they did.
#include "gdi32/drawing.h"

#include <cstring>
#include <string>

#include "gdi32/gdi_objects.h"
#include "pixels/sys_colors.h"
#include "machine/api.h"
#include "user32/window_manager.h"

namespace ambrix::gdi {

namespace {

// Both pointers are set when it tests true. The test looks at the DC alone: after a failed lookup
// `machine` is still filled in, so a caller must test the whole Call before using either.
struct Call {
  Machine* machine = nullptr;
  DeviceContext* dc = nullptr;
  explicit operator bool() const { return dc != nullptr; }
};

// The caller's DC, or an invalid-handle failure.
Call enter_dc(HDC hdc) {
  // A thread that api_enter turns away gets an empty Call and no error code from here. The lookup
  // takes the calling process's id, so a DC that this process does not own ends in
  // ERROR_INVALID_HANDLE.
  Thread* self = api_enter();
  if (!self) return {};
  DeviceContext* dc = dc_table(self->machine()).find(hdc, self->process().id());
  if (!dc) set_last_error(ERROR_INVALID_HANDLE);
  return {&self->machine(), dc};
}

// A negative count means "up to the terminating zero". Any other count takes exactly that many
// bytes, zeros included, so the caller must have them all readable. Null text gives an empty
// string whatever the count.
std::string counted(LPCSTR text, int count) {
  if (!text) return {};
  return count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
}

// A DC with no pen selected draws in the stock black pen. The result is null when the selected
// handle is no longer in the table, so callers check it before use.
const GdiObject* pen_of(Machine& machine, const DeviceContext& dc) {
  return gdi_objects(machine).find(dc.pen ? dc.pen : gdi_objects(machine).stock(BLACK_PEN));
}

// SetTextColor and SetBkColor: the DC's colour `which` becomes `colour`; the one before it is
// returned, CLR_INVALID for a DC that is not the caller's.
COLORREF replace_colour(HDC hdc, COLORREF DeviceContext::*which, COLORREF colour) {
  Call call = enter_dc(hdc);
  if (!call) return CLR_INVALID;
  const COLORREF previous = call.dc->*which;
  // Only the three colour bytes are kept: 0x02FF8040 is stored as 0x00FF8040. Stored colours
  // therefore never equal CLR_INVALID, which stays free to mean failure.
  call.dc->*which = colour & 0xFFFFFF;
  return previous;
}

// The object moves into the machine's table and the program gets only its handle. Null comes back
// when there is no calling thread.
HGDIOBJ make(GdiObject object) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  return gdi_objects(self->machine()).add(std::move(object));
}

}  // namespace

// A memory DC draws straight on its selected bitmap, while a window DC draws on a surface kept per
// window, which is made or enlarged here if needed. Other kinds of DC have no canvas, and the
// drawing calls below mostly report success without drawing then.
std::optional<Canvas> dc_canvas(Machine& machine, const DeviceContext& dc) {
  if (dc.kind == DcKind::memory) {
    Surface* s = gdi_objects(machine).bitmap_surface(dc.bitmap);
    if (!s) return std::nullopt;
    return Canvas(*s);
  }
  if (dc.kind != DcKind::window) return std::nullopt;
  const user::Window* window = machine.extension<user::WindowManager>().window(dc.window);
  if (!window) return std::nullopt;
  const int width = window->rect.right - window->rect.left, height = window->rect.bottom - window->rect.top;
  Surface& s = gdi_objects(machine).window_surface(dc.window, width, height);
  // The window's present size goes along with the surface because window_surface never shrinks it:
  // a window narrowed from 800 to 600 pixels still has a surface 800 wide.
  return Canvas(s, {0, 0}, {0, 0, width, height});
}

// Reading must not create anything, so this asks window_pixels and not window_surface. A window
// nobody has drawn on gives null here, where dc_canvas would make it a surface.
const Surface* dc_pixels(Machine& machine, const DeviceContext& dc) {
  if (dc.kind == DcKind::memory) return gdi_objects(machine).bitmap_surface(dc.bitmap);
  return dc.kind == DcKind::window ? window_pixels(machine, dc.window) : nullptr;
}

std::optional<COLORREF> brush_colour_of(Machine& machine, HGDIOBJ brush) {
  const auto value = reinterpret_cast<uintptr_t>(brush);
  // Small values are a colour index plus one, not handles: COLOR_WINDOW + 1 is 6 and gives
  // sys_color(5). Zero is left out, as it would turn into index -1.
  if (value > 0 && value <= static_cast<uintptr_t>(kSysColorCount)) return pixels::sys_color(static_cast<int>(value - 1));
  // System colour brushes have handle values four apart, so the first value plus 8 is colour 2.
  // Only what fits neither range is looked up as a program's own brush.
  if (is_sys_color_brush(brush)) return pixels::sys_color(static_cast<int>((value - kFirstSysColorBrushValue) / 4));
  return brush_colour(machine, static_cast<HBRUSH>(brush));
}

FontSpec dc_font(Machine& machine, const DeviceContext& dc) {
  if (const std::optional<FontSpec> spec = font_spec(machine, static_cast<HFONT>(dc.font))) return *spec;
  // Used when the DC has no font or its handle is not a font's. It has to stay equal to the
  // SYSTEM_FONT entry in stock_object, or text would change size once a program selects that stock
  // font.
  return {16, true};  // the system font
}

void draw_dc_text(Machine& machine, const DeviceContext& dc, Canvas& canvas, int x, int y, const std::string& text) {
  const FontSpec font = dc_font(machine, dc);
  FontEngine& engine = FontEngine::instance();
  // The box is measured with the same font the glyphs are drawn in, and filled first so that it
  // does not cover them. In TRANSPARENT mode the pixels between the glyphs stay as they were.
  if (dc.background_mode == OPAQUE) {
    const SIZE size = engine.measure(text, font);
    canvas.fill({x, y, x + size.cx, y + size.cy}, dc.background_colour);
  }
  engine.draw(canvas, x, y, text, font, dc.text_colour);
}

}  // namespace ambrix::gdi

using namespace ambrix;
using namespace ambrix::gdi;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int i) {
  Thread* self = api_enter();
  return self ? gdi_objects(self->machine()).stock(i) : nullptr;
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  GdiObject pen;
  pen.kind = GdiKind::pen;
  pen.colour = color & 0xFFFFFF;
  pen.hollow = iStyle == PS_NULL;
  // Widths of zero or less become one pixel, so Rectangle's outline loop runs at least once for a
  // visible pen. Styles other than PS_NULL are not kept apart.
  pen.width = cWidth > 1 ? cWidth : 1;
  return static_cast<HPEN>(make(std::move(pen)));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  // No kind is set here: the object relies on GdiObject starting out as a brush, which
  // brush_colour insists on.
  GdiObject brush;
  brush.colour = color & 0xFFFFFF;
  return static_cast<HBRUSH>(make(std::move(brush)));
}

// The height is the cell's (positive) or the character's (negative, which has no internal
// leading); zero is the default size.
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
  if (!lplf) {
    if (api_enter()) set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject font;
  font.kind = GdiKind::font;
  const LONG height = lplf->lfHeight;
  // Character heights are scaled by 13/11 to cell heights, and adding 5 before the division rounds
  // to the nearest pixel: -11 gives 148 / 11 = 13 and -16 gives 213 / 11 = 19, while +16 stays 16.
  font.font.height_px = height == 0 ? kDialogFont.height_px : height > 0 ? height : (-height * 13 + 5) / 11;
  // Weight is reduced to two steps at FW_BOLD (700), so a 600 font is drawn as regular.
  font.font.bold = lplf->lfWeight >= FW_BOLD;
  return static_cast<HFONT>(make(std::move(font)));
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
  // Everything is packed into a LOGFONTA so that both calls share one conversion. That conversion
  // reads only height and weight; the other fields do not affect the font made.
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic);
  lf.lfUnderline = static_cast<BYTE>(bUnderline);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // snprintf cuts a long face name to 31 characters and always ends it with a zero.
  if (pszFaceName) snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", pszFaceName);
  return CreateFontIndirectA(&lf);
}

// A compatible bitmap starts black, as the screen's do.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  Call call = enter_dc(hdc);
  if (!call) return nullptr;
  // Each side may be 1 to 16384 pixels. The check comes before Surface::filled so that a bad size
  // never reaches the allocation.
  if (cx <= 0 || cy <= 0 || cx > 16384 || cy > 16384) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject bitmap;
  bitmap.kind = GdiKind::bitmap;
  bitmap.bitmap = Surface::filled(cx, cy, 0);
  return static_cast<HBITMAP>(gdi_objects(*call.machine).add(std::move(bitmap)));
}

// The bits a program may write are not shared with the surface: the machine hands out none
// (ppvBits is set to null) and the section is drawn on through a DC, as the suite does.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
  (void)hdc, (void)usage, (void)hSection, (void)offset;
  Thread* self = api_enter();
  if (!self) return nullptr;
  // Cleared before the checks, so the program finds null there after a rejected header too.
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi || pbmi->bmiHeader.biWidth <= 0 || pbmi->bmiHeader.biHeight == 0) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative biHeight marks a top-down bitmap. Only its size matters here: 480 and -480 both
  // give 480 rows.
  const LONG height = pbmi->bmiHeader.biHeight < 0 ? -pbmi->bmiHeader.biHeight : pbmi->bmiHeader.biHeight;
  if (pbmi->bmiHeader.biWidth > 16384 || height > 16384) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject bitmap;
  bitmap.kind = GdiKind::bitmap;
  bitmap.bitmap = Surface::filled(pbmi->bmiHeader.biWidth, height, 0);
  return static_cast<HBITMAP>(gdi_objects(self->machine()).add(std::move(bitmap)));
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) { return replace_colour(hdc, &DeviceContext::text_colour, color); }

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) { return replace_colour(hdc, &DeviceContext::background_colour, color); }

int WINAPI SetBkMode(HDC hdc, int mode) {
  Call call = enter_dc(hdc);
  if (!call) return 0;
  // Zero can serve as the failure result because the two valid modes are 1 and 2.
  if (mode != OPAQUE && mode != TRANSPARENT) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = call.dc->background_mode;
  call.dc->background_mode = mode;
  return previous;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  Call call = enter_dc(hdc);
  if (!call) return CLR_INVALID;
  const Surface* pixels = dc_pixels(*call.machine, *call.dc);
  // The bounds test has to come before at(). Points outside the surface and DCs without pixels
  // both give CLR_INVALID.
  return pixels && pixels->contains(x, y) ? pixels->at(x, y) : CLR_INVALID;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Call call = enter_dc(hdc);
  if (!call) return CLR_INVALID;
  std::optional<Canvas> canvas = dc_canvas(*call.machine, *call.dc);
  // Reading the point first serves as the test that it lies on the canvas; a point that cannot be
  // read is not written.
  if (!canvas || canvas->read(x, y) == CLR_INVALID) return CLR_INVALID;
  canvas->pixel(x, y, color & 0xFFFFFF);
  return color & 0xFFFFFF;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  Call call = enter_dc(hdc);
  if (!call) return FALSE;
  // The old position is handed out before it is overwritten; a program that does not want it
  // passes null.
  if (lppt) *lppt = call.dc->position;
  call.dc->position = {x, y};
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  Call call = enter_dc(hdc);
  if (!call) return FALSE;
  const GdiObject* pen = pen_of(*call.machine, *call.dc);
  if (std::optional<Canvas> canvas = dc_canvas(*call.machine, *call.dc); canvas && pen && !pen->hollow)
    canvas->line(call.dc->position.x, call.dc->position.y, x, y, pen->colour);
  // The position moves even when nothing was drawn, for a null pen or a missing canvas, so the
  // next LineTo starts from the right place.
  call.dc->position = {x, y};
  return TRUE;
}

// The pen draws the outline inside the rectangle and the brush fills the rest.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Call call = enter_dc(hdc);
  if (!call) return FALSE;
  std::optional<Canvas> canvas = dc_canvas(*call.machine, *call.dc);
  if (!canvas) return TRUE;
  const RECT r{left, top, right, bottom};
  const HGDIOBJ brush = call.dc->brush ? call.dc->brush : gdi_objects(*call.machine).stock(WHITE_BRUSH);
  // The fill covers the whole rectangle, so it must come before the outline. A hollow brush has no
  // colour and leaves the inside untouched.
  if (const std::optional<COLORREF> fill = brush_colour_of(*call.machine, brush)) canvas->fill(r, *fill);
  const GdiObject* pen = pen_of(*call.machine, *call.dc);
  // A wide pen is drawn as nested one-pixel frames growing inwards: width 3 on {0, 0, 10, 10}
  // draws that frame, then {1, 1, 9, 9} and {2, 2, 8, 8}.
  if (pen && !pen->hollow)
    for (int i = 0; i < pen->width; ++i) canvas->frame({left + i, top + i, right - i, bottom - i}, pen->colour);
  return TRUE;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
  Call call = enter_dc(hdc);
  if (!call) return FALSE;
  if (std::optional<Canvas> canvas = dc_canvas(*call.machine, *call.dc))
    draw_dc_text(*call.machine, *call.dc, *canvas, x, y, counted(lpString, c));
  return TRUE;
}

// ETO_OPAQUE fills the rectangle with the background colour; ETO_CLIPPED keeps the text inside
// it. Character spacing (lpDx) is the font's own.
BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                        const INT* lpDx) {
  (void)lpDx;
  Call call = enter_dc(hdc);
  if (!call) return FALSE;
  std::optional<Canvas> canvas = dc_canvas(*call.machine, *call.dc);
  if (!canvas) return TRUE;
  if (lprect && (options & ETO_OPAQUE)) canvas->fill(*lprect, call.dc->background_colour);
  // Clipping applies to the text alone; the rectangle has already been filled on the unclipped
  // canvas.
  Canvas target = lprect && (options & ETO_CLIPPED) ? canvas->clipped_to(*lprect) : *canvas;
  // Work on a copy, so the program's own background mode survives the call. With the rectangle
  // filled, an opaque text box would only add background colour where the text runs past its edge.
  DeviceContext transparent = *call.dc;
  if (lprect && (options & ETO_OPAQUE)) transparent.background_mode = TRANSPARENT;
  draw_dc_text(*call.machine, transparent, target, x, y, counted(lpString, static_cast<int>(c)));
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
  Call call = enter_dc(hdc);
  if (!call) return FALSE;
  // Unlike TextOutA, a negative count is refused here and not read as "up to the terminator".
  if (!psizl || c < 0) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *psizl = FontEngine::instance().measure(counted(lpString, c), dc_font(*call.machine, *call.dc));
  return TRUE;
}

// Not traced, unlike BitBlt: only the suite's BitBlt is part of its recorded behaviour.
BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  Call call = enter_dc(hdcDest);
  if (!call) return FALSE;
  // The source is looked up under the process that owns the destination, so a program cannot copy
  // from another process's DC.
  const DeviceContext* source = dc_table(*call.machine).find(hdcSrc, call.dc->process_id);
  if (!source) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::optional<Canvas> canvas = dc_canvas(*call.machine, *call.dc);
  const Surface* pixels = dc_pixels(*call.machine, *source);
  // A source with no pixels, such as a window never drawn on, leaves the destination as it is and
  // still counts as success.
  if (!canvas || !pixels) return TRUE;
  // The brush colour is passed for raster operations that combine with a brush. No selected brush
  // means white, and a hollow one counts as black (0).
  const HGDIOBJ brush = call.dc->brush ? call.dc->brush : gdi_objects(*call.machine).stock(WHITE_BRUSH);
  canvas->stretch({xDest, yDest, xDest + wDest, yDest + hDest}, *pixels, {xSrc, ySrc, xSrc + wSrc, ySrc + hSrc}, rop,
                  brush_colour_of(*call.machine, brush).value_or(0));
  return TRUE;
}

}  // extern "C"

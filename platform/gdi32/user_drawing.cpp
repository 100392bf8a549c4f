// user32's drawing calls: FillRect, FrameRect, DrawTextA and DrawIconEx, on the pixels of the
// DC (gdi32/drawing.h). Like gdi32's they are not traced.
#include <windows.h>

#include <string>

#include "pixels/classic.h"
#include "gdi32/drawing.h"
#include "machine/api.h"
#include "user32/window_render.h"

using namespace ambrix;
using namespace ambrix::gdi;
using namespace ambrix::pixels;

namespace {

struct DcCall {
  Machine* machine = nullptr;
  DeviceContext* dc = nullptr;
  std::optional<Canvas> canvas;
};

// The caller's DC and its canvas; false (ERROR_INVALID_HANDLE) for a DC that is not the caller's.
bool enter(HDC hdc, DcCall& call) {
  Thread* self = api_enter();
  if (!self) return false;
  call.machine = &self->machine();
  call.dc = dc_table(self->machine()).find(hdc, self->process().id());
  if (!call.dc) {
    set_last_error(ERROR_INVALID_HANDLE);
    return false;
  }
  call.canvas = dc_canvas(*call.machine, *call.dc);
  return true;
}

int line_x(const RECT& r, int width, UINT format) {
  if (format & DT_CENTER) return r.left + (r.right - r.left - width) / 2;
  if (format & DT_RIGHT) return r.right - width;
  return r.left;
}

}  // namespace

extern "C" {

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  DcCall call;
  if (!enter(hDC, call) || !lprc) return 0;
  const std::optional<COLORREF> colour = brush_colour_of(*call.machine, hbr);
  if (!colour) {
    set_last_error(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (call.canvas) call.canvas->fill(*lprc, *colour);
  return 1;
}

int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  DcCall call;
  if (!enter(hDC, call) || !lprc) return 0;
  const std::optional<COLORREF> colour = brush_colour_of(*call.machine, hbr);
  if (!colour) return 0;
  if (call.canvas) call.canvas->frame(*lprc, *colour);
  return 1;
}

// Lines broken at line feeds, and with DT_WORDBREAK at spaces to fit the rectangle; '&' marks a
// mnemonic unless DT_NOPREFIX. Returns the height of the text; DT_CALCRECT measures and draws
// nothing.
int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  DcCall call;
  if (!enter(hdc, call) || !lprc || !lpchText) return 0;
  std::string text = cchText < 0 ? std::string(lpchText) : std::string(lpchText, static_cast<size_t>(cchText));
  if (!(format & DT_NOPREFIX)) text = strip_mnemonics(text);
  const FontSpec font = dc_font(*call.machine, *call.dc);
  FontEngine& engine = FontEngine::instance();
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) lines.push_back(text);
  else lines = wrap_text(text, (format & DT_WORDBREAK) ? lprc->right - lprc->left : 1 << 20, font);
  const int height = static_cast<int>(lines.size()) * engine.line_height(font);
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const std::string& line : lines) widest = std::max<int>(widest, engine.measure(line, font).cx);
    lprc->right = lprc->left + widest;
    lprc->bottom = lprc->top + height;
    return height;
  }
  if (!call.canvas) return height;
  Canvas target = (format & DT_NOCLIP) ? *call.canvas : call.canvas->clipped_to(*lprc);
  int y = lprc->top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = lprc->top + (lprc->bottom - lprc->top - height) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = lprc->bottom - height;
  for (const std::string& line : lines) {
    draw_dc_text(*call.machine, *call.dc, target, line_x(*lprc, engine.measure(line, font).cx, format), y, line);
    y += engine.line_height(font);
  }
  return height;
}

// The icon's transparent pixels leave the DC alone; a flicker-free brush is not used.
BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                       HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  (void)istepIfAniCur, (void)hbrFlickerFreeDraw, (void)diFlags;
  DcCall call;
  if (!enter(hdc, call)) return FALSE;
  if (!user::icon_picture(*call.machine, hIcon)) {
    set_last_error(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (call.canvas) user::draw_icon(*call.machine, *call.canvas, hIcon, xLeft, yTop, cxWidth, cyWidth);
  return TRUE;
}

}  // extern "C"

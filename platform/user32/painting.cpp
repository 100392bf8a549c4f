// Painting, as far as the suite paints: windows become invalid and get WM_PAINT until validated.
// BeginPaint and GetDC hand out a DC of the window (GetDC(NULL): of the screen) that EndPaint and
// ReleaseDC give back; what is drawn into it is recorded by gdi32 (gdi32/device_context.h).
#include <windows.h>

#include <cstring>

#include "gdi32/device_context.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

extern "C" {

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  if (!hWnd) return TRUE;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return FALSE;
  if (window->visible()) call.manager->invalidate(*window, false);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return FALSE;
  call.manager->validate(*window);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HANDLE hrgnUpdate, UINT flags) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = hWnd ? call.manager->window_for(*call.thread, hWnd) : nullptr;
  if (hWnd && !window) return FALSE;
  if (!window) return TRUE;
  if (flags & RDW_VALIDATE) call.manager->validate(*window);
  if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT)) call.manager->invalidate(*window, !(flags & RDW_INVALIDATE));
  if ((flags & RDW_UPDATENOW) && (window->needs_paint || window->internal_paint) && window->thread == call.thread)
    call.manager->call_window_proc(*call.thread, *window, WM_PAINT, 0, 0, true);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window || !lpPaint) return nullptr;
  const HDC dc = gdi::open_window_dc(*call.thread, hWnd, true);
  memset(lpPaint, 0, sizeof *lpPaint);
  lpPaint->hdc = dc;
  lpPaint->fErase = window->needs_paint;
  lpPaint->rcPaint = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  if (window->needs_paint)
    call.manager->call_window_proc(*call.thread, *window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, false);
  call.manager->validate(*window);
  return dc;
}

// Gives the paint DC back; always succeeds, as on Windows.
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  UserCall call = user_enter();
  if (call && lpPaint) gdi::release_window_dc(*call.thread, lpPaint->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  if (hWnd && !call.manager->window_for(*call.thread, hWnd)) return nullptr;
  return gdi::open_window_dc(*call.thread, hWnd, false);
}

// 1 when the DC was a window or screen DC of the caller and is released, else 0.
int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  UserCall call = user_enter();
  if (!call) return 0;
  return gdi::release_window_dc(*call.thread, hDC) ? 1 : 0;
}

}  // extern "C"

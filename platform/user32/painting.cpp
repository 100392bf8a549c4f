// Painting, as far as the suite paints: windows become invalid and get WM_PAINT until validated.
#include <windows.h>

#include <cstring>

#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {
// The one device context handle the machine hands out; nothing is drawn.
HDC screen_dc() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0x01010001)); }
}  // namespace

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
  memset(lpPaint, 0, sizeof *lpPaint);
  lpPaint->hdc = screen_dc();
  lpPaint->fErase = window->needs_paint;
  lpPaint->rcPaint = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  if (window->needs_paint) call.manager->call_window_proc(*call.thread, *window, WM_ERASEBKGND,
                                                          reinterpret_cast<WPARAM>(screen_dc()), 0, false);
  call.manager->validate(*window);
  return screen_dc();
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) { return TRUE; }

HDC WINAPI GetDC(HWND hWnd) { return screen_dc(); }

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) { return 1; }

}  // extern "C"

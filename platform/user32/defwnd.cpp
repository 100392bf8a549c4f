// The default window procedure, and calling a subclassed window's previous procedure.
#include <windows.h>

#include <cstring>

#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

LRESULT copy_text(const std::string& text, WPARAM size, LPARAM buffer) {
  if (!buffer || size == 0) return 0;
  const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(reinterpret_cast<char*>(buffer), text.data(), count);
  reinterpret_cast<char*>(buffer)[count] = '\0';
  return static_cast<LRESULT>(count);
}

}  // namespace

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = call.manager->window(hWnd);
  if (!window) return 0;
  switch (Msg) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) window->text = create->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      window->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: return copy_text(window->text, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_POWERBROADCAST: return TRUE;
    case WM_DEVICECHANGE: return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hWnd, &paint);
      EndPaint(hWnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: window->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(window->font);
    case WM_SETICON: {
      const int which = wParam == ICON_SMALL ? 0 : 1;
      HICON previous = window->icons[which];
      window->icons[which] = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(window->icons[wParam == ICON_SMALL ? 0 : 1]);
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_NCACTIVATE: return TRUE;  // go on with the change of activation
    case WM_ACTIVATE:
      // An activated window that is not minimized takes the focus -- unless another activation
      // has overtaken this one, as it can when the message comes from another thread.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && GetActiveWindow() == hWnd) SetFocus(hWnd);
      return 0;
    case WM_NCHITTEST: return 1;      // HTCLIENT
    default: return 0;
  }
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return 0;
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

}  // extern "C"

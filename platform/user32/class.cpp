// Window classes.
#include <windows.h>

#include <cstring>

#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

extern "C" {

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpwcx) {
  UserCall call = user_enter();
  if (!call) return 0;
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXA) || !lpwcx->lpszClassName || IS_INTRESOURCE(lpwcx->lpszClassName)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass window_class;
  window_class.name = lpwcx->lpszClassName;
  window_class.style = lpwcx->style;
  window_class.proc = lpwcx->lpfnWndProc;
  window_class.class_extra = lpwcx->cbClsExtra;
  window_class.window_extra = lpwcx->cbWndExtra;
  window_class.instance = lpwcx->hInstance;
  window_class.icon = lpwcx->hIcon;
  window_class.small_icon = lpwcx->hIconSm;
  window_class.cursor = lpwcx->hCursor;
  window_class.background = lpwcx->hbrBackground;
  DWORD error = ERROR_SUCCESS;
  const ATOM atom = call.manager->register_class(call.thread->process(), window_class, &error);
  if (!atom) set_last_error(error);
  return atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  if (!lpWndClass) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof ex,
                 lpWndClass->style,
                 lpWndClass->lpfnWndProc,
                 lpWndClass->cbClsExtra,
                 lpWndClass->cbWndExtra,
                 lpWndClass->hInstance,
                 lpWndClass->hIcon,
                 lpWndClass->hCursor,
                 lpWndClass->hbrBackground,
                 lpWndClass->lpszMenuName,
                 lpWndClass->lpszClassName,
                 nullptr};
  return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  DWORD error = ERROR_SUCCESS;
  if (!call.manager->unregister_class(call.thread->process(), lpClassName, hInstance, &error)) {
    set_last_error(error);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  const WindowClass* window_class = call.manager->find_class(call.thread->process(), lpClassName, hInstance);
  if (!window_class) {
    set_last_error(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (lpWndClass) {
    lpWndClass->style = window_class->style;
    lpWndClass->lpfnWndProc = window_class->proc;
    lpWndClass->cbClsExtra = window_class->class_extra;
    lpWndClass->cbWndExtra = window_class->window_extra;
    lpWndClass->hInstance = window_class->instance;
    lpWndClass->hIcon = window_class->icon;
    lpWndClass->hCursor = window_class->cursor;
    lpWndClass->hbrBackground = window_class->background;
    lpWndClass->lpszMenuName = nullptr;
    lpWndClass->lpszClassName = lpClassName;
  }
  return TRUE;
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = call.manager->window_for(*call.thread, hWnd);
  if (!window) return 0;
  if (!lpClassName || nMaxCount <= 0) {
    set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::string& name = window->window_class ? window->window_class->name : std::string("#32769");
  const size_t count = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  memcpy(lpClassName, name.data(), count);
  lpClassName[count] = '\0';
  return static_cast<int>(count);
}

}  // extern "C"

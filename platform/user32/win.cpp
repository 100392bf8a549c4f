// Windows: creation, destruction, position, state, longs, text and the search functions.
#include <windows.h>

#include <cstring>

#include "user32/focus.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace {

Window* window_of(UserCall& call, HWND hwnd) { return call.manager->window_for(*call.thread, hwnd); }

bool text_matches(const Window& window, LPCSTR title) { return !title || window.text == title; }

bool class_matches(const Window& window, LPCSTR name_or_atom) {
  if (!name_or_atom) return true;
  if (!window.window_class) return false;
  if (IS_INTRESOURCE(name_or_atom)) return window.window_class->atom == LOWORD(reinterpret_cast<ULONG_PTR>(name_or_atom));
  return strcasecmp(window.window_class->name.c_str(), name_or_atom) == 0;
}

// Sends a message from the calling thread; a window of another thread gets it through its queue.
LRESULT send_from(UserCall& call, Window& window, UINT message, WPARAM wparam, LPARAM lparam) {
  return call.manager->send(*call.thread, window, message, wparam, lparam, SendKind::send, nullptr, 0, INFINITE,
                            nullptr);
}

void set_visible(UserCall& call, Window& window, bool visible) {
  if (window.visible() == visible) return;
  send_from(call, window, WM_SHOWWINDOW, visible, 0);
  if (visible) {
    window.style |= WS_VISIBLE;
    call.manager->invalidate(window, false);
    call.manager->shown(window);
  } else {
    window.style &= ~WS_VISIBLE;
  }
}

void raise(Window& window, bool topmost) {
  auto& list = window.desktop->top_level;
  if (std::find(list.begin(), list.end(), &window) == list.end()) return;
  std::erase(list, &window);
  auto at = list.begin();
  if (!topmost)
    while (at != list.end() && ((*at)->ex_style & WS_EX_TOPMOST)) ++at;
  list.insert(at, &window);
}

FocusManager& focus_of(UserCall& call) { return focus_manager(call.thread->machine()); }

// The top-level windows `window` owns, directly or through others.
std::vector<Window*> owned_windows(Window& window) {
  std::vector<Window*> owned;
  for (Window* other : window.desktop->top_level)
    for (Window* owner = other->owner; owner; owner = owner->owner)
      if (owner == &window) {
        owned.push_back(other);
        break;
      }
  return owned;
}

// A window made topmost takes its owned windows along; one made non-topmost also its owners.
void set_topmost(Window& window, bool topmost) {
  std::vector<Window*> owners;
  if (!topmost)
    for (Window* owner = window.owner; owner; owner = owner->owner) owners.push_back(owner);
  const std::vector<Window*> owned = owned_windows(window);
  // Each keeps above its owners: the farthest owner goes up first, the owned windows last.
  std::vector<Window*> order(owners.rbegin(), owners.rend());
  order.push_back(&window);
  order.insert(order.end(), owned.begin(), owned.end());
  for (Window* each : order) {
    if (topmost)
      each->ex_style |= WS_EX_TOPMOST;
    else
      each->ex_style &= ~WS_EX_TOPMOST;
    raise(*each, topmost);
  }
}

// SetWindowPos's place in the z-order, among the siblings of a child or the top-level windows.
void set_z_order(UserCall& call, Window& window, HWND insert_after) {
  const bool child = window.is_child();
  std::vector<Window*>& list = child ? window.parent->children : window.desktop->top_level;
  if (std::find(list.begin(), list.end(), &window) == list.end()) return;
  const bool topmost = (window.ex_style & WS_EX_TOPMOST) != 0;
  if (!child && insert_after == HWND_TOPMOST) {
    set_topmost(window, true);
    return;
  }
  if (!child && insert_after == HWND_NOTOPMOST) {
    if (topmost) set_topmost(window, false);  // no effect on a window that is not topmost
    return;
  }
  if (insert_after == HWND_TOP && !child) {
    raise(window, topmost);
    return;
  }
  Window* sibling = nullptr;
  if (insert_after != HWND_TOP && insert_after != HWND_BOTTOM) {
    sibling = call.manager->window(insert_after);
    if (!sibling || sibling == &window || std::find(list.begin(), list.end(), sibling) == list.end()) return;
  }
  // At the top or bottom, or behind the given window; a top-level window takes that one's band
  // (the bottom is never topmost).
  if (!child) {
    if (sibling && (sibling->ex_style & WS_EX_TOPMOST))
      window.ex_style |= WS_EX_TOPMOST;
    else
      window.ex_style &= ~WS_EX_TOPMOST;
  }
  std::erase(list, &window);
  auto at = insert_after == HWND_TOP      ? list.begin()
            : insert_after == HWND_BOTTOM ? list.end()
                                          : std::find(list.begin(), list.end(), sibling) + 1;
  list.insert(at, &window);
}

// SetWindowPos on the calling thread; an asynchronous request runs this on the window's own.
BOOL apply_window_pos(UserCall& call, Window& window, HWND insert_after, int x, int y, int cx, int cy,
                      UINT flags) {
  const HWND hwnd = window.handle;
  // The window may change the request while it hears WM_WINDOWPOSCHANGING.
  WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
  send_from(call, window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!call.manager->window(hwnd)) return FALSE;
  if (!(pos.flags & SWP_NOMOVE)) {
    const LONG width = window.rect.right - window.rect.left, height = window.rect.bottom - window.rect.top;
    window.rect = {pos.x, pos.y, pos.x + width, pos.y + height};
  }
  if (!(pos.flags & SWP_NOSIZE))
    window.rect = {window.rect.left, window.rect.top, window.rect.left + pos.cx, window.rect.top + pos.cy};
  if (!(pos.flags & SWP_NOZORDER) && !window.message_only) set_z_order(call, window, pos.hwndInsertAfter);
  // SetWindowPos shows and hides without WM_SHOWWINDOW: WM_WINDOWPOSCHANGED carries the flags.
  const bool shown = (pos.flags & SWP_SHOWWINDOW) && !window.visible();
  const bool hidden = (pos.flags & SWP_HIDEWINDOW) && window.visible();
  if (shown) {
    window.style |= WS_VISIBLE;
    call.manager->invalidate(window, false);
  }
  if (hidden) window.style &= ~WS_VISIBLE;
  send_from(call, window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (shown && call.manager->window(hwnd)) call.manager->shown(window);
  if (!call.manager->window(hwnd)) return TRUE;
  if (hidden)
    focus_of(call).window_hidden(*call.thread, window);
  else if (!(pos.flags & SWP_NOACTIVATE) && window.visible() && !window.is_child())
    focus_of(call).window_shown(*call.thread, window);
  return TRUE;
}

}  // namespace

extern "C" {

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  CREATESTRUCTA create{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                       static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  DWORD error = ERROR_SUCCESS;
  HWND hwnd = call.manager->create_window(*call.thread, create, &error);
  if (!hwnd && error != ERROR_SUCCESS) set_last_error(error);
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window) return FALSE;
  return call.manager->destroy_window(*call.thread, *window) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window) return FALSE;
  const bool was_visible = window->visible();
  const bool show = nCmdShow != SW_HIDE;
  set_visible(call, *window, show);
  if (!call.manager->window(hWnd)) return was_visible ? TRUE : FALSE;
  if (show && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINNOACTIVE &&
      !window->parent)
    raise(*window, (window->ex_style & WS_EX_TOPMOST) != 0);
  // Activation: hiding the active window passes it on; the showing commands activate.
  const bool activates = show && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                         nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_MINIMIZE;
  if (!show && was_visible)
    focus_of(call).window_hidden(*call.thread, *window);
  else if (activates && !window->is_child())
    focus_of(call).window_shown(*call.thread, *window);
  return was_visible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window) return FALSE;
  if ((window->needs_paint || window->internal_paint) && window->visible()) send_from(call, *window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window(hWnd);
  for (Window* w = window; w; w = w->is_child() ? w->parent : nullptr)
    if (!w->visible()) return FALSE;
  return window ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window) return FALSE;
  if ((uFlags & SWP_ASYNCWINDOWPOS) && window->thread && !focus_of(call).same_input(*call.thread, *window->thread)) {
    // The request goes to the window's thread, which carries it out when it next looks at its
    // queue; the caller does not wait for it.
    call.manager->run_on_thread(*window->thread, [=] {
      UserCall owner = user_enter();
      if (Window* target = owner ? owner.manager->window(hWnd) : nullptr)
        apply_window_pos(owner, *target, hWndInsertAfter, X, Y, cx, cy, uFlags & ~SWP_ASYNCWINDOWPOS);
    });
    return TRUE;
  }
  return apply_window_pos(call, *window, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window || !lpRect) return FALSE;
  RECT rect = window->rect;
  // Child positions are relative to their parent; the answer is in screen coordinates.
  for (Window* parent = window->is_child() ? window->parent : nullptr; parent;
       parent = parent->is_child() ? parent->parent : nullptr) {
    rect.left += parent->rect.left;
    rect.right += parent->rect.left;
    rect.top += parent->rect.top;
    rect.bottom += parent->rect.top;
  }
  *lpRect = rect;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window || !lpRect) return FALSE;
  *lpRect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  return TRUE;
}

HWND WINAPI GetDesktopWindow(void) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  return call.manager->desktop_of(*call.thread).desktop_window->handle;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = window_of(call, hWnd);
  if (!window) return 0;
  switch (nIndex) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
    case GWL_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(window->parent ? window->parent->handle
                                                       : window->owner ? window->owner->handle : nullptr);
    case GWL_STYLE: return static_cast<LONG>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG>(window->ex_style);
    case GWL_USERDATA: return window->user_data;
    case GWL_ID: return static_cast<LONG_PTR>(window->id);
    default: break;
  }
  const int extra = window->window_class ? window->window_class->window_extra : 0;
  if (nIndex < 0 || nIndex + static_cast<int>(sizeof(LONG)) > extra) {
    set_last_error(ERROR_INVALID_INDEX);
    return 0;
  }
  auto it = window->extra.find(nIndex);
  return it == window->extra.end() ? 0 : it->second;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = window_of(call, hWnd);
  if (!window) return 0;
  const LONG_PTR previous = GetWindowLongPtrA(hWnd, nIndex);
  set_last_error(ERROR_SUCCESS);
  switch (nIndex) {
    case GWL_WNDPROC:
      if (window->process != &call.thread->process()) {
        set_last_error(ERROR_ACCESS_DENIED);
        return 0;
      }
      window->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      return previous;
    case GWL_HINSTANCE: window->instance = reinterpret_cast<HINSTANCE>(dwNewLong); return previous;
    case GWL_STYLE: window->style = static_cast<DWORD>(dwNewLong); return previous;
    case GWL_EXSTYLE: window->ex_style = static_cast<DWORD>(dwNewLong); return previous;
    case GWL_USERDATA: window->user_data = dwNewLong; return previous;
    case GWL_ID: window->id = static_cast<UINT_PTR>(dwNewLong); return previous;
    case GWL_HWNDPARENT: return previous;
    default: break;
  }
  const int extra = window->window_class ? window->window_class->window_extra : 0;
  if (nIndex < 0 || nIndex + static_cast<int>(sizeof(LONG)) > extra) {
    set_last_error(ERROR_INVALID_INDEX);
    return 0;
  }
  window->extra[nIndex] = dwNewLong;
  return previous;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex)); }

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = window_of(call, hWnd);
  if (!window || !lpString || nMaxCount <= 0) return 0;
  // Within the process the window answers WM_GETTEXT; another process reads the stored title.
  if (window->process == &call.thread->process())
    return static_cast<int>(send_from(call, *window, WM_GETTEXT, nMaxCount, reinterpret_cast<LPARAM>(lpString)));
  const size_t count = std::min(window->text.size(), static_cast<size_t>(nMaxCount - 1));
  memcpy(lpString, window->text.data(), count);
  lpString[count] = '\0';
  return static_cast<int>(count);
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = window_of(call, hWnd);
  if (!window) return 0;
  if (window->process == &call.thread->process())
    return static_cast<int>(send_from(call, *window, WM_GETTEXTLENGTH, 0, 0));
  return static_cast<int>(window->text.size());
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window) return FALSE;
  return send_from(call, *window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) ? TRUE : FALSE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window(hWnd);
  return window && window->desktop->session_id == call.thread->process().session_id();
}

HWND WINAPI GetParent(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* window = window_of(call, hWnd);
  if (!window) return nullptr;
  if (window->is_child()) return window->parent->handle;
  return window->owner && (window->style & WS_POPUP) ? window->owner->handle : nullptr;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* window = window_of(call, hWnd);
  if (!window) return nullptr;
  if (uCmd == GW_OWNER) return window->owner ? window->owner->handle : nullptr;
  if (uCmd == GW_CHILD) return window->children.empty() ? nullptr : window->children.front()->handle;
  const std::vector<Window*>& siblings = window->parent ? window->parent->children : window->desktop->top_level;
  auto at = std::find(siblings.begin(), siblings.end(), window);
  if (at == siblings.end()) return nullptr;
  switch (uCmd) {
    case GW_HWNDFIRST: return siblings.front()->handle;
    case GW_HWNDLAST: return siblings.back()->handle;
    case GW_HWNDNEXT: return at + 1 == siblings.end() ? nullptr : (*(at + 1))->handle;
    case GW_HWNDPREV: return at == siblings.begin() ? nullptr : (*(at - 1))->handle;
    default: set_last_error(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Window* window = window_of(call, hwnd);
  if (!window) return nullptr;
  switch (gaFlags) {
    case GA_PARENT: return window->is_child() ? window->parent->handle : window->desktop->desktop_window->handle;
    case GA_ROOT: return window->top_level()->handle;
    case GA_ROOTOWNER: {
      Window* root = window->top_level();
      while (root->owner) root = root->owner;
      return root->handle;
    }
    default: return nullptr;
  }
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = call.manager->window(hWnd);
  for (Window* w = window; w && w->is_child(); w = w->parent)
    if (w->parent->handle == hWndParent) return TRUE;
  return FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  UserCall call = user_enter();
  if (!call) return 0;
  Window* window = window_of(call, hWnd);
  if (!window || !window->thread) return 0;
  if (lpdwProcessId) *lpdwProcessId = window->process->id();
  return window->thread->id();
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  if (!window) return FALSE;
  const bool was_disabled = !window->enabled();
  if (was_disabled == !bEnable) return was_disabled;
  if (bEnable)
    window->style &= ~WS_DISABLED;
  else
    window->style |= WS_DISABLED;
  send_from(call, *window, WM_ENABLE, bEnable, 0);
  return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* window = window_of(call, hWnd);
  return window && window->enabled();
}

HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
  UserCall call = user_enter();
  if (!call) return nullptr;
  Desktop& desktop = call.manager->desktop_of(*call.thread);
  std::vector<Window*> candidates;
  if (hWndParent == HWND_MESSAGE) {
    candidates = call.manager->message_only_windows(desktop);
  } else if (hWndParent && hWndParent != desktop.desktop_window->handle) {
    Window* parent = window_of(call, hWndParent);
    if (!parent) return nullptr;
    candidates = parent->children;
  } else {
    candidates = desktop.top_level;
  }
  bool started = hWndChildAfter == nullptr;
  for (Window* window : candidates) {
    if (!started) {
      started = window->handle == hWndChildAfter;
      continue;
    }
    if (class_matches(*window, lpszClass) && text_matches(*window, lpszWindow)) return window->handle;
  }
  set_last_error(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  std::vector<HWND> handles;
  for (Window* window : call.manager->desktop_of(*call.thread).top_level) handles.push_back(window->handle);
  for (HWND hwnd : handles)
    if (call.manager->window(hwnd) && !lpEnumFunc(hwnd, lParam)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  UserCall call = user_enter();
  if (!call) return FALSE;
  Window* parent = window_of(call, hWndParent);
  if (!parent) return FALSE;
  std::vector<HWND> handles;
  std::function<void(Window&)> collect = [&](Window& window) {
    for (Window* child : window.children) {
      handles.push_back(child->handle);
      collect(*child);
    }
  };
  collect(*parent);
  for (HWND hwnd : handles)
    if (call.manager->window(hwnd) && !lpEnumFunc(hwnd, lParam)) return FALSE;
  return TRUE;
}

}  // extern "C"

// The system's own window classes: the dialog class "#32770" and the controls "Button", "Static",
// "Edit" and "ComboBox", registered with every window manager when it is made.
//
// Each control keeps its state in a WindowState subclass attached to `Window::control` when the
// window is made (WM_NCCREATE), so that the simulated user can read it from the driver's side
// without sending messages. The helpers below are for the controls' window procedures, which run
// on the window's own thread.
#pragma once

#include <windows.h>

#include <string>

#include "user32/window_manager.h"

namespace ambrix::user {

// Registers the dialog class and the built-in controls as system classes. Idempotent.
void register_builtin_classes(WindowManager& manager);

// The live window `hwnd` of the calling thread's machine, or null.
inline Window* live_window(HWND hwnd) { return window_manager().window(hwnd); }

// The state of type T attached to `hwnd` by its window procedure, or null.
template <class T>
T* control_state(HWND hwnd) {
  Window* window = live_window(hwnd);
  return window ? dynamic_cast<T*>(window->control.get()) : nullptr;
}

// The state of type T of a window the driver inspects, or null.
template <class T>
const T* control_state(const Window& window) {
  return dynamic_cast<const T*>(window.control.get());
}

// Creates the state of type T for `hwnd` when its window is made.
template <class T>
T* attach_control_state(HWND hwnd) {
  Window* window = live_window(hwnd);
  if (!window) return nullptr;
  window->control = std::make_unique<T>();
  return static_cast<T*>(window->control.get());
}

// Sends WM_COMMAND with `code` from the control `hwnd` to its parent, as controls notify.
void notify_parent(HWND hwnd, WORD code);

// Copies `text` into a WM_GETTEXT-style buffer of `size` characters; returns the characters copied.
LRESULT copy_text_to(const std::string& text, WPARAM size, LPARAM buffer);

// A control's label as a person reads it: the '&' that marks a mnemonic removed ("&&" is one '&').
std::string without_mnemonic(const std::string& text);

// Whether a window is of the built-in class `name` (compared without case).
bool is_class(const Window& window, const char* name);

}  // namespace ambrix::user

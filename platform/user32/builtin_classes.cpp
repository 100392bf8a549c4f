#include "user32/builtin_classes.h"

#include <strings.h>

#include <cstring>

#include "user32/button.h"
#include "user32/combobox.h"
#include "user32/edit.h"
#include "user32/static.h"

namespace ambrix::user {

namespace {

WindowClass system_class(const char* name, WNDPROC proc, UINT style, int window_extra) {
  WindowClass window_class;
  window_class.name = name;
  window_class.proc = proc;
  window_class.style = style | CS_GLOBALCLASS;
  window_class.window_extra = window_extra;
  return window_class;
}

}  // namespace

WindowManager::BuiltinClasses::BuiltinClasses(WindowManager& manager) { register_builtin_classes(manager); }

void register_builtin_classes(WindowManager& manager) {
  // register_system_class ignores a name it already has, so a second call changes nothing.
  manager.register_system_class(system_class("#32770", DefDlgProcA, CS_DBLCLKS, DLGWINDOWEXTRA));
  manager.register_system_class(system_class("Button", Button::window_proc, CS_DBLCLKS, 0));
  manager.register_system_class(system_class("Static", Static::window_proc, CS_DBLCLKS, 0));
  manager.register_system_class(system_class("Edit", Edit::window_proc, CS_DBLCLKS, 0));
  manager.register_system_class(system_class("ComboBox", ComboBox::window_proc, CS_DBLCLKS, 0));
}

void notify_parent(HWND hwnd, WORD code) {
  Window* window = live_window(hwnd);
  if (!window || !window->parent) return;
  SendMessageA(window->parent->handle, WM_COMMAND, MAKEWPARAM(window->id, code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT copy_text_to(const std::string& text, WPARAM size, LPARAM buffer) {
  if (!buffer || size == 0) return 0;
  const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(reinterpret_cast<char*>(buffer), text.data(), count);
  reinterpret_cast<char*>(buffer)[count] = '\0';
  return static_cast<LRESULT>(count);
}

std::string without_mnemonic(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

bool is_class(const Window& window, const char* name) {
  return window.window_class && strcasecmp(window.window_class->name.c_str(), name) == 0;
}

}  // namespace ambrix::user

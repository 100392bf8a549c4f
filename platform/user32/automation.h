// SimulatedUser: a person in front of the simulated notebook, driven from the driver's side (a
// test or the runner, holding the baton; never a simulated thread).
//
// It reads what is on the screen straight from the window manager: a desktop's top-level windows
// and a window's controls with their texts and states. It acts the way a person does: a click is
// WM_LBUTTONDOWN then WM_LBUTTONUP posted as input to the window under the mouse, a key is
// WM_KEYDOWN, WM_CHAR and WM_KEYUP posted as input to the window with the keyboard focus, the close
// box is WM_SYSCOMMAND(SC_CLOSE). After each message the machine runs, on the virtual clock, until
// the window's thread has taken it from its queue and nothing can run any more, so an act returns
// once its effects have settled (or a modal loop it opened is waiting for the next act).
//
// Errors: an act or a look-up that names a window or control that is not there throws
// AutomationError, whose text says what is there instead; so does a thread that does not take its
// input within `patience_ms` (it is busy or blocked elsewhere). A person's click on a disabled
// window does nothing: the act returns false and no message is posted.
#pragma once

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix::user {

class Window;
class WindowManager;

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A top-level window as the simulated user sees it in a desktop's window list.
struct WindowRow {
  HWND hwnd = nullptr;
  std::string class_name;
  std::string title;
  DWORD process_id = 0;
  std::string image_name;  // "QXESRV3.exe"
  DWORD thread_id = 0;
  bool visible = false;
  bool enabled = false;
  bool topmost = false;
  HWND owner = nullptr;
};

// A control (any descendant window) of a dialog or window, with what a person can read from it.
struct ControlRow {
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  int id = 0;
  std::string class_name;
  std::string text;     // the window's title as stored (empty for a password edit)
  std::string display;  // what is shown: the label, the masked password, the chosen list item
  DWORD style = 0;
  bool visible = false;  // itself and every ancestor
  bool enabled = false;
  bool focused = false;
  std::optional<UINT> check;        // BST_* of check boxes and radio buttons
  std::optional<std::string> edit;  // an edit box's real text
  std::vector<std::string> items;   // a combo box's list
  int selection = -1;               // a combo box's selected item, or -1
  std::string icon;                 // icon identity, e.g. "system:information", "QXESRV3.exe:#201"
};

enum class Key { enter, escape, tab, shift_tab, space, up, down, left, right, backspace };

class SimulatedUser {
 public:
  explicit SimulatedUser(Machine& machine, VirtualMs patience_ms = 10'000);

  // Looking ------------------------------------------------------------------------------------
  // The top-level windows of a desktop, topmost first, in z-order.
  std::vector<WindowRow> windows(DWORD session_id, const std::string& desktop = "WinSta0\\Default") const;
  // The first visible top-level window of the desktop with this title (and class, when given).
  HWND find_window(DWORD session_id, const std::string& title, const std::string& class_name = {},
                   const std::string& desktop = "WinSta0\\Default") const;
  // Whether such a window is there now (no error).
  bool has_window(DWORD session_id, const std::string& title, const std::string& class_name = {},
                  const std::string& desktop = "WinSta0\\Default") const;
  WindowRow window(HWND hwnd) const;
  // Every descendant of `parent`, depth first in z-order.
  std::vector<ControlRow> controls(HWND parent) const;
  // The control with `id` (direct children first, then deeper); throws naming the ids there are.
  ControlRow control(HWND parent, int id) const;
  HWND control_handle(HWND parent, int id) const { return control(parent, id).hwnd; }
  // The window with the keyboard focus on `top_level`'s thread when it lies inside it, else null.
  HWND focus_in(HWND top_level) const;

  // Acting -------------------------------------------------------------------------------------
  // A left click in the middle of `window`. False when it or an ancestor is disabled.
  bool click(HWND window);
  // Clicks the button `id` of `dialog`, or the button whose label (without '&', any case) is `label`.
  bool click_button(HWND dialog, int id);
  bool click_button(HWND dialog, const std::string& label);
  // Clicks the check box `id` when its state differs from `checked`. False when it is disabled.
  bool set_check(HWND dialog, int id, bool checked);
  // Clicks the edit box `id` and types `text`; with `replace`, first erases what is there with
  // Backspace. False when the box is disabled (nothing is typed).
  bool type_text(HWND dialog, int id, const std::string& text, bool replace = false);
  // Opens the drop-down list `id` with a click and clicks the item (by index, or by its text
  // compared without case). False when the list is disabled.
  bool choose_item(HWND dialog, int id, int index);
  bool choose_item(HWND dialog, int id, const std::string& text);
  // Presses a key on the keyboard while `top_level` is in front: the key goes to the window with
  // the focus inside it, or to `top_level` itself when none has.
  void press(HWND top_level, Key key);
  // Clicks the close box of a top-level window. False when the window is disabled or its class has
  // CS_NOCLOSE; throws when it has no close box (no WS_SYSMENU).
  bool close(HWND top_level);

  // Message boxes ------------------------------------------------------------------------------
  // The newest message box still on the screen of the desktop, or null.
  HWND current_message_box(DWORD session_id, const std::string& desktop = "WinSta0\\Default") const;
  // Answers a message box by clicking the button with that id, or with that label.
  void answer(HWND message_box, int button_id);
  void answer(HWND message_box, const std::string& label);

 private:
  WindowManager& manager() const;
  Window& live(HWND hwnd, const char* what) const;
  Window& find_control(HWND parent, int id) const;
  Window& find_button(HWND dialog, const std::string& label) const;
  ControlRow row_of(const Window& window) const;
  // Posts one input message to `target` and runs until its thread has taken it.
  void deliver(Window& target, UINT message, WPARAM wparam, LPARAM lparam);
  void wait_until_taken(Thread& thread, const std::string& what);
  bool click_at(Window& target, int x, int y);
  // Where a key goes: the window with the focus inside `top_level`, or `top_level` itself.
  HWND key_target(HWND top_level) const;
  void key_event(HWND top_level, UINT message, UINT vk);
  // A key pressed and released, typing `characters` (WM_CHAR each) in between.
  void stroke(HWND top_level, UINT vk, const std::string& characters);
  std::string describe_desktop(DWORD session_id, const std::string& desktop) const;

  Machine& machine_;
  VirtualMs patience_ms_;
};

// The focus layer's side of the simulated user, called on the driver's side. The focus layer
// implements these functions.
namespace focus_link {
// The window with the keyboard focus on `thread`'s input queue.
HWND focus_of(Machine& machine, const Thread& thread);
// The simulated user gives `thread` input (a key or a mouse button): the process that received
// the last input is the one the foreground lock lets take the foreground.
void input_received(Machine& machine, Thread& thread);
// The simulated user clicks `hwnd`: the system activates its top-level window and brings it to
// the foreground, before the click itself reaches the window.
void clicked(Machine& machine, HWND hwnd);
}  // namespace focus_link

}  // namespace ambrix::user

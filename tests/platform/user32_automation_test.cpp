// The simulated user: reading a desktop and a dialog from the driver's side, and answering dialogs
// with the messages a person's clicks and keys cause, handled on the dialog's own thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "user32/automation.h"
#include "user32/dialog.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessPtr;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;
using ambrix::user::AutomationError;
using ambrix::user::ControlRow;
using ambrix::user::Key;
using ambrix::user::SimulatedUser;

namespace {

ambrix::DialogControl control(const char* class_name, const char* text, DWORD id, DWORD style, short y = 5) {
  ambrix::DialogControl item;
  item.class_name = class_name;
  item.text = ambrix::NameOrOrdinal::named(text);
  item.id = id;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = 5;
  item.y = y;
  item.cx = 80;
  item.cy = class_name == std::string("ComboBox") ? 60 : 12;
  return item;
}

// The dialog the tests answer: a label, check boxes, a password box, a drop-down list, OK, Cancel.
ambrix::DialogTemplate settings_dialog(DWORD extra_style = 0) {
  ambrix::DialogTemplate result;
  result.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | extra_style;
  result.caption = "Settings";
  result.font = ambrix::DialogFont{8, "MS Shell Dlg", 0, 0, 1};
  result.cx = 200;
  result.cy = 150;
  result.controls = {
      control("Static", "Choose well", 1001, SS_LEFT, 5),
      control("Button", "&Remember", 1004, BS_AUTOCHECKBOX | WS_TABSTOP, 20),
      control("Button", "Locked", 1007, BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 35),
      control("Edit", "", 1005, ES_PASSWORD | WS_TABSTOP, 50),
      control("ComboBox", "", 1006, CBS_DROPDOWNLIST | WS_TABSTOP, 65),
      control("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 110),
      control("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 125),
  };
  return result;
}

// What the dialog's procedure saw when it ended.
struct Outcome {
  UINT remember = 0;
  std::string password;
  LRESULT selection = CB_ERR;
  int selection_changes = 0;
  std::vector<WORD> commands;  // the ids of BN_CLICKED commands
  INT_PTR result = 0;
  bool owner_enabled_after = false;
};
Outcome outcome;

INT_PTR CALLBACK settings_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(hwnd, 1005, EM_LIMITTEXT, 4, 0);
      for (const char* item : {"One", "Two", "Three"})
        SendDlgItemMessageA(hwnd, 1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == 1006 && HIWORD(wparam) == CBN_SELCHANGE) ++outcome.selection_changes;
      if (HIWORD(wparam) != BN_CLICKED) return FALSE;
      outcome.commands.push_back(LOWORD(wparam));
      if (LOWORD(wparam) == IDOK) {
        outcome.remember = IsDlgButtonChecked(hwnd, 1004);
        char text[16];
        GetDlgItemTextA(hwnd, 1005, text, sizeof text);
        outcome.password = text;
        outcome.selection = SendDlgItemMessageA(hwnd, 1006, CB_GETCURSEL, 0, 0);
        EndDialog(hwnd, 7);
      } else if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
      }
      return TRUE;
    default: return FALSE;
  }
}

HWND make_window(const char* title, DWORD style) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = "Plain";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "Plain", title, style, 50, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
}

// Shows the settings dialog modally, owned by a window of its own.
void settings_program() {
  outcome = {};
  HWND owner = make_window("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND hwnd = ambrix::user::Dialog::create(nullptr, settings_dialog(), owner, settings_proc, 0, true);
  outcome.result = ambrix::user::Dialog::run_modal(hwnd);
  outcome.owner_enabled_after = IsWindowEnabled(owner);
}

const ControlRow& row(const std::vector<ControlRow>& rows, int id) {
  for (const ControlRow& each : rows)
    if (each.id == id) return each;
  throw AutomationError("no row " + std::to_string(id));
}

}  // namespace

TEST(User32Automation, ListsTheWindowsOfADesktop) {
  XpMachine machine;
  SimulatedUser user(machine);
  ProcessPtr process = start_program(machine, register_program(
                                                  machine,
                                                  [] {
                                                    make_window("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
                                                    make_window("Hidden", WS_OVERLAPPEDWINDOW);
                                                    EnableWindow(make_window("Off", WS_POPUP | WS_VISIBLE), FALSE);
                                                    Sleep(INFINITE);
                                                  },
                                                  "lister.exe"));
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Off"); }, 1000));
  struct Case {
    const char* title;
    bool visible;
    bool enabled;
  } cases[] = {{"Main", true, true}, {"Hidden", false, true}, {"Off", true, false}};
  const auto rows = user.windows(0);
  for (const Case& c : cases) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.title == c.title; });
    ASSERT_NE(rows.end(), it) << c.title;
    EXPECT_EQ("Plain", it->class_name) << c.title;
    EXPECT_EQ(process->id(), it->process_id) << c.title;
    EXPECT_EQ("lister.exe", it->image_name) << c.title;
    EXPECT_EQ(c.visible, it->visible) << c.title;
    EXPECT_EQ(c.enabled, it->enabled) << c.title;
  }
  EXPECT_TRUE(user.windows(1).empty()) << "another session's desktop";
  EXPECT_TRUE(user.windows(0, "WinSta0\\Winlogon").empty());
  EXPECT_FALSE(user.has_window(0, "Hidden")) << "only visible windows are found by title";
  try {
    user.find_window(0, "Missing");
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("\"Main\"")) << error.what();
    EXPECT_NE(std::string::npos, std::string(error.what()).find("lister.exe")) << error.what();
  }
}

TEST(User32Automation, ModalDialogAnsweredByTheUser) {
  XpMachine machine;
  SimulatedUser user(machine);
  ProcessPtr process = start_program(machine, register_program(machine, settings_program));
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Settings"); }, 1000));
  const HWND dialog = user.find_window(0, "Settings", "#32770");
  const HWND owner = user.find_window(0, "Owner");
  EXPECT_FALSE(user.window(owner).enabled) << "the owner is disabled while the dialog is up";
  EXPECT_FALSE(user.click(owner)) << "a click on a disabled window does nothing";

  std::vector<ControlRow> rows = user.controls(dialog);
  ASSERT_EQ(7u, rows.size());
  EXPECT_EQ("Choose well", row(rows, 1001).display);
  EXPECT_EQ("Remember", row(rows, 1004).display) << "the mnemonic mark is not shown";
  EXPECT_EQ(std::optional<UINT>(BST_UNCHECKED), row(rows, 1004).check);
  EXPECT_TRUE(row(rows, 1004).focused) << "WM_INITDIALOG answered TRUE";
  EXPECT_EQ((std::vector<std::string>{"One", "Two", "Three"}), row(rows, 1006).items);
  EXPECT_EQ(-1, row(rows, 1006).selection);
  EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), row(rows, IDOK).style & BS_TYPEMASK);

  EXPECT_TRUE(user.set_check(dialog, 1004, true));
  EXPECT_TRUE(user.set_check(dialog, 1004, true)) << "already ticked: nothing to click";
  EXPECT_FALSE(user.set_check(dialog, 1007, true)) << "a disabled check box";
  EXPECT_TRUE(user.type_text(dialog, 1005, "123456"));
  EXPECT_TRUE(user.choose_item(dialog, 1006, "two"));
  rows = user.controls(dialog);
  EXPECT_EQ(std::optional<UINT>(BST_CHECKED), row(rows, 1004).check);
  EXPECT_EQ(std::optional<UINT>(BST_UNCHECKED), row(rows, 1007).check);
  // The password box takes four characters, shows stars, and keeps no readable title.
  EXPECT_EQ("****", row(rows, 1005).display);
  EXPECT_EQ(std::optional<std::string>("1234"), row(rows, 1005).edit);
  EXPECT_EQ("", row(rows, 1005).text);
  EXPECT_EQ(1, row(rows, 1006).selection);
  EXPECT_EQ("Two", row(rows, 1006).display);
  EXPECT_TRUE(row(rows, 1006).focused);
  // Another process reading the password box by its handle gets nothing.
  std::string read_elsewhere = "unread";
  run_program(machine, [&] {
    char text[16] = "x";
    GetWindowTextA(row(rows, 1005).hwnd, text, sizeof text);
    read_elsewhere = text;
  });
  EXPECT_EQ("", read_elsewhere);
  EXPECT_TRUE(user.type_text(dialog, 1005, "98", true)) << "erasing what is there first";
  EXPECT_EQ(std::optional<std::string>("98"), user.control(dialog, 1005).edit);

  EXPECT_TRUE(user.click_button(dialog, "ok"));
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
  EXPECT_EQ(7, outcome.result);
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), outcome.remember);
  EXPECT_EQ("98", outcome.password) << "the program reads the real text";
  EXPECT_EQ(1, outcome.selection);
  EXPECT_EQ(1, outcome.selection_changes);
  EXPECT_TRUE(outcome.owner_enabled_after);
  EXPECT_EQ((std::vector<WORD>{1004, IDOK}), outcome.commands);
  EXPECT_FALSE(user.has_window(0, "Settings"));
}

TEST(User32Automation, ClickMessageSequence) {
  XpMachine machine;
  SimulatedUser user(machine);
  struct Seen {
    std::string window;
    UINT message;
    WPARAM wparam;
    bool posted;
    bool operator==(const Seen&) const = default;
  };
  static std::vector<Seen> seen;
  static HWND dialog_hwnd, ok_hwnd;
  seen.clear();
  auto note = [](HWND hwnd, UINT message, WPARAM wparam, bool posted) {
    const bool interesting = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_SETFOCUS ||
                             message == BM_SETSTATE || message == WM_COMMAND;
    if (!interesting || (hwnd != dialog_hwnd && hwnd != ok_hwnd)) return;
    seen.push_back({hwnd == ok_hwnd ? "ok" : "dialog", message, message == WM_COMMAND ? wparam : 0, posted});
  };
  static decltype(+note) record;
  record = +note;
  ProcessPtr process = start_program(machine, register_program(machine, [] {
    SetWindowsHookExA(
        WH_GETMESSAGE,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
          const auto* msg = reinterpret_cast<const MSG*>(lparam);
          if (wparam == PM_REMOVE) record(msg->hwnd, msg->message, msg->wParam, true);
          return CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, GetCurrentThreadId());
    SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
          const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lparam);
          record(cwp->hwnd, cwp->message, cwp->wParam, false);
          return CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, GetCurrentThreadId());
    ambrix::DialogTemplate dialog = settings_dialog(WS_VISIBLE);
    HWND hwnd = ambrix::user::Dialog::create(nullptr, dialog, nullptr, settings_proc, 0, true);
    dialog_hwnd = hwnd;
    ok_hwnd = GetDlgItem(hwnd, IDOK);
    ambrix::user::Dialog::run_modal(hwnd);
  }));
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Settings"); }, 1000));
  seen.clear();
  ASSERT_TRUE(user.click_button(user.find_window(0, "Settings"), IDOK));
  const std::vector<Seen> expected = {
      {"ok", WM_LBUTTONDOWN, 0, true},
      {"ok", WM_SETFOCUS, 0, false},
      {"ok", BM_SETSTATE, 0, false},
      {"ok", WM_LBUTTONUP, 0, true},
      {"ok", BM_SETSTATE, 0, false},
      {"dialog", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), false},
  };
  ASSERT_EQ(expected.size(), seen.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].window, seen[i].window) << "message " << i;
    EXPECT_EQ(expected[i].message, seen[i].message) << "message " << i;
    EXPECT_EQ(expected[i].wparam, seen[i].wparam) << "message " << i;
    EXPECT_EQ(expected[i].posted, seen[i].posted) << "message " << i;
  }
  EXPECT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
}

TEST(User32Automation, KeysAndTheCloseBox) {
  XpMachine machine;
  SimulatedUser user(machine);
  // A modeless dialog with a message loop of its own; the Quit button ends the program.
  ProcessPtr process = start_program(machine, register_program(machine, [] {
    outcome = {};
    ambrix::DialogTemplate layout = settings_dialog(WS_VISIBLE);
    layout.controls.push_back(control("Button", "Quit", 99, BS_PUSHBUTTON | WS_TABSTOP, 140));
    HWND hwnd = ambrix::user::Dialog::create(
        nullptr, layout, nullptr,
        [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
          if (message == WM_COMMAND && LOWORD(wparam) == 99) PostQuitMessage(0);
          if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
            outcome.commands.push_back(LOWORD(wparam));
            return TRUE;
          }
          return settings_proc(dialog, message, wparam, lparam);
        },
        0, false);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
      if (!IsDialogMessageA(hwnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
  }));
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Settings"); }, 1000));
  const HWND dialog = user.find_window(0, "Settings");
  auto focused = [&] {
    const HWND focus = user.focus_in(dialog);
    for (const ControlRow& each : user.controls(dialog))
      if (each.hwnd == focus) return each.id;
    return 0;
  };
  EXPECT_EQ(1004, focused());
  user.press(dialog, Key::tab);
  EXPECT_EQ(1005, focused()) << "the disabled check box is passed over";
  user.press(dialog, Key::tab);
  EXPECT_EQ(1006, focused());
  user.press(dialog, Key::shift_tab);
  EXPECT_EQ(1005, focused());
  user.press(dialog, Key::enter);  // from the password box: the default button
  user.press(dialog, Key::escape);
  EXPECT_TRUE(user.close(dialog));
  EXPECT_EQ((std::vector<WORD>{IDOK, IDCANCEL, IDCANCEL}), outcome.commands)
      << "Enter presses OK; Escape and the close box are Cancel";
  user.press(dialog, Key::tab);  // onto the list
  user.press(dialog, Key::tab);  // onto OK
  EXPECT_EQ(IDOK, focused());
  user.press(dialog, Key::tab);
  user.press(dialog, Key::enter);  // on Cancel: Enter presses the focused button
  EXPECT_EQ(IDCANCEL, outcome.commands.back());
  EXPECT_TRUE(user.click_button(dialog, "Quit"));
  EXPECT_TRUE(machine.run_until([&] { return process->exited(); }, 1000));
}

TEST(User32Automation, ErrorsNameWhatIsThere) {
  XpMachine machine;
  SimulatedUser user(machine, 500);
  start_program(machine, register_program(machine, settings_program));
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Settings"); }, 1000));
  const HWND dialog = user.find_window(0, "Settings");
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* mentions;
  } cases[] = {
      {"a control id that is not there", [&] { user.click_button(dialog, 4242); }, "1004 Button \"&Remember\""},
      {"a button label that is not there", [&] { user.click_button(dialog, "Apply"); }, "Cancel"},
      {"a list item that is not there", [&] { user.choose_item(dialog, 1006, "Four"); }, "\"Three\""},
      {"a list index that is not there", [&] { user.choose_item(dialog, 1006, 3); }, "has 3"},
      {"typing into a check box", [&] { user.type_text(dialog, 1004, "x"); }, "not an edit box"},
      {"a window that is gone", [&] { user.click(reinterpret_cast<HWND>(0x4242)); }, "\"Settings\""},
      {"a window without a close box", [&] { user.close(user.control_handle(dialog, IDOK)); }, "no close box"},
  };
  for (const Case& c : cases) {
    try {
      c.act();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const AutomationError& error) {
      EXPECT_NE(std::string::npos, std::string(error.what()).find(c.mentions)) << c.what << ": " << error.what();
    }
  }
}

TEST(User32Automation, AThreadThatTakesNoInputIsReported) {
  XpMachine machine;
  SimulatedUser user(machine, 2000);
  start_program(machine, register_program(machine, [] {
    HWND window = make_window("Busy", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CreateWindowExA(0, "Button", "Go", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, window,
                    reinterpret_cast<HMENU>(5), nullptr, nullptr);
    Sleep(INFINITE);  // never looks at its queue
  }));
  ASSERT_TRUE(machine.run_until([&] { return user.has_window(0, "Busy"); }, 1000));
  const ambrix::VirtualMs before = machine.now_ms();
  try {
    user.click_button(user.find_window(0, "Busy"), 5);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("did not take its input")) << error.what();
  }
  EXPECT_EQ(2000u, machine.now_ms() - before) << "the patience is virtual time";
}

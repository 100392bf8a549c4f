// The toolbar control: buttons and their texts, state changes by command id, item rectangles as
// hidden buttons come and go, and what a person's click sends to the toolbar's notify window.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "comctl32/toolbar.h"
#include "support/machine_fixture.h"
#include "user32/window_manager.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;

namespace {

constexpr int kOpen = 10;
constexpr int kSave = 11;
constexpr int kBold = 12;
constexpr int kQuit = 13;

// Four buttons: two with texts from TB_ADDSTRINGA, a separator, a check button and one whose text is
// a pointer.
HWND make_toolbar(HWND parent) {
  HWND toolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_LIST, 0, 0, 300, 22,
                                 parent, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!toolbar) return nullptr;
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  const LRESULT first = SendMessageA(toolbar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Open\0Save\0"));
  TBBUTTON buttons[5] = {};
  buttons[0] = {I_IMAGENONE, kOpen, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, first};
  buttons[1] = {I_IMAGENONE, kSave, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, first + 1};
  buttons[2] = {0, 0, 0, BTNS_SEP, {}, 0, -1};
  buttons[3] = {I_IMAGENONE, kBold, TBSTATE_ENABLED, BTNS_CHECK, {}, 0, reinterpret_cast<INT_PTR>("Bold")};
  buttons[4] = {I_IMAGENONE, kQuit, 0, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>("Quit")};
  SendMessageA(toolbar, TB_ADDBUTTONSA, 5, reinterpret_cast<LPARAM>(buttons));
  return toolbar;
}

HWND make_parent(WNDPROC proc) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "ToolbarParent";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "ToolbarParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

RECT item_rect(HWND toolbar, int index, BOOL* ok) {
  RECT rect{-1, -1, -1, -1};
  *ok = static_cast<BOOL>(SendMessageA(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)));
  return rect;
}

TEST(Comctl32Toolbar, ButtonsStatesAndItemRectangles) {
  XpMachine machine;
  run_program(machine, [] {
    InitCommonControls();
    HWND parent = make_parent(DefWindowProcA);
    HWND toolbar = make_toolbar(parent);
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(5, SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    EXPECT_EQ(3, SendMessageA(toolbar, TB_COMMANDTOINDEX, kBold, 0));
    EXPECT_EQ(-1, SendMessageA(toolbar, TB_COMMANDTOINDEX, 99, 0));
    TBBUTTON got{};
    ASSERT_TRUE(SendMessageA(toolbar, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(kSave, got.idCommand);
    EXPECT_EQ(TBSTATE_ENABLED, got.fsState);
    EXPECT_FALSE(SendMessageA(toolbar, TB_GETBUTTON, 5, reinterpret_cast<LPARAM>(&got)));

    // Visible buttons lie side by side; hiding one closes the gap and takes its rectangle away.
    BOOL ok = FALSE;
    const RECT open = item_rect(toolbar, 0, &ok);
    ASSERT_TRUE(ok);
    const RECT save = item_rect(toolbar, 1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(open.right, save.left);
    EXPECT_EQ(open.top, save.top);
    EXPECT_GT(save.bottom, save.top);

    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONHIDDEN, kOpen, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_HIDEBUTTON, kOpen, MAKELPARAM(TRUE, 0)));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONHIDDEN, kOpen, 0));
    EXPECT_EQ(TBSTATE_ENABLED | TBSTATE_HIDDEN, SendMessageA(toolbar, TB_GETSTATE, kOpen, 0));
    item_rect(toolbar, 0, &ok);
    EXPECT_FALSE(ok) << "a hidden button has no item rectangle";
    EXPECT_EQ(open.left, item_rect(toolbar, 1, &ok).left) << "the next button moves into the gap";
    // Only LOWORD(lParam) says hide or show.
    EXPECT_TRUE(SendMessageA(toolbar, TB_HIDEBUTTON, kOpen, MAKELPARAM(FALSE, 1)));
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONHIDDEN, kOpen, 0));
    EXPECT_EQ(save.left, item_rect(toolbar, 1, &ok).left);

    // Unknown ids, indexes out of range and a missing RECT fail.
    EXPECT_FALSE(SendMessageA(toolbar, TB_HIDEBUTTON, 99, MAKELPARAM(TRUE, 0)));
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONHIDDEN, 99, 0));
    EXPECT_EQ(-1, SendMessageA(toolbar, TB_GETSTATE, 99, 0));
    item_rect(toolbar, 5, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(SendMessageA(toolbar, TB_GETITEMRECT, 0, 0));

    RECT by_id{};
    EXPECT_TRUE(SendMessageA(toolbar, TB_GETRECT, kSave, reinterpret_cast<LPARAM>(&by_id)));
    EXPECT_EQ(save.left, by_id.left);
    EXPECT_TRUE(SendMessageA(toolbar, TB_ENABLEBUTTON, kQuit, MAKELPARAM(TRUE, 0)));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, kQuit, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_DELETEBUTTON, 0, 0));
    EXPECT_EQ(4, SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    EXPECT_FALSE(SendMessageA(toolbar, TB_DELETEBUTTON, 4, 0));
  });
}

TEST(Comctl32Toolbar, TextsComeFromTheStringListOrFromPointers) {
  XpMachine machine;
  std::vector<std::string> texts;
  HWND toolbar = nullptr;
  run_program(machine, [&] {
    InitCommonControls();
    toolbar = make_toolbar(make_parent(DefWindowProcA));
    // A second list continues the numbering; resource strings are not kept.
    EXPECT_EQ(2, SendMessageA(toolbar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Later\0")));
    EXPECT_EQ(-1, SendMessageA(toolbar, TB_ADDSTRINGA, reinterpret_cast<WPARAM>(GetModuleHandleA(nullptr)), 7));
    TBBUTTON later = {I_IMAGENONE, 20, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 2};
    EXPECT_TRUE(SendMessageA(toolbar, TB_INSERTBUTTONA, 0, reinterpret_cast<LPARAM>(&later)));
    const ambrix::user::Window* window = machine.extension<ambrix::user::WindowManager>().window(toolbar);
    for (const auto& button : ambrix::comctl::toolbar_state(*window)->buttons) texts.push_back(button.text);
  });
  EXPECT_EQ((std::vector<std::string>{"Later", "Open", "Save", "", "Bold", "Quit"}), texts);
}

// A program whose parent window records the WM_COMMANDs its toolbar sends, with a message loop the
// simulated user's clicks go through.
struct Clicks {
  struct Command {
    HWND to;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Command&) const = default;
  };
  static inline std::vector<Command> commands;
  static LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) commands.push_back({hwnd, wparam, lparam});
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
};

TEST(Comctl32Toolbar, ClickSendsWmCommandToTheNotifyWindow) {
  XpMachine machine;
  Clicks::commands.clear();
  static HWND parent;
  static HWND toolbar;
  static HWND other;
  parent = toolbar = other = nullptr;
  start_program(machine, register_program(machine, [] {
                  InitCommonControls();
                  parent = make_parent(Clicks::parent_proc);
                  toolbar = make_toolbar(parent);
                  other = make_parent(Clicks::parent_proc);
                  MSG msg;
                  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
                }));
  machine.run_for(10);
  ASSERT_TRUE(toolbar);
  const LPARAM from = reinterpret_cast<LPARAM>(toolbar);
  using ambrix::comctl::click_toolbar_button;

  EXPECT_TRUE(click_toolbar_button(machine, toolbar, kSave));
  EXPECT_TRUE(click_toolbar_button(machine, toolbar, kBold));
  EXPECT_EQ((std::vector<Clicks::Command>{{parent, MAKEWPARAM(kSave, BN_CLICKED), from},
                                         {parent, MAKEWPARAM(kBold, BN_CLICKED), from}}),
            Clicks::commands);
  const ambrix::user::Window* window = machine.extension<ambrix::user::WindowManager>().window(toolbar);
  const auto& buttons = ambrix::comctl::toolbar_state(*window)->buttons;
  EXPECT_EQ(TBSTATE_ENABLED | TBSTATE_CHECKED, buttons[3].state) << "a check button toggles, and is no longer pressed";
  EXPECT_EQ(TBSTATE_ENABLED, buttons[1].state);

  // Nothing to click: disabled, hidden, a separator, an unknown id.
  Clicks::commands.clear();
  EXPECT_FALSE(click_toolbar_button(machine, toolbar, kQuit));
  EXPECT_FALSE(click_toolbar_button(machine, toolbar, 0));
  EXPECT_FALSE(click_toolbar_button(machine, toolbar, 99));
  EXPECT_TRUE(Clicks::commands.empty());

  // TB_SETPARENT moves the notifications; pressing on one button and releasing on another gives none.
  run_program(machine, [&] {
    EXPECT_TRUE(SendMessageA(toolbar, TB_HIDEBUTTON, kOpen, MAKELPARAM(TRUE, 0)));
    EXPECT_EQ(parent, reinterpret_cast<HWND>(SendMessageA(toolbar, TB_SETPARENT, reinterpret_cast<WPARAM>(other), 0)));
  });
  EXPECT_FALSE(click_toolbar_button(machine, toolbar, kOpen));
  EXPECT_TRUE(click_toolbar_button(machine, toolbar, kSave));
  EXPECT_EQ((std::vector<Clicks::Command>{{other, MAKEWPARAM(kSave, BN_CLICKED), from}}), Clicks::commands);
  run_program(machine, [&] {
    RECT save{}, bold{};
    SendMessageA(toolbar, TB_GETRECT, kSave, reinterpret_cast<LPARAM>(&save));
    SendMessageA(toolbar, TB_GETRECT, kBold, reinterpret_cast<LPARAM>(&bold));
    SendMessageA(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(save.left + 1, save.top + 1));
    SendMessageA(toolbar, WM_LBUTTONUP, 0, MAKELPARAM(bold.left + 1, bold.top + 1));
  });
  EXPECT_EQ(1u, Clicks::commands.size());
}

}  // namespace

// The standard controls, driven by their messages: buttons, statics, edit boxes and drop-down
// lists, each made as a child of a window that notes the notifications it hears.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

namespace {

// The notification codes (HIWORD of WM_COMMAND) the parent heard, oldest first.
std::vector<WORD> notes;

LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) notes.push_back(HIWORD(wparam));
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND make_parent() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = parent_proc;
  window_class.lpszClassName = "ControlParent";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "ControlParent", "Parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
}

HWND make_control(HWND parent, const char* class_name, const char* text, DWORD style, int id = 100) {
  return CreateWindowExA(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 100, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

std::string text_of(HWND hwnd) {
  char text[64];
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

}  // namespace

TEST(User32Controls, ButtonChecksAndClicks) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    struct Case {
      const char* what;
      DWORD style;
      WPARAM set;
      LRESULT after_set;
      LRESULT after_click;
    } cases[] = {
        {"push button", BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED},
        {"plain check box", BS_CHECKBOX, BST_CHECKED, BST_CHECKED, BST_CHECKED},
        {"auto check box", BS_AUTOCHECKBOX, BST_CHECKED, BST_CHECKED, BST_UNCHECKED},
        {"auto check box, indeterminate", BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED, BST_UNCHECKED},
        {"auto three-state", BS_AUTO3STATE, BST_CHECKED, BST_CHECKED, BST_INDETERMINATE},
        {"auto three-state from indeterminate", BS_AUTO3STATE, BST_INDETERMINATE, BST_INDETERMINATE, BST_UNCHECKED},
        {"auto radio button", BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED},
    };
    for (const Case& c : cases) {
      HWND button = make_control(parent, "Button", "B", c.style);
      notes.clear();
      SendMessageA(button, BM_SETCHECK, c.set, 0);
      EXPECT_EQ(c.after_set, SendMessageA(button, BM_GETCHECK, 0, 0)) << c.what;
      EXPECT_TRUE(notes.empty()) << c.what << ": BM_SETCHECK tells nobody";
      SendMessageA(button, BM_CLICK, 0, 0);
      EXPECT_EQ(c.after_click, SendMessageA(button, BM_GETCHECK, 0, 0)) << c.what;
      EXPECT_EQ(std::vector<WORD>{BN_CLICKED}, notes) << c.what;
      DestroyWindow(button);
    }
    // An automatic radio button clears the others of its group, and only those.
    HWND first = make_control(parent, "Button", "1", BS_AUTORADIOBUTTON | WS_GROUP, 1);
    HWND second = make_control(parent, "Button", "2", BS_AUTORADIOBUTTON, 2);
    HWND other_group = make_control(parent, "Button", "3", BS_AUTORADIOBUTTON | WS_GROUP, 3);
    SendMessageA(first, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(other_group, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(second, BM_CLICK, 0, 0);
    EXPECT_EQ(BST_UNCHECKED, SendMessageA(first, BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageA(second, BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageA(other_group, BM_GETCHECK, 0, 0));
  });
}

TEST(User32Controls, ButtonClickSequence) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    static HWND button;
    button = make_control(parent, "Button", "OK", BS_PUSHBUTTON);
    static std::vector<std::pair<bool, UINT>> log;  // (to the button, message)
    log.clear();
    HHOOK hook = SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
          const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lparam);
          const UINT message = cwp->message;
          if (message == BM_CLICK || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
              message == WM_SETFOCUS || message == BM_SETSTATE || message == WM_COMMAND)
            log.emplace_back(cwp->hwnd == button, message);
          return CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, GetCurrentThreadId());
    SendMessageA(button, BM_CLICK, 0, 0);
    UnhookWindowsHookEx(hook);
    // The parent is not active yet: focusing its button activates it first, and its activation
    // gives it the focus for a moment.
    const std::vector<std::pair<bool, UINT>> expected = {
        {true, BM_CLICK},     {true, WM_LBUTTONDOWN}, {false, WM_SETFOCUS}, {true, WM_SETFOCUS}, {true, BM_SETSTATE},
        {true, WM_LBUTTONUP}, {true, BM_SETSTATE},   {false, WM_COMMAND}};
    EXPECT_EQ(expected, log);
    EXPECT_EQ(button, GetFocus());
    EXPECT_EQ(BST_FOCUS, SendMessageA(button, BM_GETSTATE, 0, 0)) << "released, focused";
  });
}

TEST(User32Controls, ButtonCodesImagesAndStyle) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    struct Case {
      DWORD style;
      LRESULT code;
    } cases[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON}, {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {BS_AUTOCHECKBOX, DLGC_BUTTON},                      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_GROUPBOX, DLGC_STATIC},
    };
    for (const Case& c : cases) {
      HWND button = make_control(parent, "Button", "B", c.style);
      EXPECT_EQ(c.code, SendMessageA(button, WM_GETDLGCODE, 0, 0)) << "style " << c.style;
      DestroyWindow(button);
    }
    HWND icon_button = make_control(parent, "Button", "", BS_PUSHBUTTON | BS_ICON | BS_NOTIFY);
    HICON warning = LoadIconA(nullptr, IDI_WARNING);
    HICON information = LoadIconA(nullptr, IDI_INFORMATION);
    ASSERT_TRUE(warning && information);
    EXPECT_EQ(0, SendMessageA(icon_button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(warning)));
    EXPECT_EQ(reinterpret_cast<LRESULT>(warning),
              SendMessageA(icon_button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(information)));
    EXPECT_EQ(reinterpret_cast<LRESULT>(information), SendMessageA(icon_button, BM_GETIMAGE, IMAGE_ICON, 0));
    EXPECT_EQ(0, SendMessageA(icon_button, BM_GETIMAGE, IMAGE_BITMAP, 0));
    // BM_SETSTYLE changes the button's type and keeps its other styles.
    SendMessageA(icon_button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(static_cast<LONG>(BS_DEFPUSHBUTTON | BS_ICON | BS_NOTIFY),
              GetWindowLongA(icon_button, GWL_STYLE) & (BS_TYPEMASK | BS_ICON | BS_NOTIFY));
    // BS_NOTIFY adds the focus notifications.
    notes.clear();
    SetFocus(icon_button);
    SetFocus(parent);
    EXPECT_EQ((std::vector<WORD>{BN_SETFOCUS, BN_KILLFOCUS}), notes);
  });
}

TEST(User32Controls, Statics) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    HICON information = LoadIconA(nullptr, IDI_INFORMATION);
    HICON warning = LoadIconA(nullptr, IDI_WARNING);
    // An icon static made with an icon's name loads it, falling back to the system's icons.
    HWND icon = make_control(parent, "Static", "#32516", SS_ICON);
    EXPECT_EQ(reinterpret_cast<LRESULT>(information), SendMessageA(icon, STM_GETICON, 0, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(information),
              SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(warning), SendMessageA(icon, STM_GETICON, 0, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(warning), SendMessageA(icon, STM_GETIMAGE, IMAGE_ICON, 0));
    EXPECT_EQ(DLGC_STATIC, SendMessageA(icon, WM_GETDLGCODE, 0, 0));

    struct Case {
      DWORD style;
      const char* text;
    } cases[] = {{SS_LEFT, "Label"}, {SS_ETCHEDFRAME, ""}, {SS_ETCHEDHORZ, ""}, {SS_CENTER | SS_NOPREFIX, "A&B"}};
    for (const Case& c : cases) {
      HWND label = make_control(parent, "Static", c.text, c.style);
      EXPECT_EQ(c.text, text_of(label)) << "style " << c.style;
      EXPECT_EQ(0, SendMessageA(label, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0)) << "not an icon static";
      EXPECT_EQ(0, SendMessageA(label, STM_GETICON, 0, 0));
      EXPECT_TRUE(SetWindowTextA(label, "New"));
      EXPECT_EQ("New", text_of(label));
    }
    // SS_NOTIFY makes a click heard.
    HWND plain = make_control(parent, "Static", "x", SS_LEFT);
    HWND notifying = make_control(parent, "Static", "x", SS_LEFT | SS_NOTIFY);
    notes.clear();
    SendMessageA(plain, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageA(notifying, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(std::vector<WORD>{STN_CLICKED}, notes);
  });
}

TEST(User32Controls, EditTyping) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    struct Case {
      const char* what;
      DWORD style;
      UINT limit;  // 0: the default
      const char* typed;
      const char* text;
      int changes;
      int refusals;  // EN_MAXTEXT
    } cases[] = {
        {"plain", 0, 0, "abc", "abc", 3, 0},
        {"limit", 0, 5, "abcdefg", "abcde", 5, 2},
        {"backspace", 0, 0, "ab\bc", "ac", 4, 0},
        {"number", ES_NUMBER, 0, "1a2", "12", 2, 0},
        {"upper case", ES_UPPERCASE, 0, "abC", "ABC", 3, 0},
        {"read-only", ES_READONLY, 0, "ab", "", 0, 0},
        {"control characters", 0, 0, "a\tb\r", "ab", 2, 0},
        {"a character of two bytes counts once", 0, 2, "\xC3\xA9xy", "\xC3\xA9x", 3, 1},
        {"password", ES_PASSWORD, 4, "secret", "secr", 4, 2},
    };
    for (const Case& c : cases) {
      HWND edit = make_control(parent, "Edit", "", c.style);
      if (c.limit) SendMessageA(edit, EM_LIMITTEXT, c.limit, 0);
      notes.clear();
      for (const char* p = c.typed; *p; ++p) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
      EXPECT_EQ(c.text, text_of(edit)) << c.what;
      EXPECT_EQ(c.changes, std::count(notes.begin(), notes.end(), EN_CHANGE)) << c.what;
      EXPECT_EQ(c.changes, std::count(notes.begin(), notes.end(), EN_UPDATE)) << c.what;
      EXPECT_EQ(c.refusals, std::count(notes.begin(), notes.end(), EN_MAXTEXT)) << c.what;
      DestroyWindow(edit);
    }
  });
}

TEST(User32Controls, EditMessages) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    HWND edit = make_control(parent, "Edit", "start", ES_AUTOHSCROLL);
    EXPECT_EQ("start", text_of(edit));
    EXPECT_EQ(30000, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
    SendMessageA(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(0x7FFFFFFE, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
    SendMessageA(edit, EM_SETLIMITTEXT, 3, 0);
    EXPECT_EQ(3, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
    // WM_SETTEXT is not held to the limit, and is heard as a change.
    notes.clear();
    EXPECT_TRUE(SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abcdef")));
    EXPECT_EQ((std::vector<WORD>{EN_UPDATE, EN_CHANGE}), notes);
    EXPECT_EQ(6, SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
    char text[4];
    EXPECT_EQ(3, SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(0, SendMessageA(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(text)));
    // Typing replaces the selection; with the caret at the start after WM_SETTEXT it goes in front.
    SendMessageA(edit, EM_SETLIMITTEXT, 100, 0);
    SendMessageA(edit, WM_CHAR, 'x', 1);
    EXPECT_EQ("xabcdef", text_of(edit));
    SendMessageA(edit, EM_SETSEL, 1, 3);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(1u, start);
    EXPECT_EQ(3u, end);
    SendMessageA(edit, WM_CHAR, 'Z', 1);
    EXPECT_EQ("xZcdef", text_of(edit));
    EXPECT_EQ(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS, SendMessageA(edit, WM_GETDLGCODE, 0, 0));

    // A password edit keeps its real text for its own process and shows stars.
    HWND password = make_control(parent, "Edit", "", ES_PASSWORD);
    EXPECT_EQ('*', SendMessageA(password, EM_GETPASSWORDCHAR, 0, 0));
    SetWindowTextA(password, "hunter2");
    EXPECT_EQ("hunter2", text_of(password));
    EXPECT_EQ(7, GetWindowTextLengthA(password));
  });
}

TEST(User32Controls, DropDownListMessages) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    HWND list = make_control(parent, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL);
    auto s = [](const char* text) { return reinterpret_cast<LPARAM>(text); };
    const WPARAM all = static_cast<WPARAM>(-1);
    struct Step {
      UINT message;
      WPARAM wparam;
      LPARAM lparam;
      LRESULT expected;
    } steps[] = {
        {CB_GETCURSEL, 0, 0, CB_ERR},
        {CB_ADDSTRING, 0, s("Standby"), 0},
        {CB_ADDSTRING, 0, s("hibernate"), 0},  // sorted without regard to case
        {CB_ADDSTRING, 0, s("Apple"), 0},
        {CB_ADDSTRING, 0, s("Zebra"), 3},
        {CB_INSERTSTRING, 1, s("Middle"), 1},  // inserted where asked, even in a sorted list
        {CB_INSERTSTRING, all, s("Last"), 5},
        {CB_INSERTSTRING, 9, s("Far"), CB_ERR},
        {CB_GETCOUNT, 0, 0, 6},  // Apple, Middle, hibernate, Standby, Zebra, Last
        {CB_FINDSTRING, all, s("st"), 3},  // a prefix, in any case
        {CB_FINDSTRING, 4, s("a"), 0},     // from the item after 4, going round
        {CB_FINDSTRING, all, s("tandby"), CB_ERR},
        {CB_FINDSTRINGEXACT, all, s("ZEBRA"), 4},
        {CB_FINDSTRINGEXACT, all, s("Zeb"), CB_ERR},
        {CB_SELECTSTRING, all, s("HIB"), 2},
        {CB_GETCURSEL, 0, 0, 2},
        {CB_SELECTSTRING, all, s("nothing"), CB_ERR},
        {CB_GETCURSEL, 0, 0, 2},  // a failed search leaves the selection
        {CB_SETCURSEL, 4, 0, 4},
        {CB_SETCURSEL, 17, 0, CB_ERR},
        {CB_GETCURSEL, 0, 0, CB_ERR},  // an index past the end clears it
        {CB_GETLBTEXTLEN, 4, 0, 5},
        {CB_GETLBTEXTLEN, 6, 0, CB_ERR},
        {CB_SETITEMDATA, 2, 0x77, TRUE},
        {CB_GETITEMDATA, 2, 0, 0x77},
        {CB_SETITEMDATA, 6, 1, CB_ERR},
        {CB_GETITEMDATA, 6, 0, CB_ERR},
        {CB_SETCURSEL, 3, 0, 3},
        {CB_DELETESTRING, 0, 0, 5},
        {CB_GETCURSEL, 0, 0, 2},  // the selection moves up with its item
        {CB_GETITEMDATA, 1, 0, 0x77},  // and so does the item data
        {CB_DELETESTRING, 2, 0, 4},
        {CB_GETCURSEL, 0, 0, CB_ERR},  // deleting the selected item clears the selection
        {CB_DELETESTRING, 4, 0, CB_ERR},
        {CB_SETCURSEL, 0, 0, 0},
        {CB_SETCURSEL, all, 0, CB_ERR},
        {CB_GETCURSEL, 0, 0, CB_ERR},
    };
    notes.clear();
    for (size_t i = 0; i < std::size(steps); ++i) {
      const Step& step = steps[i];
      EXPECT_EQ(step.expected, SendMessageA(list, step.message, step.wparam, step.lparam))
          << "step " << i << ": message 0x" << std::hex << step.message;
    }
    EXPECT_TRUE(notes.empty()) << "a program's own changes are not notified";
    // Items now: Middle, hibernate, Zebra, Last.
    char text[16];
    EXPECT_EQ(9, SendMessageA(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)));
    EXPECT_STREQ("hibernate", text);
    EXPECT_EQ(CB_ERR, SendMessageA(list, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(text)));
    SendMessageA(list, CB_SETCURSEL, 2, 0);
    EXPECT_EQ("Zebra", text_of(list));
    EXPECT_EQ(CB_OKAY, SendMessageA(list, CB_RESETCONTENT, 0, 0));
    EXPECT_EQ(0, SendMessageA(list, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(CB_ERR, SendMessageA(list, CB_GETCURSEL, 0, 0));
    EXPECT_EQ("", text_of(list));
  });
}

TEST(User32Controls, DropDownListChoices) {
  XpMachine machine;
  run_program(machine, [] {
    HWND parent = make_parent();
    HWND list = make_control(parent, "ComboBox", "", CBS_DROPDOWNLIST);
    for (const char* item : {"One", "Two", "Three"})
      SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    auto mouse = [&](int y) {
      SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, y));
      SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(50, y));
    };
    const int field = 10, second_item = 20 + 16 + 8, outside = 20 + 16 * 5;
    struct Case {
      const char* what;
      int y;
      std::vector<WORD> heard;
      LRESULT selection;
    } cases[] = {
        {"a click on the field opens the list", field, {CBN_SETFOCUS, CBN_DROPDOWN}, 0},
        {"a click on another item chooses it", second_item, {CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}, 1},
        {"opened again", field, {CBN_DROPDOWN}, 1},
        {"the same item again changes nothing", second_item, {CBN_SELENDOK, CBN_CLOSEUP}, 1},
        {"opened once more", field, {CBN_DROPDOWN}, 1},
        {"a click beside the items cancels", outside, {CBN_SELENDCANCEL, CBN_CLOSEUP}, 1},
    };
    for (const Case& c : cases) {
      notes.clear();
      mouse(c.y);
      EXPECT_EQ(c.heard, notes) << c.what;
      EXPECT_EQ(c.selection, SendMessageA(list, CB_GETCURSEL, 0, 0)) << c.what;
    }
    // The arrow keys on the closed list move the selection and say so.
    notes.clear();
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(2, SendMessageA(list, CB_GETCURSEL, 0, 0));
    EXPECT_EQ((std::vector<WORD>{CBN_SELENDOK, CBN_SELCHANGE}), notes);
    notes.clear();
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_TRUE(notes.empty()) << "already at the last item";
    EXPECT_EQ(DLGC_WANTARROWS | DLGC_WANTCHARS, SendMessageA(list, WM_GETDLGCODE, 0, 0));
  });
}

// Dialogs: creation order, the modal loop, DefDlgProcA, IsDialogMessageA, styles and placement,
// the item helpers, and a dialog that is gone. Templates are built in memory as DLGTEMPLATE data.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

namespace {

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

// A standard DLGTEMPLATE with its items, laid out as Windows reads it.
class Template {
 public:
  Template(DWORD style, const char* caption, short cx = 200, short cy = 100, short x = 10, short y = 10) {
    dword(style);
    dword(0);
    words_.push_back(0);  // item count, filled in by item()
    for (short value : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(value));
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog class
    text(caption);
    if (style & DS_SETFONT) {
      words_.push_back(8);
      text("MS Shell Dlg");
    }
  }

  Template& item(WORD class_atom, const char* title, WORD id, DWORD style, short x = 5, short y = 5, short cx = 50,
                 short cy = 14) {
    if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD boundary
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    for (short value : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(value));
    words_.push_back(id);
    words_.push_back(0xFFFF);
    words_.push_back(class_atom);
    text(title);
    words_.push_back(0);  // no creation data
    ++words_[4];
    return *this;
  }

  LPCDLGTEMPLATEA get() const { return reinterpret_cast<LPCDLGTEMPLATEA>(words_.data()); }

 private:
  void dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void text(const char* ascii) {
    for (const char* c = ascii; *c; ++c) words_.push_back(static_cast<WORD>(*c));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

// A message one of the test's windows saw, named by the role of the window.
struct Seen {
  std::string window;
  UINT message;
  WPARAM wparam = 0;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.window << " 0x" << std::hex << seen.message << " wParam 0x" << seen.wparam << std::dec;
}

std::vector<Seen> seen;
std::vector<std::pair<HWND, std::string>> roles;
// Roles for the next windows made on the thread, in the order they are made.
std::vector<std::string> to_name;

std::string role_of(HWND hwnd) {
  for (const auto& [handle, role] : roles)
    if (handle == hwnd) return role;
  return "other";
}

// Messages whose presence depends on painting and activation, left out of the sequences.
bool ignored(UINT message) {
  switch (message) {
    case WM_ACTIVATE:
    case WM_NCACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_GETMINMAXINFO:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETICON:
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE:
    case WM_NCHITTEST:
    case WM_PARENTNOTIFY:
      return true;
    default: return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
  }
}

// Records every message sent on this thread to a window that has a role.
LRESULT CALLBACK record_hook(int code, WPARAM wparam, LPARAM lparam) {
  const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (cwp->message == WM_NCCREATE && !to_name.empty()) {
    roles.emplace_back(cwp->hwnd, to_name.front());
    to_name.erase(to_name.begin());
  }
  const std::string role = role_of(cwp->hwnd);
  if (role != "other" && !ignored(cwp->message)) {
    const bool keep_wparam = cwp->message == WM_COMMAND || cwp->message == WM_SHOWWINDOW || cwp->message == WM_ENABLE;
    seen.push_back({role, cwp->message, keep_wparam ? cwp->wParam : 0});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void expect_sequence(const std::vector<Seen>& expected, const char* what) {
  const size_t count = std::max(expected.size(), seen.size());
  for (size_t i = 0; i < count; ++i) {
    const Seen want = i < expected.size() ? expected[i] : Seen{"(nothing)", 0};
    const Seen got = i < seen.size() ? seen[i] : Seen{"(nothing)", 0};
    EXPECT_EQ(want, got) << what << ": message " << i;
  }
  seen.clear();
}

// Notes each dialog message, and answers a few the tests ask about.
std::vector<UINT> dialog_messages;
HWND init_focus_param;
INT_PTR CALLBACK noting_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_messages.push_back(message);
  if (message != WM_INITDIALOG) return FALSE;
  init_focus_param = reinterpret_cast<HWND>(wparam);
  return lparam;  // the test says whether the focus is to be set
}

HWND make_owner() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = "Owner";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "Owner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace

TEST(User32Dialogs, CreationSequence) {
  XpMachine machine;
  run_program(machine, [] {
    seen.clear();
    roles.clear();
    to_name = {"dialog", "edit", "button"};
    HHOOK name_hook = SetWindowsHookExA(WH_CALLWNDPROC, record_hook, nullptr, GetCurrentThreadId());
    Template dialog(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, "Created");
    dialog.item(kEdit, "text", 100, WS_TABSTOP | ES_AUTOHSCROLL)
        .item(kButton, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON);
    HWND hwnd = CreateDialogIndirectParamA(nullptr, dialog.get(), nullptr, noting_proc, TRUE);
    ASSERT_TRUE(hwnd);
    UnhookWindowsHookEx(name_hook);
    expect_sequence(
        {{"dialog", WM_NCCREATE}, {"dialog", WM_NCCALCSIZE}, {"dialog", WM_CREATE}, {"dialog", WM_SIZE},
         {"dialog", WM_MOVE}, {"dialog", WM_SETFONT},
         {"edit", WM_NCCREATE}, {"edit", WM_NCCALCSIZE}, {"edit", WM_CREATE}, {"edit", WM_SIZE}, {"edit", WM_MOVE},
         {"edit", WM_SHOWWINDOW, TRUE}, {"edit", WM_SETFONT},
         {"button", WM_NCCREATE}, {"button", WM_NCCALCSIZE}, {"button", WM_CREATE}, {"button", WM_SIZE},
         {"button", WM_MOVE}, {"button", WM_SHOWWINDOW, TRUE}, {"button", WM_SETFONT},
         {"dialog", WM_INITDIALOG},
         // TRUE from WM_INITDIALOG: the first tab stop gets the focus, an edit with its text selected.
         {"edit", WM_GETDLGCODE}, {"edit", EM_SETSEL}, {"edit", WM_SETFOCUS},
         {"dialog", WM_COMMAND, MAKEWPARAM(100, EN_SETFOCUS)},
         {"dialog", WM_SHOWWINDOW, TRUE}},
        "CreateDialogIndirectParam with DS_SETFONT and WS_VISIBLE");
    EXPECT_EQ(GetDlgItem(hwnd, 100), GetFocus());
    EXPECT_EQ(GetDlgItem(hwnd, 100), init_focus_param) << "WM_INITDIALOG's wParam is the first tab stop";
    char class_name[16];
    GetClassNameA(hwnd, class_name, sizeof class_name);
    EXPECT_STREQ("#32770", class_name);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    // Without DS_SETFONT no WM_SETFONT is sent, and FALSE from WM_INITDIALOG leaves the focus alone.
    SetFocus(nullptr);
    dialog_messages.clear();
    Template plain(WS_POPUP, "Plain");
    plain.item(kEdit, "", 100, WS_TABSTOP);
    HWND second = CreateDialogIndirectParamA(nullptr, plain.get(), nullptr, noting_proc, FALSE);
    ASSERT_TRUE(second);
    EXPECT_EQ((std::vector<UINT>{WM_INITDIALOG}), dialog_messages);
    EXPECT_EQ(nullptr, GetFocus());
    EXPECT_FALSE(IsWindowVisible(second)) << "a modeless dialog without WS_VISIBLE stays hidden";
  });
}

TEST(User32Dialogs, ModalLoopDisablesTheOwnerUntilEndDialog) {
  XpMachine machine;
  run_program(machine, [] {
    seen.clear();
    roles.clear();
    static HWND owner;
    static bool owner_enabled_in_init = true;
    owner = make_owner();
    roles.emplace_back(owner, "owner");
    to_name = {"dialog"};
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, record_hook, nullptr, GetCurrentThreadId());
    Template dialog(WS_POPUP | WS_CAPTION, "Modal");
    dialog.item(kButton, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON);
    const INT_PTR result = DialogBoxIndirectParamA(
        nullptr, dialog.get(), owner,
        [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
          if (message == WM_INITDIALOG) {
            owner_enabled_in_init = IsWindowEnabled(owner);
            SetTimer(hwnd, 1, 50, nullptr);
            return TRUE;
          }
          if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            seen.push_back({"timer", WM_TIMER});
            EndDialog(hwnd, 42);
            return TRUE;
          }
          return FALSE;
        },
        0);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(42, result);
    EXPECT_FALSE(owner_enabled_in_init) << "the owner is disabled before the dialog exists";
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The owner hears of the dialog's idle moments, and is enabled again before the dialog goes.
    expect_sequence({{"owner", WM_ENABLE, FALSE},
                     {"dialog", WM_NCCREATE},
                     {"dialog", WM_NCCALCSIZE},
                     {"dialog", WM_CREATE},
                     {"dialog", WM_SIZE},
                     {"dialog", WM_MOVE},
                     {"dialog", WM_INITDIALOG},
                     {"dialog", WM_SHOWWINDOW, TRUE},
                     {"owner", WM_ENTERIDLE},
                     {"timer", WM_TIMER},
                     {"owner", WM_ENABLE, TRUE},
                     {"dialog", WM_SHOWWINDOW, FALSE},
                     {"owner", WM_SETFOCUS},  // hiding the dialog activates its owner again
                     {"dialog", WM_DESTROY},
                     {"dialog", WM_NCDESTROY}},
                    "DialogBoxIndirectParam ended by EndDialog");
  });
}

TEST(User32Dialogs, QuitDuringTheModalLoopIsPostedAgain) {
  XpMachine machine;
  run_program(machine, [] {
    Template dialog(WS_POPUP | WS_CAPTION, "Quitting");
    const INT_PTR result = DialogBoxIndirectParamA(
        nullptr, dialog.get(), nullptr,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
          if (message == WM_INITDIALOG) PostQuitMessage(7);
          return FALSE;
        },
        0);
    EXPECT_EQ(0, result);
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Quitting")) << "the dialog is destroyed";
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
    EXPECT_EQ(7u, msg.wParam);
  });
}

TEST(User32Dialogs, DefDlgProcAnswersAndDefaults) {
  XpMachine machine;
  run_program(machine, [] {
    static std::vector<WPARAM> commands;
    commands.clear();
    Template dialog(WS_POPUP | WS_CAPTION, "Defaults");
    dialog.item(kButton, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON)
        .item(kButton, "Cancel", IDCANCEL, WS_TABSTOP)
        .item(kButton, "Apply", 12, WS_TABSTOP);
    auto proc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM) -> INT_PTR {
      switch (message) {
        case WM_APP + 1:
          SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 1234);
          return TRUE;
        case WM_APP + 2: return 99;  // handled, but DWLP_MSGRESULT was left at 0
        case WM_COMMAND: commands.push_back(wparam); return TRUE;
        default: return FALSE;
      }
    };
    HWND hwnd = CreateDialogIndirectParamA(nullptr, dialog.get(), nullptr, proc, 0);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(1234, SendMessageA(hwnd, WM_APP + 1, 0, 0));
    EXPECT_EQ(0, SendMessageA(hwnd, WM_APP + 2, 0, 0));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(+proc), GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
    SetWindowLongPtrA(hwnd, DWLP_USER, 0x5150);
    SendMessageA(hwnd, WM_APP + 1, 0, 0);
    EXPECT_EQ(0x5150, GetWindowLongPtrA(hwnd, DWLP_USER)) << "DefDlgProc leaves DWLP_USER alone";

    EXPECT_EQ(MAKELRESULT(IDOK, DC_HASDEFID), SendMessageA(hwnd, DM_GETDEFID, 0, 0));
    EXPECT_TRUE(SendMessageA(hwnd, DM_SETDEFID, 12, 0));
    EXPECT_EQ(MAKELRESULT(12, DC_HASDEFID), SendMessageA(hwnd, DM_GETDEFID, 0, 0));
    EXPECT_EQ(BS_PUSHBUTTON, GetWindowLongA(GetDlgItem(hwnd, IDOK), GWL_STYLE) & BS_TYPEMASK);
    EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(GetDlgItem(hwnd, 12), GWL_STYLE) & BS_TYPEMASK);

    // WM_CLOSE left to DefDlgProc posts a click of Cancel, unless Cancel is disabled.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(commands.empty()) << "posted, not sent";
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ((std::vector<WPARAM>{MAKEWPARAM(IDCANCEL, BN_CLICKED)}), commands);
    EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(1u, commands.size());
    EXPECT_TRUE(IsWindow(hwnd)) << "a dialog is not destroyed by WM_CLOSE";
  });
}

TEST(User32Dialogs, IsDialogMessageKeys) {
  XpMachine machine;
  run_program(machine, [] {
    static std::vector<std::pair<WORD, HWND>> commands;
    static std::vector<UINT> eaten_keys;
    commands.clear();
    eaten_keys.clear();
    // A control that asks for Tab through WM_GETDLGCODE.
    WNDCLASSA eater{};
    eater.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message == WM_GETDLGCODE) return DLGC_WANTTAB;
      if (message == WM_KEYDOWN) eaten_keys.push_back(static_cast<UINT>(wparam));
      return DefWindowProcA(hwnd, message, wparam, lparam);
    };
    eater.lpszClassName = "TabEater";
    ASSERT_TRUE(RegisterClassA(&eater));
    Template dialog(WS_POPUP | WS_CAPTION | WS_VISIBLE, "Keys");
    dialog.item(kEdit, "", 101, WS_TABSTOP)
        .item(kStatic, "Label", 102, 0)
        .item(kEdit, "", 103, WS_TABSTOP)
        .item(kButton, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON)
        .item(kButton, "Off", 104, WS_TABSTOP | WS_DISABLED)
        .item(kButton, "Cancel", IDCANCEL, WS_TABSTOP);
    HWND hwnd = CreateDialogIndirectParamA(
        nullptr, dialog.get(), nullptr,
        [](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
          if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED)
            commands.emplace_back(LOWORD(wparam), reinterpret_cast<HWND>(lparam));
          return message == WM_INITDIALOG;
        },
        0);
    ASSERT_TRUE(hwnd);
    auto key = [&](UINT vk) {
      HWND target = GetFocus() ? GetFocus() : hwnd;
      MSG down{target, WM_KEYDOWN, vk, 1, 0, {0, 0}};
      const BOOL handled = IsDialogMessageA(hwnd, &down);
      MSG up{GetFocus() ? GetFocus() : hwnd, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001), 0, {0, 0}};
      IsDialogMessageA(hwnd, &up);
      return handled;
    };
    auto focus_id = [] { return GetDlgCtrlID(GetFocus()); };
    ASSERT_EQ(101, focus_id());
    // Tab walks the enabled, visible tab stops and comes round; Shift+Tab walks back.
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(key(VK_TAB));
      order.push_back(focus_id());
    }
    EXPECT_EQ((std::vector<int>{103, IDOK, IDCANCEL, 101}), order);
    MSG shift{GetFocus(), WM_KEYDOWN, VK_SHIFT, 1, 0, {0, 0}};
    IsDialogMessageA(hwnd, &shift);
    key(VK_TAB);
    EXPECT_EQ(IDCANCEL, focus_id());
    shift.message = WM_KEYUP;
    IsDialogMessageA(hwnd, &shift);
    EXPECT_EQ(101, GetDlgCtrlID(GetNextDlgTabItem(hwnd, GetFocus(), FALSE)));
    EXPECT_EQ(IDCANCEL, GetDlgCtrlID(GetNextDlgTabItem(hwnd, nullptr, TRUE)));

    // Enter presses the focused push button, else the default one; Escape is Cancel.
    struct Case {
      int focus;
      UINT vk;
      WORD expected;
    } cases[] = {{IDCANCEL, VK_RETURN, IDCANCEL}, {101, VK_RETURN, IDOK}, {103, VK_ESCAPE, IDCANCEL}};
    for (const Case& c : cases) {
      commands.clear();
      SetFocus(GetDlgItem(hwnd, c.focus));
      EXPECT_TRUE(key(c.vk));
      ASSERT_EQ(1u, commands.size()) << "key " << c.vk << " on " << c.focus;
      EXPECT_EQ(c.expected, commands[0].first) << "key " << c.vk << " on " << c.focus;
      EXPECT_EQ(GetDlgItem(hwnd, c.expected), commands[0].second);
    }
    // The Enter and Escape characters that follow are not typed into the edit box.
    MSG character{GetDlgItem(hwnd, 103), WM_CHAR, '\r', 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(hwnd, &character));
    EXPECT_EQ(0, GetWindowTextLengthA(GetDlgItem(hwnd, 103)));
    character.wParam = 'x';
    IsDialogMessageA(hwnd, &character);
    EXPECT_EQ(1, GetWindowTextLengthA(GetDlgItem(hwnd, 103)));

    // A dialog without a default button: Enter is IDOK with no control.
    Template bare(WS_POPUP | WS_VISIBLE, "Bare");
    bare.item(kEdit, "", 201, WS_TABSTOP);
    HWND plain = CreateDialogIndirectParamA(
        nullptr, bare.get(), nullptr,
        [](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
          if (message == WM_COMMAND) commands.emplace_back(LOWORD(wparam), reinterpret_cast<HWND>(lparam));
          return message == WM_INITDIALOG;
        },
        0);
    commands.clear();
    MSG enter{GetDlgItem(plain, 201), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(plain, &enter));
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(IDOK, commands[0].first);
    EXPECT_EQ(nullptr, commands[0].second);

    // WM_GETDLGCODE: the control that wants Tab gets it.
    HWND own = CreateWindowExA(0, "TabEater", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, hwnd, nullptr,
                               nullptr, nullptr);
    SetFocus(own);
    MSG tab{own, WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(hwnd, &tab));
    EXPECT_EQ(own, GetFocus());
    EXPECT_EQ((std::vector<UINT>{VK_TAB}), eaten_keys);

    // A message for a window outside the dialog is not the dialog's.
    MSG outside{plain, WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
    EXPECT_FALSE(IsDialogMessageA(hwnd, &outside));
  });
}

TEST(User32Dialogs, NestedPageTakesPartInTheKeys) {
  XpMachine machine;
  run_program(machine, [] {
    static std::vector<WORD> commands;
    commands.clear();
    Template sheet(WS_POPUP | WS_CAPTION | WS_VISIBLE, "Sheet");
    sheet.item(kButton, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON).item(kButton, "Cancel", IDCANCEL, WS_TABSTOP);
    HWND outer = CreateDialogIndirectParamA(
        nullptr, sheet.get(), nullptr,
        [](HWND, UINT message, WPARAM wparam, LPARAM) -> INT_PTR {
          if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) commands.push_back(LOWORD(wparam));
          return FALSE;
        },
        0);
    // A property page: a child dialog with DS_CONTROL, which loses its caption and becomes a
    // control parent whose controls join the outer dialog's tab order.
    Template page(WS_CHILD | WS_VISIBLE | WS_CAPTION | DS_CONTROL, "Page");
    page.item(kEdit, "", 301, WS_TABSTOP).item(kButton, "Tick", 302, WS_TABSTOP | BS_AUTOCHECKBOX);
    HWND inner = CreateDialogIndirectParamA(
        nullptr, page.get(), outer,
        [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
          if (message != WM_NOTIFY) return FALSE;
          SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, TRUE);  // a page refusing to be left
          return TRUE;
        },
        0);
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(outer, GetParent(inner));
    EXPECT_EQ(0, GetWindowLongA(inner, GWL_STYLE) & WS_CAPTION);
    EXPECT_TRUE(GetWindowLongA(inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    NMHDR header{inner, 0, 0};
    EXPECT_EQ(TRUE, SendMessageA(inner, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)));

    SetFocus(GetDlgItem(inner, 301));
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
      MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
      EXPECT_TRUE(IsDialogMessageA(outer, &tab));
      order.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ((std::vector<int>{302, IDOK, IDCANCEL, 301}), order);
    MSG enter{GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(outer, &enter));
    EXPECT_EQ(std::vector<WORD>{IDOK}, commands) << "Enter in the page presses the outer default button";
  });
}

TEST(User32Dialogs, StylesAndPlacement) {
  XpMachine machine;
  run_program(machine, [] {
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    Template centred(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_CENTER | DS_SYSMODAL | DS_MODALFRAME | DS_SETFOREGROUND |
                         DS_SETFONT,
                     "Centred", 100, 40);
    centred.item(kStatic, "Hello", 7, 0, 4, 8, 40, 10);
    HWND hwnd = CreateDialogIndirectParamA(nullptr, centred.get(), nullptr, noting_proc, 0);
    ASSERT_TRUE(hwnd);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(work.left + (work.right - work.left - 150) / 2, rect.left) << "DS_CENTER";
    EXPECT_EQ(work.top + (work.bottom - work.top - 65) / 2, rect.top) << "DS_CENTER";
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) << "DS_SYSMODAL";
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) << "DS_MODALFRAME";
    EXPECT_EQ(hwnd, GetForegroundWindow()) << "DS_SETFOREGROUND";

    // Dialog units: 6 x 13 base units with the dialog's 8-point font, 8 x 16 with the system font.
    RECT units{4, 8, 100, 40};
    ASSERT_TRUE(MapDialogRect(hwnd, &units));
    EXPECT_EQ(6, units.left);
    EXPECT_EQ(13, units.top);
    EXPECT_EQ(150, units.right);
    EXPECT_EQ(65, units.bottom);
    EXPECT_EQ(150, rect.right - rect.left);
    RECT label{};
    GetWindowRect(GetDlgItem(hwnd, 7), &label);
    EXPECT_EQ(rect.left + 6, label.left);
    EXPECT_EQ(rect.top + 13, label.top);
    Template system_font(WS_POPUP, "System font", 100, 40, 10, 20);
    HWND owner = make_owner();
    HWND owned = CreateDialogIndirectParamA(nullptr, system_font.get(), owner, noting_proc, 0);
    RECT big{4, 8, 0, 0};
    MapDialogRect(owned, &big);
    EXPECT_EQ(8, big.left);
    EXPECT_EQ(16, big.top);
    // Without DS_CENTER the position counts from the owner's client area.
    GetWindowRect(owned, &rect);
    EXPECT_EQ(100 + 20, rect.left);
    EXPECT_EQ(100 + 40, rect.top);
    EXPECT_FALSE(MapDialogRect(owner, &big)) << "not a dialog";
  });
}

TEST(User32Dialogs, ItemHelpers) {
  XpMachine machine;
  run_program(machine, [] {
    Template dialog(WS_POPUP, "Items");
    dialog.item(kEdit, "", 10, WS_TABSTOP).item(kButton, "Tick", 11, BS_AUTOCHECKBOX);
    HWND hwnd = CreateDialogIndirectParamA(nullptr, dialog.get(), nullptr, noting_proc, 0);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(10, GetDlgCtrlID(GetDlgItem(hwnd, 10)));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, GetDlgItem(hwnd, 99));
    EXPECT_EQ(1421u, GetLastError());  // ERROR_CONTROL_ID_NOT_FOUND

    EXPECT_TRUE(SetDlgItemTextA(hwnd, 10, "Hello"));
    char text[4];
    EXPECT_EQ(3u, GetDlgItemTextA(hwnd, 10, text, sizeof text));
    EXPECT_STREQ("Hel", text);
    EXPECT_EQ(0u, GetDlgItemTextA(hwnd, 99, text, sizeof text));
    EXPECT_STREQ("", text);

    struct IntCase {
      const char* text;
      BOOL is_signed;
      UINT value;
      BOOL translated;
    } int_cases[] = {
        {"42", FALSE, 42, TRUE},  {" 17 ", FALSE, 17, TRUE},        {"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {"-5", FALSE, 0, FALSE},  {"12x", FALSE, 12, TRUE},         {"x12", FALSE, 0, FALSE},  {"", FALSE, 0, FALSE},
        {"4294967295", FALSE, 4294967295u, TRUE}, {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE},
    };
    for (const IntCase& c : int_cases) {
      SetDlgItemTextA(hwnd, 10, c.text);
      BOOL translated = 2;
      EXPECT_EQ(c.value, GetDlgItemInt(hwnd, 10, &translated, c.is_signed)) << "\"" << c.text << "\"";
      EXPECT_EQ(c.translated, translated) << "\"" << c.text << "\"";
    }
    EXPECT_TRUE(SetDlgItemInt(hwnd, 10, static_cast<UINT>(-12), TRUE));
    GetDlgItemTextA(hwnd, 10, text, sizeof text);
    EXPECT_STREQ("-12", text);

    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(hwnd, 11));
    EXPECT_TRUE(CheckDlgButton(hwnd, 11, BST_CHECKED));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(hwnd, 11));
    EXPECT_EQ(BST_CHECKED, SendDlgItemMessageA(hwnd, 11, BM_GETCHECK, 0, 0));
    EXPECT_EQ(0, SendDlgItemMessageA(hwnd, 99, BM_GETCHECK, 0, 0));
  });
}

TEST(User32Dialogs, SendToADestroyedDialog) {
  XpMachine machine;
  run_program(machine, [] {
    Template dialog(WS_POPUP, "Gone");
    dialog.item(kButton, "OK", IDOK, WS_TABSTOP);
    HWND hwnd = CreateDialogIndirectParamA(nullptr, dialog.get(), nullptr, noting_proc, 0);
    ASSERT_TRUE(hwnd);
    HWND button = GetDlgItem(hwnd, IDOK);
    ASSERT_TRUE(DestroyWindow(hwnd));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, SendMessageA(hwnd, DM_GETDEFID, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, SendMessageA(button, BM_GETCHECK, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, GetDlgItem(hwnd, IDOK));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(EndDialog(hwnd, 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_FALSE(SetDlgItemTextA(hwnd, IDOK, "x"));
    MSG msg{button, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_FALSE(IsDialogMessageA(hwnd, &msg));
  });
}

// comctl32.dll as an image of the machine (exports by ordinal and name, imports by ordinal),
// CreateMappedBitmap, InitCommonControlsEx, the tab control on its own, and WinHelpA's record.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comctl32/comctl32.h"
#include "machine/api.h"
#include "support/bitmap_file.h"
#include "support/machine_fixture.h"
#include "user32/resources.h"
#include "user32/winhelp.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

namespace {

// Runs `body` as the WinMain of a program whose resources hold bitmap 1004, importing what
// `imports` lists; returns whether the process started.
bool run_with_resources(Machine& machine, std::function<void(HINSTANCE)> body,
                        std::vector<ambrix::ImageImport> imports = {}) {
  static const std::vector<BYTE> bits = ambrix::testing::bitmap_file(32, 16, 4);
  static ambrix::ResourceTable table;
  table.bitmaps = {{ambrix::NameOrOrdinal::of(1004), 0x0409, bits.data(), bits.size()}};
  ambrix::Image image;
  image.path = "C:\\test\\bitmaps" + std::to_string(machine.processes().size()) + ".exe";
  image.resources = &table;
  image.imports = std::move(imports);
  image.win_main = [body](HINSTANCE instance, LPSTR, int) {
    body(instance);
    return 0;
  };
  const std::string path = machine.register_image(std::move(image)).path;
  ambrix::ProcessStart start;
  start.command_line = "\"" + path + "\"";
  auto process = machine.start_process(start).process;
  if (!process) return false;
  return machine.run_until([&] { return process->exited(); }, 60'000) && process->exit_code() == 0;
}

using CreateMappedBitmapFn = HBITMAP(WINAPI*)(HINSTANCE, INT_PTR, UINT, LPCOLORMAP, int);

}  // namespace

// The structures keep their versioned sizes: 40, 48 and 52 bytes for the pages and 40 and 52 for
// the header in a 32-bit build, where pointers and handles are four bytes.
TEST(Comctl32Headers, VersionedStructureSizes) {
  const size_t p = sizeof(void*);
  EXPECT_EQ(8 + 8 * p, PROPSHEETPAGEA_V1_SIZE);
  EXPECT_EQ(8 + 10 * p, PROPSHEETPAGEA_V2_SIZE);
  EXPECT_EQ(8 + 11 * p, PROPSHEETPAGEA_V3_SIZE);
  EXPECT_EQ(PROPSHEETPAGEA_V3_SIZE, sizeof(PROPSHEETPAGEA));
  EXPECT_EQ(p == 4 ? 40u : 72u, PROPSHEETHEADERA_V1_SIZE);
  EXPECT_EQ(p == 4 ? 52u : 96u, PROPSHEETHEADERA_V2_SIZE);
  EXPECT_EQ(PROPSHEETHEADERA_V2_SIZE, sizeof(PROPSHEETHEADERA));
  EXPECT_EQ(2 * sizeof(DWORD), sizeof(INITCOMMONCONTROLSEX));
  EXPECT_EQ(8u, sizeof(COLORMAP));
}

TEST(Comctl32Image, CreateMappedBitmapByOrdinalEight) {
  XpMachine machine;
  ambrix::comctl::register_image(machine);
  ASSERT_TRUE(run_with_resources(machine, [](HINSTANCE instance) {
    HMODULE comctl = LoadLibraryA("comctl32.dll");
    ASSERT_NE(nullptr, comctl);
    auto create = reinterpret_cast<CreateMappedBitmapFn>(GetProcAddress(comctl, MAKEINTRESOURCEA(8)));
    ASSERT_NE(nullptr, create);
    EXPECT_EQ(reinterpret_cast<FARPROC>(create), GetProcAddress(comctl, "CreateMappedBitmap"));
    EXPECT_NE(nullptr, GetProcAddress(comctl, "PropertySheetA"));
    EXPECT_NE(nullptr, GetProcAddress(comctl, MAKEINTRESOURCEA(17)));  // InitCommonControls

    Machine& machine = ambrix::current_machine();
    COLORMAP map{RGB(0xC0, 0xC0, 0xC0), RGB(0xD4, 0xD0, 0xC8)};
    HBITMAP masked = create(instance, 1004, CMB_MASKED, &map, 1);
    HBITMAP plain = create(instance, 1004, 0, nullptr, 0);
    ASSERT_NE(nullptr, masked);
    ASSERT_NE(nullptr, plain);
    EXPECT_NE(masked, plain) << "each call makes a bitmap of its own";
    const auto* info = ambrix::comctl::mapped_bitmap_info(machine, masked);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(instance, info->module);
    EXPECT_EQ(1004, info->bitmap_id);
    EXPECT_EQ(static_cast<UINT>(CMB_MASKED), info->flags);
    EXPECT_FALSE(info->default_map);
    ASSERT_EQ(1u, info->color_map.size());
    EXPECT_EQ(0xC0C0C0u, info->color_map[0].from);
    EXPECT_EQ(RGB(0xD4, 0xD0, 0xC8), info->color_map[0].to);
    EXPECT_TRUE(ambrix::comctl::mapped_bitmap_info(machine, plain)->default_map);
    const auto* bitmap = ambrix::bitmap_info(machine, masked);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(32, bitmap->width);
    EXPECT_EQ(16, bitmap->height);

    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, create(instance, 999, 0, &map, 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, ambrix::comctl::mapped_bitmap_info(machine, nullptr));
    EXPECT_TRUE(FreeLibrary(comctl));
  }));
}

TEST(Comctl32Image, ImportByOrdinalAndClassRegistration) {
  {
    // A program that imports ordinal 8 starts, and the DLL's attach has registered the tab control.
    XpMachine machine;
    ambrix::comctl::register_image(machine);
    ASSERT_TRUE(run_with_resources(machine,
                                   [](HINSTANCE instance) {
                                     EXPECT_NE(nullptr, GetModuleHandleA("comctl32.dll"));
                                     HWND tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_POPUP, 0, 0, 100, 50, nullptr,
                                                                nullptr, instance, nullptr);
                                     EXPECT_NE(nullptr, tab);
                                   },
                                   {{"COMCTL32.dll", {}, {8}}}));
  }
  {
    XpMachine machine;
    run_program(machine, [] {
      // Without the DLL loaded, the class exists only once the library has been initialised.
      SetLastError(0xdeadbeef);
      EXPECT_EQ(nullptr,
                CreateWindowExA(0, WC_TABCONTROLA, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
      INITCOMMONCONTROLSEX init{sizeof init - 1, ICC_TAB_CLASSES};
      EXPECT_FALSE(InitCommonControlsEx(&init));
      EXPECT_FALSE(InitCommonControlsEx(nullptr));
      init.dwSize = sizeof init;
      EXPECT_TRUE(InitCommonControlsEx(&init));
      EXPECT_NE(nullptr,
                CreateWindowExA(0, WC_TABCONTROLA, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    });
  }
}

namespace {

std::vector<UINT> tab_notifications;
bool refuse_change = false;

LRESULT CALLBACK tab_parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    EXPECT_EQ(77u, header->idFrom);
    EXPECT_EQ(77u, wparam);
    tab_notifications.push_back(header->code);
    return header->code == TCN_SELCHANGING && refuse_change;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

int insert_tab(HWND tab, int at, const char* text) {
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<LPSTR>(text);
  item.lParam = at * 10;
  return TabCtrl_InsertItem(tab, at, &item);
}

}  // namespace

TEST(Comctl32TabControl, ItemsSelectionAndNotifications) {
  XpMachine machine;
  run_program(machine, [] {
    tab_notifications.clear();
    refuse_change = false;
    InitCommonControls();
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = tab_parent_proc;
    window_class.lpszClassName = "TabParent";
    RegisterClassA(&window_class);
    HWND parent = CreateWindowExA(0, "TabParent", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent,
                               reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_NE(nullptr, tab);
    EXPECT_EQ(-1, TabCtrl_GetCurSel(tab));
    EXPECT_EQ(0, insert_tab(tab, 0, "Alpha"));
    EXPECT_EQ(0, TabCtrl_GetCurSel(tab)) << "the first tab is selected";
    EXPECT_EQ(1, insert_tab(tab, 5, "Gamma"));  // past the end: appended
    EXPECT_EQ(0, insert_tab(tab, 0, "Beta"));
    EXPECT_EQ(1, TabCtrl_GetCurSel(tab)) << "the selection moves with its tab";
    EXPECT_EQ(3, TabCtrl_GetItemCount(tab));

    char text[4] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    EXPECT_TRUE(TabCtrl_GetItem(tab, 2, &item));
    EXPECT_STREQ("Gam", text) << "cut to the buffer";
    EXPECT_EQ(50, item.lParam);
    EXPECT_FALSE(TabCtrl_GetItem(tab, 3, &item));

    EXPECT_EQ(1, TabCtrl_SetCurSel(tab, 2)) << "the previous selection";
    EXPECT_EQ(-1, TabCtrl_SetCurSel(tab, 3));
    EXPECT_TRUE(tab_notifications.empty()) << "TCM_SETCURSEL tells nobody";

    // A click on a tab asks the parent first.
    RECT rect{};
    ASSERT_TRUE(TabCtrl_GetItemRect(tab, 0, &rect));
    const LPARAM on_first = MAKELPARAM(rect.left + 2, rect.top + 2);
    TCHITTESTINFO hit{{rect.left + 2, rect.top + 2}, 0};
    EXPECT_EQ(0, TabCtrl_HitTest(tab, &hit));
    refuse_change = true;
    SendMessageA(tab, WM_LBUTTONDOWN, 0x0001, on_first);
    EXPECT_EQ(2, TabCtrl_GetCurSel(tab));
    refuse_change = false;
    SendMessageA(tab, WM_LBUTTONDOWN, 0x0001, on_first);
    EXPECT_EQ(0, TabCtrl_GetCurSel(tab));
    SendMessageA(tab, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(1, TabCtrl_GetCurSel(tab));
    SendMessageA(tab, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(tab, WM_KEYDOWN, VK_LEFT, 0);  // nothing left of the first tab
    EXPECT_EQ(0, TabCtrl_GetCurSel(tab));
    const std::vector<UINT> expected = {TCN_SELCHANGING, TCN_SELCHANGING, TCN_SELCHANGE, TCN_SELCHANGING,
                                        TCN_SELCHANGE,   TCN_SELCHANGING, TCN_SELCHANGE};
    EXPECT_EQ(expected, tab_notifications);

    RECT client{0, 0, 300, 200};
    TabCtrl_AdjustRect(tab, FALSE, &client);
    RECT back = client;
    TabCtrl_AdjustRect(tab, TRUE, &back);
    EXPECT_GT(client.top, 0);
    EXPECT_EQ(0, back.top);
    EXPECT_EQ(300, back.right);

    EXPECT_TRUE(TabCtrl_DeleteItem(tab, 0));
    EXPECT_EQ(-1, TabCtrl_GetCurSel(tab)) << "the selected tab went";
    EXPECT_TRUE(TabCtrl_DeleteAllItems(tab));
    EXPECT_EQ(0, TabCtrl_GetItemCount(tab));
  });
}

TEST(User32WinHelp, RequestsAreRecorded) {
  XpMachine machine;
  DWORD process_id = 0;
  run_program(machine, [&process_id] {
    process_id = GetCurrentProcessId();
    HWND hwnd = GetDesktopWindow();
    const DWORD pairs[] = {1006, 0x806C03EE, 1020, 0xFFFFFFFF, 0, 0, 1234, 5678};
    EXPECT_TRUE(WinHelpA(hwnd, "C:\\Program Files\\QXESRV.HLP", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs)));
    EXPECT_TRUE(WinHelpA(hwnd, "C:\\help.hlp", HELP_CONTEXT, 42));
    EXPECT_TRUE(WinHelpA(hwnd, "C:\\help.hlp", HELP_KEY, reinterpret_cast<ULONG_PTR>("docking")));
    EXPECT_TRUE(WinHelpA(hwnd, nullptr, HELP_QUIT, 0));
  });
  const auto& requests = ambrix::winhelp_log(machine).requests();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ("C:\\Program Files\\QXESRV.HLP", requests[0].file);
  EXPECT_EQ(static_cast<UINT>(HELP_WM_HELP), requests[0].command);
  EXPECT_EQ((std::vector<DWORD>{1006, 0x806C03EE, 1020, 0xFFFFFFFF}), requests[0].help_ids) << "up to the zero pair";
  EXPECT_EQ(process_id, requests[0].process_id);
  EXPECT_EQ(static_cast<UINT>(HELP_CONTEXT), requests[1].command);
  EXPECT_EQ(42u, requests[1].data);
  EXPECT_TRUE(requests[1].help_ids.empty());
  EXPECT_EQ("docking", requests[2].key);
  EXPECT_FALSE(requests[3].has_file);
  EXPECT_EQ(static_cast<UINT>(HELP_QUIT), requests[3].command);
}

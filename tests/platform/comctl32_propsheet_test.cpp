// Property sheets: the apply, cancel and kill-active flows, lazy page creation, the Apply button,
// the return values, pages by handle and from resources, modeless sheets, and a simulated user who
// clicks the tabs and presses keys. Page traffic is checked as sequences in Wine's manner.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comctl32/property_sheet.h"
#include "comctl32/tab_control.h"
#include "support/machine_fixture.h"
#include "user32/resources.h"
#include "user32/window_manager.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::testing::run_program;

namespace {

// ---- In-memory page templates --------------------------------------------------------------

// A standard DLGTEMPLATE with push buttons and check boxes, laid out by hand as Windows reads it.
class PageTemplate {
 public:
  PageTemplate(const char* caption, short cx, short cy) {
    dword(WS_CHILD | WS_CAPTION | WS_DISABLED);  // the style a resource editor gives a page
    dword(0);
    word(0);  // item count, counted below
    word(0), word(0), word(static_cast<WORD>(cx)), word(static_cast<WORD>(cy));
    word(0);  // no menu
    word(0);  // the dialog class
    text(caption);
  }

  PageTemplate& check_box(const char* label, WORD id) { return item(0x0080, BS_AUTOCHECKBOX | WS_TABSTOP, label, id); }
  PageTemplate& push_button(const char* label, WORD id) { return item(0x0080, BS_PUSHBUTTON | WS_TABSTOP, label, id); }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  PageTemplate& item(WORD class_ordinal, DWORD style, const char* label, WORD id) {
    while (bytes_ % 4) byte(0);
    dword(WS_CHILD | WS_VISIBLE | style);
    dword(0);
    word(4), word(static_cast<WORD>(4 + 16 * count_)), word(80), word(12);
    word(id);
    word(0xFFFF), word(class_ordinal);
    text(label);
    word(0);  // no creation data
    ++count_;
    std::memcpy(reinterpret_cast<BYTE*>(words_.data()) + 8, &count_, sizeof count_);
    return *this;
  }
  void text(const char* s) {
    for (; *s; ++s) word(static_cast<WORD>(static_cast<unsigned char>(*s)));
    word(0);
  }
  void word(WORD w) {
    byte(static_cast<BYTE>(w & 0xFF));
    byte(static_cast<BYTE>(w >> 8));
  }
  void dword(DWORD d) {
    word(static_cast<WORD>(d & 0xFFFF));
    word(static_cast<WORD>(d >> 16));
  }
  void byte(BYTE b) {
    if (bytes_ % 4 == 0) words_.push_back(0);
    reinterpret_cast<BYTE*>(words_.data())[bytes_++] = b;
  }

  std::vector<DWORD> words_;
  size_t bytes_ = 0;
  WORD count_ = 0;
};

// ---- Recording pages -------------------------------------------------------------------------

// Codes besides the PSN_ notifications.
constexpr UINT kInit = WM_INITDIALOG;
constexpr UINT kDestroy = WM_DESTROY;
constexpr UINT kCreateCallback = 0x10000 + PSPCB_CREATE;
constexpr UINT kReleaseCallback = 0x10000 + PSPCB_RELEASE;

struct Event {
  int page;
  UINT code;
  LPARAM param = 0;  // PSHNOTIFY.lParam
  bool operator==(const Event&) const = default;
};

std::string code_name(UINT code) {
  switch (code) {
    case kInit: return "WM_INITDIALOG";
    case kDestroy: return "WM_DESTROY";
    case kCreateCallback: return "PSPCB_CREATE";
    case kReleaseCallback: return "PSPCB_RELEASE";
    case PSN_SETACTIVE: return "PSN_SETACTIVE";
    case PSN_KILLACTIVE: return "PSN_KILLACTIVE";
    case PSN_APPLY: return "PSN_APPLY";
    case PSN_RESET: return "PSN_RESET";
    case PSN_QUERYCANCEL: return "PSN_QUERYCANCEL";
    case PSN_HELP: return "PSN_HELP";
    case PSM_QUERYSIBLINGS: return "PSM_QUERYSIBLINGS";
    default: return std::to_string(code);
  }
}

std::string describe(const Event& e) {
  return "{page " + std::to_string(e.page) + ", " + code_name(e.code) + ", " + std::to_string(e.param) + "}";
}

// How a page answers: each list is used up in order and its last answer repeats; empty is 0.
struct PageScript {
  std::vector<LRESULT> kill_active, set_active, apply, query_cancel;
  LRESULT siblings = 0;  // the answer to PSM_QUERYSIBLINGS
  std::function<void(HWND sheet)> on_apply;
};

constexpr int kMaxPages = 4;
std::vector<Event> events;
PageScript scripts[kMaxPages];
const PROPSHEETPAGEA* init_params[kMaxPages];
std::function<void(HWND sheet, HWND page)> script;  // run by the first page once the sheet is up
HWND sheet_window = nullptr;
bool strip_context_help = false;  // PSCB_PRECREATE takes DS_CONTEXTHELP out of the frame's template

void reset() {
  strip_context_help = false;
  events.clear();
  for (auto& s : scripts) s = {};
  for (auto& p : init_params) p = nullptr;
  script = nullptr;
  sheet_window = nullptr;
}

LRESULT next_answer(std::vector<LRESULT>& answers) {
  if (answers.empty()) return 0;
  const LRESULT answer = answers.front();
  if (answers.size() > 1) answers.erase(answers.begin());
  return answer;
}

LRESULT answer_for(int page, const PSHNOTIFY& notification, HWND sheet) {
  PageScript& s = scripts[page];
  switch (notification.hdr.code) {
    case PSN_KILLACTIVE: return next_answer(s.kill_active);
    case PSN_SETACTIVE: return next_answer(s.set_active);
    case PSN_QUERYCANCEL: return next_answer(s.query_cancel);
    case PSN_APPLY:
      if (s.on_apply) s.on_apply(sheet);
      return next_answer(s.apply);
    default: return 0;
  }
}

INT_PTR CALLBACK page_proc(HWND hwnd, UINT message, WPARAM, LPARAM lparam) {
  const int page = static_cast<int>(GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEA*>(lparam);
      const int index = static_cast<int>(psp->lParam);
      SetWindowLongPtrA(hwnd, DWLP_USER, index);
      init_params[index] = psp;
      events.push_back({index, kInit});
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* notification = reinterpret_cast<const PSHNOTIFY*>(lparam);
      EXPECT_EQ(GetParent(hwnd), notification->hdr.hwndFrom);
      EXPECT_EQ(0u, notification->hdr.idFrom);
      events.push_back({page, notification->hdr.code, notification->lParam});
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, answer_for(page, *notification, GetParent(hwnd)));
      return TRUE;
    }
    case PSM_QUERYSIBLINGS:
      events.push_back({page, PSM_QUERYSIBLINGS, lparam});
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, scripts[page].siblings);
      return TRUE;
    case WM_APP:
      if (script) script(GetParent(hwnd), hwnd);
      return TRUE;
    case WM_DESTROY: events.push_back({page, kDestroy}); return FALSE;
    default: return FALSE;
  }
}

UINT CALLBACK page_callback(HWND, UINT message, PROPSHEETPAGEA* psp) {
  events.push_back({static_cast<int>(psp->lParam), 0x10000 + message});
  return TRUE;
}

int CALLBACK sheet_callback(HWND hwnd, UINT message, LPARAM lparam) {
  if (message == PSCB_PRECREATE) {
    auto* frame = reinterpret_cast<DLGTEMPLATE*>(lparam);
    EXPECT_EQ(nullptr, hwnd);
    EXPECT_TRUE(frame->style & DS_CONTEXTHELP);
    if (strip_context_help) frame->style &= ~DS_CONTEXTHELP;
    return 0;
  }
  if (message != PSCB_INITIALIZED) return 0;
  sheet_window = hwnd;
  PostMessageA(PropSheet_GetCurrentPageHwnd(hwnd), WM_APP, 0, 0);
  return 0;
}

void expect_events(const std::vector<Event>& expected, const std::string& what) {
  std::string seen, wanted;
  for (const auto& e : events) seen += describe(e) + " ";
  for (const auto& e : expected) wanted += describe(e) + " ";
  EXPECT_EQ(wanted, seen) << what;
  events.clear();
}

// The pages every sheet of these tests is made from: "Page 0" to "Page 3", each with two check
// boxes, built once per test program.
const PageTemplate& page_template(int index) {
  static std::vector<PageTemplate> templates = [] {
    std::vector<PageTemplate> list;
    for (int i = 0; i < kMaxPages; ++i) {
      const std::string caption = "Page " + std::to_string(i);
      list.emplace_back(caption.c_str(), static_cast<short>(150 + 10 * i), 100);
      list.back().check_box("First", 1001).check_box("Second", 1002);
    }
    return list;
  }();
  return templates[static_cast<size_t>(index)];
}

PROPSHEETPAGEA page_description(int index) {
  PROPSHEETPAGEA psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
  psp.hInstance = GetModuleHandleA(nullptr);
  psp.pResource = page_template(index).get();
  psp.pfnDlgProc = page_proc;
  psp.lParam = index;
  psp.pfnCallback = page_callback;
  return psp;
}

struct SheetOptions {
  int pages = 2;
  DWORD flags = 0;
  UINT start = 0;
  HWND owner = nullptr;
  const char* caption = "Sheet";
};

INT_PTR run_sheet(const SheetOptions& options, std::vector<PROPSHEETPAGEA>* keep = nullptr) {
  std::vector<PROPSHEETPAGEA> local;
  std::vector<PROPSHEETPAGEA>& pages = keep ? *keep : local;
  pages.clear();
  for (int i = 0; i < options.pages; ++i) pages.push_back(page_description(i));
  PROPSHEETHEADERA header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | options.flags;
  header.hwndParent = options.owner;
  header.hInstance = GetModuleHandleA(nullptr);
  header.pszCaption = options.caption;
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = options.start;
  header.ppsp = pages.data();
  header.pfnCallback = sheet_callback;
  return PropertySheetA(&header);
}

HWND make_owner() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "SheetOwner";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "SheetOwner", "Owner", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

std::string text_of(HWND hwnd) {
  char text[128] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string class_of(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

HWND page_window(HWND sheet, int index) { return PropSheet_IndexToHwnd(sheet, index); }

}  // namespace

TEST(Comctl32PropertySheet, OkAppliesEveryCreatedPageInOrderAndCloses) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    HWND owner = make_owner();
    std::vector<PROPSHEETPAGEA> descriptions;
    script = [owner, &descriptions](HWND sheet, HWND page) {
      EXPECT_FALSE(IsWindowEnabled(owner)) << "a modal sheet disables its owner";
      // The frame: a dialog with the tab control, OK, Cancel and a disabled Apply; no Help.
      EXPECT_EQ("#32770", class_of(sheet));
      EXPECT_EQ("Properties for Sheet", text_of(sheet));
      HWND tab = GetDlgItem(sheet, 0x3020);
      EXPECT_EQ("SysTabControl32", class_of(tab));
      EXPECT_EQ(tab, PropSheet_GetTabControl(sheet));
      EXPECT_EQ(3, TabCtrl_GetItemCount(tab));
      char label[32] = {};
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = label;
      item.cchTextMax = sizeof label;
      EXPECT_TRUE(TabCtrl_GetItem(tab, 2, &item));
      EXPECT_STREQ("Page 2", label);
      EXPECT_EQ("OK", text_of(GetDlgItem(sheet, IDOK)));
      EXPECT_EQ("Cancel", text_of(GetDlgItem(sheet, IDCANCEL)));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, 0x3021)));
      EXPECT_EQ(nullptr, GetDlgItem(sheet, IDHELP));
      EXPECT_TRUE(GetWindowLongA(sheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
      // The first page: a visible child of the sheet, without the caption and the disabled style
      // of its template; the others are not made yet.
      EXPECT_EQ(page, PropSheet_GetCurrentPageHwnd(sheet));
      EXPECT_EQ(sheet, GetParent(page));
      const DWORD style = static_cast<DWORD>(GetWindowLongA(page, GWL_STYLE));
      EXPECT_EQ(static_cast<DWORD>(WS_CHILD), style & (WS_CHILD | WS_CAPTION | WS_DISABLED));
      EXPECT_TRUE(IsWindowVisible(page));
      EXPECT_EQ(nullptr, page_window(sheet, 1));
      EXPECT_EQ(nullptr, page_window(sheet, 2));
      // WM_INITDIALOG had the sheet's copy of the page's description.
      ASSERT_NE(nullptr, init_params[0]);
      EXPECT_NE(&descriptions[0], init_params[0]);
      EXPECT_EQ(sizeof(PROPSHEETPAGEA), init_params[0]->dwSize);
      EXPECT_EQ(page_proc, init_params[0]->pfnDlgProc);

      EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
      EXPECT_TRUE(IsWindowVisible(page_window(sheet, 1)));
      EXPECT_FALSE(IsWindowVisible(page));
      EXPECT_EQ(1, TabCtrl_GetCurSel(tab));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    const INT_PTR result = run_sheet({3, PSH_PROPTITLE, 0, owner}, &descriptions);
    EXPECT_EQ(1, result);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(sheet_window));
    expect_events({{0, kCreateCallback},
                   {0, kInit},
                   {0, PSN_SETACTIVE},
                   {0, PSN_KILLACTIVE},
                   {1, kCreateCallback},
                   {1, kInit},
                   {1, PSN_SETACTIVE},
                   {1, PSN_KILLACTIVE},
                   {0, PSN_APPLY, TRUE},
                   {1, PSN_APPLY, TRUE},
                   {0, kDestroy},
                   {1, kDestroy},
                   {0, kReleaseCallback},
                   {1, kReleaseCallback},
                   {2, kReleaseCallback}},
                  "OK on the second of three pages");
  });
}

TEST(Comctl32PropertySheet, CancelAsksTheCurrentPageThenResetsEveryCreatedPage) {
  struct Case {
    const char* what;
    bool close_box;
  } cases[] = {{"Cancel button", false}, {"close box", true}};
  for (const auto& c : cases) {
    XpMachine machine;
    run_program(machine, [&c] {
      reset();
      scripts[1].query_cancel = {TRUE, FALSE};
      script = [&c](HWND sheet, HWND) {
        PropSheet_SetCurSel(sheet, nullptr, 1);
        PropSheet_PressButton(sheet, PSBTN_CANCEL);  // posted: refused by the page
        if (c.close_box)
          PostMessageA(sheet, WM_CLOSE, 0, 0);
        else
          PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      };
      EXPECT_EQ(0, run_sheet({3}));
      expect_events({{0, kCreateCallback},
                     {0, kInit},
                     {0, PSN_SETACTIVE},
                     {0, PSN_KILLACTIVE},
                     {1, kCreateCallback},
                     {1, kInit},
                     {1, PSN_SETACTIVE},
                     {1, PSN_QUERYCANCEL},
                     {1, PSN_QUERYCANCEL},
                     {0, PSN_RESET, c.close_box},
                     {1, PSN_RESET, c.close_box},
                     {0, kDestroy},
                     {1, kDestroy},
                     {0, kReleaseCallback},
                     {1, kReleaseCallback},
                     {2, kReleaseCallback}},
                    c.what);
    });
  }
}

TEST(Comctl32PropertySheet, KillActiveRefusalKeepsThePageAndTheOtherIsNeverMade) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    scripts[0].kill_active = {TRUE};
    script = [](HWND sheet, HWND page) {
      EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
      EXPECT_EQ(page, PropSheet_GetCurrentPageHwnd(sheet));
      EXPECT_EQ(0, TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)));
      EXPECT_EQ(nullptr, page_window(sheet, 1));
      // OK asks the page too, and the sheet stays.
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
      EXPECT_TRUE(IsWindowVisible(sheet));
      EXPECT_EQ(page, PropSheet_GetCurrentPageHwnd(sheet));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    EXPECT_EQ(0, run_sheet({2}));
    expect_events({{0, kCreateCallback},
                   {0, kInit},
                   {0, PSN_SETACTIVE},
                   {0, PSN_KILLACTIVE},
                   {0, PSN_KILLACTIVE},
                   {0, PSN_QUERYCANCEL},
                   {0, PSN_RESET},
                   {0, kDestroy},
                   {0, kReleaseCallback},
                   {1, kReleaseCallback}},
                  "kill-active refused");
  });
}

TEST(Comctl32PropertySheet, SetActiveRefusalAndRedirection) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    scripts[1].set_active = {-1, 0};
    // Page 2 sends the sheet on to page 1, named by its template.
    scripts[2].set_active = {reinterpret_cast<LRESULT>(page_template(1).get())};
    script = [](HWND sheet, HWND page) {
      EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
      EXPECT_EQ(page, PropSheet_GetCurrentPageHwnd(sheet));
      EXPECT_EQ(0, TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)));
      ASSERT_NE(nullptr, page_window(sheet, 1)) << "the refusing page was made to be asked";
      EXPECT_FALSE(IsWindowVisible(page_window(sheet, 1)));
      EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 2));
      EXPECT_EQ(page_window(sheet, 1), PropSheet_GetCurrentPageHwnd(sheet));
      EXPECT_EQ(1, TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)));
      EXPECT_FALSE(IsWindowVisible(page_window(sheet, 2)));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    EXPECT_EQ(0, run_sheet({3}));
    expect_events({{0, kCreateCallback},  {0, kInit},           {0, PSN_SETACTIVE},
                   {0, PSN_KILLACTIVE},   {1, kCreateCallback}, {1, kInit},
                   {1, PSN_SETACTIVE},    {0, PSN_SETACTIVE},   {0, PSN_KILLACTIVE},
                   {2, kCreateCallback},  {2, kInit},           {2, PSN_SETACTIVE},
                   {1, PSN_SETACTIVE},    {1, PSN_QUERYCANCEL}, {0, PSN_RESET},
                   {1, PSN_RESET},        {2, PSN_RESET},       {0, kDestroy},
                   {1, kDestroy},         {2, kDestroy},        {0, kReleaseCallback},
                   {1, kReleaseCallback}, {2, kReleaseCallback}},
                  "set-active refused, then redirected");
  });
}

TEST(Comctl32PropertySheet, ApplyButtonFollowsChangedPages) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    script = [](HWND sheet, HWND page0) {
      HWND apply = GetDlgItem(sheet, 0x3021);
      ASSERT_NE(nullptr, apply);
      EXPECT_FALSE(IsWindowEnabled(apply));
      PropSheet_Changed(sheet, page0);
      EXPECT_TRUE(IsWindowEnabled(apply));
      PropSheet_SetCurSel(sheet, nullptr, 1);
      HWND page1 = page_window(sheet, 1);
      PropSheet_Changed(sheet, page1);
      PropSheet_UnChanged(sheet, page0);
      EXPECT_TRUE(IsWindowEnabled(apply)) << "page 1 still has changes";
      PropSheet_UnChanged(sheet, page1);
      EXPECT_FALSE(IsWindowEnabled(apply));
      PropSheet_Changed(sheet, nullptr);  // no page named: the current one
      EXPECT_TRUE(IsWindowEnabled(apply));
      events.clear();
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
      expect_events({{1, PSN_KILLACTIVE}, {0, PSN_APPLY, FALSE}, {1, PSN_APPLY, FALSE}}, "Apply");
      EXPECT_FALSE(IsWindowEnabled(apply));
      EXPECT_TRUE(IsWindowVisible(sheet));
      EXPECT_EQ(page1, PropSheet_GetCurrentPageHwnd(sheet));
      // A disabled button cannot be pressed.
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
      expect_events({}, "Apply while disabled");
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    EXPECT_EQ(1, run_sheet({2})) << "Cancel after an Apply reports saved changes";

    reset();
    script = [](HWND sheet, HWND page0) {
      EXPECT_EQ(nullptr, GetDlgItem(sheet, 0x3021));
      PropSheet_Changed(sheet, page0);
      events.clear();
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
      expect_events({}, "no Apply button with PSH_NOAPPLYNOW");
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    EXPECT_EQ(0, run_sheet({2, PSH_NOAPPLYNOW}));
  });
}

TEST(Comctl32PropertySheet, InvalidApplyAnswersKeepTheSheetOpen) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    scripts[1].apply = {PSNRET_INVALID_NOCHANGEPAGE, PSNRET_INVALID, PSNRET_NOERROR};
    script = [](HWND sheet, HWND page0) {
      PropSheet_SetCurSel(sheet, nullptr, 1);
      PropSheet_SetCurSel(sheet, nullptr, 0);
      events.clear();
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
      expect_events({{0, PSN_KILLACTIVE}, {0, PSN_APPLY, TRUE}, {1, PSN_APPLY, TRUE}}, "PSNRET_INVALID_NOCHANGEPAGE");
      EXPECT_TRUE(IsWindowVisible(sheet));
      EXPECT_EQ(page0, PropSheet_GetCurrentPageHwnd(sheet));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
      expect_events({{0, PSN_KILLACTIVE}, {0, PSN_APPLY, TRUE}, {1, PSN_APPLY, TRUE}, {1, PSN_SETACTIVE}},
                    "PSNRET_INVALID shows the page");
      EXPECT_TRUE(IsWindowVisible(sheet));
      EXPECT_EQ(page_window(sheet, 1), PropSheet_GetCurrentPageHwnd(sheet));
      EXPECT_EQ(1, TabCtrl_GetCurSel(PropSheet_GetTabControl(sheet)));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    EXPECT_EQ(1, run_sheet({2}));
  });
}

TEST(Comctl32PropertySheet, ReturnValues) {
  struct Case {
    const char* what;
    UINT page_message;  // sent by page 0 while it applies; 0 for none
    std::vector<int> buttons;
    INT_PTR result;
  } cases[] = {
      {"OK", 0, {PSBTN_OK}, 1},
      {"OK after PSM_RESTARTWINDOWS", PSM_RESTARTWINDOWS, {PSBTN_OK}, ID_PSRESTARTWINDOWS},
      {"OK after PSM_REBOOTSYSTEM", PSM_REBOOTSYSTEM, {PSBTN_OK}, ID_PSREBOOTSYSTEM},
      {"Cancel", 0, {PSBTN_CANCEL}, 0},
      {"Apply, then Cancel", 0, {PSBTN_APPLYNOW, PSBTN_CANCEL}, 1},
      {"PSM_REBOOTSYSTEM on Apply, then Cancel", PSM_REBOOTSYSTEM, {PSBTN_APPLYNOW, PSBTN_CANCEL}, 1},
  };
  for (const auto& c : cases) {
    XpMachine machine;
    run_program(machine, [&c] {
      reset();
      if (c.page_message) scripts[0].on_apply = [&c](HWND sheet) { SendMessageA(sheet, c.page_message, 0, 0); };
      script = [&c](HWND sheet, HWND page) {
        PropSheet_Changed(sheet, page);
        for (int button : c.buttons) SendMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
      };
      EXPECT_EQ(c.result, run_sheet({2})) << c.what;
    });
  }
}

TEST(Comctl32PropertySheet, HandlePagesResourceTemplatesAndTitles) {
  XpMachine machine;
  // A program whose resources hold page dialog 106 (and no dialog 107).
  static ambrix::ResourceTable table;
  ambrix::DialogTemplate dialog;
  dialog.style = WS_CHILD | WS_CAPTION;
  dialog.cx = 180;
  dialog.cy = 90;
  dialog.caption = "Dock";
  table.dialogs = {{ambrix::NameOrOrdinal::of(106), 0x0409, dialog}};
  table.strings = {{7, 0x0409, "Bay"}};
  ambrix::Image image;
  image.path = "C:\\test\\pages.exe";
  image.resources = &table;
  image.win_main = [](HINSTANCE instance, LPSTR, int) {
    reset();
    UINT references = 0;
    PROPSHEETPAGEA psp = page_description(0);
    psp.dwFlags = PSP_USECALLBACK | PSP_USEREFPARENT;
    psp.hInstance = instance;
    psp.pszTemplate = MAKEINTRESOURCEA(106);
    psp.pcRefParent = &references;
    HPROPSHEETPAGE pages[3];
    pages[0] = CreatePropertySheetPageA(&psp);
    psp.lParam = 1;
    psp.dwFlags |= PSP_USETITLE;
    psp.pszTitle = MAKEINTRESOURCEA(7);  // a string resource
    pages[1] = CreatePropertySheetPageA(&psp);
    psp.lParam = 2;
    psp.pszTemplate = MAKEINTRESOURCEA(107);  // missing: the sheet leaves the page out
    pages[2] = CreatePropertySheetPageA(&psp);
    for (HPROPSHEETPAGE page : pages) EXPECT_NE(nullptr, page);
    EXPECT_EQ(3u, references);

    script = [](HWND sheet, HWND page) {
      HWND tab = PropSheet_GetTabControl(sheet);
      EXPECT_EQ(2, TabCtrl_GetItemCount(tab));
      const auto* state = ambrix::comctl::Sheet::of(sheet);
      ASSERT_NE(nullptr, state);
      EXPECT_EQ("Dock", state->page_title(0));
      EXPECT_EQ("Bay", state->page_title(1));
      EXPECT_EQ("Settings", text_of(sheet));
      EXPECT_EQ(1, PropSheet_PageToIndex(sheet, PropSheet_IndexToPage(sheet, 1)));
      EXPECT_EQ(0, PropSheet_HwndToIndex(sheet, page));
      EXPECT_EQ(106, PropSheet_IndexToId(sheet, 0));
      EXPECT_EQ(0, PropSheet_IdToIndex(sheet, 106));
      EXPECT_TRUE(PropSheet_SetCurSelByID(sheet, 106));
      PropSheet_SetTitle(sheet, PSH_PROPTITLE, "Dock");
      EXPECT_EQ("Properties for Dock", text_of(sheet));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    PROPSHEETHEADERA header{};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    header.dwFlags = PSH_USECALLBACK;
    header.hInstance = instance;
    header.pszCaption = "Settings";
    header.nPages = 3;
    header.phpage = pages;
    header.pfnCallback = sheet_callback;
    EXPECT_EQ(1, PropertySheetA(&header));
    EXPECT_EQ(0u, references) << "the sheet released every page it was given";
    expect_events({{2, kReleaseCallback},
                   {0, kCreateCallback},
                   {0, kInit},
                   {0, PSN_SETACTIVE},
                   {0, PSN_KILLACTIVE},
                   {0, PSN_APPLY, TRUE},
                   {0, kDestroy},
                   {0, kReleaseCallback},
                   {1, kReleaseCallback}},
                  "pages by handle");
    return 0;
  };
  machine.register_image(std::move(image));
  ambrix::ProcessStart start;
  start.command_line = "C:\\test\\pages.exe";
  auto process = machine.start_process(start).process;
  ASSERT_TRUE(process);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 60'000));
}

TEST(Comctl32PropertySheet, InvalidSheetsAndPages) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    SetLastError(0xdeadbeef);
    EXPECT_EQ(-1, PropertySheetA(nullptr));
    PROPSHEETPAGEA pages[2] = {page_description(0), page_description(1)};
    PROPSHEETHEADERA header{};
    header.dwSize = PROPSHEETHEADERA_V1_SIZE - 1;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.nPages = 2;
    header.ppsp = pages;
    EXPECT_EQ(-1, PropertySheetA(&header)) << "header too small";
    expect_events({}, "nothing made for a header too small");

    header.dwSize = sizeof header;
    pages[1].dwSize = PROPSHEETPAGEA_V1_SIZE - 1;
    EXPECT_EQ(-1, PropertySheetA(&header)) << "a page too small";
    expect_events({{0, kReleaseCallback}}, "the page made before the bad one is released");

    std::vector<PROPSHEETPAGEA> many(MAXPROPPAGES, page_description(0));
    header.nPages = MAXPROPPAGES;
    header.ppsp = many.data();
    SetLastError(0xdeadbeef);
    EXPECT_EQ(-1, PropertySheetA(&header)) << "more than 99 pages";
    EXPECT_EQ(0u, GetLastError());
    events.clear();

    EXPECT_EQ(nullptr, CreatePropertySheetPageA(nullptr));
    PROPSHEETPAGEA small = page_description(3);
    small.dwSize = PROPSHEETPAGEA_V1_SIZE - 4;
    EXPECT_EQ(nullptr, CreatePropertySheetPageA(&small));
    small.dwSize = PROPSHEETPAGEA_V1_SIZE;  // the oldest layout is still a page
    HPROPSHEETPAGE page = CreatePropertySheetPageA(&small);
    ASSERT_NE(nullptr, page);
    EXPECT_TRUE(DestroyPropertySheetPage(page));
    EXPECT_FALSE(DestroyPropertySheetPage(page));
    expect_events({{3, kReleaseCallback}}, "DestroyPropertySheetPage");
  });
}

TEST(Comctl32PropertySheet, ModelessSheet) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    strip_context_help = true;
    HWND owner = make_owner();
    const INT_PTR result = run_sheet({2, PSH_MODELESS, 1, owner});
    auto sheet = reinterpret_cast<HWND>(result);
    ASSERT_TRUE(IsWindow(sheet));
    EXPECT_FALSE(GetWindowLongA(sheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) << "PSCB_PRECREATE changed the frame";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(page_window(sheet, 1), PropSheet_GetCurrentPageHwnd(sheet)) << "start page 1";
    EXPECT_EQ(nullptr, page_window(sheet, 0));
    EXPECT_EQ(-1, PropSheet_GetResult(sheet));
    PropSheet_PressButton(sheet, PSBTN_OK);
    MSG msg{};
    for (int i = 0; i < 100 && PropSheet_GetCurrentPageHwnd(sheet); ++i) {
      if (!GetMessageA(&msg, nullptr, 0, 0)) break;
      if (!PropSheet_IsDialogMessage(sheet, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    EXPECT_EQ(nullptr, PropSheet_GetCurrentPageHwnd(sheet));
    EXPECT_EQ(1, PropSheet_GetResult(sheet));
    EXPECT_TRUE(IsWindow(sheet)) << "the program destroys a modeless sheet";
    DestroyWindow(sheet);
    expect_events({{1, kCreateCallback},
                   {1, kInit},
                   {1, PSN_SETACTIVE},
                   {1, PSN_KILLACTIVE},
                   {1, PSN_APPLY, TRUE},
                   {1, kDestroy},
                   {0, kReleaseCallback},
                   {1, kReleaseCallback}},
                  "modeless");
  });
}

TEST(Comctl32PropertySheet, HelpButtonFollowsThePage) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    script = [](HWND sheet, HWND) {
      HWND help = GetDlgItem(sheet, IDHELP);
      ASSERT_NE(nullptr, help);
      EXPECT_EQ("Help", text_of(help));
      EXPECT_TRUE(IsWindowEnabled(help)) << "page 0 has PSP_HASHELP";
      events.clear();
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_HELP, 0);
      expect_events({{0, PSN_HELP}}, "Help");
      PropSheet_SetCurSel(sheet, nullptr, 1);
      EXPECT_FALSE(IsWindowEnabled(help));
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    std::vector<PROPSHEETPAGEA> descriptions = {page_description(0), page_description(1)};
    descriptions[0].dwFlags |= PSP_HASHELP;
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.pszCaption = "Sheet";
    header.nPages = 2;
    header.ppsp = descriptions.data();
    header.pfnCallback = sheet_callback;
    EXPECT_EQ(0, PropertySheetA(&header));
  });
}

TEST(Comctl32PropertySheet, SheetMessages) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    scripts[0].apply = {PSNRET_INVALID_NOCHANGEPAGE, PSNRET_NOERROR};
    scripts[1].siblings = 7;
    script = [](HWND sheet, HWND) {
      // PSM_QUERYSIBLINGS goes to the pages made so far, in order, until one answers.
      PropSheet_SetCurSel(sheet, nullptr, 1);
      events.clear();
      EXPECT_EQ(7, PropSheet_QuerySiblings(sheet, 1, 2));
      scripts[0].siblings = 5;
      EXPECT_EQ(5, PropSheet_QuerySiblings(sheet, 1, 3));
      expect_events({{0, PSM_QUERYSIBLINGS, 2}, {1, PSM_QUERYSIBLINGS, 2}, {0, PSM_QUERYSIBLINGS, 3}},
                    "PSM_QUERYSIBLINGS");
      // PSM_APPLY is the Apply button without closing.
      events.clear();
      EXPECT_FALSE(PropSheet_Apply(sheet));
      EXPECT_TRUE(PropSheet_Apply(sheet));
      expect_events({{1, PSN_KILLACTIVE},
                     {0, PSN_APPLY, FALSE},
                     {1, PSN_KILLACTIVE},
                     {0, PSN_APPLY, FALSE},
                     {1, PSN_APPLY, FALSE}},
                    "PSM_APPLY");
      // PSM_CANCELTOCLOSE: Cancel goes, OK reads Close, and the close box does nothing.
      SendMessageA(sheet, PSM_CANCELTOCLOSE, 0, 0);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
      EXPECT_EQ("Close", text_of(GetDlgItem(sheet, IDOK)));
      SendMessageA(sheet, WM_CLOSE, 0, 0);
      EXPECT_TRUE(IsWindowVisible(sheet));
      expect_events({}, "close box after PSM_CANCELTOCLOSE");
      // PSM_ADDPAGE and PSM_REMOVEPAGE.
      PROPSHEETPAGEA psp = page_description(2);
      EXPECT_TRUE(SendMessageA(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(CreatePropertySheetPageA(&psp))));
      EXPECT_EQ(3, TabCtrl_GetItemCount(PropSheet_GetTabControl(sheet)));
      PropSheet_RemovePage(sheet, 0, nullptr);
      EXPECT_EQ(2, TabCtrl_GetItemCount(PropSheet_GetTabControl(sheet)));
      EXPECT_EQ(0, PropSheet_HwndToIndex(sheet, PropSheet_GetCurrentPageHwnd(sheet))) << "page 1 moved up";
      SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    };
    EXPECT_EQ(1, run_sheet({2}));
    expect_events({{0, kDestroy},
                   {0, kReleaseCallback},
                   {1, PSN_KILLACTIVE},
                   {1, PSN_APPLY, TRUE},
                   {1, kDestroy},
                   {1, kReleaseCallback},
                   {2, kReleaseCallback}},
                  "after the sheet messages");
  });
}

TEST(Comctl32PropertySheet, DrivenFromAnotherThread) {
  XpMachine machine;
  run_program(machine, [] {
    reset();
    static BOOL switched = FALSE;
    HANDLE driver = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          HWND sheet = nullptr;
          for (int i = 0; i < 100 && !sheet; ++i) {
            Sleep(10);
            sheet = FindWindowA("#32770", "Sheet");
          }
          switched = static_cast<BOOL>(SendMessageA(sheet, PSM_SETCURSEL, 1, 0));
          SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
          return 0;
        },
        nullptr, 0, nullptr);
    EXPECT_EQ(1, run_sheet({2}));
    EXPECT_TRUE(switched);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(driver, 5000));
    CloseHandle(driver);
    expect_events({{0, kCreateCallback},
                   {0, kInit},
                   {0, PSN_SETACTIVE},
                   {0, PSN_KILLACTIVE},
                   {1, kCreateCallback},
                   {1, kInit},
                   {1, PSN_SETACTIVE},
                   {1, PSN_KILLACTIVE},
                   {0, PSN_APPLY, TRUE},
                   {1, PSN_APPLY, TRUE},
                   {0, kDestroy},
                   {1, kDestroy},
                   {0, kReleaseCallback},
                   {1, kReleaseCallback}},
                  "driven by sends from another thread");
  });
}

TEST(Comctl32PropertySheet, ButtonsAndTitleInTheUiLanguage) {
  struct Case {
    ambrix::UiLanguage language;
    const char* cancel;
    const char* title;
  } cases[] = {
      {ambrix::UiLanguage::en, "Cancel", "Properties for Sheet"},
      {ambrix::UiLanguage::ja, "キャンセル", "Sheetのプロパティ"},
      {ambrix::UiLanguage::zh, "取消", "Sheet 属性"},
  };
  for (const auto& c : cases) {
    ambrix::MachineConfig config;
    config.language = c.language;
    XpMachine machine(config);
    run_program(machine, [&c] {
      reset();
      script = [&c](HWND sheet, HWND) {
        EXPECT_EQ(c.cancel, text_of(GetDlgItem(sheet, IDCANCEL)));
        EXPECT_EQ(c.title, text_of(sheet));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      };
      run_sheet({1, PSH_PROPTITLE});
    });
  }
}

// The simulated user's side: the driver reads the tab control, clicks tabs and presses keys with
// the input messages a person's mouse and keyboard would cause.
TEST(Comctl32PropertySheet, UserClicksTabsAndPressesKeys) {
  XpMachine machine;
  static HWND focus_seen = nullptr;
  auto path = ambrix::testing::register_program(machine, [] {
    reset();
    focus_seen = nullptr;
    scripts[1].kill_active = {TRUE};
    script = [](HWND, HWND) { focus_seen = GetFocus(); };
    EXPECT_EQ(0, run_sheet({2}));
    expect_events({{0, kCreateCallback},
                   {0, kInit},
                   {0, PSN_SETACTIVE},
                   {0, PSN_KILLACTIVE},
                   {1, kCreateCallback},
                   {1, kInit},
                   {1, PSN_SETACTIVE},
                   {1, PSN_KILLACTIVE},
                   {1, PSN_KILLACTIVE},
                   {1, PSN_QUERYCANCEL},
                   {0, PSN_RESET},
                   {1, PSN_RESET},
                   {0, kDestroy},
                   {1, kDestroy},
                   {0, kReleaseCallback},
                   {1, kReleaseCallback}},
                  "tabs clicked, Enter refused by the page, then Escape");
  });
  auto process = ambrix::testing::start_program(machine, path);
  ASSERT_TRUE(process);
  auto& manager = machine.extension<ambrix::user::WindowManager>();
  ASSERT_TRUE(machine.run_until(
      [&] { return sheet_window && manager.window(sheet_window) && manager.window(sheet_window)->visible(); }, 10'000));
  const auto* sheet = ambrix::comctl::Sheet::of(machine, sheet_window);
  ASSERT_NE(nullptr, sheet);
  auto child_with_id = [&](HWND parent, UINT_PTR id) -> ambrix::user::Window* {
    for (const auto& child : manager.list_children(parent))
      if (child.id == id) return manager.window(child.hwnd);
    return nullptr;
  };
  ambrix::user::Window* tab = child_with_id(sheet_window, 0x3020);
  ASSERT_NE(nullptr, tab);
  const auto* tabs = ambrix::comctl::tab_control_state(*tab);
  ASSERT_NE(nullptr, tabs);
  ASSERT_EQ(2u, tabs->items.size());
  EXPECT_EQ("Page 1", tabs->items[1].text);
  EXPECT_EQ(0, tabs->current);

  auto click = [&](int index) {
    const RECT r = tabs->item_rect(index);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    manager.post_input(*tab, WM_LBUTTONDOWN, 0x0001 /* MK_LBUTTON */, at);
    manager.post_input(*tab, WM_LBUTTONUP, 0, at);
    machine.run_for(10);
  };
  click(1);
  EXPECT_EQ(1, tabs->current);
  EXPECT_EQ(1, sheet->current_page());
  click(0);
  EXPECT_EQ(1, tabs->current) << "page 1 refuses to be left";
  EXPECT_EQ(1, sheet->current_page());

  // Tab moves from the tab control into the page.
  HWND page1 = sheet->page_window(1);
  ambrix::user::Window* first = child_with_id(page1, 1001);
  ASSERT_NE(nullptr, first);
  manager.post_input(*tab, WM_KEYDOWN, VK_TAB, 0);
  machine.run_for(10);
  focus_seen = nullptr;
  manager.post(manager.window(page1), *tab->thread, WM_APP, 0, 0);
  machine.run_for(10);
  EXPECT_EQ(first->handle, focus_seen);

  // Enter is OK, which page 1 refuses to leave; Escape is Cancel.
  manager.post_input(*first, WM_KEYDOWN, VK_RETURN, 0);
  machine.run_for(10);
  EXPECT_TRUE(manager.window(sheet_window)->visible());
  manager.post_input(*first, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 10'000));
}

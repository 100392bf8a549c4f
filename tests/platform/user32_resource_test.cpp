// The resource loader over a table compiled from data/resource_test.rc: strings and dialogs in the
// machine's language with English as the fall-back, LoadStringA's truncation, icons, cursors and
// bitmaps, and FindResource's data read back (dialog templates through parse_dialog_template).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/resource_test.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "user32/resources.h"
#include "xp_machine.h"

extern const ambrix::ResourceTable test_resources;

namespace {

using ambrix::DialogTemplate;
using ambrix::ImageKind;
using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::UiLanguage;

constexpr DWORD kSentinel = 0xdeadbeef;

// Runs `body` as the main thread of a program whose image carries test_resources, and a DLL with
// the same table at C:\test\res.dll.
void run_with_resources(Machine& machine, std::function<void(HINSTANCE)> body) {
  ambrix::Image dll;
  dll.path = "C:\\test\\res.dll";
  dll.is_dll = true;
  dll.resources = &test_resources;
  machine.register_image(std::move(dll));
  ambrix::Image image;
  image.path = "C:\\test\\resources.exe";
  image.resources = &test_resources;
  image.win_main = [body](HINSTANCE instance, LPSTR, int) {
    body(instance);
    return 0;
  };
  machine.register_image(std::move(image));
  ambrix::ProcessPtr process = ambrix::testing::start_program(machine, "C:\\test\\resources.exe");
  ASSERT_TRUE(process);
  machine.run_until([&] { return process->exited(); }, 60'000);
  ASSERT_TRUE(process->exited());
}

void run_with_resources(UiLanguage language, std::function<void(HINSTANCE)> body) {
  MachineConfig config;
  config.language = language;
  XpMachine machine(config);
  run_with_resources(machine, std::move(body));
}

std::string load_string(HINSTANCE instance, UINT id) {
  char buffer[256];
  std::memset(buffer, 'x', sizeof buffer);
  const int length = LoadStringA(instance, id, buffer, sizeof buffer);
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer)) << "string " << id;
  return buffer;
}

const ambrix::DialogControl* control(const DialogTemplate& dialog, DWORD id) {
  for (const ambrix::DialogControl& c : dialog.controls)
    if (c.id == id) return &c;
  return nullptr;
}

TEST(User32Resources, StringsAndDialogsFollowTheMachineLanguage) {
  struct Case {
    UiLanguage language;
    const char* hello;
    const char* joined;  // "" where the chosen block lacks the id
    const char* caption;
    const char* font;
    BYTE charset;
    const char* check_box;
  } cases[] = {
      {UiLanguage::en, "Hello", "Joined", "Notice", "MS Sans Serif", 1, "Do not show this dialog in the future."},
      {UiLanguage::ja, "こんにちは", "結合", "通知", "MS UI Gothic", 128, "今後このダイアログを表示しない"},
      {UiLanguage::zh, "你好", "", "通知消息", "SimSun", 134, "以后不再显示此对话框"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hello);
    run_with_resources(c.language, [&c](HINSTANCE instance) {
      EXPECT_EQ(c.hello, load_string(instance, IDS_HELLO));
      EXPECT_EQ(c.hello, load_string(nullptr, IDS_HELLO));  // null: the program's own module
      EXPECT_EQ(c.joined, load_string(instance, IDS_JOINED));
      // A block only English has is served in English everywhere; an id the chosen block lacks
      // is empty, even though English has it.
      EXPECT_EQ("A block only English has", load_string(instance, IDS_ENGLISH_BLOCK));
      const bool english = c.language == UiLanguage::en;
      EXPECT_EQ(english ? "Only in English, in a shared block" : "", load_string(instance, IDS_ENGLISH_IN_BLOCK));

      const DialogTemplate* notice = ambrix::find_dialog(instance, MAKEINTRESOURCE(IDD_NOTICE));
      ASSERT_TRUE(notice);
      EXPECT_EQ(c.caption, notice->caption);
      ASSERT_TRUE(notice->font);
      EXPECT_EQ(c.font, notice->font->face);
      EXPECT_EQ(c.charset, notice->font->charset);
      EXPECT_EQ(9, notice->font->point_size);
      EXPECT_EQ(400, notice->font->weight);
      ASSERT_TRUE(control(*notice, IDC_CHECK));
      EXPECT_EQ(c.check_box, control(*notice, IDC_CHECK)->text.text);
      EXPECT_EQ(static_cast<DWORD>(DS_SYSMODAL | DS_MODALFRAME | DS_SETFOREGROUND | DS_CENTER | WS_POPUP |
                                   WS_CAPTION | WS_SYSMENU | DS_SETFONT),
                notice->style);
      // A dialog in English only, and one in the neutral language only, serve every machine.
      const DialogTemplate* processing = ambrix::find_dialog(instance, MAKEINTRESOURCE(IDD_PROCESSING));
      ASSERT_TRUE(processing);
      EXPECT_EQ("Processing", processing->caption);
      const DialogTemplate* neutral = ambrix::find_dialog(instance, "neutral");
      ASSERT_TRUE(neutral);
      EXPECT_EQ("Neutral", neutral->caption);
    });
  }
}

TEST(User32Resources, LanguageChoiceFallsBackToEnglishThenNeutralThenFirst) {
  constexpr LANGID german = 0x0407;
  DWORD error = kSentinel;
  const std::string* hello = ambrix::find_string(test_resources, IDS_HELLO, german, error);
  ASSERT_TRUE(hello);
  EXPECT_EQ("Hello", *hello);
  std::vector<LANGID> notice_languages;
  for (const ambrix::DialogResource& d : test_resources.dialogs)
    if (d.name == ambrix::NameOrOrdinal::of(IDD_NOTICE)) notice_languages.push_back(d.language);
  EXPECT_EQ(3u, notice_languages.size());
  EXPECT_EQ(0x0409, ambrix::choose_language(notice_languages, german));

  struct Case {
    std::vector<LANGID> available;
    LANGID ui;
    LANGID expected;
  } cases[] = {
      {{0x0409, 0x0411, 0x0804}, 0x0411, 0x0411},  // the UI language itself
      {{0x0409, 0x0804}, 0x0404, 0x0804},          // Traditional Chinese takes Simplified
      {{0x0809, 0x0409, 0x0411}, german, 0x0409},  // English (US) before other English
      {{0x0411, 0x0809}, german, 0x0809},          // then any English
      {{0x0411, 0x0000}, german, 0x0000},          // then neutral
      {{0x0411, 0x0804}, german, 0x0411},          // then the first
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].expected, ambrix::choose_language(cases[i].available, cases[i].ui)) << "case " << i;

  EXPECT_FALSE(ambrix::find_string(test_resources, 5000, german, error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), error);
  EXPECT_FALSE(ambrix::find_string(test_resources, 0x10000 + IDS_HELLO, german, error));
  ambrix::ResourceTable no_strings;
  EXPECT_FALSE(ambrix::find_string(no_strings, IDS_HELLO, german, error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), error);
}

TEST(User32Resources, LoadStringTruncatesAsWindows) {
  struct Case {
    UINT id;
    int buffer_size;
    int result;
    const char* contents;  // nullptr: the buffer is not touched
  } cases[] = {
      {IDS_LONG, 100, 12, "Twelve chars"},
      {IDS_LONG, 13, 12, "Twelve chars"},
      {IDS_LONG, 12, 11, "Twelve char"},
      {IDS_LONG, 2, 1, "T"},
      {IDS_LONG, 1, 0, ""},
      {IDS_LONG, 0, 0, nullptr},   // the A function cannot hand out a pointer: nothing is written
      {IDS_LONG, -5, 0, nullptr},
      {IDS_ESCAPES, 100, 20, "Say \"yes\"\tor\nno \\ AA"},
      {IDS_EMPTY, 100, 0, ""},
      {IDS_HELLO + 9, 100, 0, ""},  // in an existing block, but absent
  };
  run_with_resources(UiLanguage::en, [&cases](HINSTANCE instance) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      char buffer[128];
      std::memset(buffer, '#', sizeof buffer);
      EXPECT_EQ(cases[i].result, LoadStringA(instance, cases[i].id, buffer, cases[i].buffer_size)) << "case " << i;
      if (cases[i].contents) {
        EXPECT_STREQ(cases[i].contents, buffer) << "case " << i;
      } else {
        EXPECT_EQ('#', buffer[0]) << "case " << i;
      }
    }
    EXPECT_EQ(0, LoadStringA(instance, IDS_LONG, nullptr, 10));
  });
  // Multi-byte text is never cut inside a character: "こんにちは" is five characters of three bytes.
  run_with_resources(UiLanguage::ja, [](HINSTANCE instance) {
    const struct {
      int buffer_size;
      int result;
    } cuts[] = {{16, 15}, {15, 12}, {7, 6}, {5, 3}, {4, 3}, {3, 0}};
    for (const auto& cut : cuts) {
      char buffer[32];
      const int length = LoadStringA(instance, IDS_HELLO, buffer, cut.buffer_size);
      EXPECT_EQ(cut.result, length) << cut.buffer_size;
      EXPECT_EQ(std::string("こんにちは").substr(0, cut.result), buffer) << cut.buffer_size;
    }
  });
}

TEST(User32Resources, LoadStringErrors) {
  run_with_resources(UiLanguage::en, [](HINSTANCE instance) {
    char buffer[16] = "unchanged";
    SetLastError(kSentinel);
    EXPECT_EQ(0, LoadStringA(instance, 4000, buffer, sizeof buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    EXPECT_STREQ("", buffer);

    // A DLL's own table.
    HMODULE dll = LoadLibraryA("C:\\test\\res.dll");
    ASSERT_TRUE(dll);
    EXPECT_NE(dll, instance);
    EXPECT_EQ("Hello", load_string(dll, IDS_HELLO));
  });
  XpMachine machine;
  ambrix::testing::run_program(machine, [] {
    char buffer[16] = "unchanged";
    SetLastError(kSentinel);
    EXPECT_EQ(0, LoadStringA(GetModuleHandleA(nullptr), IDS_HELLO, buffer, sizeof buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
    SetLastError(kSentinel);
    EXPECT_FALSE(ambrix::find_dialog(nullptr, MAKEINTRESOURCE(IDD_NOTICE)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
  });
}

TEST(User32Resources, OwnIconsBySizeSharedAndDestroyed) {
  run_with_resources(UiLanguage::en, [](HINSTANCE instance) {
    // LoadIcon: shared, at the system icon size; app.ico's 32x32 image is its second.
    HICON app = LoadIconA(instance, MAKEINTRESOURCE(IDI_APP));
    ASSERT_TRUE(app);
    EXPECT_EQ(app, LoadIconA(instance, MAKEINTRESOURCE(IDI_APP)));
    EXPECT_EQ(app, LoadIconA(instance, "#10"));
    const ambrix::IconInfo* info = ambrix::icon_info(app);
    ASSERT_TRUE(info);
    EXPECT_EQ(ImageKind::icon, info->kind);
    EXPECT_EQ(instance, info->module);
    EXPECT_EQ(ambrix::NameOrOrdinal::of(IDI_APP), info->name);
    EXPECT_FALSE(info->system);
    EXPECT_TRUE(info->shared);
    EXPECT_EQ(1, info->image);
    EXPECT_EQ(32, info->width);
    EXPECT_EQ(2u, ambrix::icon_images(*info->resource).size());
    // By name, in any case.
    HICON named = LoadIconA(instance, "appIcon");
    ASSERT_TRUE(named);
    EXPECT_NE(app, named);
    EXPECT_EQ(named, LoadIconA(instance, "APPICON"));
    EXPECT_EQ(ambrix::NameOrOrdinal::named("APPICON"), ambrix::icon_info(named)->name);
    // DestroyIcon leaves a shared icon alone and still succeeds.
    EXPECT_TRUE(DestroyIcon(app));
    EXPECT_TRUE(ambrix::icon_info(app));

    struct Case {
      WORD id;
      int cx, cy;
      UINT flags;
      int image, width, height;
    } cases[] = {
        {IDI_APP, 0, 0, 0, 0, 16, 16},               // the file's first image
        {IDI_APP, 0, 0, LR_DEFAULTSIZE, 1, 32, 32},  // SM_CXICON
        {IDI_APP, 16, 16, 0, 0, 16, 16},
        {IDI_APP, 20, 20, 0, 0, 20, 20},  // nearest image, scaled
        {IDI_APP, 30, 0, 0, 1, 30, 32},
        {IDI_BIG, 0, 0, 0, 0, 48, 48},
        {IDI_BIG, 0, 0, LR_DEFAULTSIZE, 0, 32, 32},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      HANDLE icon = LoadImageA(instance, MAKEINTRESOURCE(c.id), IMAGE_ICON, c.cx, c.cy, c.flags);
      ASSERT_TRUE(icon) << "case " << i;
      const ambrix::IconInfo* loaded = ambrix::icon_info(static_cast<HICON>(icon));
      ASSERT_TRUE(loaded) << "case " << i;
      EXPECT_FALSE(loaded->shared) << "case " << i;
      EXPECT_EQ(c.image, loaded->image) << "case " << i;
      EXPECT_EQ(c.width, loaded->width) << "case " << i;
      EXPECT_EQ(c.height, loaded->height) << "case " << i;
      EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon))) << "case " << i;
      EXPECT_FALSE(ambrix::icon_info(static_cast<HICON>(icon))) << "case " << i;
      SetLastError(kSentinel);
      EXPECT_FALSE(DestroyIcon(static_cast<HICON>(icon))) << "case " << i;
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE), GetLastError()) << "case " << i;
    }
    HANDLE first = LoadImageA(instance, MAKEINTRESOURCE(IDI_BIG), IMAGE_ICON, 0, 0, 0);
    HANDLE second = LoadImageA(instance, MAKEINTRESOURCE(IDI_BIG), IMAGE_ICON, 0, 0, 0);
    EXPECT_NE(first, second);

    // Errors as FindResource sets them.
    SetLastError(kSentinel);
    EXPECT_FALSE(LoadIconA(instance, MAKEINTRESOURCE(99)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    SetLastError(kSentinel);
    EXPECT_FALSE(LoadIconA(instance, "NOSUCHICON"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    SetLastError(kSentinel);
    EXPECT_FALSE(LoadCursorA(instance, IDC_ARROW));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
    SetLastError(kSentinel);
    EXPECT_FALSE(LoadImageA(instance, MAKEINTRESOURCE(IDI_APP), 7, 0, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    HMODULE dll = LoadLibraryA("C:\\test\\res.dll");
    HICON from_dll = LoadIconA(dll, MAKEINTRESOURCE(IDI_APP));
    ASSERT_TRUE(from_dll);
    EXPECT_NE(app, from_dll);
    EXPECT_EQ(dll, ambrix::icon_info(from_dll)->module);
  });
}

TEST(User32Resources, SystemIconsAndCursors) {
  run_with_resources(UiLanguage::en, [](HINSTANCE) {
    struct Case {
      LPCSTR name;
      LPCSTR alias;
      const char* system_name;
    } icons[] = {
        {IDI_APPLICATION, IDI_APPLICATION, "application"}, {IDI_INFORMATION, IDI_ASTERISK, "information"},
        {IDI_WARNING, IDI_EXCLAMATION, "warning"},         {IDI_ERROR, IDI_HAND, "error"},
        {IDI_QUESTION, IDI_QUESTION, "question"},          {IDI_WINLOGO, IDI_WINLOGO, "winlogo"},
    };
    std::vector<HICON> seen;
    for (const Case& c : icons) {
      HICON icon = LoadIconA(nullptr, c.name);
      ASSERT_TRUE(icon) << c.system_name;
      EXPECT_EQ(icon, LoadIconA(nullptr, c.alias)) << c.system_name;
      EXPECT_EQ(icon, LoadImageA(nullptr, c.name, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE)) << c.system_name;
      const ambrix::IconInfo* info = ambrix::icon_info(icon);
      ASSERT_TRUE(info);
      EXPECT_TRUE(info->system);
      EXPECT_STREQ(c.system_name, info->system_name);
      EXPECT_EQ(32, info->width);
      EXPECT_EQ(std::find(seen.begin(), seen.end(), icon), seen.end()) << c.system_name;
      seen.push_back(icon);
    }
    // A private copy of a system icon can be destroyed.
    HANDLE copy = LoadImageA(nullptr, IDI_WARNING, IMAGE_ICON, 16, 16, 0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, LoadIconA(nullptr, IDI_WARNING));
    EXPECT_EQ(16, ambrix::icon_info(static_cast<HICON>(copy))->width);
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(copy)));
    EXPECT_FALSE(ambrix::icon_info(static_cast<HICON>(copy)));

    for (LPCSTR cursor_name : {IDC_ARROW, IDC_WAIT, IDC_IBEAM, IDC_CROSS, IDC_SIZEALL, IDC_NO, IDC_HAND,
                               IDC_APPSTARTING, IDC_HELP}) {
      HCURSOR cursor = LoadCursorA(nullptr, cursor_name);
      ASSERT_TRUE(cursor);
      EXPECT_EQ(cursor, LoadCursorA(nullptr, cursor_name));
      EXPECT_EQ(ImageKind::cursor, ambrix::icon_info(cursor)->kind);
      EXPECT_EQ(std::find(seen.begin(), seen.end(), cursor), seen.end());
      seen.push_back(cursor);
    }
    EXPECT_STREQ("arrow", ambrix::icon_info(LoadCursorA(nullptr, IDC_ARROW))->system_name);
    EXPECT_STREQ("wait", ambrix::icon_info(LoadCursorA(nullptr, IDC_WAIT))->system_name);

    SetLastError(kSentinel);
    EXPECT_FALSE(LoadIconA(nullptr, MAKEINTRESOURCE(1)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    EXPECT_FALSE(LoadIconA(nullptr, "APPLICATION"));
    EXPECT_FALSE(LoadCursorA(nullptr, MAKEINTRESOURCE(1)));
  });
}

TEST(User32Resources, BitmapsLoadAndDelete) {
  run_with_resources(UiLanguage::ja, [](HINSTANCE instance) {
    HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCE(IDB_PICTURE));
    ASSERT_TRUE(bitmap);
    const ambrix::IconInfo* info = ambrix::bitmap_info(bitmap);
    ASSERT_TRUE(info);
    EXPECT_EQ(ImageKind::bitmap, info->kind);
    EXPECT_EQ(16, info->width);
    EXPECT_EQ(8, info->height);
    ASSERT_TRUE(info->resource);
    EXPECT_EQ(438u, info->resource->size_bytes);
    EXPECT_EQ(0x0409, info->language);  // English only: the fall-back
    // A bitmap is neither an icon nor a cursor.
    EXPECT_FALSE(ambrix::icon_info(reinterpret_cast<HICON>(bitmap)));
    SetLastError(kSentinel);
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(bitmap)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE), GetLastError());

    HANDLE stretched = LoadImageA(instance, MAKEINTRESOURCE(IDB_PICTURE), IMAGE_BITMAP, 32, 16, 0);
    ASSERT_TRUE(stretched);
    EXPECT_NE(stretched, bitmap);
    EXPECT_EQ(32, ambrix::bitmap_info(static_cast<HBITMAP>(stretched))->width);
    EXPECT_EQ(16, ambrix::bitmap_info(static_cast<HBITMAP>(stretched))->height);
    EXPECT_TRUE(ambrix::delete_bitmap(static_cast<HBITMAP>(stretched)));
    EXPECT_FALSE(ambrix::bitmap_info(static_cast<HBITMAP>(stretched)));
    EXPECT_FALSE(ambrix::delete_bitmap(static_cast<HBITMAP>(stretched)));

    SetLastError(kSentinel);
    EXPECT_FALSE(LoadBitmapA(instance, MAKEINTRESOURCE(IDI_APP)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    SetLastError(kSentinel);
    EXPECT_FALSE(LoadImageA(instance, "picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    EXPECT_NE(kSentinel, GetLastError());
  });
}

// The layout of a Windows module: FindResource's data reads back as the tables say.
TEST(User32Resources, FindResourceGivesTheModuleLayout) {
  run_with_resources(UiLanguage::ja, [](HINSTANCE instance) {
    const auto data_of = [instance](HRSRC found) {
      const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
      return std::vector<BYTE>(data, data + SizeofResource(instance, found));
    };
    for (WORD id : {IDD_NOTICE, IDD_PROCESSING}) {
      HRSRC found = FindResourceA(instance, MAKEINTRESOURCE(id), RT_DIALOG);
      ASSERT_TRUE(found);
      EXPECT_EQ(found, FindResourceA(nullptr, MAKEINTRESOURCE(id), RT_DIALOG));
      const std::optional<DialogTemplate> read = ambrix::parse_dialog_template(LockResource(LoadResource(instance, found)));
      const DialogTemplate* table = ambrix::find_dialog(instance, MAKEINTRESOURCE(id));
      ASSERT_TRUE(read && table);
      EXPECT_EQ(table->extended, read->extended);
      EXPECT_EQ(table->style, read->style);
      EXPECT_EQ(table->ex_style, read->ex_style);
      EXPECT_EQ(table->caption, read->caption);
      EXPECT_EQ(table->font->face, read->font->face);
      EXPECT_EQ(table->font->charset, read->font->charset);
      ASSERT_EQ(table->controls.size(), read->controls.size());
      for (size_t i = 0; i < table->controls.size(); ++i) {
        const ambrix::DialogControl& a = table->controls[i];
        const ambrix::DialogControl& b = read->controls[i];
        EXPECT_EQ(a.class_name, b.class_name) << i;
        EXPECT_EQ(a.text, b.text) << i;
        EXPECT_EQ(a.id, b.id) << i;
        EXPECT_EQ(a.style, b.style) << i;
        EXPECT_EQ(std::vector<short>({a.x, a.y, a.cx, a.cy}), std::vector<short>({b.x, b.y, b.cx, b.cy})) << i;
      }
    }
    EXPECT_EQ("通知", ambrix::parse_dialog_template(LockResource(LoadResource(
                          instance, FindResourceA(instance, MAKEINTRESOURCE(IDD_NOTICE), RT_DIALOG))))
                          ->caption);
    EXPECT_EQ("Notice", ambrix::parse_dialog_template(
                            LockResource(LoadResource(instance, FindResourceExA(instance, RT_DIALOG,
                                                                                MAKEINTRESOURCE(IDD_NOTICE), 0x0409))))
                            ->caption);

    // A string block: sixteen counted UTF-16 strings.
    const std::vector<BYTE> block =
        data_of(FindResourceA(instance, MAKEINTRESOURCE(IDS_HELLO / 16 + 1), RT_STRING));
    size_t at = 0;
    for (int i = 0; i < IDS_HELLO % 16; ++i) at += 2 + 2 * (block[at] | block[at + 1] << 8);
    ASSERT_EQ(5, block[at]);
    EXPECT_EQ(0x3053, block[at + 2] | block[at + 3] << 8);  // こ

    const std::vector<BYTE> bitmap = data_of(FindResourceA(instance, MAKEINTRESOURCE(IDB_PICTURE), RT_BITMAP));
    EXPECT_EQ(438u - 14, bitmap.size());
    EXPECT_EQ(40, bitmap[0]);

    // An icon group names its images by RT_ICON id.
    const std::vector<BYTE> group = data_of(FindResourceA(instance, MAKEINTRESOURCE(IDI_APP), RT_GROUP_ICON));
    ASSERT_EQ(6u + 2 * 14, group.size());
    EXPECT_EQ(2, group[4]);
    for (int i = 0; i < 2; ++i) {
      const BYTE* entry = group.data() + 6 + 14 * i;
      const WORD icon_id = static_cast<WORD>(entry[12] | entry[13] << 8);
      const DWORD size = entry[8] | entry[9] << 8 | entry[10] << 16;
      HRSRC image = FindResourceA(instance, MAKEINTRESOURCE(icon_id), RT_ICON);
      ASSERT_TRUE(image) << i;
      EXPECT_EQ(size, SizeofResource(instance, image)) << i;
      EXPECT_EQ(i == 0 ? 16 : 32, data_of(image)[4]) << i;  // the width in the image's header
    }

    struct Failure {
      LPCSTR type;
      LPCSTR name;
      WORD language;
      DWORD error;
    } failures[] = {
        {RT_DIALOG, MAKEINTRESOURCE(999), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_MENU, MAKEINTRESOURCE(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"CUSTOM", MAKEINTRESOURCE(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {RT_DIALOG, MAKEINTRESOURCE(IDD_NOTICE), 0x0407, ERROR_RESOURCE_LANG_NOT_FOUND},
        {RT_STRING, MAKEINTRESOURCE(4000), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (size_t i = 0; i < std::size(failures); ++i) {
      SetLastError(kSentinel);
      EXPECT_FALSE(FindResourceExA(instance, failures[i].type, failures[i].name, failures[i].language)) << i;
      EXPECT_EQ(failures[i].error, GetLastError()) << i;
    }
    SetLastError(kSentinel);
    EXPECT_EQ(0u, SizeofResource(instance, reinterpret_cast<HRSRC>(instance)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
  });
}

}  // namespace

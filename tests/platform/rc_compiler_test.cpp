// The resource compiler as a library: scripts in memory compiled to Script tables (strings,
// dialogs, fonts, languages, icons), the preprocessor, and the "file:line: reason" of every kind of
// malformed script; then the ambrix-rc program itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler.h"
#include "emitter.h"

namespace rc = ambrix::rc;

namespace {

constexpr uint32_t kChildVisible = 0x50000000;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kBorder = 0x00800000;

// A minimal .ico: one 16x16 image of 40 bytes.
std::string icon_bytes() {
  std::string ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 4, 0, 40, 0, 0, 0, 22, 0, 0, 0};
  return ico + std::string(40, '\x11');
}

std::string bitmap_bytes() { return "BM" + std::string(12, '\0') + std::string("\x0c\0\0\0\x02\0\x01\0\x01\0\x18\0", 12); }

// Scripts live under /src and extra system headers under /sys; the machine's own headers are read
// from the disk.
rc::CompileResult compile(const std::string& script, std::map<std::string, std::string> files = {},
                          const std::string& name = "/src/test.rc") {
  files[name] = script;
  rc::CompileOptions options;
  options.system_include_dirs = {"/sys", AMBRIX_SYSTEM_HEADERS};
  options.read_file = [files](const std::filesystem::path& path) -> std::optional<std::string> {
    const auto found = files.find(path.lexically_normal().string());
    if (found != files.end()) return found->second;
    if (path.string().rfind("/src/", 0) == 0 || path.string().rfind("/sys/", 0) == 0) return std::nullopt;
    return rc::read_host_file(path);
  };
  return compile_script(name, options);
}

rc::Script compiled(const std::string& script, std::map<std::string, std::string> files = {}) {
  rc::CompileResult result = compile(script, std::move(files));
  EXPECT_TRUE(result.script) << result.error;
  return result.script ? *result.script : rc::Script{};
}

const rc::StringEntry* string_of(const rc::Script& script, uint16_t id, uint16_t language = 0x0409) {
  for (const rc::StringEntry& entry : script.strings)
    if (entry.id == id && entry.language == language) return &entry;
  return nullptr;
}

TEST(RcCompiler, StringTablesWithEscapesConcatenationAndLanguages) {
  const rc::Script script = compiled(R"(#pragma code_page(65001)
#include <windows.h>
STRINGTABLE
BEGIN
  1 "plain"
  2, "quote "" tab\t newline\n backslash\\ hex\x41 octal\101"
  3 "Jo" "in" L"ed"
  4 L"wide \x263A"
  0x10 "hex id"
  010 "octal id"
  (20 + 2) | 1 "expression id"
END
LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT
STRINGTABLE
BEGIN
  1 "日本語"
END
STRINGTABLE
LANGUAGE 4, 2
BEGIN
  1 "简体中文"
END
LANGUAGE 0x09, 0x01
STRINGTABLE BEGIN 5 "back to English" END
)");
  ASSERT_EQ(10u, script.strings.size());
  EXPECT_EQ("plain", string_of(script, 1)->text);
  EXPECT_EQ("quote \" tab\t newline\n backslash\\ hexA octalA", string_of(script, 2)->text);
  EXPECT_EQ("Joined", string_of(script, 3)->text);
  EXPECT_EQ("wide \xE2\x98\xBA", string_of(script, 4)->text);
  EXPECT_EQ("hex id", string_of(script, 16)->text);
  EXPECT_EQ("octal id", string_of(script, 8)->text);
  EXPECT_EQ("expression id", string_of(script, 23)->text);
  EXPECT_EQ("日本語", string_of(script, 1, 0x0411)->text);
  EXPECT_EQ("简体中文", string_of(script, 1, 0x0804)->text);
  EXPECT_EQ("back to English", string_of(script, 5)->text);
}

const rc::Control& control(const rc::Dialog& dialog, uint32_t id) {
  for (const rc::Control& c : dialog.controls)
    if (c.id == id) return c;
  static const rc::Control none;
  ADD_FAILURE() << "no control " << id;
  return none;
}

TEST(RcCompiler, DialogControlsGetTheDefaultStylesOfTheirStatements) {
  const rc::Script script = compiled(R"(#include <windows.h>
1 DIALOG 10, 20, 200, 100
BEGIN
  LTEXT "l", 1, 1, 2, 3, 4
  CTEXT "c", 2, 1, 2, 3, 4
  RTEXT "r", 3, 1, 2, 3, 4
  PUSHBUTTON "p", 4, 1, 2, 3, 4
  DEFPUSHBUTTON "d", 5, 1, 2, 3, 4
  CHECKBOX "x", 6, 1, 2, 3, 4
  AUTOCHECKBOX "a", 7, 1, 2, 3, 4
  RADIOBUTTON "o", 8, 1, 2, 3, 4
  GROUPBOX "g", 9, 1, 2, 3, 4
  EDITTEXT 10, 1, 2, 3, 4
  COMBOBOX 11, 1, 2, 3, 4
  LISTBOX 12, 1, 2, 3, 4
  ICON 7, 13, 1, 2
  ICON "named", 14, 1, 2, 3, 4
  CONTROL "s", 15, "static", SS_ETCHEDFRAME, 1, 2, 3, 4
  CONTROL "b", 16, BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, 1, 2, 3, 4, WS_EX_CLIENTEDGE
  CONTROL "", 17, "SysListView32", NOT WS_VISIBLE | WS_BORDER, -1, -2, 3, 4
  LTEXT "s", IDC_STATIC, 1, 2, 3, 4
END
)");
  ASSERT_EQ(1u, script.dialogs.size());
  const rc::Dialog& dialog = script.dialogs[0];
  struct Expected {
    uint32_t id;
    const char* class_name;
    uint32_t style;
  };
  const Expected expected[] = {
      {1, "Static", kChildVisible | kGroup},           {2, "Static", kChildVisible | kGroup | 1},
      {3, "Static", kChildVisible | kGroup | 2},       {4, "Button", kChildVisible | kTabStop},
      {5, "Button", kChildVisible | kTabStop | 1},     {6, "Button", kChildVisible | kTabStop | 2},
      {7, "Button", kChildVisible | kTabStop | 3},     {8, "Button", kChildVisible | 4},
      {9, "Button", kChildVisible | 7},                {10, "Edit", kChildVisible | kTabStop | kBorder},
      {11, "ComboBox", kChildVisible},                 {12, "ListBox", kChildVisible | kBorder | 1},
      {13, "Static", kChildVisible | 3},               {14, "Static", kChildVisible | 3},
      {15, "Static", kChildVisible | 0x12},            {16, "Button", kChildVisible | kTabStop | 3},
      {17, "SysListView32", 0x40000000 | kBorder},     {0xFFFF, "Static", kChildVisible | kGroup},
  };
  ASSERT_EQ(std::size(expected), dialog.controls.size());
  for (size_t i = 0; i < std::size(expected); ++i) {
    const rc::Control& c = dialog.controls[i];
    EXPECT_EQ(expected[i].id, c.id) << "control " << i;
    EXPECT_EQ(expected[i].class_name, c.class_name) << "control " << i;
    EXPECT_EQ(expected[i].style, c.style) << "control " << i << std::hex << " style " << c.style;
  }
  EXPECT_EQ(rc::NameOrOrdinal::of(7), control(dialog, 13).text);
  EXPECT_EQ(rc::NameOrOrdinal::named("named"), control(dialog, 14).text);
  EXPECT_EQ(0u, control(dialog, 13).cx);
  EXPECT_EQ(0x200u, control(dialog, 16).ex_style);
  EXPECT_EQ(-1, control(dialog, 17).x);
  EXPECT_EQ(-2, control(dialog, 17).y);
  const rc::Control& first = dialog.controls[0];
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{first.x, first.y, first.cx, first.cy}));
  EXPECT_EQ(rc::NameOrOrdinal::named("l"), first.text);
  // DIALOG without STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU, and no font.
  EXPECT_EQ(0x80880000u, dialog.style);
  EXPECT_FALSE(dialog.font);
  EXPECT_EQ((std::vector<int>{10, 20, 200, 100}), (std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}));
}

TEST(RcCompiler, DialogStatementsStylesFontsClassMenuAndLanguage) {
  const rc::Script script = compiled(R"(#include <windows.h>
#define IDD_MAIN 130
IDD_MAIN DIALOGEX 0, 0, 230, 95, 77
STYLE DS_MODALFRAME | WS_POPUP | NOT WS_POPUP | WS_CHILD
EXSTYLE WS_EX_TOPMOST | WS_EX_TOOLWINDOW
CAPTION "Undock ""Computer"""
FONT 9, "MS Shell Dlg", 700, 1, 0x80
CLASS "MyDialogClass"
MENU IDR_MENU
LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT
{
  PUSHBUTTON "Eject", 1000, 49, 16, 29, 27, BS_ICON | WS_GROUP, WS_EX_STATICEDGE, 55
  LTEXT "s", -1, 1, 2, 3, 4
}
small DIALOG DISCARDABLE 0, 0, 40, 20
CAPTION "x"
FONT 8, "Tahoma"
BEGIN
END
"Quoted Name" DIALOGEX 0, 0, 40, 20
FONT 8, "Tahoma"
BEGIN
END
)");
  ASSERT_EQ(3u, script.dialogs.size());
  const rc::Dialog& main = script.dialogs[0];
  EXPECT_EQ(rc::NameOrOrdinal::of(130), main.name);
  EXPECT_TRUE(main.extended);
  EXPECT_EQ(0x0411, main.language);
  EXPECT_EQ(77u, main.help_id);
  // STYLE replaces the default; CAPTION adds WS_CAPTION and FONT DS_SETFONT.
  EXPECT_EQ(0x40000000u | 0x80 | 0x00C00000 | 0x40, main.style);
  EXPECT_EQ(0x88u, main.ex_style);
  EXPECT_EQ("Undock \"Computer\"", main.caption);
  ASSERT_TRUE(main.font);
  EXPECT_EQ((rc::Font{9, "MS Shell Dlg", 700, 1, 0x80}), *main.font);
  EXPECT_EQ(rc::NameOrOrdinal::named("MyDialogClass"), main.window_class);
  EXPECT_EQ(rc::NameOrOrdinal::named("IDR_MENU"), main.menu);
  const rc::Control& eject = main.controls[0];
  EXPECT_EQ(kChildVisible | kTabStop | kGroup | 0x40, eject.style);
  EXPECT_EQ(0x20000u, eject.ex_style);
  EXPECT_EQ(55u, eject.help_id);
  EXPECT_EQ(0xFFFFFFFFu, main.controls[1].id);  // 32 bits in DIALOGEX

  const rc::Dialog& small = script.dialogs[1];
  EXPECT_EQ(rc::NameOrOrdinal::named("SMALL"), small.name);
  EXPECT_FALSE(small.extended);
  EXPECT_EQ(0x0409, small.language);
  EXPECT_EQ(0x80880000u | 0x00C00000 | 0x40, small.style);
  EXPECT_EQ((rc::Font{8, "Tahoma", 0, 0, 1}), *small.font);
  EXPECT_EQ(rc::NameOrOrdinal::named("QUOTED NAME"), script.dialogs[2].name);
}

TEST(RcCompiler, PreprocessorDefinesIncludesAndConditionals) {
  const std::map<std::string, std::string> files = {
      {"/src/resource.h", R"(// A resource header may hold C declarations: only its directives count.
#pragma once
#define IDS_FIRST 100
#define IDS_SECOND (IDS_FIRST + 1)
#define NEXT(id) ((id) + 1)
#define PAIR(a, b) a + b
int declared_in_c(void);
struct ignored { int x; };
#ifndef RC_INVOKED
#error RC_INVOKED is defined for scripts
#endif
)"},
      {"/src/more/other.rc", "#include \"resource.h\"\nSTRINGTABLE BEGIN IDS_THIRD \"from other.rc\" END\n"},
      {"/src/more/resource.h", "#define IDS_THIRD 103\n"},
  };
  const rc::Script script = compiled(R"(#include "resource.h"
#include "resource.h"
#include <winuser.h>
#define TEXT_OF_FIRST "first"
#define LONG_LINE \
  "continued"
STRINGTABLE
BEGIN
  IDS_FIRST TEXT_OF_FIRST /* a comment */
  IDS_SECOND LONG_LINE // another
#if defined(IDS_FIRST) && IDS_SECOND == 101 && !defined UNDEFINED_NAME
  NEXT(IDS_SECOND) "function-like"
#else
  NEXT(IDS_SECOND) "wrong branch"
#endif
#ifdef UNDEFINED_NAME
  #error not taken
#elif WS_TABSTOP == 0x10000L
  PAIR(IDS_FIRST, 10) "elif taken"
#else
  120 "wrong branch"
#endif
#ifndef IDS_FIRST
  121 "wrong branch"
#endif
#undef TEXT_OF_FIRST
#ifdef TEXT_OF_FIRST
  122 "wrong branch"
#endif
#if 0
  this text is skipped, even "an unterminated string
  and 'a character' or a stray @
#endif
END
#include "more/other.rc"
)",
                                     files);
  EXPECT_EQ("first", string_of(script, 100)->text);
  EXPECT_EQ("continued", string_of(script, 101)->text);
  EXPECT_EQ("function-like", string_of(script, 102)->text);
  EXPECT_EQ("elif taken", string_of(script, 110)->text);
  // An included script reads its own includes relative to its folder.
  EXPECT_EQ(nullptr, string_of(script, 120));
  EXPECT_EQ(nullptr, string_of(script, 121));
  EXPECT_EQ(nullptr, string_of(script, 122));
  ASSERT_EQ(5u, script.strings.size());
  EXPECT_EQ("from other.rc", script.strings.back().text);
}

TEST(RcCompiler, WindowsHeaderGivesThePlatformsValues) {
  const rc::Script script = compiled(R"(#include <windows.h>
STRINGTABLE
BEGIN
  IDOK "ok"
  IDCANCEL "cancel"
END
1 DIALOGEX 0, 0, 1, 1
STYLE DS_SYSMODAL | DS_MODALFRAME | DS_SETFOREGROUND | DS_CENTER | WS_POPUP | WS_CAPTION
BEGIN
  COMBOBOX 1, 1, 2, 3, 4, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL
  EDITTEXT 2, 1, 2, 3, 4, ES_PASSWORD | ES_AUTOHSCROLL
  ICON "", 3, 1, 2, 3, 4, SS_CENTERIMAGE
END
)");
  EXPECT_EQ("ok", string_of(script, 1)->text);
  EXPECT_EQ("cancel", string_of(script, 2)->text);
  const rc::Dialog& dialog = script.dialogs.at(0);
  EXPECT_EQ(0x80C00A82u, dialog.style);
  EXPECT_EQ(kChildVisible | 0x00200000 | 0x103, dialog.controls[0].style);
  EXPECT_EQ(kChildVisible | kTabStop | kBorder | 0xA0, dialog.controls[1].style);
  EXPECT_EQ(kChildVisible | 0x203, dialog.controls[2].style);
}

// A system header is C++: the preprocessor takes its #defines and passes over the rest.
TEST(RcCompiler, SystemHeadersAreReadLeniently) {
  const std::map<std::string, std::string> files = {{"/sys/cxx.h", R"(#pragma once
#pragma pack(push, 1)
#include <vector>
#include "not_here.h"
#if __has_include(<optional>)
#define CHOSEN 1
#else
#define CHOSEN 2
#endif
#define VARIADIC(...) __VA_ARGS__
#warning a warning
template <class T> struct Box { char quote = '\''; const char* text = "/* not a comment"; };
#define AFTER_ALL_THAT 7
#pragma pack(pop)
)"}};
  const rc::Script script = compiled(R"(#include <cxx.h>
STRINGTABLE BEGIN CHOSEN "chosen" AFTER_ALL_THAT "after" END
)",
                                     files);
  EXPECT_TRUE(string_of(script, 2));
  EXPECT_TRUE(string_of(script, 7));
  // The same lines in the script itself are errors.
  EXPECT_FALSE(compile("#warning a warning\n").script);
  EXPECT_FALSE(compile("#include <vector>\n").script);
  EXPECT_FALSE(compile("#define VARIADIC(...) __VA_ARGS__\n").script);
}

TEST(RcCompiler, IconsAndBitmapsAreReadRelativeToTheirScript) {
  const std::map<std::string, std::string> files = {
      {"/src/art/app.ico", icon_bytes()},
      {"/src/art/picture.bmp", bitmap_bytes()},
      {"/src/parts/icons.rc", "LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT\n201 ICON \"../art/app.ico\"\n"},
  };
  rc::CompileResult result = compile(R"(#include <windows.h>
#define IDI_APP 200
IDI_APP ICON "art/app.ico"
Named ICON DISCARDABLE "art/app.ico"
1004 BITMAP "art/picture.bmp"
#include "parts/icons.rc"
)",
                                     files);
  ASSERT_TRUE(result.script) << result.error;
  const rc::Script& script = *result.script;
  ASSERT_EQ(3u, script.icons.size());
  EXPECT_EQ(rc::NameOrOrdinal::of(200), script.icons[0].name);
  EXPECT_EQ(rc::NameOrOrdinal::named("NAMED"), script.icons[1].name);
  EXPECT_EQ(rc::NameOrOrdinal::of(201), script.icons[2].name);
  EXPECT_EQ(0x0411, script.icons[2].language);
  const std::string ico = icon_bytes();
  EXPECT_EQ(std::vector<uint8_t>(ico.begin(), ico.end()), script.icons[0].bytes);
  ASSERT_EQ(1u, script.bitmaps.size());
  EXPECT_EQ(rc::NameOrOrdinal::of(1004), script.bitmaps[0].name);
  EXPECT_EQ(bitmap_bytes().size(), script.bitmaps[0].bytes.size());
  // Everything read, for the build's depfile.
  const auto& deps = result.dependencies;
  for (const char* file : {"/src/test.rc", "/src/parts/icons.rc", "/src/art/app.ico", "/src/art/picture.bmp"})
    EXPECT_NE(deps.end(), std::find(deps.begin(), deps.end(), file)) << file;
  EXPECT_NE(deps.end(), std::find_if(deps.begin(), deps.end(), [](const std::string& d) {
              return d.find("winuser.h") != std::string::npos;
            }));
}

struct Malformed {
  const char* script;
  int line;
  const char* reason;  // a part of the message
  const char* file = "test.rc";
};

// Every malformed script fails with one "file:line: reason" line, whatever is wrong with it.
TEST(RcCompiler, MalformedScriptsGiveFileLineAndReason) {
  const std::map<std::string, std::string> files = {
      {"/src/loop.h", "#define A 1\n#include \"loop.h\"\n"},
      {"/src/not_an_icon.ico", "hello"},
      {"/src/bad.h", "#define X 1\n#if\n#endif\n"},
  };
  const Malformed cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"abc\nEND\n", 3, "unterminated string"},
      {"STRINGTABLE\nBEGIN\n  1 \"abc\\\nEND\n", 3, "unterminated string"},
      {"\nFOO BAR BAZ\n", 2, "unknown statement 'FOO BAR'"},
      {"1 MENU\nBEGIN\nEND\n", 1, "resource type MENU is not supported"},
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n", 3, "unexpected end of file"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 1, 2, 3, 4\n", 3, "unexpected end of file"},
      {"STRINGTABLE\nBEGIN\n  0x1G \"a\"\nEND\n", 3, "malformed number '0x1G'"},
      {"STRINGTABLE\nBEGIN\n  09 \"a\"\nEND\n", 3, "malformed number '09'"},
      {"STRINGTABLE\nBEGIN\n  99999999999999999999999 \"a\"\nEND\n", 3, "too large"},
      {"STRINGTABLE\nBEGIN\n  70000 \"a\"\nEND\n", 3, "string id 70000 out of range"},
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", 4, "duplicate string id 1"},
      {"\n1 ICON \"missing.ico\"\n", 2, "cannot open '/src/missing.ico'"},
      {"1 ICON \"not_an_icon.ico\"\n", 1, "is not an icon file"},
      {"1 BITMAP \"not_an_icon.ico\"\n", 1, "is not a bitmap file"},
      {"1 ICON missing.ico\n", 1, "expected a quoted file name"},
      {"#include \"loop.h\"\n", 2, "recursive #include of '/src/loop.h'", "loop.h"},
      {"#include \"absent.h\"\n", 1, "cannot open include file 'absent.h'"},
      {"#include <nothing_like_this.h>\n", 1, "unknown system header"},
      {"#include \"bad.h\"\n", 2, "#if needs an expression", "bad.h"},
      {"#if 1\nSTRINGTABLE BEGIN 1 \"a\" END\n", 1, "unterminated conditional"},
      {"#ifdef X\n#else\n#else\n#endif\n", 3, "#else after #else"},
      {"#endif\n", 1, "#endif without #if"},
      {"#if 1 / 0\n#endif\n", 1, "division by zero"},
      {"#if (1\n#endif\n", 1, "expected ')'"},
      {"#define\n", 1, "#define needs a macro name"},
      {"#define F(a,\n", 1, "malformed parameter list"},
      {"#error stop here\n", 1, "#error stop here"},
      {"#pragma code_page(1252)\n", 1, "unsupported code page 1252"},
      {"#pragma something\n", 1, "unsupported #pragma something"},
      {"#frobnicate\n", 1, "unknown directive #frobnicate"},
      {"#define F(a) a\nSTRINGTABLE BEGIN F(1, 2) \"a\" END\n", 2, "takes 1 arguments, not 2"},
      {"#define F(a) a\nSTRINGTABLE BEGIN F(1 \"a\" END\n", 2, "unterminated argument list"},
      {"#define S(a) #a\nSTRINGTABLE BEGIN 1 S(x) END\n", 2, "# and ## in macros are not supported"},
      {"STRINGTABLE BEGIN 1 \"say \\\"no\\\"\" END\n", 1, "write a double quote"},
      {"STRINGTABLE BEGIN 1 \"c:\\path\" END\n", 1, "unknown escape '\\p'"},
      {"STRINGTABLE BEGIN 1 \"bad \xff byte\" END\n", 1, "not valid UTF-8"},
      {"STRINGTABLE BEGIN 2 * 3 \"a\" END\n", 1, "operator '*' is not allowed"},
      {"STRINGTABLE BEGIN IDS_NOPE \"a\" END\n", 1, "undefined symbol 'IDS_NOPE'"},
      {"STRINGTABLE BEGIN 1 2 END\n", 1, "expected a string"},
      {"STRINGTABLE BEGIN 1 \"a\" @ END\n", 1, "unexpected character '@'"},
      {"LANGUAGE 0x400, 1\n", 1, "language out of range"},
      {"1 DIALOG 0 0 1 1\nBEGIN\nEND\n", 1, "expected ','"},
      {"1 DIALOG 0, 0, 1, 1\nSTYLEX 1\nBEGIN\nEND\n", 2, "unknown dialog statement 'STYLEX'"},
      {"1 DIALOG 0, 0, 1, 1\nFONT 8, \"x\", 400\nBEGIN\nEND\n", 2, "need DIALOGEX"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  BUTTONX \"a\", 1, 1, 2, 3, 4\nEND\n", 3, "unknown control 'BUTTONX'"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", IDC_NOPE, 1, 2, 3, 4\nEND\n", 3, "undefined symbol 'IDC_NOPE'"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  DEFPUSHBUTTON \"OK\", 1, 1, 2, 3\nEND\n", 4, "expected ','"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 1, 2, 3, 4, 0, 0, 5\nEND\n", 3, "help id needs DIALOGEX"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  CONTROL \"a\", 1, 0x90, 0, 1, 2, 3, 4\nEND\n", 3, "unknown control class 144"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n", 4, "duplicate dialog 1"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Malformed& c = cases[i];
    const rc::CompileResult result = compile(c.script, files);
    ASSERT_FALSE(result.script) << "case " << i;
    const std::string where = std::string("/src/") + c.file + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(0u, result.error.rfind(where, 0)) << "case " << i << ": " << result.error;
    EXPECT_NE(std::string::npos, result.error.find(c.reason)) << "case " << i << ": " << result.error;
    EXPECT_EQ(std::string::npos, result.error.find('\n')) << "case " << i;
  }
}

TEST(RcCompiler, ExplodingMacrosAreStopped) {
  std::string script = "#define M0 1\n";
  for (int i = 1; i <= 30; ++i)
    script += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
  script += "STRINGTABLE BEGIN M30 \"a\" END\n";
  const rc::CompileResult result = compile(script);
  ASSERT_FALSE(result.script);
  EXPECT_NE(std::string::npos, result.error.find("macro expansion is too large")) << result.error;
}

// Cut anywhere, a good script compiles or fails with a located reason: never a crash or a hang.
TEST(RcCompiler, EveryPrefixOfAScriptFailsCleanly) {
  const std::map<std::string, std::string> files = {{"/src/app.ico", icon_bytes()},
                                                    {"/src/ids.h", "#define IDD_X 100\n#define F(a, b) ((a) | (b))\n"}};
  const std::string script = R"(#pragma code_page(65001)
#include "ids.h"
LANGUAGE 9, 1
STRINGTABLE
BEGIN
  1 "one ""two"" \x41\n"
  2, L"wide" "joined"
END
#if defined IDD_X && F(1, 2) == 3
1 ICON "app.ico"
#endif
IDD_X DIALOGEX 0, 0, 100, 50
STYLE 0x80000000L | NOT 0x10000000
CAPTION "日本"
FONT 9, "Font", 400, 0, 1
{
  CONTROL "c", 1, "Button", 3, 1, 2, 3, 4, 0x200, 7
  ICON 1, 2, 1, 2
}
)";
  for (size_t length = 0; length <= script.size(); ++length) {
    const rc::CompileResult result = compile(script.substr(0, length), files);
    if (result.script) continue;
    EXPECT_EQ(0u, result.error.rfind("/src/", 0)) << length << ": " << result.error;
    EXPECT_NE(std::string::npos, result.error.find("test.rc:")) << length << ": " << result.error;
    EXPECT_EQ(std::string::npos, result.error.find("internal error")) << length << ": " << result.error;
  }
  EXPECT_TRUE(compile(script, files).script);
}

TEST(RcCompiler, EmitterWritesANamespacedTable) {
  const rc::Script script = compiled("STRINGTABLE BEGIN 1 \"a\\\\b \"\"q\"\" ?\?= é\" END\n");
  const std::string cpp = rc::emit_table(script, "suite::dock_resources", "dock.rc");
  EXPECT_NE(std::string::npos, cpp.find("namespace suite {"));
  EXPECT_NE(std::string::npos, cpp.find("const ambrix::ResourceTable dock_resources = {"));
  EXPECT_NE(std::string::npos, cpp.find(R"("a\\b \"q\" \077\077= \303\251")"));
  EXPECT_TRUE(rc::valid_symbol("a::b_2"));
  EXPECT_FALSE(rc::valid_symbol("2a"));
  EXPECT_FALSE(rc::valid_symbol("a::"));
  EXPECT_FALSE(rc::valid_symbol("a-b"));
}

// The program: an error in the script or the command line is one line on stderr and exit
// status 2; nothing is written.
struct RunResult {
  int status;
  std::string err;
};

RunResult run_rc(const std::string& arguments, const std::filesystem::path& dir) {
  const std::filesystem::path err = dir / "stderr.txt";
  const std::string command = std::string(AMBRIX_RC_BINARY) + " " + arguments + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

TEST(RcProgram, CompilesOrReportsOneLine) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ambrix-rc-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  const std::string good = write("good.rc", "#include <windows.h>\nSTRINGTABLE BEGIN IDOK \"ok\" END\n");
  const std::string bad = write("bad.rc", "STRINGTABLE\nBEGIN\n  1 \"ok\"\n  2 \"broken\nEND\n");
  const std::string out = (dir / "out.cpp").string();
  const std::string includes = std::string("-I ") + AMBRIX_SYSTEM_HEADERS;

  RunResult run = run_rc("--symbol ns::table " + includes + " --depfile " + out + ".d -o " + out + " " + good, dir);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(std::filesystem::exists(out));
  std::ifstream depfile(out + ".d");
  std::string rule((std::istreambuf_iterator<char>(depfile)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, rule.find("good.rc")) << rule;
  EXPECT_NE(std::string::npos, rule.find("winuser.h")) << rule;

  std::filesystem::remove(out);
  run = run_rc("--symbol table -o " + out + " " + bad, dir);
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(bad + ":4: unterminated string\n", run.err);
  EXPECT_FALSE(std::filesystem::exists(out));
  run = run_rc("--symbol table -o " + out + " " + (dir / "missing.rc").string(), dir);
  EXPECT_EQ(2, run.status) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  run = run_rc("--symbol 9table -o " + out + " " + good, dir);
  EXPECT_EQ(2, run.status);
  run = run_rc("-o " + out, dir);
  EXPECT_EQ(2, run.status);
  std::filesystem::remove_all(dir);
}

}  // namespace

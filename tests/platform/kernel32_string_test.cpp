// kernel32 strings, comparison, code pages and locale getters.
//
// The string functions never block, so most cases run on the test's own thread. Checks of
// GetLastError run inside a simulated process, which is where a last error lives.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace {

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;

// Runs `body` in a fresh machine and fails the test if it never ran.
void in_machine(const std::function<void()>& body, MachineConfig config = {}) {
  XpMachine machine(config);
  bool ran = false;
  ambrix::testing::run_program(machine, [&] {
    body();
    ran = true;
  });
  EXPECT_TRUE(ran) << "the program did not run to its end";
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

std::u16string to_wide(UINT code_page, const char* text, int count = -1) {
  const int size = MultiByteToWideChar(code_page, 0, text, count, nullptr, 0);
  std::u16string wide(static_cast<size_t>(size), u'\0');
  EXPECT_EQ(size, MultiByteToWideChar(code_page, 0, text, count, wide.data(), size));
  return wide;
}

std::string to_narrow(UINT code_page, const std::u16string& wide) {
  const int count = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  EXPECT_EQ(size, WideCharToMultiByte(code_page, 0, wide.data(), count, narrow.data(), size, nullptr, nullptr));
  return narrow;
}

TEST(Kernel32String, LstrlenCountsBytesAndToleratesNull) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{nullptr, 0}, {"", 0}, {"abc", 3}, {"日本", 6}};
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) EXPECT_EQ(cases[i].expected, lstrlenA(cases[i].text)) << "case " << i;
}

TEST(Kernel32String, LstrcpynCopiesAtMostMaxMinusOneAndTerminates) {
  struct Case {
    const char* source;
    int max_length;
    const char* expected;  // nullptr: the buffer is left untouched
  } cases[] = {
      {"abcdef", 4, "abc"}, {"abc", 10, "abc"}, {"abc", 4, "abc"}, {"abc", 3, "ab"},
      {"abc", 1, ""},       {"abc", 0, nullptr}, {"", 5, ""},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    char buffer[16];
    std::memset(buffer, 'X', sizeof(buffer));
    EXPECT_EQ(buffer, lstrcpynA(buffer, cases[i].source, cases[i].max_length));
    if (!cases[i].expected) {
      EXPECT_EQ('X', buffer[0]);
      continue;
    }
    EXPECT_STREQ(cases[i].expected, buffer);
    EXPECT_EQ('X', buffer[std::strlen(cases[i].expected) + 1]) << "wrote past the terminator";
  }
}

TEST(Kernel32String, CopyAndConcatenate) {
  char buffer[32] = "";
  EXPECT_EQ(buffer, lstrcpyA(buffer, "Dock"));
  EXPECT_EQ(buffer, lstrcatA(buffer, "Station"));
  EXPECT_STREQ("DockStation", buffer);
  EXPECT_EQ(buffer, lstrcatA(buffer, ""));
  EXPECT_STREQ("DockStation", buffer);
}

TEST(Kernel32String, CopyFromOrToNullReturnsNull) {
  char buffer[8] = "keep";
  EXPECT_EQ(nullptr, lstrcpyA(buffer, nullptr));
  EXPECT_EQ(nullptr, lstrcpyA(nullptr, "x"));
  EXPECT_EQ(nullptr, lstrcatA(buffer, nullptr));
  EXPECT_EQ(nullptr, lstrcpynA(buffer, nullptr, 4));
  EXPECT_STREQ("keep", buffer);
}

TEST(Kernel32String, LstrcmpSortsLinguistically) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;   // sign of lstrcmpA
    int cmpi;  // sign of lstrcmpiA
  } cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "ABC", -1, 0},       // lowercase first, equal without case
      {"a", "B", -1, -1},          // not a byte compare
      {"Z", "a", 1, 1},
      {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1},
      {"", "a", -1, -1},
      {"!", "1", -1, -1},          // symbols before digits
      {"9", "a", -1, -1},          // digits before letters
      {"_a", "a", -1, -1},
      {"coop", "co-op", -1, -1},   // a hyphen only breaks ties in word sort
      {"co-op", "cop", -1, -1},
      {"resume", "résumé", -1, -1},  // accents after the plain letter
      {"résumé", "resumf", -1, -1},  // but the letters decide first
      {"ÉCOLE", "école", 1, 0},
      {nullptr, nullptr, 0, 0},
      {nullptr, "", -1, -1},
      {"", nullptr, 1, 1},
      {nullptr, "a", -1, -1},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.cmp, sign(lstrcmpA(c.a, c.b))) << "case " << i;
    EXPECT_EQ(c.cmpi, sign(lstrcmpiA(c.a, c.b))) << "case " << i;
    EXPECT_EQ(-c.cmp, sign(lstrcmpA(c.b, c.a))) << "case " << i << " reversed";
  }
}

TEST(Kernel32String, CompareStringFlagsAndCounts) {
  struct Case {
    DWORD flags;
    const char* a;
    int count_a;
    const char* b;
    int count_b;
    int expected;
  } cases[] = {
      {0, "abc", -1, "abc", -1, CSTR_EQUAL},
      {0, "ABC", -1, "abc", -1, CSTR_GREATER_THAN},
      {NORM_IGNORECASE, "ABC", -1, "abc", -1, CSTR_EQUAL},
      {0, "abc", 2, "abd", 2, CSTR_EQUAL},
      {0, "abc", 3, "ab", -1, CSTR_GREATER_THAN},
      {0, "abc", 0, "", -1, CSTR_EQUAL},
      {0, "a", -5, "a", -1, CSTR_EQUAL},  // any negative count means NUL-terminated
      {0, "co-op", -1, "coop", -1, CSTR_GREATER_THAN},
      {SORT_STRINGSORT, "co-op", -1, "coop", -1, CSTR_LESS_THAN},
      {NORM_IGNORESYMBOLS, "a-b!c d", -1, "abcd", -1, CSTR_EQUAL},
      {NORM_IGNORENONSPACE, "café", -1, "cafe", -1, CSTR_EQUAL},
      {NORM_IGNORECASE, "Ünïcode", -1, "üNÏCODE", -1, CSTR_EQUAL},
      {0, "日本語", -1, "日本語", -1, CSTR_EQUAL},
      {0, "日本", -1, "日本語", -1, CSTR_LESS_THAN},
      {0, "あ", -1, "ア", -1, CSTR_LESS_THAN},
      {NORM_IGNOREKANATYPE, "あ", -1, "ア", -1, CSTR_EQUAL},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.expected, CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, c.count_a, c.b, c.count_b))
        << "case " << i;
  }
}

TEST(Kernel32String, CompareStringRejectsNullAndUnknownFlags) {
  in_machine([] {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, -1, "a", -1));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, CompareStringA(LOCALE_USER_DEFAULT, 0, "a", -1, nullptr, -1));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, CompareStringA(LOCALE_USER_DEFAULT, 0x80000000, "a", -1, "a", -1));
    EXPECT_EQ(DWORD(ERROR_INVALID_FLAGS), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CSTR_EQUAL, CompareStringA(LOCALE_USER_DEFAULT, 0, "a", -1, "a", -1));
    EXPECT_EQ(0xdeadbeef, GetLastError()) << "success must leave the last error alone";
  });
}

TEST(Kernel32CodePage, AnsiIsUtf8AndOemIs437) {
  EXPECT_EQ(65001u, GetACP());
  EXPECT_EQ(437u, GetOEMCP());
}

TEST(Kernel32CodePage, Utf8ToUtf16) {
  struct Case {
    const char* text;
    std::u16string expected;  // without the terminator
  } cases[] = {
      {"Dock", u"Dock"},
      {"é", {0x00E9}},
      {"日本語", {0x65E5, 0x672C, 0x8A9E}},
      {"简体中文", {0x7B80, 0x4F53, 0x4E2D, 0x6587}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},  // U+1F600 takes a surrogate pair
      {"a\xF0\xA0\x80\x8B" "b", {u'a', 0xD840, 0xDC0B, u'b'}},
  };
  for (UINT code_page : {UINT(CP_UTF8), UINT(CP_ACP), UINT(CP_THREAD_ACP)}) {
    for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
      std::u16string expected = cases[i].expected;
      expected += u'\0';
      EXPECT_EQ(expected, to_wide(code_page, cases[i].text)) << "code page " << code_page << ", case " << i;
    }
  }
}

TEST(Kernel32CodePage, RoundTripsThroughUtf16) {
  const char* texts[] = {"", "plain ASCII", "ドッキングステーション", "坞站已连接", "Größe: 5 µm",
                         "\xF0\x9F\x98\x80 and \xF0\xA0\x80\x8B"};
  for (size_t i = 0; i < ARRAYSIZE(texts); ++i) {
    const std::u16string wide = to_wide(CP_ACP, texts[i]);
    ASSERT_FALSE(wide.empty()) << "case " << i;
    EXPECT_EQ(u'\0', wide.back()) << "case " << i;
    EXPECT_STREQ(texts[i], to_narrow(CP_ACP, wide).c_str()) << "case " << i;
  }
}

TEST(Kernel32CodePage, SizesCountTheTerminatorOnlyWithMinusOne) {
  EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", -1, nullptr, 0));
  EXPECT_EQ(2, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0));
  EXPECT_EQ(7, WideCharToMultiByte(CP_UTF8, 0, u"日本", -1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(3, WideCharToMultiByte(CP_UTF8, 0, u"日本", 1, nullptr, 0, nullptr, nullptr));

  WCHAR wide[4] = {u'X', u'X', u'X', u'X'};
  EXPECT_EQ(2, MultiByteToWideChar(CP_UTF8, 0, "abc", 2, wide, 4));
  EXPECT_EQ(u'a', wide[0]);
  EXPECT_EQ(u'b', wide[1]);
  EXPECT_EQ(u'X', wide[2]) << "an explicit count must not add a terminator";
}

TEST(Kernel32CodePage, IllFormedUtf8BecomesReplacementCharacters) {
  constexpr char16_t r = 0xFFFD;
  struct Case {
    const char* text;
    std::u16string expected;
  } cases[] = {
      {"\x80", {r}},                                // stray continuation byte
      {"a\xC3", {u'a', r}},                         // cut short at the end
      {"ab\xE6\x97", {u'a', u'b', r}},              // cut short after two of three bytes
      {"\xE6\x97x", {r, u'x'}},                     // cut short: one replacement for the prefix
      {"\xC0\xAF", {r, r}},                         // overlong form of '/'
      {"\xED\xA0\x80", {r, r, r}},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", {r, r, r, r}},           // past U+10FFFF
      {"\xFF" "ok", {r, u'o', u'k'}},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    const int length = static_cast<int>(std::strlen(cases[i].text));
    EXPECT_EQ(cases[i].expected, to_wide(CP_UTF8, cases[i].text, length)) << "case " << i;
  }
}

TEST(Kernel32CodePage, LoneSurrogateBecomesReplacementInUtf8) {
  EXPECT_EQ("a\xEF\xBF\xBD" "b", to_narrow(CP_UTF8, {u'a', char16_t(0xD800), u'b'}));
  EXPECT_EQ("\xEF\xBF\xBD", to_narrow(CP_UTF8, {char16_t(0xDC00)}));
}

TEST(Kernel32CodePage, OemCodePage437) {
  EXPECT_EQ((std::u16string{0x00C7, 0x00FC, 0x00E9, 0x2500, 0x2502, 0x00DF, 0x00A0, u'A', u'\0'}),
            to_wide(CP_OEMCP, "\x80\x81\x82\xC4\xB3\xE1\xFF" "A"));
  EXPECT_EQ("\x82\x81\xC4" "A", to_narrow(CP_OEMCP, u"éü─A"));

  struct Case {
    const char16_t* text;
    const char* default_char;
    const char* expected;
    BOOL used_default;
  } cases[] = {
      {u"caf\u00e9", nullptr, "caf\x82", FALSE},
      {u"5\u20ac", nullptr, "5?", TRUE},       // the euro sign is not in code page 437
      {u"\u65e5\u672c", "*", "**", TRUE},
      {u"\U0001F600", nullptr, "?", TRUE},     // one default for the whole surrogate pair
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    char buffer[16] = "";
    BOOL used = 2;
    const int size = WideCharToMultiByte(CP_OEMCP, 0, cases[i].text, -1, buffer, sizeof(buffer),
                                         cases[i].default_char, &used);
    EXPECT_EQ(static_cast<int>(std::strlen(cases[i].expected)) + 1, size) << "case " << i;
    EXPECT_STREQ(cases[i].expected, buffer) << "case " << i;
    EXPECT_EQ(cases[i].used_default, used) << "case " << i;
  }
}

TEST(Kernel32CodePage, MultiByteToWideCharErrors) {
  in_machine([] {
    struct Case {
      UINT code_page;
      DWORD flags;
      const char* text;
      int count;
      int capacity;
      DWORD error;
    } cases[] = {
        {CP_UTF8, 0, "abc", -1, 3, ERROR_INSUFFICIENT_BUFFER},
        {CP_OEMCP, 0, "abc", 3, 2, ERROR_INSUFFICIENT_BUFFER},
        {CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", -1, 8, ERROR_NO_UNICODE_TRANSLATION},
        {CP_ACP, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", -1, 0, ERROR_NO_UNICODE_TRANSLATION},
        {CP_UTF8, 0, nullptr, -1, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", 0, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", -1, -1, ERROR_INVALID_PARAMETER},
        {12345, 0, "abc", -1, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, "abc", -1, 8, ERROR_INVALID_FLAGS},
    };
    for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
      const Case& c = cases[i];
      WCHAR buffer[8];
      SetLastError(0xdeadbeef);
      EXPECT_EQ(0, MultiByteToWideChar(c.code_page, c.flags, c.text, c.count, c.capacity ? buffer : nullptr,
                                       c.capacity))
          << "case " << i;
      EXPECT_EQ(c.error, GetLastError()) << "case " << i;
    }
    WCHAR buffer[8];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "abc", -1, buffer, 8));
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "abc", -1, buffer, 4));
    EXPECT_EQ(0xdeadbeef, GetLastError()) << "success must leave the last error alone";
  });
}

TEST(Kernel32CodePage, WideCharToMultiByteErrors) {
  in_machine([] {
    BOOL used = FALSE;
    struct Case {
      UINT code_page;
      DWORD flags;
      const WCHAR* text;
      int capacity;
      const char* default_char;
      BOOL* used_default;
      DWORD error;
    } cases[] = {
        {CP_UTF8, 0, u"日本", 6, nullptr, nullptr, ERROR_INSUFFICIENT_BUFFER},
        {CP_OEMCP, 0, u"abc", 3, nullptr, nullptr, ERROR_INSUFFICIENT_BUFFER},
        {CP_UTF8, 0, u"abc", 8, nullptr, &used, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, u"abc", 8, "?", nullptr, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, u"abc", 8, nullptr, &used, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, nullptr, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, u"abc", -1, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {54321, 0, u"abc", 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, WC_NO_BEST_FIT_CHARS, u"abc", 8, nullptr, nullptr, ERROR_INVALID_FLAGS},
    };
    for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
      const Case& c = cases[i];
      char buffer[8];
      SetLastError(0xdeadbeef);
      EXPECT_EQ(0, WideCharToMultiByte(c.code_page, c.flags, c.text, -1, c.capacity > 0 ? buffer : nullptr,
                                       c.capacity, c.default_char, c.used_default))
          << "case " << i;
      EXPECT_EQ(c.error, GetLastError()) << "case " << i;
    }
    char buffer[8];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(7, WideCharToMultiByte(CP_UTF8, 0, u"日本", -1, buffer, 7, nullptr, nullptr));
    EXPECT_EQ(0xdeadbeef, GetLastError()) << "success must leave the last error alone";
  });
}

TEST(Kernel32Locale, EnglishOutsideTheMachine) {
  EXPECT_EQ(0x0409, GetUserDefaultUILanguage());
  EXPECT_EQ(0x0409u, GetThreadLocale());
}

TEST(Kernel32Locale, LanguageFollowsTheMachine) {
  struct Case {
    ambrix::UiLanguage language;
    LANGID expected;
  } cases[] = {
      {ambrix::UiLanguage::en, 0x0409},
      {ambrix::UiLanguage::ja, 0x0411},
      {ambrix::UiLanguage::zh, 0x0804},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    MachineConfig config;
    config.language = cases[i].language;
    const LANGID expected = cases[i].expected;
    in_machine(
        [expected] {
          EXPECT_EQ(expected, GetUserDefaultUILanguage());
          EXPECT_EQ(expected, GetSystemDefaultUILanguage());
          EXPECT_EQ(expected, GetUserDefaultLangID());
          EXPECT_EQ(expected, GetSystemDefaultLangID());
          EXPECT_EQ(MAKELCID(expected, SORT_DEFAULT), GetThreadLocale());
        },
        config);
  }
}

}  // namespace

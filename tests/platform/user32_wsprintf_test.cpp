// user32's wsprintfA, CharToOem and OemKeyScan. None of them needs a machine.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Room for wsprintf's 1024 characters, its terminator, and a guard byte behind them.
struct OutputBuffer {
  OutputBuffer() { std::memset(bytes, 'G', sizeof(bytes)); }
  char bytes[1026];
};

TEST(User32Wsprintf, IntegerConversions) {
  struct Case {
    const char* format;
    int value;
    const char* expected;
  } cases[] = {
      {"%d", 42, "42"},
      {"%d", -42, "-42"},
      {"%i", -7, "-7"},
      {"%d", INT_MIN, "-2147483648"},
      {"%u", -1, "4294967295"},
      {"%u", -2, "4294967294"},
      {"%x", -1, "ffffffff"},
      {"%X", 0xABC, "ABC"},
      {"%x", 0, "0"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%05d", 42, "00042"},
      {"%05d", -42, "-0042"},
      {"%-05d|", 42, "42   |"},
      {"%08X", 0xBEEF, "0000BEEF"},
      {"%1d", 12345, "12345"},  // a width never truncates
      {"%#x", 255, "0xff"},
      {"%#X", 255, "0XFF"},
      {"%.3d", 7, "007"},
      {"%.0d", 0, "0"},
      {"%ld", -5, "-5"},
      {"%lu", -1, "4294967295"},
      {"%lx", static_cast<int>(0xDEADBEEF), "deadbeef"},
      {"%hd", 0x12345, "9029"},  // only the low 16 bits, as a short
      {"%hd", 0xFFFF, "-1"},
      {"%hu", -1, "65535"},
      {"%%%d%%", 5, "%5%"},
      {"id=%d;", 3, "id=3;"},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    OutputBuffer out;
    const int written = wsprintfA(out.bytes, cases[i].format, cases[i].value);
    EXPECT_STREQ(cases[i].expected, out.bytes) << "case " << i << ": " << cases[i].format;
    EXPECT_EQ(static_cast<int>(std::strlen(cases[i].expected)), written) << "case " << i;
  }
}

TEST(User32Wsprintf, StringConversions) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  } cases[] = {
      {"%s", "abc", "abc"},
      {"[%s]", "", "[]"},
      {"%5s", "ab", "   ab"},
      {"%-5s|", "ab", "ab   |"},
      {"%.2s", "abcdef", "ab"},
      {"%hs", "narrow", "narrow"},
      {"%s", nullptr, "(null)"},
      {"%s", "日本語", "日本語"},
      {"%s and %%s", "this", "this and %s"},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    OutputBuffer out;
    const int written = wsprintfA(out.bytes, cases[i].format, cases[i].value);
    EXPECT_STREQ(cases[i].expected, out.bytes) << "case " << i << ": " << cases[i].format;
    EXPECT_EQ(static_cast<int>(std::strlen(cases[i].expected)), written) << "case " << i;
  }
}

TEST(User32Wsprintf, WideStringsAreConvertedToTheAnsiCodePage) {
  OutputBuffer out;
  EXPECT_EQ(9, wsprintfA(out.bytes, "%ls|%S", u"日本", u"é"));
  EXPECT_STREQ("日本|é", out.bytes);
  EXPECT_EQ(6, wsprintfA(out.bytes, "%ls", static_cast<const WCHAR*>(nullptr)));
  EXPECT_STREQ("(null)", out.bytes);
}

TEST(User32Wsprintf, Characters) {
  OutputBuffer out;
  EXPECT_EQ(3, wsprintfA(out.bytes, "%c%c%c", 'a', 'b', 'c'));
  EXPECT_STREQ("abc", out.bytes);
  EXPECT_EQ(3, wsprintfA(out.bytes, "%3c", 'x'));
  EXPECT_STREQ("  x", out.bytes);
  EXPECT_EQ(2, wsprintfA(out.bytes, "%lc", u'é'));
  EXPECT_STREQ("é", out.bytes);
  EXPECT_EQ(2, wsprintfA(out.bytes, "<%c>", 0)) << "a zero character prints nothing";
  EXPECT_STREQ("<>", out.bytes);
}

TEST(User32Wsprintf, SeveralArguments) {
  OutputBuffer out;
  EXPECT_EQ(16, wsprintfA(out.bytes, "%s=%d (%#x) %c", "count", 10, 10, '!'));
  EXPECT_STREQ("count=10 (0xa) !", out.bytes);
}

TEST(User32Wsprintf, UnknownConversionIsCopied) {
  OutputBuffer out;
  EXPECT_EQ(3, wsprintfA(out.bytes, "%y %d", 7));
  EXPECT_STREQ("y 7", out.bytes) << "the unknown conversion consumes no argument";
}

TEST(User32Wsprintf, OutputStopsAt1024Characters) {
  const std::string long_text(2000, 'a');
  const std::string half(600, 'b');
  struct Case {
    const char* format;
    const char* argument;
  } cases[] = {
      {"%s", long_text.c_str()},
      {"%s%s", half.c_str()},  // two halves of 600
      {"%2000s", "x"},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    OutputBuffer out;
    const int written = wsprintfA(out.bytes, cases[i].format, cases[i].argument, cases[i].argument);
    EXPECT_EQ(1024, written) << "case " << i;
    EXPECT_EQ(1024u, std::strlen(out.bytes)) << "case " << i;
    EXPECT_EQ('G', out.bytes[1025]) << "case " << i << ": wrote past the terminator";
  }
  OutputBuffer exact;
  EXPECT_EQ(1024, wsprintfA(exact.bytes, "%s", std::string(1024, 'c').c_str()));
  EXPECT_EQ('c', exact.bytes[1023]);
  EXPECT_EQ('\0', exact.bytes[1024]);
}

TEST(User32Oem, CharToOemMapsToCodePage437) {
  struct Case {
    const char* ansi;
    const char* oem;
  } cases[] = {
      {"abc 123", "abc 123"},
      {"é", "\x82"},
      {"ü", "\x81"},
      {"Ç", "\x80"},
      {"naïve café", "na\x8Bve caf\x82"},
      {"½°±", "\xAB\xF8\xF1"},
      {"─│┌", "\xC4\xB3\xDA"},  // code page 437 has the single-line box characters
      {"€", "?"},
      {"日本", "??"},
      {"Ā", "?"},  // no best-fit guess: A with macron is not A
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    char buffer[32];
    std::memset(buffer, 'G', sizeof(buffer));
    EXPECT_TRUE(CharToOemA(cases[i].ansi, buffer)) << "case " << i;
    EXPECT_STREQ(cases[i].oem, buffer) << "case " << i;
  }
}

TEST(User32Oem, CharToOemInPlace) {
  char text[] = "Größe über 5 €";
  EXPECT_TRUE(CharToOemA(text, text));
  EXPECT_STREQ("Gr\x94\xE1" "e \x81" "ber 5 ?", text);
}

TEST(User32Oem, CharToOemBuffConvertsExactlyTheCountAndAddsNoTerminator) {
  char buffer[8];
  std::memset(buffer, 'G', sizeof(buffer));
  EXPECT_TRUE(CharToOemBuffA("abcdef", buffer, 3));
  EXPECT_EQ(0, std::memcmp("abcG", buffer, 4));

  std::memset(buffer, 'G', sizeof(buffer));
  EXPECT_TRUE(CharToOemBuffA("é!", buffer, 3));  // three UTF-8 bytes become two OEM bytes
  EXPECT_EQ(0, std::memcmp("\x82!G", buffer, 3));

  char text[] = "déjà";
  EXPECT_TRUE(CharToOemBuffA(text, text, static_cast<DWORD>(std::strlen(text))));
  EXPECT_EQ(0, std::memcmp("d\x82j\x85", text, 4));
}

TEST(User32Oem, CharToOemRejectsNull) {
  char buffer[4] = "";
  EXPECT_FALSE(CharToOemA(nullptr, buffer));
  EXPECT_FALSE(CharToOemA("a", nullptr));
  EXPECT_FALSE(CharToOemBuffA(nullptr, buffer, 1));
}

TEST(User32Oem, OemKeyScanUsKeyboard) {
  constexpr DWORD shift = 0x10000;
  struct Case {
    WORD oem_char;
    DWORD expected;
  } cases[] = {
      {'a', 0x1E},          {'A', shift | 0x1E}, {'z', 0x2C},          {'q', 0x10},
      {'1', 0x02},          {'0', 0x0B},         {'!', shift | 0x02},  {')', shift | 0x0B},
      {'-', 0x0C},          {'_', shift | 0x0C}, {'=', 0x0D},          {'+', shift | 0x0D},
      {'[', 0x1A},          {'}', shift | 0x1B}, {';', 0x27},          {':', shift | 0x27},
      {'\'', 0x28},         {'"', shift | 0x28}, {'`', 0x29},          {'~', shift | 0x29},
      {'\\', 0x2B},         {'|', shift | 0x2B}, {',', 0x33},          {'<', shift | 0x33},
      {'/', 0x35},          {'?', shift | 0x35}, {' ', 0x39},          {'\r', 0x1C},
      {'\t', 0x0F},         {'\b', 0x0E},        {0x1B, 0x01},
      {0x82, 0xFFFFFFFF},  // é has no key on a US keyboard
      {0xC4, 0xFFFFFFFF},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    EXPECT_EQ(cases[i].expected, OemKeyScan(cases[i].oem_char))
        << "case " << i << ": character 0x" << std::hex << cases[i].oem_char;
  }
}

}  // namespace

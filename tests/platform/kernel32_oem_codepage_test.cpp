// The OEM code page of the UI language: GetOEMCP, the CP_OEMCP conversions of the double-byte
// pages 932 and 936, and what CharToOem and OemKeyScan make of them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/machine_fixture.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::MachineConfig;
using ambrix::UiLanguage;
using ambrix::testing::run_program;

namespace {

void run_in(UiLanguage language, std::function<void()> body) {
  MachineConfig config;
  config.language = language;
  XpMachine machine(config);
  run_program(machine, std::move(body));
}

std::string to_oem(UINT code_page, const std::u16string& text) {
  char buffer[64];
  const int size = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), buffer,
                                       sizeof(buffer), nullptr, nullptr);
  return std::string(buffer, static_cast<size_t>(size));
}

std::u16string from_oem(UINT code_page, const std::string& bytes, DWORD flags = 0) {
  WCHAR buffer[64];
  const int size =
      MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), buffer, ARRAYSIZE(buffer));
  return std::u16string(buffer, static_cast<size_t>(size));
}

struct LanguageCase {
  UiLanguage language;
  UINT oem_code_page;
  const char* ansi;  // UTF-8
  const char* oem;
};

// 한 is in none of the three OEM code pages.
const LanguageCase language_cases[] = {
    {UiLanguage::en, 437, "Ab1 é한", "Ab1 \x82?"},
    {UiLanguage::ja, 932, "Ab1 日本語ｱﾟ한", "Ab1 \x93\xFA\x96\x7B\x8C\xEA\xB1\xDF?"},
    {UiLanguage::zh, 936, "Ab1 简体中文한", "Ab1 \xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4?"},
};

TEST(Kernel32OemCodePage, FollowsTheUiLanguage) {
  for (const LanguageCase& c : language_cases) {
    SCOPED_TRACE(::testing::Message() << "code page " << c.oem_code_page);
    run_in(c.language, [&c] {
      EXPECT_EQ(c.oem_code_page, GetOEMCP());
      EXPECT_EQ(65001u, GetACP());
      char buffer[32];
      std::memset(buffer, 'G', sizeof(buffer));
      EXPECT_TRUE(CharToOemA(c.ansi, buffer));
      EXPECT_STREQ(c.oem, buffer);
      // In place: no character takes more OEM bytes than UTF-8 bytes.
      std::strcpy(buffer, c.ansi);
      EXPECT_TRUE(CharToOemA(buffer, buffer));
      EXPECT_STREQ(c.oem, buffer);
    });
  }
}

TEST(Kernel32OemCodePage, DoubleByteCodesBothWays) {
  struct Case {
    UINT code_page;
    std::u16string text;
    std::string oem;
  } cases[] = {
      {932, u"\u3000、。・ー「」", "\x81\x40\x81\x41\x81\x42\x81\x45\x81\x5B\x81\x75\x81\x76"},
      {932, u"０９ＡＺａｚ", "\x82\x4F\x82\x58\x82\x60\x82\x79\x82\x81\x82\x9A"},
      {932, u"ぁん", "\x82\x9F\x82\xF1"},
      // Katakana step over trail byte 0x7F between ミ and ム.
      {932, u"ァミムヶ", "\x83\x40\x83\x7E\x83\x80\x83\x96"},
      {932, u"｡ﾟ", "\xA1\xDF"},  // the first and last half-width katakana
      {936, u"\u3000、。", "\xA1\xA1\xA1\xA2\xA1\xA3"},
      {936, u"０９ＡＺａｚ", "\xA3\xB0\xA3\xB9\xA3\xC1\xA3\xDA\xA3\xE1\xA3\xFA"},
      {936, u"ぁんァヶ", "\xA4\xA1\xA4\xF3\xA5\xA1\xA5\xF6"},
  };
  for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    EXPECT_EQ(cases[i].oem, to_oem(cases[i].code_page, cases[i].text));
    EXPECT_EQ(cases[i].text, from_oem(cases[i].code_page, cases[i].oem));
  }
}

TEST(Kernel32OemCodePage, MalformedDoubleByteInput) {
  struct Case {
    std::string oem;
    std::u16string lenient;
  } cases[] = {
      {"a\x93", u"a\uFFFD"},    // a lead byte cut off at the end
      {"\x93 a", u"\uFFFD a"},  // a space cannot be a trail byte
      {"\x80", u"\uFFFD"},      // neither a character nor a lead byte
  };
  run_in(UiLanguage::en, [&cases] {
    for (size_t i = 0; i < ARRAYSIZE(cases); ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << i);
      EXPECT_EQ(cases[i].lenient, from_oem(932, cases[i].oem));
      SetLastError(0xdeadbeef);
      EXPECT_EQ(0, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cases[i].oem.data(),
                                       static_cast<int>(cases[i].oem.size()), nullptr, 0));
      EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    }
  });
}

TEST(Kernel32OemCodePage, DoubleByteCodesCountTwoBytes) {
  run_in(UiLanguage::en, [] {
    const WCHAR text[] = u"日a";
    EXPECT_EQ(4, WideCharToMultiByte(932, 0, text, -1, nullptr, 0, nullptr, nullptr));
    char buffer[3];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, WideCharToMultiByte(932, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // A character the page lacks becomes one default byte, whatever the page.
    BOOL used_default = FALSE;
    EXPECT_EQ(1, WideCharToMultiByte(936, 0, u"한", 1, buffer, sizeof(buffer), "*", &used_default));
    EXPECT_EQ('*', buffer[0]);
    EXPECT_TRUE(used_default);
  });
}

// A Japanese password as a program hands it to the firmware: each OEM byte, read as a signed
// byte and widened, goes to OemKeyScan; the US keyboard has no key for any byte from 0x80 up.
TEST(Kernel32OemCodePage, OemKeyScanOfJapaneseOemText) {
  run_in(UiLanguage::ja, [] {
    char oem[16] = {};
    ASSERT_TRUE(CharToOemA("aB1ｱ日", oem));
    ASSERT_STREQ("aB1\xB1\x93\xFA", oem);
    const DWORD expected[] = {0x1E, 0x10030, 0x02, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (size_t i = 0; i < ARRAYSIZE(expected); ++i) {
      const WORD widened = static_cast<WORD>(static_cast<signed char>(oem[i]));
      EXPECT_EQ(expected[i], OemKeyScan(widened)) << "byte " << i;
    }
  });
}

}  // namespace

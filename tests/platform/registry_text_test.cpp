// Registry values as the trace and the runner spell them, and when the runner takes two values
// for the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "machine/registry_text.h"

namespace {

using ambrix::RegistryValue;
using ambrix::RegistryValueSpelling;
using namespace std::string_literals;

// Takes a std::string because its length counts embedded NULs; the literals below that contain one
// need the s suffix, or they would end at the first NUL.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(RegistryText, EachTypeInBothSpellings) {
  // The two spellings differ on purpose. The trace ends a string at its first NUL and leaves
  // quotes and line breaks as they are; the runner drops the final NUL, keeps an inner one and
  // escapes both. A dword that is not four bytes long is spelled in hex: {1, 0} is "dword 0100" in
  // the trace, and binary with its type number for the runner.
  const struct {
    const char* name;
    DWORD type;
    std::vector<uint8_t> data;
    std::string trace;
    std::string runner;
  } cases[] = {
      {"a dword", REG_DWORD, {0x2A, 0, 0, 0}, "dword 42", "dword 42"},
      {"a short dword", REG_DWORD, {1, 0}, "dword 0100", "binary 0100 (type 4)"},
      {"a string", REG_SZ, bytes("C:\\x\0"s), "sz \"C:\\x\"", "sz \"C:\\x\""},
      {"a string without its NUL", REG_SZ, bytes("abc"), "sz \"abc\"", "sz \"abc\""},
      {"a string with a quote and a line break", REG_SZ, bytes("a\"b\nc\0"s), "sz \"a\"b\nc\"", "sz \"a\\\"b\\nc\""},
      {"a string past its first NUL", REG_SZ, bytes("a\0b\0"s), "sz \"a\"", "sz \"a\0b\""s},
      {"an expandable string", REG_EXPAND_SZ, bytes("%x%\0"s), "expand_sz \"%x%\"", "expand-sz \"%x%\""},
      {"a list", REG_MULTI_SZ, bytes("a\0bc\0\0"s), "multi_sz \"a\" \"bc\"", "multi-sz \"a\0bc\""s},
      {"an empty list", REG_MULTI_SZ, {0}, "multi_sz ", "multi-sz \"\""},
      {"binary", REG_BINARY, {0x0A, 0xFF}, "binary 0aff", "binary 0aff (type 3)"},
      {"none", REG_NONE, {}, "none ", "binary  (type 0)"},
      {"another type", 11, {1, 2}, "type11 0102", "binary 0102 (type 11)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.trace, ambrix::registry_value_text(c.type, c.data, RegistryValueSpelling::trace)) << c.name;
    EXPECT_EQ(c.runner, ambrix::registry_value_text(c.type, c.data, RegistryValueSpelling::runner)) << c.name;
  }
}

// One byte over the limit: the trace spells 64 of the 65 bytes and adds "...", while the runner
// spells all 65, so that no difference in the data can be hidden.
TEST(RegistryText, TheTraceShowsSixtyFourBytesOfHex) {
  const std::vector<uint8_t> data(65, 0xAB);
  std::string shown;
  for (int i = 0; i < 64; ++i) shown += "ab";
  EXPECT_EQ("binary " + shown + "...", ambrix::registry_value_text(REG_BINARY, data, RegistryValueSpelling::trace));
  EXPECT_EQ("binary " + shown + "ab (type 3)",
            ambrix::registry_value_text(REG_BINARY, data, RegistryValueSpelling::runner));
}

// The one difference forgiven is a string's final NUL. Binary data gets no such allowance, so {1,
// 0} and {1} differ, and equal bytes under two types differ too.
TEST(RegistryText, SameValueIsTheSameTypeAndBytes) {
  const struct {
    const char* name;
    RegistryValue a, b;
    bool same;
  } cases[] = {
      {"a string with and without its NUL", {"", REG_SZ, bytes(std::string("x\0", 2))}, {"", REG_SZ, bytes("x")}, true},
      {"a string and an expandable one", {"", REG_SZ, bytes("x")}, {"", REG_EXPAND_SZ, bytes("x")}, false},
      {"a line break and a backslash and n", {"", REG_SZ, bytes("a\nb")}, {"", REG_SZ, bytes("a\\nb")}, false},
      {"a dword and its bytes as binary", {"", REG_DWORD, {1, 0, 0, 0}}, {"", REG_BINARY, {1, 0, 0, 0}}, false},
      {"binary with a final zero", {"", REG_BINARY, {1, 0}}, {"", REG_BINARY, {1}}, false},
      {"equal dwords", {"", REG_DWORD, {7, 0, 0, 0}}, {"", REG_DWORD, {7, 0, 0, 0}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.same, ambrix::same_registry_value(c.a, c.b)) << c.name;
}

}  // namespace

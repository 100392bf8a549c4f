// The text module: UTF-8 read under each policy for broken sequences, UTF-16 with lone surrogates
// replaced or kept, the strict reader, and cuts into a bounded buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "utf.h"

namespace {

using ambrix::text::BrokenUtf8;
using ambrix::text::LoneSurrogates;
using ambrix::text::Utf8Policy;

// U+FFFD, the replacement character. Each R in an expected string stands for one replacement, so
// the number of Rs in a row shows how a policy splits a broken sequence.
constexpr char16_t R = 0xFFFD;

// Spells units as four hex digits and a space each, so a failed comparison shows NULs and
// surrogates that would not print. One unit takes five characters and the terminator, which the
// eight-byte buffer holds.
std::string hex(std::u16string_view units) {
  std::string out;
  char buffer[8];
  for (const char16_t unit : units) {
    snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

// Every row goes through three policies, the validity check and the strict reader, so one table
// pins how they agree and differ.
TEST(TextUtf, Utf8ReadsUnderEachPolicy) {
  const Utf8Policy subpart{BrokenUtf8::replace_subpart, LoneSurrogates::replace};
  const Utf8Policy each_byte{BrokenUtf8::replace_each_byte, LoneSurrogates::replace};
  const Utf8Policy keep{BrokenUtf8::replace_subpart, LoneSurrogates::keep};
  const struct {
    const char* name;
    // A string with its own length, because the first row holds a NUL at which a bare literal
    // would end. Rows that split a literal before "b" do so because b is a hex digit and would
    // join the escape.
    std::string bytes;
    std::u16string by_subpart;    // also what `keep` gives, unless `kept` says otherwise
    // The two policies part where a sequence starts well and then breaks off: "a\xE2\x82" gives
    // one R for the two cut bytes by subpart, but two Rs byte by byte.
    std::u16string by_each_byte;  // empty: the same as by_subpart
    // ED A0 80 carries the bits of 0xD800, so keeping yields that unit where replacing yields
    // three Rs.
    std::u16string kept;          // empty: the same as by_subpart
    bool valid;
  } cases[] = {
      {"ASCII with a NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), {}, {}, true},
      {"two bytes", "\xC3\xA9", u"\u00E9", {}, {}, true},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC", {}, {}, true},
      {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, {}, {}, true},
      {"the last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, {}, {}, true},
      {"the first three-byte form", "\xE0\xA0\x80", u"\u0800", {}, {}, true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, {}, {}, false},
      {"overlong NUL", "\xC0\x80", {R, R}, {}, {}, false},
      {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}, {}, {}, false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}, {}, {}, false},
      {"a surrogate's form", "\xED\xA0\x80", {R, R, R}, {}, {0xD800}, false},
      {"a pair's forms", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}, {}, {0xD83D, 0xDE00}, false},
      {"cut at the end", "a\xE2\x82", {u'a', R}, {u'a', R, R}, {}, false},
      {"cut before ASCII", "\xF0\x9F\x98" "b", {R, u'b'}, {R, R, R, u'b'}, {}, false},
      {"a stray continuation byte", "a\x80z", {u'a', R, u'z'}, {}, {}, false},
      {"bytes that start nothing", "\xF5\xFF\xC1", {R, R, R}, {}, {}, false},
  };
  for (const auto& c : cases) {
    // An empty column means "as by_subpart", so a row cannot state that a policy yields nothing.
    const std::u16string each = c.by_each_byte.empty() ? c.by_subpart : c.by_each_byte;
    const std::u16string kept = c.kept.empty() ? c.by_subpart : c.kept;
    EXPECT_EQ(hex(c.by_subpart), hex(ambrix::text::utf8_to_utf16(c.bytes, subpart))) << c.name;
    EXPECT_EQ(hex(each), hex(ambrix::text::utf8_to_utf16(c.bytes, each_byte))) << c.name;
    EXPECT_EQ(hex(kept), hex(ambrix::text::utf8_to_utf16(c.bytes, keep))) << c.name;
    EXPECT_EQ(c.valid, ambrix::text::is_valid_utf8(c.bytes)) << c.name;
    const auto strict = ambrix::text::utf8_to_utf16_strict(c.bytes);
    ASSERT_EQ(c.valid, strict.has_value()) << c.name;
    if (strict) {
      EXPECT_EQ(hex(c.by_subpart), hex(*strict)) << c.name;
      // The round trip is asked of valid input alone: replaced bytes cannot be recovered from
      // U+FFFD.
      EXPECT_EQ(c.bytes, ambrix::text::utf16_to_utf8(*strict)) << c.name << ": back again";
    }
  }
}

TEST(TextUtf, Utf16WithLoneSurrogatesReplacedOrKept) {
  const struct {
    const char* name;
    std::u16string units;
    std::string replaced;
    std::string kept;  // empty: the same as replaced
  } cases[] = {
      {"a pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", {}},
      {"a high surrogate at the end", {u'a', 0xD800}, "a\xEF\xBF\xBD", "a\xED\xA0\x80"},
      {"a low surrogate alone", {0xDC00, u'b'}, "\xEF\xBF\xBD" "b", "\xED\xB0\x80" "b"},
      {"a pair the wrong way round", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB8\x80\xED\xA0\xBD"},
      {"two high surrogates, then a low one", {0xD800, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80",
       "\xED\xA0\x80\xF0\x9F\x98\x80"},
      {"the last units below the surrogates and above them", {0xD7FF, 0xE000, 0xFFFF},
       "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", {}},
  };
  for (const auto& c : cases) {
    // Falls back to the replaced form for rows whose units all pair up or lie outside the
    // surrogate range, where both policies write the same bytes.
    const std::string kept = c.kept.empty() ? c.replaced : c.kept;
    EXPECT_EQ(c.replaced, ambrix::text::utf16_to_utf8(c.units)) << c.name;
    EXPECT_EQ(kept, ambrix::text::utf16_to_utf8(c.units, LoneSurrogates::keep)) << c.name;
    // What is kept comes back as the very units it was made of.
    EXPECT_EQ(hex(c.units), hex(ambrix::text::utf8_to_utf16(kept, {BrokenUtf8::replace_subpart, LoneSurrogates::keep})))
        << c.name;
  }
  // A null pointer reads as empty text. The cast gives the null a character type, which a bare
  // nullptr lacks.
  EXPECT_EQ("", ambrix::text::utf16_to_utf8(static_cast<const char16_t*>(nullptr)));
}

// The result is the longest prefix of whole characters within the limit. Two four-byte characters
// cut at 7 leave 4, since the second would need 8.
TEST(TextUtf, CutsIntoABoundedBufferNeverSplitACharacter) {
  const struct {
    std::string text;
    size_t max_bytes;
    size_t length;
  } cases[] = {
      {"abc", 3, 3},
      {"abc", 10, 3},
      {"abc", 2, 2},
      {"abc", 0, 0},
      {"a\xC3\xA9", 2, 1},             // é does not fit
      {"a\xC3\xA9", 3, 3},
      {"\xE2\x82\xAC" "b", 2, 0},      // nothing of € fits
      {"\xE2\x82\xAC" "b", 3, 3},
      {"\xF0\x9F\x98\x80x", 3, 0},
      {"\xF0\x9F\x98\x80x", 4, 4},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.length, ambrix::text::utf8_prefix_length(c.text, c.max_bytes)) << c.text << " in " << c.max_bytes;
  }
}

// The text is 1 + 2 + 3 + 4 = 10 bytes for four characters. The last one lies above U+FFFF and
// takes two units, hence five units; the computed length must equal the size of a real conversion.
TEST(TextUtf, CountsCharactersAndUnits) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, é, €, a pair
  EXPECT_EQ(4u, ambrix::text::utf8_character_count(text));
  EXPECT_EQ(5u, ambrix::text::utf16_length(text));
  EXPECT_EQ(5u, ambrix::text::utf8_to_utf16(text).size());
}

}  // namespace

// UTF-8 and UTF-16, the machine's two forms of text: its ANSI code page is UTF-8, while the W
// functions, resource templates and the files Windows writes hold UTF-16. Every library, the
// resource compiler and the runner convert here, so that they agree on what a broken sequence
// becomes. This module depends on nothing but the standard library, so that the resource
// compiler links it without the rest of the machine.
//
// Well-formed UTF-8 is the shortest form of a scalar value: no overlong forms, no surrogates,
// nothing past U+10FFFF. What an ill-formed sequence becomes is the caller's choice (`Utf8Policy`):
// one U+FFFD for each maximal ill-formed subpart, as MultiByteToWideChar reads it, or one for each
// byte, as the export formats do; a strict reader fails instead. A lone surrogate in UTF-16 becomes
// U+FFFD, or is kept in its three-byte form where a caller must give back the very units it took.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ambrix::text {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// A byte that continues a multi-byte sequence; every other byte starts a character.
constexpr bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

enum class BrokenUtf8 {
  replace_subpart,    // one U+FFFD for the longest prefix of a sequence that could have been valid
  replace_each_byte,  // one U+FFFD for every byte of an ill-formed sequence
};

enum class LoneSurrogates {
  replace,  // a surrogate without its partner reads and writes as U+FFFD
  keep,     // it is written in its three-byte form, and that form reads back as the surrogate
};

struct Utf8Policy {
  BrokenUtf8 broken = BrokenUtf8::replace_subpart;
  LoneSurrogates surrogates = LoneSurrogates::replace;
};

// One character read from a string.
struct Decoded {
  char32_t code_point = kReplacementCharacter;  // what the policy makes of it
  size_t length = 1;                            // bytes or units read, never 0
  bool valid = false;                           // false for an ill-formed sequence or a lone surrogate
};

// The character at `text[at]`; `at` must lie inside `text`.
Decoded decode_utf8(std::string_view text, size_t at, Utf8Policy policy = {});
Decoded decode_utf16(std::u16string_view text, size_t at, LoneSurrogates surrogates = LoneSurrogates::replace);

// Encoders take any value up to U+10FFFF, surrogates included.
void append_utf8(std::string& out, char32_t code_point);

template <class PutUnit>
void encode_utf16(char32_t code_point, PutUnit&& put_unit) {
  if (code_point < 0x10000) {
    put_unit(static_cast<char16_t>(code_point));
    return;
  }
  code_point -= 0x10000;
  put_unit(static_cast<char16_t>(0xD800 + (code_point >> 10)));
  put_unit(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

void append_utf16(std::u16string& out, char32_t code_point);

std::string utf16_to_utf8(std::u16string_view text, LoneSurrogates surrogates = LoneSurrogates::replace);
// A null-terminated string; null reads as empty.
std::string utf16_to_utf8(const char16_t* text, LoneSurrogates surrogates = LoneSurrogates::replace);
std::u16string utf8_to_utf16(std::string_view text, Utf8Policy policy = {});
// Nothing when `text` holds an ill-formed sequence.
std::optional<std::u16string> utf8_to_utf16_strict(std::string_view text);
std::u32string utf8_to_code_points(std::string_view text, Utf8Policy policy = {});

bool is_valid_utf8(std::string_view text);
// The characters of UTF-8 `text`: the bytes that start one.
size_t utf8_character_count(std::string_view text);
// The UTF-16 units that well-formed UTF-8 `text` becomes.
size_t utf16_length(std::string_view text);
// The longest prefix of `text` of at most `max_bytes` that does not end inside a character, for
// a copy into a bounded buffer.
size_t utf8_prefix_length(std::string_view text, size_t max_bytes);

}  // namespace ambrix::text

/*
 * Converts between UTF-8, UTF-16 and code points by decoding one character at a time and encoding
 * it again in the other form. The two decoders report a value, how far to move on and whether the
 * input was well formed; the loops advance by that length, so broken input is stepped over and
 * cannot stall them. A strict caller instead gives up at the first character marked invalid.
 * Counting characters and cutting a prefix skip decoding and look at the top bits of the bytes. No
 * state is kept between calls.
 */
#include "utf.h"

namespace ambrix::text {

namespace {

// The shape of a well-formed sequence that starts with `lead`: its length and the range its second
// byte must fall in, which rules out overlong forms, surrogates and values past U+10FFFF.
struct SequenceShape {
  size_t length = 0;  // 0: `lead` cannot start a sequence
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
};

// 0xC0 and 0xC1 could only start overlong forms of ASCII and 0xF5 upwards passes U+10FFFF, so
// these, like stray continuation bytes, get length 0. The test for 0xED must come before the range
// 0xE1..0xEF, which contains it.
SequenceShape shape_of(unsigned char lead, LoneSurrogates surrogates) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // 0xED 0xA0..0xBF are the surrogates' forms.
  if (lead == 0xED) return {3, 0x80, static_cast<unsigned char>(surrogates == LoneSurrogates::keep ? 0xBF : 0x9F)};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// `subpart_length` counts the lead and the continuation bytes accepted so far, not the byte that
// failed, which is then read afresh. E2 82 41 fails at its third byte: replace_subpart skips 2 and
// gives one U+FFFD before "A", replace_each_byte skips 1 and gives two.
Decoded ill_formed(size_t subpart_length, BrokenUtf8 broken) {
  return {kReplacementCharacter, broken == BrokenUtf8::replace_subpart ? subpart_length : 1, false};
}

// Hands each character of `text` to `put`, as `policy` reads it; false at the first ill-formed
// sequence when `strict`, which then stops the reading.
template <class Put>
bool read_utf8(std::string_view text, Utf8Policy policy, bool strict, Put&& put) {
  for (size_t at = 0; at < text.size();) {
    const Decoded decoded = decode_utf8(text, at, policy);
    // `put` has already received the characters before the bad one, so a strict caller must drop
    // its partial output.
    if (strict && !decoded.valid) return false;
    put(decoded.code_point);
    at += decoded.length;
  }
  return true;
}

}  // namespace

Decoded decode_utf8(std::string_view text, size_t at, Utf8Policy policy) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  const SequenceShape shape = shape_of(lead, policy.surrogates);
  if (shape.length == 0) return ill_formed(1, policy.broken);
  // Keeps the payload bits of the lead. E2 82 AC has length 3, so the mask is 0x0F and the value
  // grows from 0x2 to 0x82 to 0x20AC.
  char32_t value = lead & (0xFF >> (shape.length + 1));
  for (size_t i = 1; i < shape.length; ++i) {
    if (at + i >= text.size()) return ill_formed(i, policy.broken);
    const auto byte = static_cast<unsigned char>(text[at + i]);
    const bool in_range =
        i == 1 ? byte >= shape.second_min && byte <= shape.second_max : is_continuation_byte(text[at + i]);
    if (!in_range) return ill_formed(i, policy.broken);
    value = (value << 6) | (byte & 0x3F);
  }
  // A surrogate gets this far only under LoneSurrogates::keep; it returns its own value but still
  // counts as invalid.
  return {value, shape.length, !is_surrogate(value)};
}

Decoded decode_utf16(std::u16string_view text, size_t at, LoneSurrogates surrogates) {
  const char16_t unit = text[at];
  // D83D DE00 gives U+1F600 and length 2. A high surrogate without a low one after it takes one
  // unit, so the next unit is read on its own.
  if (is_high_surrogate(unit) && at + 1 < text.size() && is_low_surrogate(text[at + 1]))
    return {combine_surrogates(unit, text[at + 1]), 2, true};
  if (!is_surrogate(unit)) return {unit, 1, true};
  return {surrogates == LoneSurrogates::keep ? char32_t(unit) : kReplacementCharacter, 1, false};
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t code_point) {
  encode_utf16(code_point, [&out](char16_t unit) { out += unit; });
}

std::string utf16_to_utf8(std::u16string_view text, LoneSurrogates surrogates) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Decoded decoded = decode_utf16(text, at, surrogates);
    append_utf8(out, decoded.code_point);
    at += decoded.length;
  }
  return out;
}

std::string utf16_to_utf8(const char16_t* text, LoneSurrogates surrogates) {
  return text ? utf16_to_utf8(std::u16string_view(text), surrogates) : std::string();
}

std::u16string utf8_to_utf16(std::string_view text, Utf8Policy policy) {
  std::u16string out;
  // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes, and a
  // broken one yields a single unit.
  out.reserve(text.size());
  read_utf8(text, policy, false, [&out](char32_t code_point) { append_utf16(out, code_point); });
  return out;
}

std::optional<std::u16string> utf8_to_utf16_strict(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  if (!read_utf8(text, {}, true, [&out](char32_t code_point) { append_utf16(out, code_point); })) return std::nullopt;
  return out;
}

std::u32string utf8_to_code_points(std::string_view text, Utf8Policy policy) {
  std::u32string out;
  out.reserve(text.size());
  read_utf8(text, policy, false, [&out](char32_t code_point) { out += code_point; });
  return out;
}

bool is_valid_utf8(std::string_view text) {
  return read_utf8(text, {}, true, [](char32_t) {});
}

size_t utf8_character_count(std::string_view text) {
  size_t count = 0;
  for (const char byte : text)
    if (!is_continuation_byte(byte)) ++count;
  return count;
}

// Reads with the default policy, so the result equals the size of utf8_to_utf16(text) even for
// ill-formed input.
size_t utf16_length(std::string_view text) {
  size_t units = 0;
  read_utf8(text, {}, false, [&units](char32_t code_point) { units += code_point >= 0x10000 ? 2 : 1; });
  return units;
}

size_t utf8_prefix_length(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // `text[length]` is the first byte left out, and it exists because the text is longer than
  // `max_bytes`. For 61 E2 82 AC and a limit of 3, the length falls from 3 to 1, where the lead
  // byte E2 is the one cut off.
  size_t length = max_bytes;
  while (length > 0 && is_continuation_byte(text[length])) --length;
  return length;
}

}  // namespace ambrix::text

// Text conversions the exports share: the machine's UTF-8 strings read as code points, and
// written as UTF-16LE where a Windows format wants it. Strict UTF-8: overlong forms, surrogates
// and code points past U+10FFFF are not UTF-8, and each of their bytes reads as U+FFFD.
#include "sim_export.h"

namespace ambrix::sim {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the valid sequence at `at`, with its code point; 0 when the bytes there are not
// UTF-8.
size_t decode_one(std::string_view text, size_t at, char32_t* code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  char32_t value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void put_unit(std::string& out, char16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

}  // namespace

size_t export_utf8_sequence(std::string_view text, size_t at) {
  char32_t code = 0;
  return decode_one(text, at, &code);
}

std::u32string export_code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    const size_t length = decode_one(utf8, at, &code);
    out += length ? code : kReplacement;
    at += length ? length : 1;
  }
  return out;
}

std::string export_utf16le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (const char32_t code : export_code_points(utf8)) {
    if (code < 0x10000) {
      put_unit(out, static_cast<char16_t>(code));
    } else {
      put_unit(out, static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      put_unit(out, static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

}  // namespace ambrix::sim

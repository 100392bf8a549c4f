// Text conversions the exports share: the machine's UTF-8 strings written as UTF-16LE where a
// Windows format wants it. Strict UTF-8: overlong forms, surrogates and code points past U+10FFFF
// are not UTF-8, and each of their bytes reads as U+FFFD.
#include "sim_export.h"

#include "utf.h"

namespace ambrix::sim {

namespace {

constexpr text::Utf8Policy kEachBadByte{text::BrokenUtf8::replace_each_byte, text::LoneSurrogates::replace};

}  // namespace

size_t export_utf8_sequence(std::string_view utf8, size_t at) {
  const text::Decoded decoded = text::decode_utf8(utf8, at, kEachBadByte);
  return decoded.valid ? decoded.length : 0;
}

std::string export_utf16le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (const char16_t unit : text::utf8_to_utf16(utf8, kEachBadByte)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

}  // namespace ambrix::sim

// user32's wsprintfA: the small formatter of the Windows API, not the C library's printf.
//
// It knows %c %C %d %i %u %x %X %s %S and %%, the flags '-', '#' and '0', a width, a precision
// and the size prefixes h and l; it has no floating point. A character that means nothing after
// '%' is copied as it stands. Output stops at 1024 characters, after which the NUL is written,
// so the caller's buffer needs 1025 bytes at most; the result is the number of characters stored.
#include <windows.h>

#include <cstdarg>
#include <string>
#include <string_view>

#include "utf.h"

namespace {

constexpr size_t max_output_chars = 1024;

// The caller's buffer, filled up to wsprintf's limit and silently dropping the rest.
class BoundedOutput {
 public:
  explicit BoundedOutput(char* out) : out_(out) {}

  void put(char c) {
    if (length_ < max_output_chars) out_[length_++] = c;
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  void repeat(char c, size_t count) {
    for (size_t i = 0; i < count && length_ < max_output_chars; ++i) put(c);
  }
  int finish() {
    out_[length_] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* out_;
  size_t length_ = 0;
};

enum class ArgSize { plain, short_arg, long_arg };

struct FormatSpec {
  bool left_align = false;
  bool hex_prefix = false;
  bool zero_pad = false;
  size_t width = 0;
  bool has_precision = false;
  size_t precision = 0;
  ArgSize size = ArgSize::plain;
  char type = '\0';
};

// Widths beyond the output limit cannot change the result, so they are capped while parsing.
size_t parse_count(const char*& at) {
  size_t value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + static_cast<size_t>(*at - '0');
    if (value > max_output_chars) value = max_output_chars;
  }
  return value;
}

void parse_flags(const char*& at, FormatSpec& spec) {
  for (;; ++at) {
    if (*at == '-') {
      spec.left_align = true;
    } else if (*at == '#') {
      spec.hex_prefix = true;
    } else if (*at == '0') {
      spec.zero_pad = true;
    } else {
      return;
    }
  }
}

// Reads a specification that starts just after '%'; returns where the format goes on.
const char* parse_spec(const char* at, FormatSpec& spec) {
  parse_flags(at, spec);
  spec.width = parse_count(at);
  if (*at == '.') {
    ++at;
    spec.has_precision = true;
    spec.precision = parse_count(at);
  }
  if (*at == 'l') {
    spec.size = ArgSize::long_arg;
    ++at;
  } else if (*at == 'h') {
    spec.size = ArgSize::short_arg;
    ++at;
  }
  spec.type = *at;
  return *at ? at + 1 : at;
}

// Writes `prefix` (a sign or "0x") and `body` padded to the field width.
void emit_field(BoundedOutput& out, const FormatSpec& spec, std::string_view prefix, std::string_view body) {
  const size_t length = prefix.size() + body.size();
  const size_t padding = spec.width > length ? spec.width - length : 0;
  if (spec.left_align) {
    out.put(prefix);
    out.put(body);
    out.repeat(' ', padding);
  } else if (spec.zero_pad) {
    out.put(prefix);
    out.repeat('0', padding);
    out.put(body);
  } else {
    out.repeat(' ', padding);
    out.put(prefix);
    out.put(body);
  }
}

std::string digits_of(uint32_t value, unsigned base, bool upper, size_t min_digits) {
  const char* digit_chars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), digit_chars[value % base]);
    value /= base;
  } while (value != 0);
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  return digits;
}

// A precision of zero, or none, means at least one digit.
size_t min_digits(const FormatSpec& spec) { return spec.precision == 0 ? 1 : spec.precision; }

void format_signed(BoundedOutput& out, const FormatSpec& spec, va_list* args) {
  int32_t value = va_arg(*args, int32_t);
  if (spec.size == ArgSize::short_arg) value = static_cast<int16_t>(value);
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  emit_field(out, spec, value < 0 ? "-" : "", digits_of(magnitude, 10, false, min_digits(spec)));
}

void format_unsigned(BoundedOutput& out, const FormatSpec& spec, va_list* args) {
  uint32_t value = va_arg(*args, uint32_t);
  if (spec.size == ArgSize::short_arg) value = static_cast<uint16_t>(value);
  const bool hex = spec.type == 'x' || spec.type == 'X';
  const bool upper = spec.type == 'X';
  const std::string_view prefix = hex && spec.hex_prefix ? (upper ? "0X" : "0x") : "";
  emit_field(out, spec, prefix, digits_of(value, hex ? 16 : 10, upper, min_digits(spec)));
}

size_t bounded_wide_length(const WCHAR* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

size_t bounded_length(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// %s takes a narrow string, %S (or %ls) a wide one; a NULL pointer prints "(null)".
void format_string(BoundedOutput& out, const FormatSpec& spec, bool wide, va_list* args) {
  const size_t limit = spec.has_precision ? spec.precision : SIZE_MAX;
  const void* pointer = va_arg(*args, const void*);
  if (!pointer) {
    const char* null_text = "(null)";
    emit_field(out, spec, "", std::string_view(null_text, bounded_length(null_text, limit)));
  } else if (wide) {
    const auto* text = static_cast<const WCHAR*>(pointer);
    const std::u16string_view shown(text, bounded_wide_length(text, limit));
    emit_field(out, spec, "", ambrix::text::utf16_to_utf8(shown));
  } else {
    const auto* text = static_cast<const char*>(pointer);
    emit_field(out, spec, "", std::string_view(text, bounded_length(text, limit)));
  }
}

// A zero character prints nothing at all.
void format_char(BoundedOutput& out, const FormatSpec& spec, bool wide, va_list* args) {
  const int value = va_arg(*args, int);
  if (wide) {
    const WCHAR c = static_cast<WCHAR>(value);
    if (c != 0) emit_field(out, spec, "", ambrix::text::utf16_to_utf8(std::u16string_view(&c, 1)));
  } else {
    const char c = static_cast<char>(value);
    if (c != '\0') emit_field(out, spec, "", std::string_view(&c, 1));
  }
}

void format_one(BoundedOutput& out, const FormatSpec& spec, va_list* args) {
  const bool long_form = spec.size == ArgSize::long_arg;
  const bool short_form = spec.size == ArgSize::short_arg;
  switch (spec.type) {
    case 'd':
    case 'i':
      return format_signed(out, spec, args);
    case 'u':
    case 'x':
    case 'X':
      return format_unsigned(out, spec, args);
    case 's':
      return format_string(out, spec, long_form, args);
    case 'S':
      return format_string(out, spec, !short_form, args);
    case 'c':
      return format_char(out, spec, long_form, args);
    case 'C':
      return format_char(out, spec, !short_form, args);
    case '\0':
      return;
    default:
      return out.put(spec.type);
  }
}

int format_into(char* buffer, const char* format, va_list* args) {
  BoundedOutput out(buffer);
  const char* at = format;
  while (*at) {
    if (*at != '%') {
      out.put(*at++);
      continue;
    }
    FormatSpec spec;
    at = parse_spec(at + 1, spec);
    format_one(out, spec, args);
  }
  return out.finish();
}

}  // namespace

extern "C" {

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  if (!lpOut || !lpFmt) return 0;
  va_list args;
  va_start(args, lpFmt);
  const int written = format_into(lpOut, lpFmt, &args);
  va_end(args);
  return written;
}

}  // extern "C"

// kernel32 national-language support: code-page conversion and the locale getters.
//
// This machine's ANSI code page is UTF-8 (CP_ACP, CP_THREAD_ACP and CP_UTF8 all mean UTF-8), so
// the suite's resource strings in Japanese and Chinese survive the A functions. The OEM code page
// follows the UI language as on a notebook sold with it: 437 for English, 932 for Japanese and
// 936 for Simplified Chinese. Code page 437 is complete; 932 and 936 know ASCII, the half-width
// katakana (932) and a small table of double-byte characters (kana, full-width letters and
// digits, ideographic punctuation, the languages' own names), and read any other double-byte code
// as U+FFFD. Conversions follow the Windows contract: a count of -1 includes the terminating NUL,
// an output size of 0 asks for the size needed, a buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "machine/api.h"
#include "utf.h"

namespace {

enum class Charset { utf8, oem437, oem932, oem936, unsupported };

constexpr char16_t replacement_char = ambrix::text::kReplacementCharacter;

// Code page 437 from 0x80 up; the lower half is ASCII.
constexpr char16_t oem437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// A run of double-byte characters: `count` consecutive code points from `first` take consecutive
// codes from `code` (lead byte high, trail byte low). No run crosses a gap in the trail bytes.
struct DoubleByteRun {
  char16_t first;
  uint16_t count;
  uint16_t code;
};

// Code page 932: ideographic space and punctuation, full-width digits and Latin letters, the
// hiragana and katakana rows (katakana split where trail byte 0x7F is skipped), and the kanji of
// "Japanese".
constexpr DoubleByteRun oem932_runs[] = {
    {0x3000, 3, 0x8140},   // 　、。
    {0x30FB, 1, 0x8145},   // ・
    {0x30FC, 1, 0x815B},   // ー
    {0x300C, 2, 0x8175},   // 「」
    {0xFF10, 10, 0x824F},  // ０..９
    {0xFF21, 26, 0x8260},  // Ａ..Ｚ
    {0xFF41, 26, 0x8281},  // ａ..ｚ
    {0x3041, 83, 0x829F},  // ぁ..ん
    {0x30A1, 63, 0x8340},  // ァ..ミ
    {0x30E0, 23, 0x8380},  // ム..ヶ
    {0x65E5, 1, 0x93FA},   // 日
    {0x672C, 1, 0x967B},   // 本
    {0x8A9E, 1, 0x8CEA},   // 語
};

// Code page 936: the same groups in their GB rows, and the hanzi of "Simplified Chinese".
constexpr DoubleByteRun oem936_runs[] = {
    {0x3000, 3, 0xA1A1},   // 　、。
    {0xFF10, 10, 0xA3B0},  // ０..９
    {0xFF21, 26, 0xA3C1},  // Ａ..Ｚ
    {0xFF41, 26, 0xA3E1},  // ａ..ｚ
    {0x3041, 83, 0xA4A1},  // ぁ..ん
    {0x30A1, 86, 0xA5A1},  // ァ..ヶ
    {0x7B80, 1, 0xBCF2},   // 简
    {0x4F53, 1, 0xCCE5},   // 体
    {0x4E2D, 1, 0xD6D0},   // 中
    {0x6587, 1, 0xCEC4},   // 文
};

// Code page 932's half-width katakana: single bytes 0xA1..0xDF are U+FF61..U+FF9F.
constexpr unsigned char halfwidth_first = 0xA1;
constexpr unsigned char halfwidth_last = 0xDF;
constexpr char16_t halfwidth_base = 0xFF61;

LANGID machine_language() {
  if (!ambrix::current_thread()) return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  switch (ambrix::current_machine().config().language) {
    case ambrix::UiLanguage::ja:
      return MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    case ambrix::UiLanguage::zh:
      return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    case ambrix::UiLanguage::en:
      break;
  }
  return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

UINT oem_code_page() {
  switch (PRIMARYLANGID(machine_language())) {
    case LANG_JAPANESE:
      return 932;
    case LANG_CHINESE:
      return 936;
    default:
      return 437;
  }
}

Charset charset_of(UINT code_page) {
  if (code_page == CP_OEMCP) code_page = oem_code_page();
  switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case CP_UTF8:
      return Charset::utf8;
    case 437:
      return Charset::oem437;
    case 932:
      return Charset::oem932;
    case 936:
      return Charset::oem936;
    default:
      return Charset::unsupported;
  }
}

std::span<const DoubleByteRun> runs_of(Charset charset) {
  if (charset == Charset::oem932) return oem932_runs;
  return oem936_runs;
}

bool is_lead_byte(Charset charset, unsigned char byte) {
  if (charset == Charset::oem932) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  return byte >= 0x81 && byte <= 0xFE;
}

bool is_trail_byte(Charset charset, unsigned char byte) {
  const unsigned char last = charset == Charset::oem932 ? 0xFC : 0xFE;
  return byte >= 0x40 && byte <= last && byte != 0x7F;
}

bool is_halfwidth_byte(Charset charset, unsigned char byte) {
  return charset == Charset::oem932 && byte >= halfwidth_first && byte <= halfwidth_last;
}

// Returns false at the first ill-formed sequence when `strict`; otherwise each maximal ill-formed
// subpart becomes one U+FFFD.
bool utf8_to_utf16(const unsigned char* in, size_t size, bool strict, std::u16string& out) {
  const std::string_view bytes(reinterpret_cast<const char*>(in), size);
  if (!strict) {
    out = ambrix::text::utf8_to_utf16(bytes);
    return true;
  }
  std::optional<std::u16string> converted = ambrix::text::utf8_to_utf16_strict(bytes);
  if (converted) out = std::move(*converted);
  return converted.has_value();
}

void oem437_to_utf16(const unsigned char* in, size_t size, std::u16string& out) {
  for (size_t i = 0; i < size; ++i) out += in[i] < 0x80 ? char16_t(in[i]) : oem437_high[in[i] - 0x80];
}

char16_t double_byte_char(Charset charset, uint16_t code) {
  for (const DoubleByteRun& run : runs_of(charset)) {
    if (code >= run.code && code < run.code + run.count) return static_cast<char16_t>(run.first + (code - run.code));
  }
  return replacement_char;
}

// Returns false at the first byte that cannot start a character (a lead byte without its trail
// byte, or an unassigned single byte) when `strict`; otherwise substitutes U+FFFD for it.
bool double_byte_to_utf16(Charset charset, const unsigned char* in, size_t size, bool strict, std::u16string& out) {
  size_t at = 0;
  while (at < size) {
    const unsigned char byte = in[at];
    if (byte < 0x80) {
      out += char16_t(byte);
      ++at;
    } else if (is_halfwidth_byte(charset, byte)) {
      out += static_cast<char16_t>(halfwidth_base + (byte - halfwidth_first));
      ++at;
    } else if (is_lead_byte(charset, byte) && at + 1 < size && is_trail_byte(charset, in[at + 1])) {
      out += double_byte_char(charset, static_cast<uint16_t>(byte << 8 | in[at + 1]));
      at += 2;
    } else {
      if (strict) return false;
      out += replacement_char;
      ++at;
    }
  }
  return true;
}

// The OEM byte for `code_point`, or -1 when code page 437 has no such character.
int oem437_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  for (int i = 0; i < 128; ++i) {
    if (oem437_high[i] == code_point) return 0x80 + i;
  }
  return -1;
}

// The code of `code_point` in a double-byte code page (above 0xFF: two bytes), or -1 for none.
int double_byte_code(Charset charset, char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  if (charset == Charset::oem932 && code_point >= halfwidth_base &&
      code_point <= halfwidth_base + (halfwidth_last - halfwidth_first)) {
    return halfwidth_first + static_cast<int>(code_point - halfwidth_base);
  }
  for (const DoubleByteRun& run : runs_of(charset)) {
    if (code_point >= run.first && code_point < char32_t(run.first) + run.count)
      return run.code + static_cast<int>(code_point - run.first);
  }
  return -1;
}

void utf16_to_oem(Charset charset, const char16_t* in, size_t size, char default_char, std::string& out,
                  bool& used_default) {
  const std::u16string_view units(in, size);
  size_t at = 0;
  while (at < size) {
    const ambrix::text::Decoded decoded = ambrix::text::decode_utf16(units, at);
    at += decoded.length;
    const char32_t code_point = decoded.code_point;
    const int code = charset == Charset::oem437 ? oem437_byte(code_point) : double_byte_code(charset, code_point);
    if (code < 0) {
      used_default = true;
      out += default_char;
    } else if (code > 0xFF) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      out += static_cast<char>(code);
    }
  }
}

size_t wide_length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Hands the converted text to the caller's buffer as the conversion functions do: a zero
// capacity asks for the size, a short buffer is an error.
template <class Char, class Text>
int deliver(const Text& converted, Char* out, int out_capacity) {
  const int needed = static_cast<int>(converted.size());
  if (out_capacity == 0) return needed;
  if (needed > out_capacity) {
    ambrix::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  converted.copy(out, converted.size());
  return needed;
}

bool multibyte_flags_valid(UINT code_page, DWORD flags) {
  // An explicit UTF-8 request takes no flag but MB_ERR_INVALID_CHARS; the ANSI code page also
  // accepts MB_PRECOMPOSED, which programs written for single-byte ANSI pages pass by habit.
  const DWORD allowed = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
  return (flags & ~allowed) == 0;
}

bool widechar_flags_valid(UINT code_page, DWORD flags) {
  const DWORD allowed = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  return (flags & ~allowed) == 0;
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  const Charset charset = charset_of(CodePage);
  if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr) ||
      charset == Charset::unsupported) {
    return ambrix::fail<int>(ERROR_INVALID_PARAMETER);
  }
  if (!multibyte_flags_valid(CodePage, dwFlags)) return ambrix::fail<int>(ERROR_INVALID_FLAGS);
  const size_t size = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  std::u16string converted;
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  if (charset == Charset::oem437) {
    oem437_to_utf16(bytes, size, converted);
  } else if (charset == Charset::utf8 ? !utf8_to_utf16(bytes, size, strict, converted)
                                      : !double_byte_to_utf16(charset, bytes, size, strict, converted)) {
    return ambrix::fail<int>(ERROR_NO_UNICODE_TRANSLATION);
  }
  return deliver(converted, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  const Charset charset = charset_of(CodePage);
  if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr) ||
      charset == Charset::unsupported) {
    return ambrix::fail<int>(ERROR_INVALID_PARAMETER);
  }
  // UTF-8 can encode every character, so a default character makes no sense there.
  if (charset == Charset::utf8 && (lpDefaultChar || lpUsedDefaultChar)) return ambrix::fail<int>(ERROR_INVALID_PARAMETER);
  if (!widechar_flags_valid(CodePage, dwFlags)) return ambrix::fail<int>(ERROR_INVALID_FLAGS);
  const size_t size = cchWideChar < 0 ? wide_length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  std::string converted;
  if (charset == Charset::utf8) {
    converted = ambrix::text::utf16_to_utf8(std::u16string_view(lpWideCharStr, size));
    return deliver(converted, lpMultiByteStr, cbMultiByte);
  }
  bool used_default = false;
  utf16_to_oem(charset, lpWideCharStr, size, lpDefaultChar ? lpDefaultChar[0] : '?', converted, used_default);
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default ? TRUE : FALSE;
  return deliver(converted, lpMultiByteStr, cbMultiByte);
}

UINT WINAPI GetACP(void) { return CP_UTF8; }

UINT WINAPI GetOEMCP(void) { return oem_code_page(); }

LANGID WINAPI GetUserDefaultUILanguage(void) { return machine_language(); }

LANGID WINAPI GetSystemDefaultUILanguage(void) { return machine_language(); }

LANGID WINAPI GetUserDefaultLangID(void) { return machine_language(); }

LANGID WINAPI GetSystemDefaultLangID(void) { return machine_language(); }

LCID WINAPI GetThreadLocale(void) { return MAKELCID(machine_language(), SORT_DEFAULT); }

}  // extern "C"

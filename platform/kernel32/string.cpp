// kernel32 string functions: the lstr* family and CompareStringA.
//
// Comparison is linguistic, as on Windows, not a byte compare: lstrcmpA("a", "B") is negative,
// lowercase sorts just before its uppercase ("a" < "A" < "b"), an accented letter sorts with its
// base letter, and in the default word sort hyphens and apostrophes only break ties, so that
// "coop" and "co-op" stay together. Strings are compared on four levels, each consulted only when
// the previous ones are equal: letters, digits and symbols; diacritics; case (and kana type and
// width); finally the hyphens and apostrophes that word sort set aside.
//
// The lstr* functions accept NULL where Windows survives it: a NULL string has length 0, sorts
// before every string, and a copy from or to NULL returns NULL.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "machine/api.h"
#include "utf.h"

namespace {

constexpr DWORD valid_compare_flags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                      NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;

// Primary weight bands: symbols sort before digits, digits before Latin letters, and every other
// script after them in code-point order.
constexpr uint32_t symbol_band = 0x100;
constexpr uint32_t extra_symbol_band = 0x200;
constexpr uint32_t digit_band = 0x1000;
constexpr uint32_t latin_band = 0x2000;
constexpr uint32_t other_band = 0x10000;

// ASCII punctuation in sorting order. The apostrophe and hyphen lead the list for string sort;
// word sort takes them out of the first level altogether.
constexpr const char* symbol_order = "\t\n\v\f\r '-!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

enum Mark : uint8_t { no_mark, acute, grave, circumflex, tilde, diaeresis, ring, cedilla, stroke };

constexpr uint8_t case_upper = 1;
constexpr uint8_t kana_katakana = 2;
constexpr uint8_t width_full = 4;

// The Latin-1 letters U+00C0..U+00DE: base letter and mark. A zero base marks the entries that
// need special handling (Æ, ×, Þ).
struct LatinLetter {
  char base;
  Mark mark;
};
constexpr LatinLetter latin1_letters[31] = {
    {'a', grave},     {'a', acute}, {'a', circumflex}, {'a', tilde},     {'a', diaeresis}, {'a', ring},
    {0, no_mark},     {'c', cedilla}, {'e', grave},   {'e', acute},     {'e', circumflex}, {'e', diaeresis},
    {'i', grave},     {'i', acute}, {'i', circumflex}, {'i', diaeresis}, {'d', stroke},    {'n', tilde},
    {'o', grave},     {'o', acute}, {'o', circumflex}, {'o', tilde},     {'o', diaeresis}, {0, no_mark},
    {'o', stroke},    {'u', grave}, {'u', acute},     {'u', circumflex}, {'u', diaeresis}, {'y', acute},
    {0, no_mark},
};

// One string's weights, level by level.
struct SortKey {
  std::vector<uint32_t> primary;
  std::vector<uint8_t> marks;
  std::vector<uint8_t> cases;
  std::vector<std::pair<size_t, uint32_t>> word_sort_extras;  // (position, weight)
};

// Fills `key`, emptied first, keeping its storage: comparisons run often enough (every device
// id a walk of the device tree looks at) that their allocations would show.
class KeyBuilder {
 public:
  KeyBuilder(DWORD flags, SortKey& key) : flags_(flags), key_(key) {
    key_.primary.clear();
    key_.marks.clear();
    key_.cases.clear();
    key_.word_sort_extras.clear();
  }

  void add(char32_t c);

 private:
  void add_weight(uint32_t primary, uint8_t mark, uint8_t case_bits);
  void add_latin_letter(char letter, Mark mark, bool upper, uint8_t extra_bits);
  void add_symbol(uint32_t weight);
  bool add_ascii(char32_t c, uint8_t extra_bits);
  bool add_latin1(char32_t c);
  void add_other(char32_t c);

  DWORD flags_;
  SortKey& key_;
};

void KeyBuilder::add_weight(uint32_t primary, uint8_t mark, uint8_t case_bits) {
  key_.primary.push_back(primary);
  key_.marks.push_back((flags_ & NORM_IGNORENONSPACE) ? 0 : mark);
  if (flags_ & NORM_IGNORECASE) case_bits &= ~case_upper;
  if (flags_ & NORM_IGNOREKANATYPE) case_bits &= ~kana_katakana;
  if (flags_ & NORM_IGNOREWIDTH) case_bits &= ~width_full;
  key_.cases.push_back(case_bits);
}

void KeyBuilder::add_latin_letter(char letter, Mark mark, bool upper, uint8_t extra_bits) {
  add_weight(latin_band + static_cast<uint32_t>(letter - 'a') * 2, mark, (upper ? case_upper : 0) | extra_bits);
}

void KeyBuilder::add_symbol(uint32_t weight) {
  if (flags_ & NORM_IGNORESYMBOLS) return;
  add_weight(weight, no_mark, 0);
}

bool KeyBuilder::add_ascii(char32_t c, uint8_t extra_bits) {
  if (c >= 'a' && c <= 'z') {
    add_latin_letter(static_cast<char>(c), no_mark, false, extra_bits);
  } else if (c >= 'A' && c <= 'Z') {
    add_latin_letter(static_cast<char>(c - 'A' + 'a'), no_mark, true, extra_bits);
  } else if (c >= '0' && c <= '9') {
    add_weight(digit_band + (c - '0'), no_mark, extra_bits);
  } else if (const char* at = std::strchr(symbol_order, static_cast<int>(c)); at && c != 0) {
    const bool set_aside = (c == '\'' || c == '-') && !(flags_ & SORT_STRINGSORT);
    const uint32_t weight = symbol_band + static_cast<uint32_t>(at - symbol_order);
    if (set_aside && !(flags_ & NORM_IGNORESYMBOLS)) key_.word_sort_extras.emplace_back(key_.primary.size(), weight);
    if (!set_aside) add_symbol(weight);
  }
  // Every other control character, NUL included, weighs nothing.
  return c < 0x80;
}

bool KeyBuilder::add_latin1(char32_t c) {
  if (c < 0xA0 || c > 0xFF) return false;
  if (c == 0xDF) {  // sharp s sorts as "ss"
    add_latin_letter('s', no_mark, false, 0);
    add_latin_letter('s', no_mark, false, 0);
    return true;
  }
  const bool upper = c < 0xE0;
  const char32_t upper_form = upper ? c : c - 0x20;
  if (c == 0xFF) {
    add_latin_letter('y', diaeresis, false, 0);
  } else if (upper_form == 0xC6) {  // ash sorts as "ae"
    add_latin_letter('a', no_mark, upper, 0);
    add_latin_letter('e', no_mark, upper, 0);
  } else if (upper_form == 0xDE) {  // thorn follows z
    add_latin_letter('z' + 1, no_mark, upper, 0);
  } else if (upper_form >= 0xC0 && upper_form != 0xD7) {
    const LatinLetter& letter = latin1_letters[upper_form - 0xC0];
    add_latin_letter(letter.base, letter.mark, upper, 0);
  } else {
    add_symbol(extra_symbol_band + c);
  }
  return true;
}

// Letters of the other scripts sort by code point, with case folded for Greek and Cyrillic and
// katakana sorting with hiragana.
void KeyBuilder::add_other(char32_t c) {
  uint8_t bits = 0;
  if ((c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) {
    c += 0x20;
    bits = case_upper;
  } else if (c >= 0x400 && c <= 0x40F) {
    c += 0x50;
    bits = case_upper;
  } else if (c >= 0x30A1 && c <= 0x30F6) {
    c -= 0x60;
    bits = kana_katakana;
  }
  add_weight(other_band + c, no_mark, bits);
}

void KeyBuilder::add(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width ASCII sorts with ASCII
    add_ascii(c - 0xFF01 + 0x21, width_full);
    return;
  }
  if (add_ascii(c, 0) || add_latin1(c)) return;
  add_other(c);
}

void add_wide(KeyBuilder& builder, std::u16string_view text) {
  for (size_t i = 0; i < text.size();) {
    const ambrix::text::Decoded decoded = ambrix::text::decode_utf16(text, i, ambrix::text::LoneSurrogates::keep);
    builder.add(decoded.code_point);
    i += decoded.length;
  }
}

// The characters of `text` (`count` bytes, or up to and with its terminator when negative, as
// MultiByteToWideChar counts it); ASCII needs no widening, as UTF-8 and UTF-16 agree on it. The
// ANSI code page is UTF-8: anything else is widened first, as the A functions on Windows do.
void fill_sort_key(SortKey& key, LPCSTR text, int count, DWORD flags) {
  KeyBuilder builder(flags, key);
  const size_t length = count < 0 ? std::strlen(text) + 1 : static_cast<size_t>(count);
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      return add_wide(builder, ambrix::text::utf8_to_utf16(std::string_view(text, length)));
  for (size_t i = 0; i < length; ++i) builder.add(static_cast<unsigned char>(text[i]));
}

template <class T>
int compare_level(const std::vector<T>& a, const std::vector<T>& b) {
  if (a < b) return CSTR_LESS_THAN;
  if (b < a) return CSTR_GREATER_THAN;
  return CSTR_EQUAL;
}

int compare_keys(const SortKey& a, const SortKey& b) {
  int result = compare_level(a.primary, b.primary);
  if (result == CSTR_EQUAL) result = compare_level(a.marks, b.marks);
  if (result == CSTR_EQUAL) result = compare_level(a.cases, b.cases);
  if (result == CSTR_EQUAL) result = compare_level(a.word_sort_extras, b.word_sort_extras);
  return result;
}

// NULL sorts before every string, even the empty one.
int compare_with_null(LPCSTR a, LPCSTR b) {
  if (!a && !b) return 0;
  return a ? 1 : -1;
}

int compare_strings(LPCSTR a, LPCSTR b, DWORD flags) {
  if (!a || !b) return compare_with_null(a, b);
  return CompareStringA(GetThreadLocale(), flags, a, -1, b, -1) - CSTR_EQUAL;
}

}  // namespace

extern "C" {

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int copied = 0;
  while (copied < iMaxLength - 1 && lpString2[copied] != '\0') {
    lpString1[copied] = lpString2[copied];
    ++copied;
  }
  lpString1[copied] = '\0';
  return lpString1;
}

LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1 + std::strlen(lpString1), lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) { return compare_strings(lpString1, lpString2, 0); }

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  return compare_strings(lpString1, lpString2, NORM_IGNORECASE);
}

// The first 64 KB of an address space are never mapped, which is what makes a null pointer or an
// atom passed for a string unreadable; every other address of the simulated machine's programs is
// host memory that the program owns, so it reads as far as the terminator or ucchMax characters.
BOOL WINAPI IsBadStringPtrA(LPCSTR lpsz, UINT_PTR ucchMax) {
  if (ucchMax == 0) return FALSE;
  return reinterpret_cast<ULONG_PTR>(lpsz) < 0x10000 ? TRUE : FALSE;
}

int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2) {
    ambrix::set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwCmpFlags & ~valid_compare_flags) {
    ambrix::set_last_error(ERROR_INVALID_FLAGS);
    return 0;
  }
  // One pair of keys for every call on a host thread: a comparison never calls out, so it cannot be
  // re-entered.
  thread_local SortKey key1, key2;
  fill_sort_key(key1, lpString1, cchCount1, dwCmpFlags);
  fill_sort_key(key2, lpString2, cchCount2, dwCmpFlags);
  return compare_keys(key1, key2);
}

}  // extern "C"

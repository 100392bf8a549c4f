// user32's OEM helpers: ANSI-to-OEM conversion and OemKeyScan for the US keyboard.
//
// The ANSI code page is UTF-8 and the OEM code page the one of the UI language (437, 932 or 936),
// so CharToOem turns each character into its OEM byte or double-byte code, '?' where the OEM code
// page has none. One character never takes more OEM bytes than it took UTF-8 bytes, which is what
// lets source and destination be the same buffer. OemKeyScan knows only the US layout, whatever
// the code page: bytes from 0x80 up, the lead bytes of double-byte codes among them, have no key.
#include <windows.h>

#include <string>

#include "machine/api.h"

namespace {

constexpr DWORD no_key = 0xFFFFFFFF;
constexpr DWORD shift_state = 1;
constexpr DWORD ctrl_state = 2;

// Converts `size` bytes of UTF-8 into OEM bytes; returns them.
std::string oem_from_ansi(LPCSTR source, int size) {
  if (size == 0) return {};
  const int wide_size = MultiByteToWideChar(CP_ACP, 0, source, size, nullptr, 0);
  std::u16string wide(static_cast<size_t>(wide_size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, source, size, wide.data(), wide_size);
  const int oem_size = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string oem(static_cast<size_t>(oem_size), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), wide_size, oem.data(), oem_size, nullptr, nullptr);
  return oem;
}

// A row of the US keyboard: the scan code of its first key, then what each key types without
// and with shift.
struct KeyRow {
  BYTE first_scan_code;
  const char* plain;
  const char* shifted;
};

constexpr KeyRow us_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// Control characters that have a key of their own (or a control combination of one).
struct ControlKey {
  char character;
  BYTE scan_code;
  DWORD state;
};

constexpr ControlKey control_keys[] = {
    {'\b', 0x0E, 0}, {'\t', 0x0F, 0}, {'\r', 0x1C, 0}, {'\x1b', 0x01, 0},
    {'\n', 0x1C, ctrl_state}, {'\x7f', 0x0E, ctrl_state},
};

DWORD key_result(DWORD scan_code, DWORD state) { return (state << 16) | scan_code; }

DWORD printable_key(char c) {
  for (const KeyRow& row : us_rows) {
    if (const char* at = std::strchr(row.plain, c)) return key_result(row.first_scan_code + (at - row.plain), 0);
    if (const char* at = std::strchr(row.shifted, c)) {
      return key_result(row.first_scan_code + (at - row.shifted), shift_state);
    }
  }
  return no_key;
}

DWORD control_key(char c) {
  for (const ControlKey& key : control_keys) {
    if (key.character == c) return key_result(key.scan_code, key.state);
  }
  // Ctrl+A .. Ctrl+Z type 0x01 .. 0x1A.
  if (c >= 0x01 && c <= 0x1A) return key_result(printable_key(static_cast<char>(c - 1 + 'a')) & 0xFFFF, ctrl_state);
  return no_key;
}

}  // namespace

extern "C" {

BOOL WINAPI CharToOemA(LPCSTR pSrc, LPSTR pDst) {
  if (!pSrc || !pDst) {
    ambrix::set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string oem = oem_from_ansi(pSrc, static_cast<int>(std::strlen(pSrc)));
  std::memcpy(pDst, oem.data(), oem.size());
  pDst[oem.size()] = '\0';
  return TRUE;
}

// Converts exactly cchDstLength source bytes and adds no terminator.
BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
  if (!lpszSrc || !lpszDst) {
    ambrix::set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string oem = oem_from_ansi(lpszSrc, static_cast<int>(cchDstLength));
  std::memcpy(lpszDst, oem.data(), oem.size());
  return TRUE;
}

// The scan code in the low word and the shift state in the high word (1 shift, 2 ctrl);
// 0xFFFFFFFF for a character the US keyboard cannot type.
DWORD WINAPI OemKeyScan(WORD wOemChar) {
  if (wOemChar == 0 || wOemChar >= 0x80) return no_key;
  const char c = static_cast<char>(wOemChar);
  if (c >= 0x20 && c < 0x7F) return printable_key(c);
  return control_key(c);
}

}  // extern "C"

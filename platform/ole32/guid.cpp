// GUID constants of the COM library and the conversions between GUIDs and their strings.
#include <objbase.h>

#include <cstdio>

extern "C" {

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClientSecurity = {0x0000013D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // extern "C"

namespace {

constexpr int kGuidChars = 38;  // "{" 8-4-4-4-12 "}", without the terminator

int hex_value(OLECHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `text`; false on any other character.
bool read_hex(LPCOLESTR text, int digits, unsigned long long& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// Parses exactly "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with nothing after it.
bool parse_guid(LPCOLESTR text, GUID& guid) {
  for (int i = 0; i < kGuidChars; ++i)
    if (!text[i]) return false;
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}' || text[38] != 0)
    return false;
  unsigned long long value = 0;
  if (!read_hex(text + 1, 8, value)) return false;
  guid.Data1 = static_cast<DWORD>(value);
  if (!read_hex(text + 10, 4, value)) return false;
  guid.Data2 = static_cast<WORD>(value);
  if (!read_hex(text + 15, 4, value)) return false;
  guid.Data3 = static_cast<WORD>(value);
  static const int kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!read_hex(text + kByteOffsets[i], 2, value)) return false;
    guid.Data4[i] = static_cast<BYTE>(value);
  }
  return true;
}

HRESULT guid_from_string(LPCOLESTR lpsz, GUID* guid, HRESULT bad_format) {
  if (!guid) return E_INVALIDARG;
  if (!lpsz) {
    *guid = GUID_NULL;
    return S_OK;
  }
  GUID parsed;
  if (!parse_guid(lpsz, parsed)) return bad_format;
  *guid = parsed;
  return S_OK;
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE IIDFromString(LPCOLESTR lpsz, LPIID lpiid) { return guid_from_string(lpsz, lpiid, E_INVALIDARG); }

// Only the braced form: a ProgID would need the class registration's ProgID keys, which the
// machine does not keep.
HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  return guid_from_string(lpsz, pclsid, CO_E_CLASSSTRING);
}

int STDAPICALLTYPE StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < kGuidChars + 1) return 0;
  char text[kGuidChars + 1];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1, rguid.Data2,
           rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3], rguid.Data4[4],
           rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i <= kGuidChars; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return kGuidChars + 1;
}

HRESULT STDAPICALLTYPE StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*lplpsz) return E_OUTOFMEMORY;
  StringFromGUID2(rclsid, *lplpsz, kGuidChars + 1);
  return S_OK;
}

HRESULT STDAPICALLTYPE StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

}  // extern "C"

// The hardware-interface library: request blocks in, firmware answers out.
#include "maker/hwifc.h"

#include <cstring>
#include <string>

#include "machine/api.h"
#include "maker/bay_components.h"

namespace ambrix::notebook {

namespace {

using namespace hwifc;

// A request block is answered in place: HwifcRequest fetches the machine's BayFirmware, carry
// checks the request number and then the signature, one handler checks its arguments and acts, and
// complete stores the status it returned. Fields are copied out by byte offset, so the block needs
// no alignment. password_scan_codes turns text into the same ten-key array that typed_keys
// unpacks, which lets drive_password compare the two directly.
WORD read16(const BYTE* block, size_t offset) {
  WORD value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

DWORD read32(const BYTE* block, size_t offset) {
  DWORD value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// The word is little-endian, so its high byte is the one at 0x1D. The low byte keeps the
// signature's: 0x44FE completed with status 0 reads back as 0x00FE.
void complete(BYTE* block, BYTE status) { block[kSignatureStatus + 1] = status; }

// The keys the block carries, in typing order.
std::array<BYTE, 10> typed_keys(const BYTE* block) {
  // Each word holds its earliest key in the highest byte, so 0x1E300000 unpacks to 0x1E, 0x30, 0,
  // 0.
  const DWORD first = read32(block, kValue);
  const DWORD middle = read32(block, kKeys5To8);
  const WORD last = read16(block, kKeys9To10);
  return {static_cast<BYTE>(first >> 24), static_cast<BYTE>(first >> 16), static_cast<BYTE>(first >> 8),
          static_cast<BYTE>(first),       static_cast<BYTE>(middle >> 24), static_cast<BYTE>(middle >> 16),
          static_cast<BYTE>(middle >> 8), static_cast<BYTE>(middle),       static_cast<BYTE>(last >> 8),
          static_cast<BYTE>(last)};
}

BYTE hot_swap(BayFirmware& firmware, const BYTE* block) {
  const WORD value = read16(block, kValue);
  if (read16(block, kArgument) != 1 || value > 1) return kStatusBadArgument;
  firmware.set_hot_swap_events(value == 1);
  return kStatusSuccess;
}

BYTE report_device(BayFirmware& firmware, const BYTE* block) {
  if (read16(block, kArgument) != 1) return kStatusBadArgument;
  firmware.report_device();
  return kStatusSuccess;
}

BYTE password_state(BayFirmware& firmware, BYTE* block) {
  if (block[kArgument + 1] != 2) return kStatusBadArgument;
  const Bay* bay = firmware.bay();
  BYTE state = 0;
  if (bay && bay->locked()) state = bay->refused_passwords() == 0 ? 1 : 2;
  // The answer overwrites the low byte of the request number: 0x003F becomes 0x0001 for a locked
  // drive with no refusal yet. A caller that reuses the block must write the number again.
  block[kRequest] = state;
  return kStatusSuccess;
}

BYTE drive_password(BayFirmware& firmware, const BYTE* block) {
  const BYTE state_code = block[kArgument + 1];
  if ((state_code != 0x99 && state_code != 0x91) || block[kArgument + 2] != 2) return kStatusBadArgument;
  Bay* bay = firmware.bay();
  // This test comes before the comparison, so a password sent while no drive is locked is not
  // counted as a refusal.
  if (!bay || !bay->locked()) return kStatusNotWaiting;
  if (typed_keys(block) != password_scan_codes(bay->drive()->drive_password)) {
    bay->refuse_password();
    return kStatusWrongPassword;
  }
  bay->unlock();
  return kStatusSuccess;
}

WORD signature_of(WORD request) { return request == kRequestHotSwap ? kSignatureHotSwap : kSignature; }

BYTE carry(BayFirmware& firmware, BYTE* block) {
  const WORD request = read16(block, kRequest);
  // Unknown numbers are sorted out before the signature is looked at, so they get 0x86 even with a
  // wrong signature. A new request must be added to both switches, since the default of the second
  // one is the password request.
  switch (request) {
    case kRequestHotSwap:
    case kRequestReportDevice:
    case kRequestPasswordState:
    case kRequestPassword:
      break;
    default:
      return kStatusUnknownRequest;
  }
  if (read16(block, kSignatureStatus) != signature_of(request)) return kStatusBadSignature;
  switch (request) {
    case kRequestHotSwap: return hot_swap(firmware, block);
    case kRequestReportDevice: return report_device(firmware, block);
    case kRequestPasswordState: return password_state(firmware, block);
    default: return drive_password(firmware, block);
  }
}

// Export 2.
DWORD WINAPI HwifcRequest(BYTE* block) {
  Thread* self = api_enter();
  if (!self || !block) return 0;
  complete(block, carry(self->machine().extension<BayFirmware>(), block));
  return 1;
}

}  // namespace

std::array<BYTE, 10> password_scan_codes(std::string_view password) {
  // The OEM form of the text, in a zeroed buffer as long as the keys the drive takes and more.
  char oem[16] = {};
  // CharToOemA is not told the size of its buffer, so the text is cut to 15 characters, which
  // leaves room for the terminating zero.
  const std::string text(password.substr(0, sizeof oem - 1));
  CharToOemA(text.c_str(), oem);
  std::array<BYTE, 10> keys{};
  const size_t length = std::strlen(oem);
  for (size_t i = 0; i < length && i < keys.size(); ++i) {
    // Bytes from 0x80 up turn negative here, which keeps them out of the control-character test;
    // 0x82 reaches OemKeyScan as 0xFF82.
    const signed char c = static_cast<signed char>(oem[i]);
    // The cast keeps the scan code and drops the shift state in the high word, so on a US keyboard
    // both "a" and "A" give 0x1E.
    keys[i] = (c >= 0 && c <= 31) ? 0 : static_cast<BYTE>(OemKeyScan(static_cast<WORD>(static_cast<SHORT>(c))));
  }
  return keys;
}

Image hwifc_image() {
  Image image;
  image.path = kHwifcPath;
  image.is_dll = true;
  image.exports = {{"", kHwifcOrdinal, reinterpret_cast<FARPROC>(&HwifcRequest)}};
  return image;
}

}  // namespace ambrix::notebook

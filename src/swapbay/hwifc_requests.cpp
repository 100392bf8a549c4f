// The requests to the hardware-interface library: a 68-byte block of little-endian words handed to
// its export number 2. The password state and password requests start from a zeroed block each
// time; the hot-swap switch and the device report each keep a block of their own from call to call.
#include "swapbay/hwifc.h"
#include "swapbay/swapbay.h"

namespace {

const WORD kRequestPassword = 0x17;
const WORD kRequestReportDevice = 0x24;
const WORD kRequestHotSwap = 0x25;
const WORD kRequestPasswordState = 0x3F;
const WORD kSignature = 0x44FE;
const WORD kSignatureHotSwap = 0x44FF;
const DWORD kBay = 1;

// Byte offsets.
const int kKeys9To10 = 0x00;
const int kKeys5To8 = 0x04;
const int kRequest = 0x10;
const int kValue = 0x14;
const int kArgument = 0x18;
const int kSignatureStatus = 0x1C;

const BYTE kStateWaits = 0x99;
const BYTE kStateWaitsAgain = 0x91;
const BYTE kStateFailed = 0xFF;

void PutWord(BYTE* block, int offset, WORD value) {
  block[offset] = static_cast<BYTE>(value);
  block[offset + 1] = static_cast<BYTE>(value >> 8);
}

void PutDword(BYTE* block, int offset, DWORD value) {
  PutWord(block, offset, static_cast<WORD>(value));
  PutWord(block, offset + 2, static_cast<WORD>(value >> 16));
}

BYTE CompletionStatus(const BYTE* block) { return block[kSignatureStatus + 1]; }

DWORD Keys(const BYTE* codes) {
  return static_cast<DWORD>(codes[0]) << 24 | static_cast<DWORD>(codes[1]) << 16 |
         static_cast<DWORD>(codes[2]) << 8 | codes[3];
}

}  // namespace

void FillHotSwapBlock(BYTE block[SWB_BLOCK_SIZE], BOOL on) {
  PutWord(block, kRequest, kRequestHotSwap);
  PutWord(block, kSignatureStatus, kSignatureHotSwap);
  PutWord(block, kValue, on ? 1 : 0);
  PutWord(block, kArgument, kBay);
}

void FillReportBlock(BYTE block[SWB_BLOCK_SIZE]) {
  PutWord(block, kRequest, kRequestReportDevice);
  PutWord(block, kSignatureStatus, kSignature);
  PutWord(block, kArgument, kBay);
}

void FillStateBlock(BYTE block[SWB_BLOCK_SIZE]) {
  ZeroMemory(block, SWB_BLOCK_SIZE);
  PutWord(block, kRequest, kRequestPasswordState);
  PutWord(block, kSignatureStatus, kSignature);
  PutWord(block, kArgument, 0x0200);
}

void FillPasswordBlock(BYTE block[SWB_BLOCK_SIZE], const BYTE scan_codes[10], BYTE state_code) {
  ZeroMemory(block, SWB_BLOCK_SIZE);
  PutWord(block, kRequest, kRequestPassword);
  PutDword(block, kValue, Keys(scan_codes));
  PutDword(block, kKeys5To8, Keys(scan_codes + 4));
  PutWord(block, kKeys9To10, static_cast<WORD>(scan_codes[8] << 8 | scan_codes[9]));
  PutDword(block, kArgument, 0x00020000 | static_cast<DWORD>(state_code) << 8);
  PutWord(block, kSignatureStatus, kSignature);
}

void PasswordScanCodes(LPCSTR password, BYTE scan_codes[10]) {
  char oem[16];
  ZeroMemory(oem, sizeof oem);
  ZeroMemory(scan_codes, 10);
  // The password holds at most ten characters; a longer text is cut where the block ends.
  char ansi[SWB_PASSWORD_SIZE];
  lstrcpynA(ansi, password, sizeof ansi);
  CharToOemA(ansi, oem);
  const int length = lstrlenA(oem);
  for (int i = 0; i < length && i < 10; ++i) {
    const signed char c = static_cast<signed char>(oem[i]);
    if (c >= 0 && c <= 31) continue;
    // The OEM byte goes in sign-extended, as a char widened to a WORD.
    scan_codes[i] = static_cast<BYTE>(OemKeyScan(static_cast<WORD>(static_cast<SHORT>(c))));
  }
}

BYTE PasswordStateCode(const BYTE block[SWB_BLOCK_SIZE]) {
  if (CompletionStatus(block) != 0) return kStateFailed;
  switch (block[kRequest]) {
    case 1: return kStateWaits;
    case 2: return kStateWaitsAgain;
    default: return 0;
  }
}

void SetBayHotSwap(BOOL on) {
  BYTE* block = Swb().hot_swap_block;
  FillHotSwapBlock(block, on);
  HwifcCall(block);
}

void RepDev() {
  BYTE* block = Swb().report_block;
  FillReportBlock(block);
  HwifcCall(block);
}

BYTE GetDrivePasswordState() {
  BYTE block[SWB_BLOCK_SIZE];
  FillStateBlock(block);
  HwifcCall(block);
  return PasswordStateCode(block);
}

DWORD SendDrivePassword(LPCSTR password, BYTE state_code) {
  BYTE scan_codes[10];
  PasswordScanCodes(password, scan_codes);
  BYTE block[SWB_BLOCK_SIZE];
  FillPasswordBlock(block, scan_codes, state_code);
  SecureZeroMemory(scan_codes, sizeof scan_codes);
  const DWORD result = HwifcCall(block);
  const BYTE status = CompletionStatus(block);
  SecureZeroMemory(block, sizeof block);
  if (result != 1) return result;
  return status == 0 ? 1 : 0;
}

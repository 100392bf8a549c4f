// The maker's hardware-interface library "HWIFC.dll": one export, number 2 (no name), that carries a
// 68-byte request block to the firmware and back.
//
// The block is 17 little-endian 32-bit words. The request number is the 16-bit word at 0x10, the
// word at 0x1C carries the request's signature in (0x44FF for request 0x25, 0x44FE for the others)
// and the completion status out, in its high byte (0 for success). The export returns 1 when it
// carried the block to the firmware and 0, touching nothing, for a null block; every outcome of
// the request itself is in the status.
//
//   0x25  hot-swap events: the 16-bit value at 0x14 switches them on (1) or off (0); the 16-bit
//         word at 0x18 names the bay, which must be 1.
//   0x24  device report: the 16-bit word at 0x18 names the bay (1); the firmware counts it.
//   0x3F  password state: byte 0x19 must be 2. Out: the low byte of the word at 0x10 is 0 when no
//         drive waits for its password, 1 when a locked drive waits and has not been given a wrong
//         one yet, 2 when it waits after one or more wrong ones.
//   0x17  drive password: the scan codes of up to ten keys, characters 1 to 4 in the word at 0x14
//         (first in its high byte), 5 to 8 in the word at 0x04 and 9 and 10 in the 16-bit word at
//         0x00, unused keys 0; byte 0x19 the state code (0x99 or 0x91), byte 0x1A 2. The drive
//         compares them with the scan codes of its password, key by key as the US keyboard types
//         them: a match unlocks it, anything else is refused.
//
// Status codes: see HwifcStatus. The drive sees keys, not characters: a password is matched
// whatever the shift state of its letters, as the drive's own prompt would take it.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "machine/image.h"

namespace ambrix::notebook {

constexpr char kHwifcPath[] = "C:\\WINDOWS\\system32\\HWIFC.dll";
constexpr WORD kHwifcOrdinal = 2;
constexpr size_t kHwifcBlockSize = 68;

namespace hwifc {

constexpr WORD kRequestPassword = 0x17;
constexpr WORD kRequestReportDevice = 0x24;
constexpr WORD kRequestHotSwap = 0x25;
constexpr WORD kRequestPasswordState = 0x3F;

constexpr WORD kSignature = 0x44FE;
constexpr WORD kSignatureHotSwap = 0x44FF;

// Byte offsets of the block's fields.
constexpr size_t kKeys9To10 = 0x00;
constexpr size_t kKeys5To8 = 0x04;
constexpr size_t kRequest = 0x10;
constexpr size_t kValue = 0x14;  // request 0x25's value; keys 1 to 4 of a password
constexpr size_t kArgument = 0x18;
constexpr size_t kSignatureStatus = 0x1C;

enum HwifcStatus : BYTE {
  kStatusSuccess = 0x00,
  kStatusWrongPassword = 0x01,      // the drive refused the password
  kStatusNotWaiting = 0x02,         // no drive waits for its password
  kStatusBadArgument = 0x03,        // no such bay, or a value the request does not take
  kStatusBadSignature = 0x84,       // the word at 0x1C is not the request's signature
  kStatusUnknownRequest = 0x86,     // the firmware has no such request
};

}  // namespace hwifc

using HwifcEntry = DWORD(WINAPI*)(BYTE* block);

// The scan codes the password request carries for `password` (ANSI text), as the drive-password
// prompt computes them: 0 for a control character and for positions past the end.
std::array<BYTE, 10> password_scan_codes(std::string_view password);

Image hwifc_image();

}  // namespace ambrix::notebook

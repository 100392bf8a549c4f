// The maker's hardware-interface library, bound at load time: its export number 2 carries a
// 68-byte request block to the bay's firmware and back, and returns 1 when it did.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

DWORD WINAPI HwifcCall(BYTE* block);

#ifdef __cplusplus
}
#endif

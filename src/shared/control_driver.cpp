/*
 * Passes one register call to the driver, zeroing `out` first so that a failure leaves no stale
 * words.
 */
#include "shared/control_driver.h"

BOOL RegisterCall(HANDLE device, DWORD call, DWORD item, DWORD value, DWORD out[6]) {
  DWORD in[6] = {call, item, value, 0, 0, 0};
  ZeroMemory(out, 6 * sizeof(DWORD));
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_REGISTER_CALL, in, sizeof(in), out, 6 * sizeof(DWORD), &returned, NULL);
}

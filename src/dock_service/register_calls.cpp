#include "dock_service/register_calls.h"

#include "shared/control_driver.h"

namespace {

// A register-call request: open, read or write the item, close. Only a register session this
// request opened itself is closed, so that another program's open session survives. Returns the
// answer of the read or write in `out`; 0 when the device or the call failed.
BOOL RegisterCallRequest(DWORD call, DWORD value, DWORD out[6]) {
  HANDLE device = CreateFileA(KORVD_DEVICE, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  DWORD opened[6];
  const BOOL open_ok = RegisterCall(device, REGISTER_OPEN, REGISTER_ITEM_DOCKING_SERVICE, 0, opened);
  const BOOL ok = RegisterCall(device, call, REGISTER_ITEM_DOCKING_SERVICE, value, out);
  if (open_ok && LOWORD(opened[0]) == REGISTER_STATUS_OPENED) {
    DWORD closed[6];
    RegisterCall(device, REGISTER_CLOSE, REGISTER_ITEM_DOCKING_SERVICE, 0, closed);
  }
  CloseHandle(device);
  return ok;
}

}  // namespace

BOOL DockingServiceSwitchOn() {
  DWORD out[6];
  if (!RegisterCallRequest(REGISTER_READ, 0, out)) return FALSE;
  return (out[0] & 0xFF00) == 0 && LOWORD(out[2]) != 0;
}

void TurnDockingServiceSwitchOn() {
  DWORD out[6];
  RegisterCallRequest(REGISTER_WRITE, 1, out);
}

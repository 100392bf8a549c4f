// The maker's control driver as the suite's programs reach it: its two devices and the register
// call that reads and writes the firmware's docking-service switch.
#pragma once

#include <windows.h>

#define KORVD_DEVICE "\\\\.\\KORVD"
#define KORVG_DEVICE "\\\\.\\KORVG"

#define IOCTL_REGISTER_CALL 0x222880
#define REGISTER_OPEN 0xF100
#define REGISTER_CLOSE 0xF200
#define REGISTER_READ 0xF300
#define REGISTER_WRITE 0xF400
#define REGISTER_STATUS_OPENED 0x0044
#define REGISTER_STATUS_ALREADY_OPEN 0x8100
#define REGISTER_ITEM_DOCKING_SERVICE 0x0136

// One register call on a device of KORVD_DEVICE opened with GENERIC_READ: the six-word block
// {call, item, value, 0, 0, 0} goes in and the driver's answer lands in `out`. 0 when the request
// itself failed.
BOOL RegisterCall(HANDLE device, DWORD call, DWORD item, DWORD value, DWORD out[6]);

// QXEEJMD, the Start-menu hook library: the exports the eject helper links against. The hooks run
// inside the shell's threads; they show and hide the log-off toolbar's undock button on the
// helper's behalf and report to the helper's window what they see.
#pragma once

#include <windows.h>

extern "C" {

// 1 while both hooks are installed, else 0.
BOOL WINAPI CheckHookHandle(void);

// Remembers `receiver` as the window that gets the hooks' reports (always, whatever the outcome),
// then installs both hooks for the thread of `target`, or for every thread of the desktop when
// `target` is null. 1 only when this call installed both.
BOOL WINAPI QxeHookInst(HWND target, HWND receiver);

// Removes both hooks, marks the button hidden and forgets the receiver; 1 when both removals
// succeeded.
BOOL WINAPI QxeHookUnInst(void);

// The undock button as last asked for: UDBTN_SHOWN or UDBTN_HIDDEN.
DWORD WINAPI UndockBtnStatus(void);

}  // extern "C"

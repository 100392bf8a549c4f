// The display profile keeper: one hidden window per interactive session that applies the display
// profile of the current dock state at start, after every dock change the dock service reports and
// whenever the single active monitor changes, and keeps the current settings as that profile when
// applying fails and when it ends. Its state is the process's; the main thread does all display
// and registry work, and the control-event thread only waits and hands requests to the window.
#pragma once

#include <windows.h>

#include "display_keeper/display_profile.h"
#include "dockdev/dock_dev_list.h"
#include "shared/everyone_descriptor.h"
#include "shared/names.h"

// Sent by the control-event thread for each dock change the service reports.
#define WM_RZCTL_CONTROL (WM_USER + 0x200)

struct KeeperState {
  HINSTANCE instance;
  HWND main_window;
  DWORD session;
  CDockDevList* dock_list;
  CDisplayProfile* profile;
  HANDLE wait_event;
  EveryoneDescriptor wait_descriptor;
  HANDLE control_thread;
  volatile LONG stop;
};

KeeperState& Keeper();

// The control-event thread is asked to end this many times, a wait apart, before it is terminated.
const DWORD kControlStopAttempts = 10;
const DWORD kControlStopWaitMs = 1000;

// Main window (main_window.cpp).
BOOL RegisterKeeperClass(HINSTANCE instance);
HWND CreateKeeperWindow(HINSTANCE instance);
// Docked when the dock information library gives a dock id other than 0.
BOOL KeeperDocked();

// Control machinery (control_thread.cpp).
void StartControl();
void StopControl();

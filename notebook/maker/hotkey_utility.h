// The maker's hot-key utility: one program per interactive session, with a hidden window of class
// "QHotkey" titled "QHotkey Window", that passes the bay's hot-swap notices on to the windows that
// registered with it.
//
// A window registers by posting WM_QHK_REGISTER (0x400) with its handle as wParam and leaves with
// WM_QHK_UNREGISTER (0x401); a window that is destroyed leaves by itself. Registering twice keeps
// one registration. The Swapbay client of the session, when it runs already as the utility starts
// (it found no utility window to register with), is registered at the start. For each notice of the firmware the utility sends every registered window, in
// registration order and with SendNotifyMessage (it never waits for a registered window):
//   a drive taken out (when its lever is pulled, while it is still on the bus):
//                                 WM_QHK_HOTSWAP (0x1402), wParam 0x2D, lParam 0
//   a drive put in:               WM_QHK_HOTSWAP (0x1402), wParam 0x2E, lParam 0
//   that drive waits for its password (it came in locked): WM_QHK_DRIVELOCK (0x1405), wParam 2,
//                                 lParam 0, after the insertion.
// The firmware raises notices only while the bay's hot-swap events are on. The keys and the bay
// belong to the console, so a utility whose session does not have the console drops the notices.
//
// A second copy in a session where the window exists ends at once with exit code 1. WM_CLOSE
// ends the utility (exit code 0).
#pragma once

#include <windows.h>

#include "machine/image.h"

namespace ambrix::notebook {

constexpr char kHotkeyUtilityPath[] = "C:\\Program Files\\Quilmet\\Hotkey\\QHotkey.exe";
constexpr char kHotkeyClass[] = "QHotkey";
constexpr char kHotkeyTitle[] = "QHotkey Window";

constexpr UINT WM_QHK_REGISTER = 0x400;
constexpr UINT WM_QHK_UNREGISTER = 0x401;
constexpr UINT WM_QHK_HOTSWAP = 0x1402;
constexpr UINT WM_QHK_DRIVELOCK = 0x1405;
constexpr WPARAM kHotswapRemoved = 0x2D;
constexpr WPARAM kHotswapInserted = 0x2E;
constexpr WPARAM kDriveLockWaits = 2;

Image hotkey_utility_image();

}  // namespace ambrix::notebook

// How the service, which runs in the services session, reaches the console user: message boxes
// sent into the console session, and copies of this program started as the console user, each
// showing one dialog until a named event tells it to close.
#pragma once

#include <windows.h>

#define PROCESSING_DOCK 0
#define PROCESSING_UNDOCK 1
#define NOTICE_UNDOCK_COMPLETE 0
#define NOTICE_DOCK_WHEN_DC 1

// Starts this program as the console user with `command_switch`; 1 when the process was created.
BOOL LaunchInConsoleSession(LPCSTR command_switch);

// Creates "Global\QXE3_Notify_DockUndockProc" and starts the processing dialog of `kind` in the
// console session; 0 when one is shown already or it cannot be started.
BOOL StartProcessingDialog(int kind);
// Signals and closes the processing dialog's event when the service holds it; 1 otherwise.
BOOL ReleaseProcessingDialog();

// A message box with string `text_id` (formatted with `argument` when given) and the service's
// caption in the console session; the button pressed, or IDCANCEL when it cannot be shown.
int ShowSessionMessage(UINT text_id, LPCSTR argument, UINT style);

// Pushes `window` to the foreground even from a thread that is not in the foreground.
BOOL BringToForeground(HWND window);

// The session processes ("/CreateDockProc", "/CreateUndockProc", "/CreateUndockComplete",
// "/CreateDockWhenDc"); each returns when its dialog has gone.
void RunProcessingDialogProcess(int kind);
void RunNoticeProcess(int kind);

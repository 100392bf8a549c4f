#include "dock_service/session_processes.h"

BOOL LaunchInConsoleSession(LPCSTR) { return FALSE; }
BOOL StartProcessingDialog(int) { return FALSE; }
BOOL ReleaseProcessingDialog() { return TRUE; }
int ShowSessionMessage(UINT, LPCSTR, UINT) { return IDCANCEL; }
BOOL BringToForeground(HWND) { return FALSE; }
void RunProcessingDialogProcess(int) {}
void RunNoticeProcess(int) {}

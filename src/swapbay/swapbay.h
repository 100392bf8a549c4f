// The Swapbay program: one executable in two roles. As the service (session 0) it owns the global
// bay events and does the device-tree work of the bay; as the session client (one per interactive
// session) it hears the hot-key utility's bay events, runs the drive password prompt and hands each
// event to the service by setting one of the global events. Its state is the process's.
#pragma once

#include <windows.h>

#include <cfgmgr32.h>

#include "shared/everyone_descriptor.h"
#include "shared/names.h"

// Global events between the clients and the service.
#define SWB_SETTINGS_EVENT "Global\\QXE_XP.SWB.0001.EVENT"
#define SWB_INSERTED_EVENT "Global\\QXE_XP.SWB.0010.EVENT"
#define SWB_REMOVED_EVENT "Global\\QXE_XP.SWB.0020.EVENT"
#define SWB_PROMPT_DONE_EVENT "Global\\QXE_XP.SWB.0040.EVENT"
#define SWB_END_EVENT "Global\\QXE_XP.SWB.END.EVENT"
#define SWB_PASSWORD_EVENT "Global\\QXE_XP.SWB.PWD.EVENT"
#define SWB_CONSOLE_MUTEX_FORMAT "Global\\QXE_XP.MUTEX.%04X"
#define SWB_CONSOLE_MUTEX_NUMBER 0x3010

// Codes of the bay events, as wParam of the registered control message.
#define SWB_CODE_SETTINGS 0x0001
#define SWB_CODE_INSERTED 0x0010
#define SWB_CODE_REMOVED 0x0020
#define SWB_CODE_PROMPT_DONE 0x0040
#define SWB_CODE_END 0x8000

#define QXESWB_CTL_MESSAGE_NAME "QXESWB_CTL_MESSAGE_XP"
#define QXESWB_INIT_MESSAGE_NAME "QXESWB_INIT_MESSAGE_XP"

// Private window messages.
#define WM_SWB_PWDDONE 0x503
#define WM_SWB_REENUM 0x505
#define WM_SWB_PWDCANCEL 0x511

// The hot-key utility's window and messages.
#define QHK_CLASS "QHotkey"
#define QHK_TITLE "QHotkey Window"
#define WM_QHK_REGISTER 0x400
#define WM_QHK_UNREGISTER 0x401
#define WM_QHK_HOTSWAP 0x1402
#define WM_QHK_DRIVELOCK 0x1405
#define QHK_BAY_REMOVED 0x2D
#define QHK_BAY_INSERTED 0x2E
#define QHK_DRIVE_WAITS 2

// The IDE channel that carries the bay when the settings name none.
#define SWB_DEFAULT_IDE_NODE "PCIIDE\\IDECHANNEL\\4&1aa01916&0&1"
#define SWB_IDE_NODE_SIZE 260

#define SWB_OS_XP 0x20

// Event-log entries.
#define SWB_EVENT_ID 0x40070001
#define SWB_EVENT_ERROR 1
#define SWB_EVENT_WARNING 2
#define SWB_EVENT_INFORMATION 4

struct SwbSettings {
  DWORD os_code;
  BOOL hot_enable;
  BOOL warm_enable;
  BOOL sp_fail;
  DWORD debug_level;
  char ide_node[SWB_IDE_NODE_SIZE];
};

// The clients' mutex: owned by the client whose session has the console.
struct ExclusiveTable {
  HANDLE mutex;
  BOOL owned;
};

// The password prompt of a client (one per process).
#define SWB_PASSWORD_SIZE 11
#define SWB_PROMPT_AGAIN 1
#define SWB_PROMPT_OK 0x10
#define SWB_PROMPT_CANCELLED 0x20

struct PasswordRequest {
  char password[SWB_PASSWORD_SIZE];
  HWND notify_window;
  volatile LONG status;
  BYTE state_code;
  volatile HWND dialog;
  HANDLE thread;
};

struct SwbState {
  HINSTANCE instance;
  BOOL service_role;
  SwbSettings settings;
  UINT ctl_message;
  UINT init_message;
  EveryoneDescriptor descriptor;
  BOOL has_descriptor;
  HANDLE password_event;

  // Service role.
  SERVICE_STATUS_HANDLE status_handle;
  BOOL status_registered;
  BOOL stopped_reported;
  DWORD last_state;
  DWORD exit_code;
  HANDLE stop_event;
  HANDLE ended_event;
  volatile HWND service_window;
  HMODULE cfgmgr;
  FARPROC query_and_remove;
  BOOL detached_for_sleep;
  HANDLE com_thread;
  volatile BOOL com_running;

  // Client role.
  HWND client_window;
  ExclusiveTable* table;
  BOOL session_active;
  BOOL closing;
  BOOL report_prompt_done;
  HANDLE end_thread;
  volatile BOOL end_running;
  volatile HANDLE end_event;
  PasswordRequest prompt;
  // The hardware-interface blocks that keep their contents from call to call.
  BYTE hot_swap_block[68];
  BYTE report_block[68];
};

SwbState& Swb();

// Bounds on what would otherwise wait for ever.
const DWORD kEndEventAttempts = 180;
const DWORD kEndEventRetryMs = 2000;
const DWORD kEndEventSliceMs = 10000;
const DWORD kConsoleTableWaitMs = 10000;
// A client that gains the console waits this long for the previous holder to give the table up,
// then goes on without it rather than leave its window unanswered for hours.
const DWORD kConsoleTableAttempts = 3;
const DWORD kPromptCancelStepMs = 100;
// A failed wait in the service's event thread is retried this many times, this far apart, before
// the thread gives up.
const DWORD kComWaitFailures = 10;
const DWORD kComWaitRetryMs = 1000;

// Settings, events and reports (common.cpp).
void ReadSettings(BOOL apply);
BOOL SignalSwbEvent(DWORD code);
// Creates the global event with the process's descriptor, or opens it when it exists already.
HANDLE CreateOrOpenEvent(LPCSTR name, BOOL initially_set);
BOOL PasswordPending();
void ReportSwbEvent(WORD type, DWORD code, LPCSTR text);
// The five insertion strings of an entry; `code_text` holds at least 16 characters.
void FormatSwbEventStrings(WORD type, DWORD code, LPCSTR text, char* code_text, LPCSTR strings[5]);
// String `id` of the program's table, or an empty string.
void LoadSwbString(UINT id, char* buffer, int size);
// Tells the console's session with string `text_id` under string 2, without waiting.
void SendConsoleMessage(UINT text_id, DWORD style);
void SendConsoleMessageTitled(UINT text_id, LPCSTR title, DWORD style);
// Open "\\.\KORVD" for reading and close it again.
BOOL CheckKorvdStart();
// Loads the configuration manager and its query-and-remove function into the state.
BOOL LoadQueryAndRemove();
void UnloadQueryAndRemove();
// The hidden windows of both roles: their class (icon 106, arrow cursor, window colour), the
// window itself, made hidden, and the thread's message loop until WM_QUIT.
BOOL RegisterSwbClass(LPCSTR class_name, WNDPROC procedure);
HWND CreateSwbWindow(LPCSTR class_name, LPCSTR title);
void RunMessageLoop();

// The exclusive table (common.cpp).
ExclusiveTable* CreateExclusiveTable(LPCSTR name);
int AcquireExclusiveTable(ExclusiveTable* table, DWORD timeout_ms, DWORD attempts);
int ReleaseExclusiveTable(ExclusiveTable* table);
void FreeExclusiveTable(ExclusiveTable* table);

// Hardware-interface requests (hwifc_requests.cpp).
#define SWB_BLOCK_SIZE 68
void SetBayHotSwap(BOOL on);
void RepDev();
BYTE GetDrivePasswordState();
DWORD SendDrivePassword(LPCSTR password, BYTE state_code);
// The request blocks, as the requests above fill them.
void FillHotSwapBlock(BYTE block[SWB_BLOCK_SIZE], BOOL on);
void FillReportBlock(BYTE block[SWB_BLOCK_SIZE]);
void FillStateBlock(BYTE block[SWB_BLOCK_SIZE]);
void FillPasswordBlock(BYTE block[SWB_BLOCK_SIZE], const BYTE scan_codes[10], BYTE state_code);
// The keys of an ANSI password as the firmware takes them: 0 for control characters and past the end.
void PasswordScanCodes(LPCSTR password, BYTE scan_codes[10]);
// The state code of a state request's answer: 0xFF on a failed request, 0x99 or 0x91 when the drive
// waits for its password, 0 otherwise.
BYTE PasswordStateCode(const BYTE block[SWB_BLOCK_SIZE]);

// Device-tree work of the service (device_tree.cpp).
BOOL BayDeviceAttached();
CONFIGRET RemoveBaySubtree();
CONFIGRET ReEnumIDEDev();
void DetachSwapbayDevice();
BOOL PwdHddConnectCheck();

// Service role (service.cpp, service_window.cpp).
int RunSwapbayService();
BOOL RegisterServiceWindowClass();
HWND CreateServiceWindow();

// Client role (client_window.cpp).
int RunSwapbayClient();

// Password prompt (password_prompt.cpp).
BOOL StartPasswordPrompt();
void CancelPasswordPrompt();
BOOL WaitPasswordDone();

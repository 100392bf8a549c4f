// Processes: creation, exit, and what a process knows about itself.
#include <windows.h>

#include <cstring>

#include "machine/api.h"

using namespace ambrix;

namespace {
constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT
}

extern "C" {

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Process& parent = self->process();
  ProcessStart start;
  if (lpApplicationName) start.application = lpApplicationName;
  start.command_line = lpCommandLine ? lpCommandLine : "\"" + std::string(lpApplicationName) + "\"";
  start.account = parent.token().account;
  start.session_id = parent.session_id();
  start.search_directory = parent.image().directory();
  start.suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
  start.show_command = (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) ? lpStartupInfo->wShowWindow : kShowDefault;
  start.desktop = lpStartupInfo->lpDesktop ? lpStartupInfo->lpDesktop : parent.desktop;
  ProcessStartResult result = parent.machine().start_process(start);
  if (!result.process) {
    set_last_error(result.error);
    return FALSE;
  }
  result.process->startup_info = *lpStartupInfo;
  result.process->startup_info.lpDesktop = nullptr;
  result.process->startup_info.lpTitle = nullptr;
  result.process->startup_info.lpReserved = nullptr;
  lpProcessInformation->hProcess = insert_handle(result.process, PROCESS_ALL_ACCESS);
  lpProcessInformation->hThread = insert_handle(result.process->threads().front(), THREAD_ALL_ACCESS);
  lpProcessInformation->dwProcessId = result.process->id();
  lpProcessInformation->dwThreadId = result.process->threads().front()->id();
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

void WINAPI ExitProcess(UINT uExitCode) {
  Thread* self = api_enter();
  if (!self) throw ThreadExit{};
  self->machine().exit_current_process(uExitCode);
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  auto process = handle_as<Process>(hProcess, ObjectKind::process, PROCESS_TERMINATE);
  if (!process) return FALSE;
  if (process->exited()) {
    set_last_error(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  self->machine().terminate_process(*process, uExitCode);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!api_enter()) return FALSE;
  auto process = handle_as<Process>(hProcess, ObjectKind::process, PROCESS_QUERY_INFORMATION);
  if (!process) return FALSE;
  if (lpExitCode) *lpExitCode = process->exit_code();
  return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

DWORD WINAPI GetCurrentProcessId(void) {
  Thread* self = current_thread();
  return self ? self->process().id() : 0;
}

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  // An ended process stays open to whoever asks while some handle still holds it.
  Process* process = self->machine().find_process(dwProcessId);
  if (!process || (process->exited() && process->handle_count() == 0)) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Anyone may wait for a process or ask about it; more needs the same account or an administrator.
  const ACCESS_MASK harmless = SYNCHRONIZE | PROCESS_QUERY_INFORMATION;
  const bool same_account = process->token().account == self->process().token().account;
  if ((dwDesiredAccess & ~harmless) && !same_account && !self->process().token().account->is_admin()) {
    set_last_error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  set_last_error(ERROR_SUCCESS);
  return insert_handle(process->shared_from_this(), dwDesiredAccess);
}

BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  const Process* process = self->machine().find_process(dwProcessId);
  if (!process || !pSessionId) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pSessionId = process->session_id();
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE Process) {
  if (!api_enter()) return 0;
  auto process = handle_as<ambrix::Process>(Process, ObjectKind::process, PROCESS_QUERY_INFORMATION);
  return process ? process->id() : 0;
}

LPSTR WINAPI GetCommandLineA(void) {
  Thread* self = current_thread();
  return self ? self->process().command_line.data() : nullptr;
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo) {
  Thread* self = current_thread();
  if (!self || !lpStartupInfo) return;
  *lpStartupInfo = self->process().startup_info;
  lpStartupInfo->cb = sizeof(STARTUPINFOA);
}

}  // extern "C"

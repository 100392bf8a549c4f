// Starting a process as another user: CreateProcessAsUserA with a primary token (from
// WTSQueryUserToken), and CreateProcessWithLogonW.
//
// CreateProcessAsUserA puts the new process into the token's session and account. As Windows XP
// checks it, the caller must hold SeAssignPrimaryTokenPrivilege and SeIncreaseQuotaPrivilege:
// LocalSystem holds both. Only the session tokens of WTSQueryUserToken can be used here; a
// process's own token (OpenProcessToken) is not a primary token that can be assigned.
//
// CreateProcessWithLogonW with LOGON_NETCREDENTIALS_ONLY keeps the caller's identity and session
// (the credentials would be used on the network only); otherwise the user named must log on with
// the right password and the process runs as that user in the caller's session. As on Windows,
// LocalSystem cannot call it. Its user name, password, command line and desktop are read into
// the machine's ANSI code page, UTF-8, so that a user or path with any characters is found.
#include <windows.h>

#include <string>

#include "advapi32/session_token.h"
#include "machine/api.h"
#include "machine/machine.h"
#include "utf.h"

using namespace ambrix;

namespace {

constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT

bool holds_privilege(const TokenInfo& token, const char* name) {
  if (token.account && token.account->kind == AccountKind::system) return true;
  for (const Privilege& privilege : token.privileges)
    if (privilege.name == name) return true;
  return false;
}

struct Launch {
  std::string application;
  std::string command_line;
  const Account* account = nullptr;
  DWORD session_id = 0;
  DWORD flags = 0;
  int show = kShowDefault;
  std::string desktop;
};

BOOL launch(Thread& self, const Launch& launch, LPPROCESS_INFORMATION info, const STARTUPINFOA* startup) {
  Process& parent = self.process();
  ProcessStart start;
  start.application = launch.application;
  start.command_line = launch.command_line;
  start.account = launch.account;
  start.session_id = launch.session_id;
  start.search_directory = parent.image().directory();
  start.suspended = (launch.flags & CREATE_SUSPENDED) != 0;
  start.show_command = launch.show;
  start.desktop = launch.desktop;
  ProcessStartResult result = parent.machine().start_process(start);
  if (!result.process) return fail(result.error);
  if (startup) {
    result.process->startup_info = *startup;
    result.process->startup_info.lpDesktop = nullptr;
    result.process->startup_info.lpTitle = nullptr;
    result.process->startup_info.lpReserved = nullptr;
  }
  info->hProcess = insert_handle(result.process, PROCESS_ALL_ACCESS);
  info->hThread = insert_handle(result.process->threads().front(), THREAD_ALL_ACCESS);
  info->dwProcessId = result.process->id();
  info->dwThreadId = result.process->threads().front()->id();
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                 LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                 BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                 LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation) {
  (void)lpProcessAttributes;
  (void)lpThreadAttributes;
  (void)bInheritHandles;
  (void)lpEnvironment;
  (void)lpCurrentDirectory;
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine))
    return fail(ERROR_INVALID_PARAMETER);
  HandleEntry* entry = self->process().handles().find(hToken);
  if (!entry || entry->object->kind() != ObjectKind::token) return fail(ERROR_INVALID_HANDLE);
  const TokenInfo& caller = self->process().token();
  if (!holds_privilege(caller, SE_ASSIGNPRIMARYTOKEN_NAME) || !holds_privilege(caller, SE_INCREASE_QUOTA_NAME))
    return fail(ERROR_PRIVILEGE_NOT_HELD);
  auto token = std::dynamic_pointer_cast<SessionToken>(entry->object);
  if (!token) return fail(ERROR_BAD_TOKEN_TYPE);
  if ((entry->granted & (TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY)) !=
      (TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY))
    return fail(ERROR_ACCESS_DENIED);
  Launch request;
  if (lpApplicationName) request.application = lpApplicationName;
  request.command_line = lpCommandLine ? lpCommandLine : "\"" + std::string(lpApplicationName) + "\"";
  request.account = token->info().account;
  request.session_id = token->session_id();
  request.flags = dwCreationFlags;
  request.show = (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) ? lpStartupInfo->wShowWindow : kShowDefault;
  // No desktop named: the interactive desktop of the token's session.
  request.desktop = lpStartupInfo->lpDesktop && *lpStartupInfo->lpDesktop ? lpStartupInfo->lpDesktop : "WinSta0\\Default";
  return launch(*self, request, lpProcessInformation, lpStartupInfo);
}

BOOL WINAPI CreateProcessWithLogonW(LPCWSTR lpUsername, LPCWSTR lpDomain, LPCWSTR lpPassword, DWORD dwLogonFlags,
                                    LPCWSTR lpApplicationName, LPWSTR lpCommandLine, DWORD dwCreationFlags,
                                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                    LPPROCESS_INFORMATION lpProcessInformation) {
  (void)lpDomain;
  (void)lpEnvironment;
  (void)lpCurrentDirectory;
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!lpUsername || !lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine) ||
      (dwLogonFlags & ~(LOGON_WITH_PROFILE | LOGON_NETCREDENTIALS_ONLY)) ||
      dwLogonFlags == (LOGON_WITH_PROFILE | LOGON_NETCREDENTIALS_ONLY))
    return fail(ERROR_INVALID_PARAMETER);
  Process& parent = self->process();
  const Account* caller = parent.token().account;
  if (!caller || caller->kind == AccountKind::system) return fail(ERROR_ACCESS_DENIED);
  Launch request;
  if (dwLogonFlags & LOGON_NETCREDENTIALS_ONLY) {
    request.account = caller;
  } else {
    const Account* account = parent.machine().find_account(text::utf16_to_utf8(lpUsername));
    if (!account || account->kind == AccountKind::system || account->password != text::utf16_to_utf8(lpPassword))
      return fail(ERROR_LOGON_FAILURE);
    request.account = account;
  }
  if (lpApplicationName) request.application = text::utf16_to_utf8(lpApplicationName);
  request.command_line = lpCommandLine ? text::utf16_to_utf8(lpCommandLine) : "\"" + request.application + "\"";
  request.session_id = parent.session_id();
  request.flags = dwCreationFlags;
  request.show = (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) ? lpStartupInfo->wShowWindow : kShowDefault;
  request.desktop = lpStartupInfo->lpDesktop && *lpStartupInfo->lpDesktop
                        ? text::utf16_to_utf8(lpStartupInfo->lpDesktop)
                        : std::string("WinSta0\\Default");
  return launch(*self, request, lpProcessInformation, nullptr);
}

}  // extern "C"

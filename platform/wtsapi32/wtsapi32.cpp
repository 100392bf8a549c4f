// wtsapi32: the sessions of this machine (only WTS_CURRENT_SERVER_HANDLE exists), over the
// session manager.
#include <wtsapi32.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/api.h"
#include "user32/msgbox.h"
#include "user32/window_manager.h"
#include "winlogon/session_manager.h"
#include "wtsapi32/wtsapi32_image.h"

using namespace ambrix;

namespace {

// A counted string that may also end early at a NUL; never read past `length` bytes.
std::string counted(const char* text, DWORD length) {
  if (!text) return {};
  return std::string(text, strnlen(text, length));
}

DWORD resolve_session(Thread& self, DWORD session_id) {
  return session_id == WTS_CURRENT_SESSION ? self.process().session_id() : session_id;
}

}  // namespace

extern "C" {

DWORD WINAPI WTSGetActiveConsoleSessionId(void) {
  Thread* self = api_enter();
  if (!self) return kNoSession;
  return session_manager(self->machine()).console_session();
}

BOOL WINAPI WTSQueryUserToken(ULONG SessionId, PHANDLE phToken) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  // Only a caller trusted as part of the system (SeTcbPrivilege: LocalSystem) may have it.
  if (!token_privilege_enabled(self->process().token(), SE_TCB_NAME)) return fail(ERROR_PRIVILEGE_NOT_HELD);
  if (!phToken) return fail(ERROR_INVALID_PARAMETER);
  const Session* session = session_manager(self->machine()).find(SessionId);
  if (!session) return fail(ERROR_FILE_NOT_FOUND);
  if (!session->user) return fail(ERROR_NO_TOKEN);
  auto token = std::make_shared<SessionToken>(TokenInfo::for_account(*session->user, true), SessionId);
  *phToken = insert_handle(token, TOKEN_ALL_ACCESS);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WTSRegisterSessionNotification(HWND hWnd, DWORD dwFlags) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (dwFlags != NOTIFY_FOR_THIS_SESSION && dwFlags != NOTIFY_FOR_ALL_SESSIONS) return fail(ERROR_INVALID_PARAMETER);
  user::Window* window = self->machine().extension<user::WindowManager>().window(hWnd);
  if (!window || window->process != &self->process()) return fail(ERROR_INVALID_WINDOW_HANDLE);
  session_manager(self->machine()).register_window(hWnd, window->desktop->session_id, dwFlags);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WTSUnRegisterSessionNotification(HWND hWnd) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!session_manager(self->machine()).unregister_window(hWnd)) return fail(ERROR_INVALID_PARAMETER);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WTSSendMessageA(HANDLE hServer, DWORD SessionId, LPSTR pTitle, DWORD TitleLength, LPSTR pMessage,
                            DWORD MessageLength, DWORD Style, DWORD Timeout, DWORD* pResponse, BOOL bWait) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (injected_fault("WTSSendMessageA", ERROR_NOT_ENOUGH_MEMORY)) return FALSE;
  if (hServer != WTS_CURRENT_SERVER_HANDLE) return fail(ERROR_INVALID_HANDLE);
  if (!pResponse) return fail(ERROR_INVALID_PARAMETER);
  const DWORD session_id = resolve_session(*self, SessionId);
  const Session* session = session_manager(self->machine()).find(session_id);
  // Nobody is there to read it: the session does not exist or nobody is logged on in it.
  if (!session || !session->user) return fail(ERROR_CTX_WINSTATION_NOT_FOUND);
  const DWORD timeout_ms = Timeout > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFFu : Timeout * 1000;
  const int answer = user::show_session_message_box(session_id, counted(pTitle, TitleLength),
                                                    counted(pMessage, MessageLength), Style, timeout_ms, bWait != FALSE);
  if (answer == 0) return FALSE;  // the box could not be made; its error is set
  *pResponse = static_cast<DWORD>(answer);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WTSQuerySessionInformationA(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                        LPSTR* ppBuffer, DWORD* pBytesReturned) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (hServer != WTS_CURRENT_SERVER_HANDLE) return fail(ERROR_INVALID_HANDLE);
  if (!ppBuffer || !pBytesReturned) return fail(ERROR_INVALID_PARAMETER);
  SessionManager& sessions = session_manager(self->machine());
  const DWORD session_id = resolve_session(*self, SessionId);
  const Session* session = sessions.find(session_id);
  if (!session) return fail(ERROR_FILE_NOT_FOUND);
  std::string bytes;
  switch (WTSInfoClass) {
    case WTSUserName: {
      const std::string name = session->user ? session->user->name : std::string();
      bytes.assign(name.c_str(), name.size() + 1);
      break;
    }
    case WTSSessionId:
      bytes.assign(reinterpret_cast<const char*>(&session_id), sizeof session_id);
      break;
    case WTSConnectState: {
      WTS_CONNECTSTATE_CLASS state = WTSDisconnected;
      if (sessions.console_session() == session_id) state = session->user ? WTSActive : WTSConnected;
      bytes.assign(reinterpret_cast<const char*>(&state), sizeof state);
      break;
    }
    default:
      return fail(ERROR_NOT_SUPPORTED);
  }
  char* buffer = static_cast<char*>(ProcessHeap::allocate(calling_heap(), bytes.size(), false));
  if (!buffer) return fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(buffer, bytes.data(), bytes.size());
  *ppBuffer = buffer;
  *pBytesReturned = static_cast<DWORD>(bytes.size());
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

void WINAPI WTSFreeMemory(PVOID pMemory) {
  if (!api_enter()) return;
  ProcessHeap::free_block(pMemory);
}

}  // extern "C"

namespace ambrix {

Image wtsapi32_image() {
  Image image;
  image.path = "C:\\WINDOWS\\system32\\wtsapi32.dll";
  image.is_dll = true;
  image.exports = {
      {"WTSFreeMemory", 0, reinterpret_cast<FARPROC>(&WTSFreeMemory)},
      {"WTSGetActiveConsoleSessionId", 0, reinterpret_cast<FARPROC>(&WTSGetActiveConsoleSessionId)},
      {"WTSQuerySessionInformationA", 0, reinterpret_cast<FARPROC>(&WTSQuerySessionInformationA)},
      {"WTSQueryUserToken", 0, reinterpret_cast<FARPROC>(&WTSQueryUserToken)},
      {"WTSRegisterSessionNotification", 0, reinterpret_cast<FARPROC>(&WTSRegisterSessionNotification)},
      {"WTSSendMessageA", 0, reinterpret_cast<FARPROC>(&WTSSendMessageA)},
      {"WTSUnRegisterSessionNotification", 0, reinterpret_cast<FARPROC>(&WTSUnRegisterSessionNotification)},
  };
  return image;
}

}  // namespace ambrix

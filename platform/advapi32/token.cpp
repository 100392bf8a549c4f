// advapi32's access tokens: opening a process's token, looking up and adjusting privileges, and
// the name of the account a process runs as; and the session tokens of WTSQueryUserToken, which
// share their rights with a process's token.
//
// A token handle does not copy the process's TokenInfo: it refers to it, so that a privilege
// enabled through any token handle is enabled for the whole process, as with a primary token.
#include <windows.h>

#include <cstring>
#include <vector>

#include "advapi32/session_token.h"
#include "advapi32/token.h"
#include "machine/api.h"
#include "machine/object.h"
#include "machine/process.h"
#include "machine/security.h"

using ambrix::kTokenMapping;
using ambrix::fail;
using ambrix::ObjectKind;
using ambrix::Process;
using ambrix::set_last_error;
using ambrix::Thread;

namespace {

class Token : public ambrix::KernelObject {
 public:
  explicit Token(std::shared_ptr<Process> process) : process_(std::move(process)) {
    set_security(process_->token().default_descriptor());
  }

  ObjectKind kind() const override { return ObjectKind::token; }
  const char* kind_name() const override { return "Token"; }
  GENERIC_MAPPING generic_mapping() const override { return kTokenMapping; }

  ambrix::TokenInfo& info() { return process_->token(); }

 private:
  std::shared_ptr<Process> process_;
};

// The rights the calling process holds on `handle`; 0 when it is not open.
ACCESS_MASK granted_on_handle(HANDLE handle) {
  ambrix::HandleEntry* entry = ambrix::current_process().handles().find(handle);
  return entry ? entry->granted : 0;
}

ambrix::Privilege* find_privilege(ambrix::TokenInfo& token, const LUID& luid) {
  for (ambrix::Privilege& privilege : token.privileges)
    if (privilege.luid.LowPart == luid.LowPart && privilege.luid.HighPart == luid.HighPart) return &privilege;
  return nullptr;
}

struct PrivilegeChange {
  ambrix::Privilege* privilege;
  bool enable;
  bool remove;
};

// The changes a request asks for, leaving out privileges already in the requested state.
// `not_all_assigned` is set when the request names a privilege the token does not hold.
std::vector<PrivilegeChange> requested_changes(ambrix::TokenInfo& token, BOOL disable_all,
                                               const TOKEN_PRIVILEGES* new_state, bool* not_all_assigned) {
  std::vector<PrivilegeChange> changes;
  if (disable_all) {
    for (ambrix::Privilege& privilege : token.privileges)
      if (privilege.enabled) changes.push_back({&privilege, false, false});
    return changes;
  }
  for (DWORD i = 0; i < new_state->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& entry = new_state->Privileges[i];
    ambrix::Privilege* privilege = find_privilege(token, entry.Luid);
    if (!privilege) {
      *not_all_assigned = true;
      continue;
    }
    const bool remove = (entry.Attributes & SE_PRIVILEGE_REMOVED) != 0;
    const bool enable = !remove && (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    if (remove || enable != privilege->enabled) changes.push_back({privilege, enable, remove});
  }
  return changes;
}

DWORD previous_state_bytes(size_t count) {
  return static_cast<DWORD>(sizeof(DWORD) + count * sizeof(LUID_AND_ATTRIBUTES));
}

void write_previous_state(const std::vector<PrivilegeChange>& changes, TOKEN_PRIVILEGES* previous) {
  previous->PrivilegeCount = static_cast<DWORD>(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    previous->Privileges[i].Luid = changes[i].privilege->luid;
    previous->Privileges[i].Attributes = changes[i].privilege->enabled ? SE_PRIVILEGE_ENABLED : 0;
  }
}

void apply_changes(ambrix::TokenInfo& token, const std::vector<PrivilegeChange>& changes) {
  std::vector<std::string> removed;
  for (const PrivilegeChange& change : changes) {
    change.privilege->enabled = change.enable;
    if (change.remove) removed.push_back(change.privilege->name);
  }
  // Erased last: the changes point into the vector.
  for (const std::string& name : removed)
    std::erase_if(token.privileges, [&](const ambrix::Privilege& p) { return p.name == name; });
}

}  // namespace

ambrix::SessionToken::SessionToken(TokenInfo info, DWORD session_id)
    : info_(std::move(info)), session_id_(session_id) {
  set_security(info_.default_descriptor());
}

GENERIC_MAPPING ambrix::SessionToken::generic_mapping() const { return kTokenMapping; }

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  if (!TokenHandle) return fail(ERROR_INVALID_PARAMETER);
  auto process = ambrix::handle_as<Process>(ProcessHandle, ObjectKind::process, PROCESS_QUERY_INFORMATION);
  if (!process) return FALSE;
  auto token = std::make_shared<Token>(process);
  const ACCESS_MASK granted = ambrix::map_generic_rights(DesiredAccess, kTokenMapping) & ~MAXIMUM_ALLOWED;
  if (!ambrix::access_check(token->security(), ambrix::current_process().token(), granted, kTokenMapping))
    return fail(ERROR_ACCESS_DENIED);
  *TokenHandle = ambrix::insert_handle(token, granted);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
  Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  // Only this machine is known: the system name, when given, is taken to be the local one.
  if (!lpName || !lpLuid) return fail(ERROR_INVALID_PARAMETER);
  std::optional<LUID> luid = ambrix::privilege_luid(lpName);
  if (!luid) return fail(ERROR_NO_SUCH_PRIVILEGE);
  *lpLuid = *luid;
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                  DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  auto token = ambrix::handle_as<Token>(TokenHandle, ObjectKind::token);
  if (!token) return FALSE;
  const ACCESS_MASK granted = granted_on_handle(TokenHandle);
  if (!(granted & TOKEN_ADJUST_PRIVILEGES)) return fail(ERROR_ACCESS_DENIED);
  if (PreviousState && !(granted & TOKEN_QUERY)) return fail(ERROR_ACCESS_DENIED);
  if (!DisableAllPrivileges && !NewState) return fail(ERROR_INVALID_PARAMETER);

  bool not_all_assigned = false;
  const std::vector<PrivilegeChange> changes =
      requested_changes(token->info(), DisableAllPrivileges, NewState, &not_all_assigned);
  if (PreviousState) {
    const DWORD needed_bytes = previous_state_bytes(changes.size());
    if (ReturnLength) *ReturnLength = needed_bytes;
    if (BufferLength < needed_bytes) return fail(ERROR_INSUFFICIENT_BUFFER);
    write_previous_state(changes, PreviousState);
  }
  apply_changes(token->info(), changes);
  set_last_error(not_all_assigned ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  Thread* self = ambrix::api_enter();
  if (!self) return FALSE;
  if (!pcbBuffer) return fail(ERROR_INVALID_PARAMETER);
  const ambrix::Account* account = ambrix::current_process().token().account;
  const std::string name = account ? account->name : std::string();
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!lpBuffer || *pcbBuffer < needed) {
    *pcbBuffer = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(lpBuffer, name.c_str(), needed);
  *pcbBuffer = needed;
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"

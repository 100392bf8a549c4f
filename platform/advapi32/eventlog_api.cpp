// advapi32's event-log writing functions: RegisterEventSourceA, ReportEventA and
// DeregisterEventSource, over the machine's EventLog.
#include <windows.h>

#include "advapi32/eventlog.h"
#include "machine/api.h"
#include "machine/security.h"

using namespace ambrix;

namespace {

bool valid_type(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS:
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_INFORMATION_TYPE:
    case EVENTLOG_AUDIT_SUCCESS:
    case EVENTLOG_AUDIT_FAILURE:
      return true;
  }
  return false;
}

// Copies the insertion strings; false when the array or one of its strings is missing.
bool copy_strings(WORD count, LPCSTR* strings, std::vector<std::string>* out) {
  if (count > 0 && !strings) return false;
  for (WORD i = 0; i < count; ++i) {
    if (!strings[i]) return false;
    out->emplace_back(strings[i]);
  }
  return true;
}

}  // namespace

extern "C" {

HANDLE WINAPI RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName) {
  Thread* self = api_enter();
  if (!self) return nullptr;
  // The machine has no network: only the local computer's log can be reached.
  if (lpUNCServerName && *lpUNCServerName) {
    set_last_error(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  if (!lpSourceName) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  set_last_error(ERROR_SUCCESS);
  return eventlog::event_log(self->machine()).register_source(self->process(), lpSourceName);
}

BOOL WINAPI DeregisterEventSource(HANDLE hEventLog) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!eventlog::event_log(self->machine()).deregister_source(self->process(), hEventLog))
    return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL WINAPI ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PSID lpUserSid,
                         WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  eventlog::EventLog& log = eventlog::event_log(self->machine());
  const std::string* source = log.source_of(self->process(), hEventLog);
  if (!source) return fail(ERROR_INVALID_HANDLE);
  eventlog::Entry entry;
  if (!valid_type(wType) || !copy_strings(wNumStrings, lpStrings, &entry.strings) || (dwDataSize && !lpRawData))
    return fail(ERROR_INVALID_PARAMETER);
  if (lpUserSid) {
    const std::optional<Sid> sid = Sid::from_binary(lpUserSid);
    if (!sid) return fail(ERROR_INVALID_SID);
    entry.user_sid = sid->binary();
  }
  entry.source = *source;
  entry.process_id = self->process().id();
  entry.thread_id = self->id();
  entry.type = wType;
  entry.category = wCategory;
  entry.event_id = dwEventID;
  const auto* data = static_cast<const uint8_t*>(lpRawData);
  if (dwDataSize) entry.data.assign(data, data + dwDataSize);
  log.write(std::move(entry));
  return TRUE;
}

}  // extern "C"

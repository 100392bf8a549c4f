// The input desktop as a program sees it: OpenInputDesktop, CloseDesktop and
// GetUserObjectInformationA.
//
// Each session's interactive window station, WinSta0, has the desktops "Winlogon" and "Default";
// which of them takes the input is the session manager's business (see
// user32/session_desktops.h). A process of a session that does not have the console gets the
// desktop that will take the input when the session is connected again, as Windows documents. A
// process on a window station of its own (a non-interactive service) has no input desktop: the
// call fails with ERROR_INVALID_FUNCTION. The "Winlogon" desktop is protected as Windows protects
// it: only LocalSystem may open it, anyone else gets ERROR_ACCESS_DENIED.
#include <strings.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "machine/api.h"
#include "user32/user_api.h"
#include "user32/session_desktops.h"

using namespace ambrix;

namespace {

constexpr GENERIC_MAPPING kDesktopMapping = {
    STANDARD_RIGHTS_READ | DESKTOP_ENUMERATE | DESKTOP_READOBJECTS,
    STANDARD_RIGHTS_WRITE | DESKTOP_CREATEWINDOW | DESKTOP_CREATEMENU | DESKTOP_HOOKCONTROL |
        DESKTOP_JOURNALRECORD | DESKTOP_JOURNALPLAYBACK | DESKTOP_WRITEOBJECTS,
    STANDARD_RIGHTS_EXECUTE | DESKTOP_SWITCHDESKTOP,
    STANDARD_RIGHTS_REQUIRED | 0x01FF,
};

// A desktop opened by handle.
class DesktopObject : public KernelObject {
 public:
  DesktopObject(DWORD session_id, std::string name) : session_id_(session_id), name_(std::move(name)) {}
  ObjectKind kind() const override { return ObjectKind::other; }
  const char* kind_name() const override { return "Desktop"; }
  GENERIC_MAPPING generic_mapping() const override { return kDesktopMapping; }
  DWORD session_id() const { return session_id_; }
  const std::string& desktop_name() const { return name_; }

 private:
  DWORD session_id_;
  std::string name_;
};

std::shared_ptr<DesktopObject> desktop_from_handle(HANDLE handle) {
  HandleEntry* entry = current_process().handles().find(handle);
  return entry ? std::dynamic_pointer_cast<DesktopObject>(entry->object) : nullptr;
}

}  // namespace

extern "C" {

HDESK WINAPI OpenInputDesktop(DWORD dwFlags, BOOL fInherit, ACCESS_MASK dwDesiredAccess) {
  (void)dwFlags;
  (void)fInherit;
  Thread* self = api_enter();
  if (!self) return nullptr;
  Process& process = self->process();
  const std::string& path = process.desktop;
  const std::string station = path.substr(0, path.find('\\'));
  if (strcasecmp(station.c_str(), "WinSta0") != 0) {
    set_last_error(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  const std::string name = self->machine().extension<user::SessionDesktops>().input_desktop(process.session_id());
  const Account* account = process.token().account;
  if (name == "Winlogon" && account && account->kind != AccountKind::system) {
    set_last_error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto desktop = std::make_shared<DesktopObject>(process.session_id(), name);
  const ACCESS_MASK granted = map_generic_rights(dwDesiredAccess, kDesktopMapping) & ~MAXIMUM_ALLOWED;
  set_last_error(ERROR_SUCCESS);
  return reinterpret_cast<HDESK>(insert_handle(desktop, granted));
}

BOOL WINAPI CloseDesktop(HDESK hDesktop) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!desktop_from_handle(hDesktop) || !self->process().handles().close(hDesktop)) return fail(ERROR_INVALID_HANDLE);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetUserObjectInformationA(HANDLE hObj, int nIndex, PVOID pvInfo, DWORD nLength, LPDWORD lpnLengthNeeded) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  std::shared_ptr<DesktopObject> desktop = desktop_from_handle(hObj);
  if (!desktop) return fail(ERROR_INVALID_HANDLE);
  std::string text;
  if (nIndex == UOI_NAME) {
    text = desktop->desktop_name();
  } else if (nIndex == UOI_TYPE) {
    text = "Desktop";
  } else {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (lpnLengthNeeded) *lpnLengthNeeded = needed;
  if (!pvInfo || nLength < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(pvInfo, text.c_str(), needed);
  set_last_error(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"

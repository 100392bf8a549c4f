// Power management: the power status, and suspending or hibernating the machine.
//
// SetSystemPowerState asks every top-level window first (unless forced), tells them about the
// suspend, puts the machine to sleep, and returns after the wake. The caller waits as in the
// kernel: its own windows are asked through their queue like every other window (and so do not
// answer), and nothing sent to it runs inside the call. A refusal and the resume are told to every
// window without waiting for anyone; the caller's windows hear of them once it takes its messages
// again. A forced suspend is a critical one: nobody is asked or told before it, and the resume is
// reported as critical.
#include <windows.h>

#include <cstdio>

#include "machine/api.h"
#include "machine/power.h"
#include "user32/power_broadcast.h"

using namespace ambrix;

namespace {

// A window refused the suspend.
constexpr DWORD kSuspendRefused = ERROR_REQUEST_REFUSED;
// The query's flags: the caller is a program, so windows may ask their users.
constexpr LPARAM kQueryUserInteractionAllowed = 1;

// Ends the power transition however the caller leaves SetSystemPowerState.
class TransitionScope {
 public:
  explicit TransitionScope(Power& power) : power_(power) {}
  ~TransitionScope() { power_.finish_transition(); }
  TransitionScope(const TransitionScope&) = delete;
  TransitionScope& operator=(const TransitionScope&) = delete;

 private:
  Power& power_;
};

void trace_refusal(Machine& machine, HWND window) {
  char line[96];
  snprintf(line, sizeof line, "power: window %p refused the suspend", static_cast<void*>(window));
  machine.trace_event(line);
}

}  // namespace

extern "C" {

BOOL WINAPI GetSystemPowerStatus(LPSYSTEM_POWER_STATUS lpSystemPowerStatus) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  if (!lpSystemPowerStatus) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpSystemPowerStatus = self->machine().extension<Power>().status();
  return TRUE;
}

BOOL WINAPI SetSystemPowerState(BOOL fSuspend, BOOL fForce) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  Machine& machine = self->machine();
  Power& power = machine.extension<Power>();
  if (!token_privilege_enabled(self->process().token(), SE_SHUTDOWN_NAME)) {
    set_last_error(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  const SleepKind kind = fSuspend ? SleepKind::standby : SleepKind::hibernate;
  if (!power.allows(kind)) {
    set_last_error(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!power.begin_transition()) {
    set_last_error(ERROR_BUSY);
    return FALSE;
  }
  TransitionScope transition(power);
  machine.trace_event(std::string("power: ") + sleep_kind_name(kind) + " requested" + (fForce ? " (forced)" : ""));
  if (!fForce) {
    if (HWND refused = user::query_suspend(*self, kQueryUserInteractionAllowed)) {
      trace_refusal(machine, refused);
      broadcast_power_event_from_system(machine, PBT_APMQUERYSUSPENDFAILED);
      set_last_error(kSuspendRefused);
      return FALSE;
    }
    user::send_power_event(*self, PBT_APMSUSPEND);
  }
  power.sleep(*self, kind, fForce != FALSE);
  const std::vector<WPARAM> events = power.resume_events();
  for (WPARAM event : events) broadcast_power_event_from_system(machine, event);
  return TRUE;
}

EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE esFlags) {
  Thread* self = api_enter();
  if (!self) return 0;
  const EXECUTION_STATE previous = self->machine().extension<Power>().set_execution_state(self->id(), esFlags);
  if (!previous) set_last_error(ERROR_INVALID_PARAMETER);
  return previous;
}

BOOL WINAPI IsSystemResumeAutomatic(void) {
  Thread* self = api_enter();
  if (!self) return FALSE;
  return self->machine().extension<Power>().resumed_automatically() ? TRUE : FALSE;
}

}  // extern "C"

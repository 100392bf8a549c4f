// The runner's invariants (runner_invariants.h).
#include "runner_invariants.h"

#include <algorithm>

#include "advapi32/service_manager.h"
#include "cfgmgr32/device_tree.h"
#include "dock_service/planted_faults.h"
#include "dock_service/sequencer.h"
#include "hardware/plug_and_play.h"
#include "machine/event.h"
#include "machine/machine.h"
#include "notebook_system.h"
#include "shared/names.h"
#include "user32/msgbox.h"
#include "user32/window.h"
#include "user32/window_manager.h"

namespace ambrix::sim::runner {

namespace {

constexpr const char* kDockServiceImage = "QXESRV3.exe";

// Gives the first live process that runs the service's image, or null. dock_operation() then
// answers none, and check_dock_state() has nothing to hold against a service that is not there.
Process* dock_service(Machine& m) {
  for (Process* process : m.live_processes())
    if (process->image_name() == kDockServiceImage) return process;
  return nullptr;
}

// A box that was never answered may have lost its window when its session ended, so the window is
// looked up too. Without that, such a box would count as waiting for the user from then on and
// suspend the time limit of later operations.
bool user_is_asked(Machine& m) {
  for (const user::MessageBoxRecord& box : user::message_boxes(m))
    if (!box.answered && m.extension<user::WindowManager>().window(box.hwnd)) return true;
  return false;
}

// Whole seconds, rounded down: 120,999 ms reads "120 s".
std::string seconds(VirtualMs ms) { return std::to_string(ms / 1000) + " s"; }

}  // namespace

// Reads the operation off the machine's state instead of being told of it, so it can be asked at
// any moment. The machine must exist; check_quiet() and check_end() see to that.
Invariants::Operation Invariants::dock_operation() const {
  Machine& m = *stage_.machine;
  // The service's own event: another program may make one of that name too.
  const ObjectPtr object = m.global_directory().find(QXESRV_DOCK_EVENT);
  Process* service = dock_service(m);
  // The kind is tested before the cast to Event, which is valid only for an event. The handle test
  // at the end ties the event to the service's process.
  if (!object || object->kind() != ObjectKind::event || static_cast<const Event&>(*object).state() || !service ||
      !service->handles().refers_to(*object))
    return Operation::none;
  return user_is_asked(m) ? Operation::waiting_for_user : Operation::running;
}

std::string Invariants::check_operation_bound() {
  const Operation operation = dock_operation();
  // Both none and waiting_for_user drop the start time, so each stretch without a box is measured
  // by itself.
  if (operation != Operation::running) {
    // A box waiting for the user holds the operation up; its time starts again after the answer.
    operation_seen_ms_.reset();
    // With none the flag stays as it was: an operation seen at an earlier check must still be
    // known here, because the checks after its end depend on it.
    if (operation != Operation::none) operation_since_ = true;
    return "";
  }
  operation_since_ = true;
  const VirtualMs now = stage_.machine->now_ms();
  // The time counts from the first check that saw the operation running, not from its real start.
  // If that was at 5,000 ms, a check at 125,000 ms still holds and one at 125,001 ms fails.
  if (!operation_seen_ms_) operation_seen_ms_ = now;
  if (now - *operation_seen_ms_ <= kOperationLimitMs) return "";
  return "a dock operation has run for " + seconds(now - *operation_seen_ms_) + " without asking the user anything";
}

std::string Invariants::check_service_stops() {
  Machine& m = *stage_.machine;
  const VirtualMs now = m.now_ms();
  for (const services::ServicePtr& service : services::manager_of(m).services()) {
    const std::string& name = service->config.name;
    if (service->status.dwCurrentState != SERVICE_STOP_PENDING) {
      // Forgotten once it is in another state, so a later stop of the same service gets the full
      // limit again.
      stop_seen_ms_.erase(name);
      continue;
    }
    // emplace() leaves an entry that is already there alone, so this is the time of the first
    // sighting. A stop first seen at 10,000 ms passes at 70,000 ms and is reported at 70,001 ms.
    const VirtualMs since = stop_seen_ms_.emplace(name, now).first->second;
    if (now - since > kStopLimitMs) return "the service " + name + " has been stopping for " + seconds(now - since);
  }
  return "";
}

std::string Invariants::check_dock_state() {
  Machine& m = *stage_.machine;
  Process* service = dock_service(m);
  if (!service) return "";
  BOOL docked = FALSE;
  // IsServiceDocked() is the service's own code, so it is called with the data of the service's
  // process.
  m.with_process_data(*service, [&] { docked = IsServiceDocked(); });
  // A dock that failed leaves the service undocked on purpose; one that holds the notebook docked
  // while it is off every station would refuse or misreport everything that follows.
  if (!docked || stage_.sim->notebook().docked()) return "";
  return "after the dock operation the dock service holds the notebook docked while it is off every station";
}

// Compares the station's devices with the snapshot of an earlier quiet moment, then takes a new
// one. Call it only while no operation runs, or the snapshot would record a half-finished state as
// the working one.
std::string Invariants::check_station_devices() {
  const notebook::Notebook& notebook = stage_.sim->notebook();
  const notebook::Station* station = notebook.docked_station();
  if (!station) {
    // Off every station there is nothing to compare. The empty snapshot also keeps the first check
    // after a return from judging by devices recorded before the notebook left.
    station_devices_.clear();
    return "";
  }
  // Under injected faults a give-back may fail for want of memory or a device's answer; a device
  // left behind then tells nothing.
  const bool faults_since = stage_.machine->faults().injected() != faults_at_snapshot_;
  if (operation_since_ && !faults_since) {
    auto& pnp = stage_.sim->system().pnp();
    auto& tree = stage_.machine->extension<DeviceTree>();
    for (const auto& [path, owner] : station_devices_) {
      // Skips devices of another station, should the notebook have moved, and those no longer
      // present in the hardware: their missing nodes are no fault of the operation.
      if (owner != station->name || !notebook.device_at(path)) continue;
      const DeviceNode* node = tree.node(pnp.devinst(path));
      // Only a missing, removed or disabled node counts; a node in another state passes.
      const char* left = !node ? "removed" : node->removed ? "removed"
                         : node->state() == DeviceNodeState::disabled ? "disabled" : nullptr;
      if (left) {
        // Cleared before reporting, so that a further check, such as the one at the end of the
        // run, takes a new snapshot instead of reporting the same device again.
        operation_since_ = false;
        return "the device " + notebook.device_at(path)->description + " of " + station->name +
               " worked before the dock operation and is left " + left + " while the notebook sits on the station";
      }
    }
  }
  operation_since_ = false;
  remember_station_devices();
  return "";
}

void Invariants::remember_station_devices() {
  station_devices_.clear();
  // The fault count belongs to the snapshot: if it differs at the next comparison, a fault was
  // injected in between and the comparison is skipped.
  faults_at_snapshot_ = stage_.machine->faults().injected();
  const notebook::Notebook& notebook = stage_.sim->notebook();
  auto& pnp = stage_.sim->system().pnp();
  auto& tree = stage_.machine->extension<DeviceTree>();
  for (const notebook::PresentDevice& present : notebook.present_devices()) {
    if (!present.station) continue;
    const DeviceNode* node = tree.node(pnp.devinst(present.path));
    // Only started devices go in, so one that was already disabled or removed is not blamed on a
    // later operation.
    if (node && !node->removed && node->state() == DeviceNodeState::started)
      station_devices_[present.path] = present.station->name;
  }
}

std::string Invariants::check_exited_processes() const {
  Machine& m = *stage_.machine;
  // Goes through processes(), not live_processes(), since the exited ones are what matters here.
  for (Process* process : m.processes()) {
    if (!process->exited()) continue;
    const std::string name = "p" + std::to_string(process->id()) + " " + process->image_name();
    for (const auto& thread : process->threads())
      if (!thread->ended()) return "the exited process " + name + " still has the thread t" + std::to_string(thread->id());
    if (process->handles().size() > 0)
      return "the exited process " + name + " still has " + std::to_string(process->handles().size()) + " open handles";
    // Its memory goes once every one of its threads has left its stack.
    const bool unwound = std::all_of(process->threads().begin(), process->threads().end(),
                                     [](const auto& thread) { return thread->host_finished(); });
    if (unwound && process->heap().live_blocks() > 0)
      return "the exited process " + name + " still holds " + std::to_string(process->heap().live_blocks()) +
             " blocks of memory";
  }
  auto& windows = m.extension<user::WindowManager>();
  for (user::Desktop* desktop : windows.desktops()) {
    std::vector<user::Window*> all = windows.top_level_windows(*desktop);
    // Message-only windows are not among the top-level ones and have to be added.
    for (user::Window* window : windows.message_only_windows(*desktop)) all.push_back(window);
    for (const user::Window* window : all)
      if (window->process && window->process->exited())
        return "the window \"" + window->text + "\" of the exited process p" + std::to_string(window->process->id()) +
               " " + window->process->image_name() + " is still there";
  }
  return "";
}

// Needs a live process, whose data the switch is set in; without one it returns false and plants
// nothing.
bool plant_fault(Stage& stage, const std::string& name) {
  Machine& m = *stage.machine;
  const std::vector<Process*> processes = m.live_processes();
  if (processes.empty()) return false;
  m.with_process_data(*processes.front(), [&] {
    if (name == "skip-give-back") PlantSkipGiveBack();
  });
  return true;
}

// Does not return. The error's kind sets a broken invariant apart from a command that failed.
void Invariants::fail(const Command& command, const std::string& what) const {
  throw ScenarioError(kExitFailed, where(command) + "invariant: " + what, ScenarioError::Kind::invariant);
}

void Invariants::check_quiet(const Command& command) {
  // Before the boot there is nothing to hold, and the service manager must not be made before it
  // reads its database.
  if (!stage_.machine || !stage_.sim || !stage_.booted) return;
  // All three checks run before the first result is looked at, so their start times are up to date
  // even when one of them fails. The first broken one in this order is reported.
  for (const std::string& broken : {check_operation_bound(), check_service_stops(), check_exited_processes()})
    if (!broken.empty()) fail(command, broken);
  // The rest holds only between operations. Returning here also keeps the snapshot from before the
  // operation for the comparison after it.
  if (dock_operation() != Operation::none) return;
  // A command changed the devices, so the old snapshot no longer says what should work. A change
  // made during an operation is noticed here once the operation is over.
  if (stage_.device_changes != device_changes_seen_) {
    device_changes_seen_ = stage_.device_changes;
    station_devices_.clear();
  }
  // Must come before check_station_devices(), which clears operation_since_.
  if (operation_since_)
    if (std::string broken = check_dock_state(); !broken.empty()) fail(command, broken);
  if (std::string broken = check_station_devices(); !broken.empty()) fail(command, broken);
}

void Invariants::check_end(const Command& last) {
  if (!stage_.machine || !stage_.sim || !stage_.booted) return;
  Machine& m = *stage_.machine;
  // What the machine is doing may end now: an operation, a service's stop.
  const auto busy = [&] {
    bool stopping = false;
    for (const services::ServicePtr& service : services::manager_of(m).services())
      stopping = stopping || service->status.dwCurrentState == SERVICE_STOP_PENDING;
    // A box waiting for the user does not count as busy: after the last command nobody is left to
    // answer it.
    return dock_operation() == Operation::running || stopping;
  };
  // The extra millisecond takes an operation that the previous check already saw running past the
  // limit: 120,001 ms is more than 120,000, so check_quiet() reports it.
  if (busy()) m.run_until([&] { return !busy(); }, kOperationLimitMs + 1);
  check_quiet(last);
}

}  // namespace ambrix::sim::runner

/*
 * Turns changes of a drive bay into notices queued for listeners, and registers the maker's
 * program images with the machine. A bay observer feeds bay_changed, which drops what happens
 * while the hot-swap switch is off or the machine sleeps and hands the rest to raise, where the
 * listeners' queues are filled; a listener drains its own with take_notice. A power observer
 * covers the time asleep by comparing insertion counts from before and after it. BayComponents
 * links the firmware to the bay as its last step, and its destructor undoes only that link.
 */
#include "maker/bay_components.h"

#include <algorithm>
#include <cassert>

#include "cfgmgr32/device_tree.h"
#include "machine/api.h"
#include "machine/power.h"
#include "machine/registry.h"
#include "maker/device_removal_tool.h"
#include "maker/hotkey_utility.h"
#include "maker/hwifc.h"
#include "maker/installer_library.h"
#include "winlogon/session_manager.h"

namespace ambrix::notebook {

namespace {

constexpr char kRunKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kHotkeyRunValue[] = "QHotkey";

const char* notice_name(HotkeyNotice notice) {
  switch (notice) {
    case HotkeyNotice::bay_removed: return "bay drive removed";
    case HotkeyNotice::bay_inserted: return "bay drive inserted";
    case HotkeyNotice::drive_locked: return "bay drive waits for its password";
  }
  return "?";
}

// Looks the path up first, so building the components a second time on one machine keeps the image
// that is already there.
void register_once(Machine& machine, Image image) {
  if (!machine.find_image(image.path)) machine.register_image(std::move(image));
}

}  // namespace

// BayFirmware ------------------------------------------------------------------------------------

BayFirmware::BayFirmware(Machine& machine) : machine_(machine) {
  power_observer_ = machine_.extension<Power>().add_observer([this](const PowerEvent& event) {
    // The count at sleep is the mark that check_bay_after_wake compares with: at 3 here and 4 on
    // waking, a drive came in meanwhile.
    if (event.kind == PowerEventKind::sleeping) insertions_at_sleep_ = insertions_;
    if (event.kind == PowerEventKind::woke) check_bay_after_wake();
  });
}

// The observer's lambda holds this object's address, so it must not outlive it.
BayFirmware::~BayFirmware() { machine_.extension<Power>().remove_observer(power_observer_); }

void BayFirmware::check_bay_after_wake() {
  // An empty bay ends the check here, so a drive that came and went during the sleep is never
  // announced.
  if (!bay_ || !bay_->occupied()) return;
  DeviceTree& tree = machine_.extension<DeviceTree>();
  DeviceNode* channel = tree.find(bay_->channel().instance_id);
  // Only a channel that is hidden below a visible parent needs the bus check; the parent is
  // enumerated because it is the node that finds its children.
  if (channel && !DeviceTree::visible(*channel) && channel->parent && DeviceTree::visible(*channel->parent)) {
    machine_.trace_event("firmware: bus check of the bay's channel after the wake");
    tree.reenumerate(*channel->parent);
  }
  // A drive put in while the machine slept is announced now, as a drive put in.
  if (insertions_ == insertions_at_sleep_ || !hot_swap_events_) return;
  raise(HotkeyNotice::bay_inserted);
  if (bay_->locked()) raise(HotkeyNotice::drive_locked);
}

void BayFirmware::attach(Notebook* notebook, Bay* bay) {
  // The observer id belongs to the old bay, so it is given back there before bay_ changes. This
  // also means the old bay must still exist when a new one, or null, is attached.
  if (bay_) bay_->remove_observer(bay_observer_);
  notebook_ = notebook;
  bay_ = bay;
  bay_observer_ = bay_ ? bay_->add_observer([this](const BayEvent& event) { bay_changed(event); }) : 0;
}

void BayFirmware::set_hot_swap_events(bool on) {
  if (hot_swap_events_ == on) return;
  hot_swap_events_ = on;
  machine_.trace_event(on ? "firmware: bay hot-swap events on" : "firmware: bay hot-swap events off");
}

void BayFirmware::report_device() {
  ++device_reports_;
  machine_.trace_event("firmware: bay device report");
}

void BayFirmware::bay_changed(const BayEvent& event) {
  // Counted before the filter below, because insertions during sleep are just the ones the wake
  // check has to see.
  if (event.kind == BayEventKind::inserted) ++insertions_;
  // Asleep, nobody hears the bay: what changed is told after the wake.
  if (!hot_swap_events_ || machine_.extension<Power>().asleep()) return;
  switch (event.kind) {
    case BayEventKind::lever_pulled:
      raise(HotkeyNotice::bay_removed);
      break;
    case BayEventKind::removed:
      // The lever's switch told of this removal when it was pulled.
      if (!event.after_lever) raise(HotkeyNotice::bay_removed);
      break;
    case BayEventKind::inserted:
      raise(HotkeyNotice::bay_inserted);
      if (event.drive->drive_locked) raise(HotkeyNotice::drive_locked);
      break;
    case BayEventKind::unlocked:
      break;
  }
}

void BayFirmware::raise(HotkeyNotice notice) {
  // A listener whose process has gone has no handle left to its event.
  std::erase_if(listeners_, [](const Listener& listener) { return listener.wake->handle_count() == 0; });
  machine_.trace_event(std::string("firmware: hot-key notice ") + notice_name(notice));
  for (Listener& listener : listeners_) {
    // Dropping the oldest first holds the queue at its limit: with 64 unread, the 65th notice
    // pushes out the first.
    if (listener.unread.size() == kMaxUnreadNotices) listener.unread.pop_front();
    listener.unread.push_back(notice);
    listener.wake->set();
  }
}

int BayFirmware::listen(HANDLE wake) {
  // Anything that does not yield an event with the right to set it is refused with 0, which is
  // never a listener's id because ids start at 1. The shared pointer keeps the event object alive,
  // so raise judges by its handle count whether the process still has it.
  std::shared_ptr<Event> event = handle_as<Event>(wake, ObjectKind::event, EVENT_MODIFY_STATE);
  if (!event) return 0;
  listeners_.push_back({next_listener_, std::move(event), {}});
  return next_listener_++;
}

void BayFirmware::stop_listening(int id) {
  std::erase_if(listeners_, [id](const Listener& listener) { return listener.id == id; });
}

bool BayFirmware::take_notice(int id, HotkeyNotice* notice) {
  for (Listener& listener : listeners_) {
    if (listener.id != id || listener.unread.empty()) continue;
    *notice = listener.unread.front();
    listener.unread.pop_front();
    return true;
  }
  return false;
}

// BayComponents ----------------------------------------------------------------------------------

BayComponents::BayComponents(Machine& machine, Notebook& notebook, Bay* bay, BayComponentsOptions options)
    : machine_(machine), options_(options) {
  if (options_.hwifc) register_once(machine_, hwifc_image());
  if (options_.hotkey_utility) {
    register_once(machine_, hotkey_utility_image());
    // The quotes keep the path one word of the command line even if it contains spaces.
    machine_.registry().set_string(kRunKey, kHotkeyRunValue, "\"" + std::string(kHotkeyUtilityPath) + "\"");
  }
  if (options_.installer_library) register_once(machine_, installer_library_image());
  if (options_.device_removal_tool) register_once(machine_, device_removal_tool_image());
  machine_.extension<BayFirmware>().attach(&notebook, bay);
}

// Unlinks the firmware from the hardware; the registered images and the Run value stay on the
// machine.
BayComponents::~BayComponents() { machine_.extension<BayFirmware>().attach(nullptr, nullptr); }

ProcessPtr start_hotkey_utility(Machine& machine, DWORD session_id) {
  const Session* session = session_manager(machine).find(session_id);
  if (!session || !session->user || !machine.find_image(kHotkeyUtilityPath)) return nullptr;
  ProcessStart start;
  start.command_line = "\"" + std::string(kHotkeyUtilityPath) + "\"";
  start.account = session->user;
  start.session_id = session_id;
  return machine.start_process(start).process;
}

}  // namespace ambrix::notebook

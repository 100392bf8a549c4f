// The maker's components around the Swapbay and the installation: the hardware-interface library
// "HWIFC.dll", the hot-key utility, the installer library "qxeinst.dll", the device-removal tool
// and a setup program, and the firmware state they share.
//
// BayFirmware is the firmware as the maker's components reach it (the machine's
// `extension<BayFirmware>()`): the notebook and its bay, the bay's hot-swap event switch, and the
// hot-swap notices it raises for the hot-key utility. While the switch is on, every change of the
// bay becomes a notice: a drive taken out, a drive put in and, for a drive that comes in locked,
// that it waits for its password. While it is off the bay changes silently. The switch is
// firmware state: it lasts until it is switched again, whoever asked. A drive whose lever is
// pulled is announced as taken out at the pull, while it is still on the bus, and not again when
// it leaves.
//
// A hot-key utility listens with an event of its own process: the firmware queues each notice for
// every listener and sets its event. A listener whose process has gone (its event has no handle
// left) is dropped; one that does not read keeps only the newest notices.
//
// BayComponents installs the components on a machine with a Notebook (each one can be left out)
// and links the firmware to the hardware; destroy it before the Bay and the Notebook.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "hardware/bay.h"
#include "hardware/notebook.h"
#include "machine/event.h"
#include "machine/machine.h"

namespace ambrix::notebook {

enum class HotkeyNotice { bay_removed, bay_inserted, drive_locked };

class BayFirmware {
 public:
  static constexpr int kExtensionTag = 0;
  // The notices a listener keeps unread at most; older ones are dropped.
  static constexpr size_t kMaxUnreadNotices = 64;

  explicit BayFirmware(Machine& machine);
  ~BayFirmware();
  BayFirmware(const BayFirmware&) = delete;
  BayFirmware& operator=(const BayFirmware&) = delete;

  // Driver side: links the firmware to the hardware (null to unlink).
  void attach(Notebook* notebook, Bay* bay);
  Notebook* notebook() const { return notebook_; }
  Bay* bay() const { return bay_; }

  bool hot_swap_events() const { return hot_swap_events_; }
  void set_hot_swap_events(bool on);
  // Device reports asked of the bay (the hardware-interface library's request 0x24).
  int device_reports() const { return device_reports_; }
  void report_device();

  // Listening, from a simulated thread: `wake` is a handle of the caller's process to an event
  // that the firmware sets whenever a notice is queued. 0 when the handle is not an event.
  int listen(HANDLE wake);
  void stop_listening(int id);
  // Takes the oldest unread notice of a listener; false when there is none.
  bool take_notice(int id, HotkeyNotice* notice);
  size_t listeners() const { return listeners_.size(); }

 private:
  struct Listener {
    int id = 0;
    std::shared_ptr<Event> wake;
    std::deque<HotkeyNotice> unread;
  };
  void bay_changed(const BayEvent& event);
  // After a wake the firmware asks the system to check the bay's bus, as the drive may have been
  // swapped while the machine slept: a channel that software removed before the sleep is found
  // again, with whatever drive the bay holds now. A drive put in during the sleep is then
  // announced as put in (and as waiting for its password when it is locked); the changes during
  // the sleep raise no notices of their own.
  void check_bay_after_wake();
  void raise(HotkeyNotice notice);

  Machine& machine_;
  Notebook* notebook_ = nullptr;
  Bay* bay_ = nullptr;
  int bay_observer_ = 0;
  int power_observer_ = 0;
  int insertions_ = 0;
  int insertions_at_sleep_ = 0;
  bool hot_swap_events_ = false;
  int device_reports_ = 0;
  std::vector<Listener> listeners_;
  int next_listener_ = 1;
};

struct BayComponentsOptions {
  bool hwifc = true;
  bool hotkey_utility = true;
  bool installer_library = true;
  bool device_removal_tool = true;
};

class BayComponents {
 public:
  // Registers the images that are not left out and links the firmware to `notebook` and `bay`
  // (null for a notebook without a bay). The hot-key utility is started in every interactive
  // session at logon from then on (the machine's Run key).
  BayComponents(Machine& machine, Notebook& notebook, Bay* bay, BayComponentsOptions options = {});
  ~BayComponents();
  BayComponents(const BayComponents&) = delete;
  BayComponents& operator=(const BayComponents&) = delete;

  const BayComponentsOptions& options() const { return options_; }

 private:
  Machine& machine_;
  BayComponentsOptions options_;
};

// Starts the hot-key utility in a session that is already logged on, as its user; null when the
// session has no user or the utility is not installed.
ProcessPtr start_hotkey_utility(Machine& machine, DWORD session_id);

}  // namespace ambrix::notebook

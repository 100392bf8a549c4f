// Bay: the Swapbay, the notebook's hot-swap drive bay, as hardware.
//
// The bay is one IDE channel among the notebook's own devices; the drive in it is the channel's
// bay-drive child, there or not. Taking the drive out and putting a drive in are hardware actions:
// the Notebook hears of them as a change of the present devices (so that Plug and Play follows),
// and the bay's own observers hear what happened to the bay (the maker's firmware turns that into
// hot-swap events).
//
// A drive leaves in one of two ways. remove() is the drive gone at once. pull_lever() is what a
// user does: the lever's switch tells the firmware first, while the drive is still on the bus, and
// the drive leaves the bus only `leave_after_ms` later, as it slides out. Software that answers
// the lever at once still finds the drive's device node.
//
// A drive may be locked with a drive password: it comes in locked and waits for its password
// until the right one unlocks it; taking it out and putting it back locks it again. A locked drive
// is on the bus (its device node is there) but refuses its data until it is unlocked.
//
// The bay keeps one drive slot: a drive put in takes the place of the one taken out, so that the
// bay's device keeps its place ("PCI/IDE1/Drive0") in the notebook's tree.
//
// Build it after the Notebook and destroy it before.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hardware/device.h"
#include "hardware/notebook.h"
#include "machine/machine.h"

namespace ambrix::notebook {

// Where the default notebook's bay sits.
constexpr char kDefaultBayChannelPath[] = "PCI/IDE1";

// A drive password has at most this many characters: the keys the drive takes.
constexpr size_t kMaxDrivePasswordLength = 10;

// How long a drive stays on the bus after its lever is pulled: the time a hand takes to slide it out.
constexpr VirtualMs kDefaultLeverLeaveMs = 2000;

enum class BayEventKind { lever_pulled, removed, inserted, unlocked };

struct BayEvent {
  BayEventKind kind;
  const Device* drive = nullptr;  // the drive whose lever was pulled, taken out, put in or unlocked
  // A removal that follows a pull of the lever: the lever has told of it already.
  bool after_lever = false;
};

class Bay {
 public:
  using Observer = std::function<void(const BayEvent&)>;

  // The bay on the IDE channel at `channel_path` (a path of the notebook's own devices); null
  // when there is no IDE channel there.
  static std::unique_ptr<Bay> create(Machine& machine, Notebook& notebook,
                                     std::string_view channel_path = kDefaultBayChannelPath);
  ~Bay();
  Bay(const Bay&) = delete;
  Bay& operator=(const Bay&) = delete;

  Notebook& notebook() { return notebook_; }
  const Device& channel() const { return channel_; }
  // The drive in the bay, or null while the bay is empty.
  const Device* drive() const;
  bool occupied() const { return drive() != nullptr; }
  // The drive in the bay waits for its password.
  bool locked() const;
  // The drive's lever was pulled and the drive has not left yet.
  bool leaving() const { return departure_.has_value(); }
  // Wrong passwords given to the drive since it was put in.
  int refused_passwords() const { return refused_passwords_; }

  // Hardware actions. remove() is false when the bay is empty (it takes a leaving drive out at
  // once); pull_lever() is false when the bay is empty or the drive is leaving already; insert()
  // is false, changing nothing, when the bay holds a drive or the password is longer than the
  // drive takes.
  bool remove();
  bool pull_lever(VirtualMs leave_after_ms = kDefaultLeverLeaveMs);
  bool insert(std::string description, std::string password = {});

  // What the drive does with a password it is given (the firmware compares what was typed): the
  // right one unlocks it, a wrong one is counted. Both false unless a
  // locked drive is in the bay.
  bool unlock();
  bool refuse_password();

  int add_observer(Observer observer);
  void remove_observer(int id);

 private:
  Bay(Machine& machine, Notebook& notebook, Device& channel);
  Device* slot();
  const Device* slot() const;
  void take_out(bool after_lever);
  void notify(const BayEvent& event);

  Machine& machine_;
  Notebook& notebook_;
  Device& channel_;
  int refused_passwords_ = 0;
  std::optional<Scheduler::DeadlineId> departure_;
  std::vector<std::pair<int, Observer>> observers_;
  int next_observer_ = 1;
};

}  // namespace ambrix::notebook

// Scheduler: the baton that lets exactly one party run at a time, and the virtual clock.
//
// Every simulated thread runs on a fiber of its own, and the driver (a test or the runner) on the
// host thread's own stack; all of them take turns on that one host thread, and only the holder of
// the baton runs. A thread that blocks hands the baton to the next runnable thread, first in first
// out, or one chosen by the seeded generator, by switching to that thread's fiber; when no thread
// can run, the baton goes back to the driver, which alone moves the clock forward to the next
// deadline. Nothing here reads the wall clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "machine/random.h"

namespace ambrix {

class Thread;

using VirtualMs = uint64_t;

// How a seeded scheduler picks the next runnable thread.
//   random: each pick is a seeded choice among the runnable threads.
//   pct:    probabilistic concurrency testing. Every thread gets a seeded priority when it is first
//           queued and the runnable thread of highest priority runs; at `depth` seeded points among
//           the first `steps` API calls the running thread drops below every other and yields
//           there. An ordering fault that needs `depth` such changes is found with a probability of
//           at least 1 / (threads * steps^(depth - 1)) per run.
enum class ScheduleStrategy { random, pct };

struct ScheduleOptions {
  std::optional<uint64_t> seed;  // without one, first in, first out
  ScheduleStrategy strategy = ScheduleStrategy::random;
  int depth = 3;                 // pct: the number of priority change points
  uint64_t steps = 20000;        // pct: the span of API calls they are spread over
  bool exploration = false;      // also yield at every API entry
};

struct PartyContext;

// Somebody who can hold the baton: a simulated thread (its owner) or the driver (no owner).
class Party {
 public:
  explicit Party(Thread* owner = nullptr);
  ~Party();
  Party(const Party&) = delete;
  Party& operator=(const Party&) = delete;

  Thread* owner() const { return owner_; }
  PartyContext& context() { return *context_; }
  const PartyContext& context() const { return *context_; }

  // The running party `self` stops where it is and `target` goes on from where it stopped (or
  // starts); `self` goes on when some party transfers to it.
  static void transfer(Party& self, Party& target);

 private:
  Thread* owner_;
  std::unique_ptr<PartyContext> context_;
};

class Scheduler {
 public:
  explicit Scheduler(const ScheduleOptions& options);

  VirtualMs now_ms() const { return now_ms_; }
  bool seeded() const { return random_.has_value(); }
  bool exploration() const { return exploration_; }
  Party& driver() { return driver_; }

  // The party holding the baton: a thread, or nullptr for the driver.
  Thread* running() const { return running_; }

  void make_runnable(Thread& thread);
  void remove_runnable(Thread& thread);
  bool has_runnable() const { return !runnable_.empty(); }

  // The running thread gives up the baton until it is made runnable and picked again.
  void park(Thread& self);
  // The running thread steps to the back of the queue (Sleep(0), exploration).
  void yield(Thread& self);
  // Called at every API entry of the running thread: a pct change point lowers its priority there
  // and lets the thread now of highest priority run.
  void api_step(Thread& self);
  // The running thread leaves for good (it has exited): picks who has the baton next and returns
  // that party, for the leaving thread's fiber to end into.
  Party& leave(Thread& self);

  // Driver only: let threads run until none is runnable. Up to `horizon_ms`, a thread that finds
  // nothing runnable fires the next deadline itself instead of handing the baton back; with the
  // horizon at the current time, the run stops as soon as nothing can run now.
  void run_until_idle(VirtualMs horizon_ms);
  // Lets an ended (or, at teardown, any) parked thread unwind its stack now, and waits until it
  // has: the baton goes to `target` and comes back to `back`, whose thread (or nullptr for the
  // driver) is running again afterwards.
  void unwind(Thread& target, Party& back, Thread* back_thread);

  // Deadlines fire in time order, ties in the order they were added.
  using DeadlineId = uint64_t;
  DeadlineId add_deadline(VirtualMs at_ms, std::function<void()> fire);
  void cancel_deadline(DeadlineId id);
  std::optional<VirtualMs> next_deadline() const;
  // Driver only: moves the clock to the earliest deadline and fires every deadline due then.
  void fire_next();
  // Driver only: moves the clock to `to_ms`; no deadline may lie before it.
  void set_now(VirtualMs to_ms);

  uint64_t handoffs() const { return handoffs_; }
  uint64_t fired_deadlines() const { return fired_deadlines_; }
  // True while deadline callbacks run: what they do is the machine's, not the running thread's.
  bool firing_deadlines() const { return firing_; }

  // ---- power: while the machine sleeps no thread is picked; the clock and deadlines go on, and
  // what became runnable meanwhile runs after the wake.
  void set_frozen(bool frozen) { frozen_ = frozen; }
  bool frozen() const { return frozen_; }
  // ---- end of power

 private:
  Thread* pick_next();
  size_t pick_index();
  void switch_from(Party& self, Thread* next);

  VirtualMs now_ms_ = 0;
  std::optional<Random> random_;
  bool exploration_;
  bool pct_ = false;
  // pct: the API steps at which the running thread's priority drops, in order, and the priority
  // each gives (below every first priority, lower at each later point).
  std::deque<uint64_t> change_points_;
  uint64_t steps_ = 0;
  uint64_t next_low_priority_ = 0;
  Party driver_;
  Thread* running_ = nullptr;
  std::deque<Thread*> runnable_;
  std::map<std::pair<VirtualMs, DeadlineId>, std::function<void()>> deadlines_;
  std::map<DeadlineId, VirtualMs> deadline_times_;
  DeadlineId next_deadline_id_ = 1;
  uint64_t handoffs_ = 0;
  uint64_t fired_deadlines_ = 0;
  VirtualMs horizon_ms_ = 0;
  bool firing_ = false;
  bool frozen_ = false;  // power
};

}  // namespace ambrix

#include "machine/scheduler.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "machine/api.h"
#include "machine/fiber.h"
#include "machine/machine.h"
#include "machine/thread.h"

#if defined(AMBRIX_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace ambrix {

#if defined(AMBRIX_ADDRESS_SANITIZER)
namespace {
// The party that switched last, so that the one arriving can note the stack it came from (the
// driver's stack is known only that way).
thread_local PartyContext* switching_from = nullptr;
}  // namespace

void sanitizer_leave(PartyContext* leaving, const PartyContext& target) {
  switching_from = leaving;
  __sanitizer_start_switch_fiber(leaving ? &leaving->fake_stack : nullptr, target.stack_bottom, target.stack_size);
}

void sanitizer_arrive(PartyContext* arriving) {
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(arriving ? arriving->fake_stack : nullptr, &bottom, &size);
  if (switching_from && !switching_from->stack_bottom) {
    switching_from->stack_bottom = bottom;
    switching_from->stack_size = size;
  }
}
#else
void sanitizer_leave(PartyContext*, const PartyContext&) {}
void sanitizer_arrive(PartyContext*) {}
#endif

Party::Party(Thread* owner) : owner_(owner), context_(std::make_unique<PartyContext>()) {}

Party::~Party() = default;

void Party::transfer(Party& self, Party& target) {
  if (self.owner_) self.owner_->suspended_at = static_cast<const char*>(__builtin_frame_address(0));
  set_current_thread(target.owner_);
  sanitizer_leave(self.context_.get(), *target.context_);
  // The target's fiber first notes where `self` stopped, then goes on.
  std::move(target.context_->resume_at).resume_with([&self](boost::context::fiber&& stopped) {
    self.context_->resume_at = std::move(stopped);
    return boost::context::fiber{};
  });
  sanitizer_arrive(self.context_.get());
}

Scheduler::Scheduler(const ScheduleOptions& options) : exploration_(options.exploration) {
  if (!options.seed) return;
  random_.emplace(*options.seed);
  if (options.strategy != ScheduleStrategy::pct) return;
  pct_ = true;
  const int depth = options.depth < 0 ? 0 : options.depth;
  const uint64_t steps = options.steps == 0 ? 1 : options.steps;
  std::vector<uint64_t> points;
  for (int i = 0; i < depth; ++i) points.push_back(1 + random_->below(steps));
  std::sort(points.begin(), points.end());
  change_points_.assign(points.begin(), points.end());
  next_low_priority_ = static_cast<uint64_t>(depth);
}

void Scheduler::make_runnable(Thread& thread) {
  assert(thread.state() != ThreadState::runnable && "a thread is queued once");
  // First priorities lie above every priority a change point gives (at most the depth).
  if (pct_ && thread.pct_priority == 0) thread.pct_priority = change_points_.size() + 1 + (random_->next() >> 2);
  thread.set_state(ThreadState::runnable);
  if (thread.suspend_count == 0) runnable_.push_back(&thread);
}

void Scheduler::remove_runnable(Thread& thread) {
  for (auto it = runnable_.begin(); it != runnable_.end(); ++it) {
    if (*it == &thread) {
      runnable_.erase(it);
      return;
    }
  }
}

Thread* Scheduler::pick_next() {
  if (frozen_) return nullptr;  // power: the machine sleeps
  while (runnable_.empty()) {
    const auto next = next_deadline();
    if (!next || *next > horizon_ms_) return nullptr;
    fire_next();
  }
  const size_t index = pick_index();
  Thread* next = runnable_[index];
  runnable_.erase(runnable_.begin() + static_cast<std::ptrdiff_t>(index));
  return next;
}

size_t Scheduler::pick_index() {
  if (!random_) return 0;
  if (!pct_) return random_->below(runnable_.size());
  size_t best = 0;
  for (size_t i = 1; i < runnable_.size(); ++i)
    if (runnable_[i]->pct_priority > runnable_[best]->pct_priority) best = i;
  return best;
}

void Scheduler::api_step(Thread& self) {
  ++steps_;
  if (change_points_.empty() || change_points_.front() > steps_) return;
  while (!change_points_.empty() && change_points_.front() <= steps_) change_points_.pop_front();
  self.pct_priority = next_low_priority_ > 0 ? next_low_priority_-- : 0;
  yield(self);
}

void Scheduler::switch_from(Party& self, Thread* next) {
  ++handoffs_;
  running_ = next;
  Party* target = &driver_;
  if (next) {
    next->set_state(ThreadState::running);
    target = &next->party();
  }
  if (target == &self) return;
  Party::transfer(self, *target);
}

void Scheduler::park(Thread& self) {
  assert(running_ == &self && "only the running thread parks");
  switch_from(self.party(), pick_next());
  if ((self.ended() || self.machine().tearing_down()) && !self.unwinding) {
    self.unwinding = true;
    throw ThreadUnwind{};
  }
}

void Scheduler::yield(Thread& self) {
  make_runnable(self);
  park(self);
}

Party& Scheduler::leave(Thread&) {
  Thread* next = pick_next();
  ++handoffs_;
  running_ = next;
  if (!next) return driver_;
  next->set_state(ThreadState::running);
  return next->party();
}

void Scheduler::run_until_idle(VirtualMs horizon_ms) {
  assert(running_ == nullptr && "the driver holds the baton");
  horizon_ms_ = horizon_ms < now_ms_ ? now_ms_ : horizon_ms;
  Thread* next = pick_next();
  if (!next) return;
  switch_from(driver_, next);
}

void Scheduler::unwind(Thread& target, Party& back, Thread* back_thread) {
  if (target.state() == ThreadState::runnable) remove_runnable(target);
  target.return_to = &back;
  running_ = &target;
  Party::transfer(back, target.party());
  running_ = back_thread;
}

Scheduler::DeadlineId Scheduler::add_deadline(VirtualMs at_ms, std::function<void()> fire) {
  const DeadlineId id = next_deadline_id_++;
  deadlines_.emplace(std::make_pair(at_ms, id), std::move(fire));
  deadline_times_.emplace(id, at_ms);
  return id;
}

void Scheduler::cancel_deadline(DeadlineId id) {
  auto it = deadline_times_.find(id);
  if (it == deadline_times_.end()) return;
  deadlines_.erase(std::make_pair(it->second, id));
  deadline_times_.erase(it);
}

std::optional<VirtualMs> Scheduler::next_deadline() const {
  if (deadlines_.empty()) return std::nullopt;
  return deadlines_.begin()->first.first;
}

void Scheduler::fire_next() {
  if (deadlines_.empty()) return;
  const VirtualMs at_ms = deadlines_.begin()->first.first;
  assert(at_ms >= now_ms_ && "the clock never runs backwards");
  now_ms_ = at_ms;
  firing_ = true;
  while (!deadlines_.empty() && deadlines_.begin()->first.first == at_ms) {
    auto node = deadlines_.extract(deadlines_.begin());
    deadline_times_.erase(node.key().second);
    ++fired_deadlines_;
    node.mapped()();
  }
  firing_ = false;
}

void Scheduler::set_now(VirtualMs to_ms) {
  assert(to_ms >= now_ms_ && "the clock never runs backwards");
  assert((deadlines_.empty() || deadlines_.begin()->first.first >= to_ms) && "no deadline is skipped");
  now_ms_ = to_ms;
}

}  // namespace ambrix

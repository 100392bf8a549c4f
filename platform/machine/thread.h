// Thread: a simulated thread, run on a fiber of its own that goes on only while it holds the baton.
//
// A thread is also a kernel object, signalled when it has ended. It carries its last-error value,
// its current wait, and the counters the machine uses to find a thread that never blocks.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/object.h"
#include "machine/scheduler.h"

namespace ambrix {

class Process;
class Machine;

// Thrown inside a parked thread when the machine is torn down, so that its stack unwinds.
struct ThreadUnwind {};
// Thrown by a thread that ends itself (ExitThread, ExitProcess), after the machine has recorded
// its end; caught at the bottom of the thread's fiber.
struct ThreadExit {};

enum class ThreadState { created, runnable, running, blocked, ended };

// The wait a blocked thread is in.
struct WaitBlock {
  std::vector<ObjectPtr> objects;
  bool wait_all = false;
  std::optional<Scheduler::DeadlineId> deadline;
  // Free text for describe_threads(): what the thread waits on, e.g. "GetMessage".
  std::string reason;
  DWORD result = WAIT_FAILED;
};

class Thread : public KernelObject {
 public:
  Thread(Machine& machine, Process& process, DWORD id, std::function<DWORD()> body);
  ~Thread() override;

  ObjectKind kind() const override { return ObjectKind::thread; }
  const char* kind_name() const override { return "Thread"; }
  GENERIC_MAPPING generic_mapping() const override;
  bool waitable() const override { return true; }
  bool is_signalled(const Thread&) const override { return state_ == ThreadState::ended; }

  Machine& machine() const { return machine_; }
  Process& process() const { return process_; }
  DWORD id() const { return id_; }
  ThreadState state() const { return state_; }
  void set_state(ThreadState state) { state_ = state; }
  bool ended() const { return state_ == ThreadState::ended; }
  DWORD exit_code() const { return exit_code_; }
  Party& party() { return party_; }

  DWORD last_error = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  DWORD suspend_count = 0;
  // API calls since the thread last blocked; the livelock bound.
  uint64_t calls_since_block = 0;
  // Under the pct strategy: the thread's priority (0 until it is first queued), the higher first.
  uint64_t pct_priority = 0;
  // Set once the thread's stack is unwinding at teardown: every API call is then a no-op.
  bool unwinding = false;
  WaitBlock wait;
  // Objects the thread owns (mutexes), told when it ends.
  std::vector<ObjectPtr> owned;

  // Makes the thread's fiber; it runs the body once the thread first gets the baton.
  void start_host();
  // True once the fiber has run to its end (the body returned, or the stack unwound).
  bool host_finished() const { return host_finished_; }
  // Each fiber's stack: room for the deepest paths of the suite and the platform, with a guard
  // page below it. Only the pages a thread touches take memory.
  static constexpr size_t kStackBytes = 8u << 20;
  // The fiber's stack: its lowest address (the guard page) and one past its top; null before the
  // fiber is made.
  const char* stack_low() const;
  const char* stack_high() const;
  // Where the fiber's stack stood when it last gave the baton away.
  const char* suspended_at = nullptr;
  // Who gets the baton back when this thread has finished unwinding (see Scheduler::unwind).
  Party* return_to = nullptr;

  // Marks the thread ended with `code` and signals waiters. Does not touch the fiber.
  void mark_ended(DWORD code);

 private:
  // The fiber's body; returns the party whose fiber goes on when this one ends.
  Party& host_main();

  Machine& machine_;
  Process& process_;
  DWORD id_;
  std::function<DWORD()> body_;
  ThreadState state_ = ThreadState::created;
  DWORD exit_code_ = STILL_ACTIVE;
  Party party_{this};
  bool host_finished_ = false;
};

using ThreadPtr = std::shared_ptr<Thread>;

}  // namespace ambrix

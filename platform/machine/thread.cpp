#include "machine/thread.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <unistd.h>

#include <boost/context/protected_fixedsize_stack.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "machine/api.h"
#include "machine/fiber.h"
#include "machine/machine.h"
#include "machine/process.h"

#if defined(AMBRIX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace ambrix {

namespace {

// Stacks of ended threads, kept for the next threads of this host thread: mapping, guarding and
// unmapping a stack for every thread costs more than the thread's work. At most this many wait
// (none under AddressSanitizer, which should see every stack fresh).
#if defined(AMBRIX_ADDRESS_SANITIZER)
constexpr size_t kSpareStacks = 0;
#else
constexpr size_t kSpareStacks = 64;
#endif
thread_local std::vector<boost::context::stack_context> spare_stacks;

// A guarded stack whose place the thread keeps, so that a fault on its guard page can be named.
struct NamedStack {
  Thread* thread;
  boost::context::protected_fixedsize_stack pages{Thread::kStackBytes};

  boost::context::stack_context allocate() {
    boost::context::stack_context stack;
    if (spare_stacks.empty()) {
      stack = pages.allocate();
    } else {
      stack = spare_stacks.back();
      spare_stacks.pop_back();
    }
    const char* bottom = static_cast<const char*>(stack.sp) - stack.size;
#if defined(AMBRIX_ADDRESS_SANITIZER)
    // A new mapping may lie where an ended thread's stack was, whose frames AddressSanitizer still
    // marks as gone out of scope (a thread ended while parked never returns from them): the new
    // thread starts on clean shadow memory.
    __asan_unpoison_memory_region(bottom, stack.size);
#endif
    thread->party().context().stack_bottom = bottom;
    thread->party().context().stack_size = stack.size;
    return stack;
  }
  void deallocate(boost::context::stack_context& stack) noexcept {
    if (spare_stacks.size() < kSpareStacks) {
      spare_stacks.push_back(stack);
      return;
    }
#if defined(__SANITIZE_ADDRESS__)
    // A fiber unwound or ended away from its frames leaves their scopes poisoned, and the pages of
    // the next stack may be these: AddressSanitizer must see them clean.
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(stack.sp) - stack.size, stack.size);
#endif
    pages.deallocate(stack);
  }
};

#if !defined(AMBRIX_ADDRESS_SANITIZER)
// A frame larger than the guard page can step over it: faults this far below still count.
constexpr size_t kBelowGuardBytes = 1u << 20;
struct sigaction previous_segv_action;

// A fault on (or just below) the running fiber's guard page is a stack overflow of that thread:
// say whose, and end. Any other fault goes to whoever handled it before.
void on_segv(int signal_number, siginfo_t* info, void* context) {
  const Thread* thread = current_thread();
  const char* address = static_cast<const char*>(info->si_addr);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const char* low = thread ? thread->stack_low() : nullptr;
  if (low && address < low + page && address + kBelowGuardBytes >= low) {
    char text[256];
    const int length = snprintf(text, sizeof text,
                                "ambrix: stack overflow in simulated thread t%u of p%u %s (its stack has %zu bytes)\n",
                                thread->id(), thread->process().id(), thread->process().image_name().c_str(),
                                Thread::kStackBytes);
    if (length > 0) (void)!write(STDERR_FILENO, text, static_cast<size_t>(length));
    std::abort();
  }
  sigaction(SIGSEGV, &previous_segv_action, nullptr);
  (void)signal_number;
  (void)context;
}

// The handler runs on a stack of its own, since the fiber's is used up: one for each host thread
// that runs fibers; the handler itself is installed once.
void watch_for_stack_overflow() {
  thread_local bool has_alternate_stack = false;
  if (!has_alternate_stack) {
    has_alternate_stack = true;
    static thread_local char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
  }
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action{};
    action.sa_sigaction = on_segv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_segv_action);
  });
}
#else
// AddressSanitizer reports stack overflows itself.
void watch_for_stack_overflow() {}
#endif

}  // namespace

Thread::Thread(Machine& machine, Process& process, DWORD id, std::function<DWORD()> body)
    : machine_(machine), process_(process), id_(id), body_(std::move(body)) {}

// A fiber that never ran to its end is unwound by its destructor (the machine unwinds every thread
// before it goes, so this is only a last resort).
Thread::~Thread() = default;

GENERIC_MAPPING Thread::generic_mapping() const {
  return {STANDARD_RIGHTS_READ | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
          STANDARD_RIGHTS_WRITE | THREAD_SET_CONTEXT | THREAD_SET_INFORMATION | THREAD_TERMINATE |
              THREAD_SUSPEND_RESUME,
          STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, THREAD_ALL_ACCESS};
}

void Thread::start_host() {
  watch_for_stack_overflow();
  party_.context().resume_at = boost::context::fiber(
      std::allocator_arg, NamedStack{this},
      [this](boost::context::fiber&&) {
        sanitizer_arrive(nullptr);
        Party& next = host_main();
        sanitizer_leave(nullptr, next.context());
        return std::move(next.context().resume_at);
      });
}

const char* Thread::stack_low() const {
  return static_cast<const char*>(party_.context().stack_bottom);
}

const char* Thread::stack_high() const {
  const char* low = stack_low();
  return low ? low + party_.context().stack_size : nullptr;
}

void Thread::mark_ended(DWORD code) {
  state_ = ThreadState::ended;
  exit_code_ = code;
  signalled();
}

Party& Thread::host_main() {
  if (!machine_.tearing_down() && !ended()) {
    try {
      machine_.thread_attach(*this);
      const DWORD code = body_();
      machine_.exit_current_thread(code);
    } catch (const boost::context::detail::forced_unwind&) {
      throw;  // the fiber is being destroyed: let it unwind to its end
    } catch (const ThreadExit&) {
    } catch (const ThreadUnwind&) {
    } catch (const std::exception& error) {
      machine_.thread_crashed(*this, error.what());
    } catch (...) {
      machine_.thread_crashed(*this, "unknown exception");
    }
  }
  // What the thread's end sets off runs for no thread, as the machine's own work.
  set_current_thread(nullptr);
  host_finished_ = true;
  machine_.thread_unwound(*this);
  Party& next = return_to ? *return_to : machine_.scheduler().leave(*this);
  set_current_thread(next.owner());
  return next;
}

}  // namespace ambrix

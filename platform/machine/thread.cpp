#include "machine/thread.h"

#include <exception>

#include <boost/context/protected_fixedsize_stack.hpp>

#include "machine/api.h"
#include "machine/fiber.h"
#include "machine/machine.h"
#include "machine/process.h"

namespace ambrix {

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
  party_.context().resume_at = boost::context::fiber(
      std::allocator_arg, boost::context::protected_fixedsize_stack(kStackBytes),
      [this](boost::context::fiber&&) { return std::move(host_main().context().resume_at); });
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

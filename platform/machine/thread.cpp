#include "machine/thread.h"

#include <exception>

#include "machine/api.h"
#include "machine/machine.h"
#include "machine/process.h"

namespace ambrix {

Thread::Thread(Machine& machine, Process& process, DWORD id, std::function<DWORD()> body)
    : machine_(machine), process_(process), id_(id), body_(std::move(body)) {}

Thread::~Thread() { join_host(); }

GENERIC_MAPPING Thread::generic_mapping() const {
  return {STANDARD_RIGHTS_READ | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
          STANDARD_RIGHTS_WRITE | THREAD_SET_CONTEXT | THREAD_SET_INFORMATION | THREAD_TERMINATE |
              THREAD_SUSPEND_RESUME,
          STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, THREAD_ALL_ACCESS};
}

void Thread::start_host() { host_ = std::thread([this] { host_main(); }); }

void Thread::join_host() {
  if (host_.joinable()) host_.join();
}

void Thread::mark_ended(DWORD code) {
  state_ = ThreadState::ended;
  exit_code_ = code;
  signalled();
}

void Thread::host_main() {
  party_.wait_for_baton();
  if (!machine_.tearing_down() && !ended()) {
    set_current_thread(this);
    try {
      machine_.thread_attach(*this);
      const DWORD code = body_();
      machine_.exit_current_thread(code);
    } catch (const ThreadExit&) {
    } catch (const ThreadUnwind&) {
    } catch (const std::exception& error) {
      machine_.thread_crashed(*this, error.what());
    } catch (...) {
      machine_.thread_crashed(*this, "unknown exception");
    }
    set_current_thread(nullptr);
  }
  host_finished_ = true;
  machine_.thread_unwound(*this);
  if (return_to)
    return_to->give_baton();
  else
    machine_.scheduler().leave(*this);
}

}  // namespace ambrix

// MessageQueue: one thread's message queue, a waitable object for its own thread.
//
// Sent messages (from other threads) go before posted ones, posted before input, and WM_QUIT,
// WM_PAINT and WM_TIMER are made up only when nothing else is queued. The queue is signalled for
// its thread when it holds something its current wake mask asks for.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "machine/event.h"
#include "machine/object.h"

namespace ambrix::user {

class Window;

enum class SendKind { send, notify, callback, callback_result };

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  Thread* sender = nullptr;
  SendKind kind = SendKind::send;
  SENDASYNCPROC callback = nullptr;
  ULONG_PTR callback_data = 0;
  LRESULT result = 0;
  bool replied = false;
  // Set when the reply is there; the sender waits on it.
  std::shared_ptr<Event> reply = std::make_shared<Event>(true, false);
  // Work the system asks the receiving thread to do in its own context (an asynchronous
  // SetWindowPos), run instead of a window procedure.
  std::function<void()> task;
};
using SentMessagePtr = std::shared_ptr<SentMessage>;

class MessageQueue : public KernelObject {
 public:
  explicit MessageQueue(Thread& owner) : owner_(owner) {}

  ObjectKind kind() const override { return ObjectKind::other; }
  const char* kind_name() const override { return "MessageQueue"; }
  GENERIC_MAPPING generic_mapping() const override { return {SYNCHRONIZE, SYNCHRONIZE, SYNCHRONIZE, SYNCHRONIZE}; }
  bool waitable() const override { return true; }
  bool is_signalled(const Thread&) const override { return poked || (status() & wake_mask) != 0; }

  Thread& owner() const { return owner_; }
  // QS_* bits of what the queue holds now.
  DWORD status() const;
  // Wakes the owner if it waits for something the queue now has.
  void changed() { signalled(); }
  // Wakes the owner's next look for messages without giving it one, for work the window manager
  // does on the owner's thread there; the look clears it.
  void poke() {
    poked = true;
    signalled();
  }
  bool poked = false;

  std::deque<SentMessagePtr> sent;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quit_code = 0;
  // Messages this thread is handling for other threads, innermost last (ReplyMessage, InSendMessage).
  std::vector<SentMessagePtr> receiving;
  DWORD wake_mask = 0;
  // Timers due and windows to paint are counted by the window manager.
  int timers_due = 0;
  int windows_to_paint = 0;
  DWORD last_message_time = 0;

 private:
  Thread& owner_;
};

}  // namespace ambrix::user

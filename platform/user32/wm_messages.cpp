// The window manager's message delivery: sends, posts, retrieval and dispatch.
#include <cstdio>

#include "machine/api.h"
#include "user32/window_manager.h"

namespace ambrix::user {

namespace {
// Windows refuses posts beyond this many messages in one queue.
constexpr size_t kPostedLimit = 10000;
}  // namespace

DWORD MessageQueue::status() const {
  DWORD bits = 0;
  if (!sent.empty()) bits |= QS_SENDMESSAGE;
  if (!posted.empty() || quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!input.empty()) bits |= QS_KEY | QS_MOUSEBUTTON;
  if (timers_due > 0) bits |= QS_TIMER;
  if (windows_to_paint > 0) bits |= QS_PAINT;
  return bits;
}

void WindowManager::trace_message(const char* what, Thread& from, const Window* window, Thread& to, UINT message) {
  if (&from == &to) return;
  char line[256];
  snprintf(line, sizeof line, "%s %s to %p of p%u t%u", what, message_name(message).c_str(),
           window ? static_cast<void*>(window->handle) : nullptr, to.process().id(), to.id());
  machine_.trace_event(line);
}

LRESULT WindowManager::send(Thread& sender, Window& window, UINT message, WPARAM wparam, LPARAM lparam, SendKind kind,
                            SENDASYNCPROC callback, ULONG_PTR data, DWORD timeout_ms, bool* timed_out) {
  Thread& receiver = *window.thread;
  if (&receiver == &sender) {
    const LRESULT result = call_window_proc(sender, window, message, wparam, lparam, true);
    if (kind == SendKind::callback && callback) callback(window.handle, message, data, result);
    return kind == SendKind::send ? result : TRUE;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = window.handle;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  sent->sender = &sender;
  sent->kind = kind;
  sent->callback = callback;
  sent->callback_data = data;
  trace_message(kind == SendKind::send ? "SendMessage" : kind == SendKind::notify ? "SendNotifyMessage"
                                                                                  : "SendMessageCallback",
                sender, &window, receiver, message);
  MessageQueue& queue = queue_of(receiver);
  queue.sent.push_back(sent);
  queue.changed();
  if (kind != SendKind::send) return TRUE;

  // Wait for the answer, handling what other threads send to us meanwhile.
  queue_of(sender);
  std::shared_ptr<MessageQueue> own = queues_.at(&sender);
  const VirtualMs deadline = timeout_ms == INFINITE ? 0 : machine_.now_ms() + timeout_ms;
  while (!sent->replied) {
    DWORD remaining = INFINITE;
    if (timeout_ms != INFINITE) {
      const VirtualMs now = machine_.now_ms();
      remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    own->wake_mask = QS_SENDMESSAGE;
    const DWORD result = wait_for_objects(sender, {sent->reply, own}, false, remaining, "SendMessage");
    own->wake_mask = 0;
    if (result == WAIT_OBJECT_0 + 1) {
      handle_sent_messages(sender);
    } else if (result == WAIT_TIMEOUT) {
      if (MessageQueue* target = existing_queue(receiver)) std::erase(target->sent, sent);
      if (timed_out) *timed_out = true;
      return 0;
    } else if (result == WAIT_FAILED) {
      return 0;
    }
  }
  return sent->result;
}

void WindowManager::handle_one_sent(Thread& thread, const SentMessagePtr& message) {
  if (message->task) {
    message->task();
    return;
  }
  if (message->kind == SendKind::callback_result) {
    message->callback(message->hwnd, message->message, message->callback_data, message->result);
    return;
  }
  MessageQueue& queue = queue_of(thread);
  queue.receiving.push_back(message);
  Window* target = window(message->hwnd);
  const LRESULT result =
      target ? call_window_proc(thread, *target, message->message, message->wparam, message->lparam, true, true) : 0;
  if (MessageQueue* still = existing_queue(thread)) still->receiving.pop_back();
  if (!message->replied) {
    message->result = result;
    message->replied = true;
    message->reply->set();
  }
  if (message->kind == SendKind::callback && message->callback) {
    if (MessageQueue* sender_queue = existing_queue(*message->sender)) {
      auto answer = std::make_shared<SentMessage>(*message);
      answer->kind = SendKind::callback_result;
      sender_queue->sent.push_back(answer);
      sender_queue->changed();
    }
  }
}

int WindowManager::handle_sent_messages(Thread& thread) {
  int handled = 0;
  for (;;) {
    MessageQueue* queue = existing_queue(thread);
    if (!queue || queue->sent.empty()) return handled;
    SentMessagePtr message = queue->sent.front();
    queue->sent.pop_front();
    handle_one_sent(thread, message);
    ++handled;
  }
}

void WindowManager::run_on_thread(Thread& thread, std::function<void()> task) {
  auto sent = std::make_shared<SentMessage>();
  sent->kind = SendKind::notify;
  sent->task = std::move(task);
  MessageQueue& queue = queue_of(thread);
  queue.sent.push_back(sent);
  queue.changed();
}

bool WindowManager::post(Window* window, Thread& receiver, UINT message, WPARAM wparam, LPARAM lparam) {
  MessageQueue& queue = queue_of(receiver);
  if (queue.posted.size() >= kPostedLimit) {
    set_last_error(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  if (Thread* from = current_thread(); from && &from->machine() == &machine_)
    trace_message("PostMessage", *from, window, receiver, message);
  queue.posted.push_back(MSG{window ? window->handle : nullptr, message, wparam, lparam,
                             static_cast<DWORD>(machine_.now_ms()), {0, 0}});
  queue.changed();
  return true;
}

void WindowManager::post_input(Window& window, UINT message, WPARAM wparam, LPARAM lparam) {
  MessageQueue& queue = queue_of(*window.thread);
  queue.input.push_back(
      MSG{window.handle, message, wparam, lparam, static_cast<DWORD>(machine_.now_ms()), {0, 0}});
  queue.changed();
}

bool WindowManager::matches_filter(const MSG& msg, HWND filter, UINT min, UINT max) const {
  if (min || max) {
    if (msg.message < min || msg.message > max) return false;
  }
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return msg.hwnd == nullptr;
  if (msg.hwnd == filter) return true;
  // A window filter also takes the messages of the window's children.
  for (Window* w = window(msg.hwnd); w && w->is_child(); w = w->parent)
    if (w->parent->handle == filter) return true;
  return false;
}

bool WindowManager::take_paint(Thread& thread, MSG* msg, HWND filter, UINT min, UINT max) {
  // The queue counts its windows that need painting: most looks for a message find none.
  if (queue_of(thread).windows_to_paint == 0) return false;
  for (const auto& [handle, window] : windows_) {
    if (window->thread != &thread || window->destroyed || !(window->needs_paint || window->internal_paint)) continue;
    MSG candidate{window->handle, WM_PAINT, 0, 0, static_cast<DWORD>(machine_.now_ms()), {0, 0}};
    if (!matches_filter(candidate, filter, min, max)) continue;
    *msg = candidate;
    return true;
  }
  return false;
}

bool WindowManager::retrieve(Thread& thread, MSG* msg, HWND filter, UINT min, UINT max, UINT remove, bool wait) {
  const bool removing = (remove & PM_REMOVE) != 0;
  for (;;) {
    handle_sent_messages(thread);
    MessageQueue& queue = queue_of(thread);
    // A poke says that a hook DLL of this process may have to go.
    if (queue.poked) {
      queue.poked = false;
      release_hook_modules(thread);
    }
    if (!destroyed_handles_.empty()) move_destroyed_windows();
    bool found = false;
    for (auto* list : {&queue.posted, &queue.input}) {
      for (auto it = list->begin(); it != list->end() && !found; ++it) {
        if (!matches_filter(*it, filter, min, max)) continue;
        *msg = *it;
        if (removing) list->erase(it);
        found = true;
        break;
      }
      if (found) break;
      if (list == &queue.posted && queue.quit && (!(min || max) || (WM_QUIT >= min && WM_QUIT <= max))) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0, static_cast<DWORD>(machine_.now_ms()),
                   {0, 0}};
        if (removing) queue.quit = false;
        found = true;
        break;
      }
    }
    if (!found) found = take_paint(thread, msg, filter, min, max) || take_timer(thread, msg, filter, min, max, removing);
    if (found) {
      queue.last_message_time = msg->time;
      call_hooks(thread, WH_GETMESSAGE, HC_ACTION, removing ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
      return true;
    }
    if (!wait) return false;
    std::shared_ptr<MessageQueue> own = queues_.at(&thread);
    own->wake_mask = QS_ALLINPUT;
    const DWORD result = wait_for_objects(thread, {own}, false, INFINITE, "GetMessage");
    own->wake_mask = 0;
    if (result == WAIT_FAILED) return false;
  }
}

LRESULT WindowManager::dispatch(Thread& thread, const MSG& msg) {
  if (msg.message == WM_TIMER && msg.lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
    proc(msg.hwnd, WM_TIMER, msg.wParam, static_cast<DWORD>(machine_.now_ms()));
    return 0;
  }
  if (!msg.hwnd) return 0;
  Window* target = window(msg.hwnd);
  if (!target) {
    set_last_error(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (target->thread != &thread) {
    set_last_error(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  return call_window_proc(thread, *target, msg.message, msg.wParam, msg.lParam, false);
}

}  // namespace ambrix::user

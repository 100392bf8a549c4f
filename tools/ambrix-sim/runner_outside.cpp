// The runner's outside programs: a program of the console's session (or of a session named) that
// creates, sets and resets named events, and finds a top-level window to send or post it a
// message; the reply of a send that the scenario did not wait for is reported when it comes.
#include <cstring>

#include "machine/event.h"
#include "runner_lookup.h"
#include "runner_parts.h"

namespace ambrix::sim::runner {

// One `send` or `post`: what the outside program is to do, and what it found.
struct SendRequest {
  std::string class_name;
  std::string title;
  std::string message_name;  // a registered message, or empty
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  bool post = false;  // PostMessage: nobody waits for an answer
  DWORD session = 0;
  bool found = false;
  bool answered = false;  // a post counts as answered once queued
  LRESULT reply = 0;
  // An asynchronous send: where it was asked for, and whether its reply was reported.
  std::string asked_at;
  bool reported = false;
  ProcessPtr process;
};

namespace {

// The program that `send` and `post` run: an outside program, as the language says.
constexpr const char* kOutsideProgram = "C:\\Program Files\\Outside\\outside.exe";
// How long the outside program waits for the window's answer (SendMessageTimeout).
constexpr UINT kSendTimeoutMs = 30'000;

int outside_main(SendRequest& r) {
  const UINT message = r.message_name.empty() ? r.message : RegisterWindowMessageA(r.message_name.c_str());
  HWND window = FindWindowA(r.class_name.c_str(), r.title.c_str());
  r.found = window != nullptr;
  if (!window) return 1;
  if (r.post) {
    r.answered = PostMessageA(window, message, r.wparam, r.lparam) != 0;
    return r.answered ? 0 : 2;
  }
  DWORD_PTR reply = 0;
  r.answered = SendMessageTimeoutA(window, message, r.wparam, r.lparam, SMTO_NORMAL, kSendTimeoutMs, &reply) != 0;
  r.reply = static_cast<LRESULT>(reply);
  return r.answered ? 0 : 2;
}

// The outside program is told the index of its request in `requests`.
void register_outside_program(Machine& m, const std::vector<std::shared_ptr<SendRequest>>* requests) {
  if (m.find_image(kOutsideProgram)) return;
  Image image;
  image.path = kOutsideProgram;
  image.win_main = [requests](HINSTANCE, LPSTR command_line, int) {
    const size_t index = strtoul(command_line ? command_line : "0", nullptr, 10);
    return index < requests->size() ? outside_main(*(*requests)[index]) : 2;
  };
  m.register_image(std::move(image));
}

std::shared_ptr<SendRequest> request_of(const WindowMessage& message, bool post) {
  auto request = std::make_shared<SendRequest>();
  request->class_name = message.class_name;
  request->title = message.title;
  if (const auto* name = std::get_if<std::string>(&message.message)) request->message_name = *name;
  else request->message = std::get<uint32_t>(message.message);
  request->wparam = static_cast<WPARAM>(message.wparam);
  request->lparam = static_cast<LPARAM>(message.lparam);
  request->post = post;
  return request;
}

void need_found(const Command& c, Stage& stage, const SendRequest& r) {
  if (!r.found && r.process->exited())
    failed(c, "no top-level window of class " + quote(r.class_name) + " titled " + quote(r.title) + " in session " +
                  std::to_string(r.session) + "; the windows are:" + window_list(stage, r.session));
}

}  // namespace

Outside::Outside(Stage& stage, Screen& screen) : stage_(stage), screen_(screen) {
  screen_.watch([this] { report_replies(); });
}

Outside::~Outside() = default;

void Outside::release_events() {
  for (const ObjectPtr& event : created_events_) event->release_handle();
  created_events_.clear();
}

void Outside::event(const Command& c, const NamedEvent& args) {
  Machine& m = stage_.need_running(c);
  if (args.name.empty()) error(c, "a named event needs a name");
  const std::string name = object_name(stage_, args.name);
  auto [directory, bare] = m.resolve_object_name(name, args.session.value_or(stage_.console()));
  if (!directory) error(c, "the name " + quote(name) + " names no object directory");
  ObjectPtr object = directory->find(bare);
  auto event = std::dynamic_pointer_cast<Event>(object);
  if (args.action == EventAction::create) hold(c, args.name, object, directory, bare);
  else if (event && args.action == EventAction::set) event->set();
  else if (event) event->reset();
  m.settle();
}

// A manual-reset event, made clear unless it exists. The outside program holds a handle until the
// scenario ends: the name stays while others open and close theirs.
void Outside::hold(const Command& c, const std::string& written, const ObjectPtr& object,
                   ObjectDirectory* directory, const std::string& bare) {
  auto event = std::dynamic_pointer_cast<Event>(object);
  if (object && !event) error(c, "the name " + quote(written) + " belongs to a " + object->kind_name());
  if (!event) {
    event = std::make_shared<Event>(true, false);
    directory->insert(bare, event);
  }
  event->add_handle();
  created_events_.push_back(event);
}

// An asynchronous send goes on while the scenario does: its reply is reported when it comes.
void Outside::send(const Command& c, const Send& args) {
  SendRequest& r = deliver(c, args.message, false, args.session);
  Machine& m = *stage_.machine;
  if (args.async) {  // only as far as finding the window
    m.settle();
    screen_.report();
    if (r.process->exited() && !r.found) r.reported = true;
  } else {
    // This command prints the reply itself: nothing is left for the reports of asynchronous sends.
    r.reported = true;
    screen_.run_watching(m, [&] { return r.process->exited(); }, kSendTimeoutMs + 5'000);
  }
  need_found(c, stage_, r);
  if (args.async) return;
  if (!r.answered) failed(c, "the window did not answer within " + format_ms(kSendTimeoutMs));
  stage_.print("              reply: " + std::to_string(static_cast<int64_t>(r.reply)));
  if (args.reply && static_cast<uint64_t>(r.reply) != *args.reply)
    failed(c, "the reply was " + std::to_string(static_cast<int64_t>(r.reply)) + ", not " +
                  std::to_string(*args.reply));
}

void Outside::post(const Command& c, const Post& args) {
  SendRequest& r = deliver(c, args.message, true, args.session);
  r.reported = true;  // a post has no reply to report
  screen_.run_watching(*stage_.machine, [&] { return r.process->exited(); }, kSendTimeoutMs + 5'000);
  need_found(c, stage_, r);
}

// Starts the outside program on a new request, as the console's user (or the first administrator).
SendRequest& Outside::deliver(const Command& c, const WindowMessage& message, bool post,
                              std::optional<uint32_t> session) {
  Machine& m = stage_.need_running(c);
  register_outside_program(m, &send_requests_);
  send_requests_.push_back(request_of(message, post));
  SendRequest& r = *send_requests_.back();
  r.asked_at = where(c);
  ProcessStart start;
  start.command_line = std::string("\"") + kOutsideProgram + "\" " + std::to_string(send_requests_.size() - 1);
  start.session_id = session.value_or(stage_.console());
  r.session = start.session_id;
  if (const Account* at_console = stage_.console_user()) start.account = at_console;
  else if (const std::string account = first_administrator(m); !account.empty())
    start.account = m.find_account(account);
  const ProcessStartResult result = m.start_process(start);
  if (!result.process) error(c, "the outside program could not start: error " + std::to_string(result.error));
  r.process = result.process;
  return r;
}

// The replies of asynchronous sends that came since the last look.
void Outside::report_replies() {
  for (const auto& request : send_requests_) {
    SendRequest& r = *request;
    if (r.reported || !r.process || !r.process->exited()) continue;
    r.reported = true;
    const std::string reply =
        r.answered ? std::to_string(static_cast<int64_t>(r.reply)) : std::string("none (no answer in time)");
    stage_.print(stage_.stamp(stage_.machine->now_ms()) + "   reply to the send at " + r.asked_at + reply);
  }
}

}  // namespace ambrix::sim::runner

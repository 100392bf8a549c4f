// The runner's screen reporting: at each look, what happened since the last one, stamped with the
// virtual time it happened or was seen at: the news other parts tell (replies, the hardware, the
// power), the sessions' events, the message boxes shown and answered, the dialogs shown and closed.
#include <chrono>
#include <thread>

#include "runner_lookup.h"
#include "runner_parts.h"
#include "user32/msgbox.h"
#include "winlogon/session_manager.h"

namespace ambrix::sim::runner {

namespace {

// How a session event reads in the output.
std::string session_event_text(const SessionEvent& event, const std::string& user) {
  const std::string session = "session " + std::to_string(event.session_id);
  const std::string who = user.empty() ? "" : user + " ";
  switch (event.code) {
    case WTS_CONSOLE_CONNECT: return "the console connects to " + session;
    case WTS_CONSOLE_DISCONNECT: return "the console disconnects from " + session;
    case WTS_SESSION_LOGON: return who + "logs on in " + session;
    case WTS_SESSION_LOGOFF: return who + "logs off " + session;
    case WTS_SESSION_LOCK: return session + " is locked";
    case WTS_SESSION_UNLOCK: return session + " is unlocked";
    default: return session + ": event " + std::to_string(event.code);
  }
}

// A long list (the devices that join or leave) goes on over further lines at ", " boundaries,
// indented under its first item, so that it does not run past about 110 columns.
std::string wrapped(const std::string& line) {
  constexpr size_t kWidth = 110;
  const bool list =
      line.find("devices join: ") != std::string::npos || line.find("devices leave: ") != std::string::npos;
  if (!list || line.size() <= kWidth || line.find('\n') != std::string::npos) return line;
  const size_t text_at = line.find_first_not_of(' ', line.find(']') == std::string::npos ? 0 : line.find(']') + 1);
  const size_t colon = line.find(": ", text_at);
  const size_t indent = colon != std::string::npos && colon < kWidth / 2 ? colon + 2 : text_at;
  std::string out;
  size_t start = 0;
  while (line.size() - start > kWidth - (start ? indent : 0)) {
    const size_t limit = start + kWidth - (start ? indent : 0);
    const size_t cut = line.rfind(", ", limit);
    if (cut == std::string::npos || cut <= start) break;
    out += (start ? std::string(indent, ' ') : "") + line.substr(start, cut + 1 - start) + "\n";
    start = cut + 2;
  }
  return out + (start ? std::string(indent, ' ') : "") + line.substr(start);
}

// "[OK] [Cancel]"
std::string button_labels(const user::MessageBoxRecord& box) {
  std::string buttons;
  for (const std::string& label : box.buttons) buttons += (buttons.empty() ? "" : " ") + std::string("[") + label + "]";
  return buttons;
}

std::string answer_label(const user::MessageBoxRecord& box) {
  std::string answer = box.answer == IDTIMEOUT ? "timed out" : std::to_string(box.answer);
  for (size_t i = 0; i < box.button_ids.size() && i < box.buttons.size(); ++i)
    if (box.button_ids[i] == box.answer) answer = box.buttons[i];
  return answer;
}

}  // namespace

void Screen::news(VirtualMs at, std::string text) { news_.emplace_back(at, std::move(text)); }

void Screen::watch(std::function<void()> look) { watchers_.push_back(std::move(look)); }

void Screen::report() {
  if (!stage_.machine) return;
  for (const auto& look : watchers_) look();
  for (const auto& [at, text] : news_) stage_.print(wrapped(stage_.stamp(at) + "   " + text));
  news_.clear();
  report_sessions();
  report_boxes();
  report_dialogs();
}

void Screen::report_sessions() {
  SessionManager& manager = session_manager(*stage_.machine);
  const auto& events = manager.events();
  for (; session_events_shown_ < events.size(); ++session_events_shown_) {
    const SessionEvent& event = events[session_events_shown_];
    std::string user;
    if (event.code == WTS_SESSION_LOGON) {
      const Session* session = manager.find(event.session_id);
      if (session && session->user) user = session->user->name;
    } else if (event.code == WTS_SESSION_LOGOFF && session_users_.count(event.session_id)) {
      user = session_users_[event.session_id];
    }
    stage_.print(stage_.stamp(event.at_ms) + "   " + session_event_text(event, user));
  }
  session_users_.clear();
  for (const Session* session : manager.sessions())
    if (session->user) session_users_[session->id] = session->user->name;
}

void Screen::report_boxes() {
  Machine& m = *stage_.machine;
  const auto& boxes = user::message_boxes(m);
  for (; boxes_shown_ < boxes.size(); ++boxes_shown_) {
    const user::MessageBoxRecord& box = boxes[boxes_shown_];
    stage_.print(stage_.stamp(box.shown_ms) + "   message box in session " + std::to_string(box.session_id) +
                 " from " + box.requested_by + ": " + quote(box.caption) + " " + quote(box.text) +
                 (box.icon.empty() ? "" : " icon " + box.icon) + " " + button_labels(box));
  }
  for (const user::MessageBoxRecord& box : boxes) {
    if (boxes_answered_.count(box.serial)) continue;
    if (!box.answered && !on_screen(m, box)) {
      boxes_answered_.insert(box.serial);
      stage_.print(stage_.stamp(m.now_ms()) + "   message box " + quote(box.caption) +
                   " closed unanswered (its window is gone)");
      continue;
    }
    if (!box.answered) continue;
    boxes_answered_.insert(box.serial);
    stage_.print(stage_.stamp(box.answered_ms) + "   message box " + quote(box.caption) + " answered: " +
                 answer_label(box));
  }
}

void Screen::report_dialogs() {
  Machine& m = *stage_.machine;
  std::map<HWND, std::string> now;
  for (DWORD session : stage_.sessions())
    for (const user::WindowRow& row : stage_.user->windows(session, kDefaultDesktop))
      if (row.visible && row.class_name == "#32770" && !user::message_box_record(m, row.hwnd))
        now[row.hwnd] = row.title + "\" in session " + std::to_string(session);
  for (auto& [hwnd, title] : now) {
    const auto seen = dialogs_.find(hwnd);
    if (seen != dialogs_.end()) {
      title = seen->second;  // as it was named when it appeared
      continue;
    }
    std::string shown;
    for (const std::string& text : dialog_texts(hwnd)) shown += (shown.empty() ? ": " : ", ") + quote(text);
    stage_.print(stage_.stamp(m.now_ms()) + "   dialog shown: \"" + title + shown);
    // Which dialog closes is told by its title and the first text it says.
    if (const std::string said = first_static_text(hwnd); !said.empty()) title += ": " + quote(said);
  }
  for (const auto& [hwnd, title] : dialogs_)
    if (!now.count(hwnd)) stage_.print(stage_.stamp(m.now_ms()) + "   dialog closed: \"" + title);
  dialogs_ = std::move(now);
}

std::string Screen::first_static_text(HWND dialog) {
  for (const user::ControlRow& row : stage_.user->controls(dialog))
    if (row.visible && !row.display.empty() && lower(row.class_name) == "static") return row.display;
  return {};
}

// What a dialog shows, for the lines that report it: its controls' visible texts, in order.
std::vector<std::string> Screen::dialog_texts(HWND dialog) {
  std::vector<std::string> texts;
  for (const user::ControlRow& row : stage_.user->controls(dialog))
    if (row.visible && !row.display.empty()) texts.push_back(without_ampersand(row.display));
  return texts;
}

// ---- letting time pass --------------------------------------------------------------------------

void Screen::pass_time(Machine& m, VirtualMs duration_ms, const std::function<bool()>& wanted) {
  // A person's Ctrl-C ends the wait, never the machine.
  const RunOptions& options = stage_.options;
  const auto done = [&] { return wanted() || (options.interrupt && *options.interrupt); };
  if (!options.realtime) {
    run_watching(m, done, duration_ms);
    return;
  }
  constexpr VirtualMs kStepMs = 50;
  const auto started = std::chrono::steady_clock::now();
  VirtualMs passed_ms = 0;
  while (passed_ms < duration_ms) {
    const VirtualMs step_ms = std::min(kStepMs, duration_ms - passed_ms);
    const bool finished = m.run_until(done, step_ms);
    passed_ms += step_ms;
    report();
    if (finished) return;
    std::this_thread::sleep_until(started + std::chrono::milliseconds(passed_ms));
  }
}

bool Screen::run_watching(Machine& m, const std::function<bool()>& done, VirtualMs limit_ms) {
  return m.run_until(
      [&] {
        report();
        return done();
      },
      limit_ms);
}

}  // namespace ambrix::sim::runner

// The trace export: each trace line as one JSON object, its stamp taken apart into fields.
//
// The machine stamps a line as "<ms>ms s<session> p<pid> <image> t<tid> <text>" (the time
// right-aligned in ten columns) when a thread of the machine wrote it, and "<ms>ms driver <text>"
// when the driver did. The image name may hold spaces, so it ends at the first " t<digits> ".
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "sim_export.h"

namespace ambrix::sim {

namespace {

struct Stamp {
  uint64_t t_ms = 0;
  bool driver = false;
  uint64_t session = 0, process = 0, thread = 0;
  std::string image;
  std::string text;
};

// Reads `prefix` and then a decimal number at `at`; moves `at` past them.
std::optional<uint64_t> number_after(std::string_view line, size_t& at, std::string_view prefix) {
  if (line.substr(at, prefix.size()) != prefix) return std::nullopt;
  const char* first = line.data() + at + prefix.size();
  uint64_t value = 0;
  const auto [end, failure] = std::from_chars(first, line.data() + line.size(), value);
  if (failure != std::errc() || end == first) return std::nullopt;
  at = static_cast<size_t>(end - line.data());
  return value;
}

bool word(std::string_view line, size_t& at, std::string_view expected) {
  if (line.substr(at, expected.size()) != expected) return false;
  at += expected.size();
  return true;
}

// " t<digits> " at or after `from`: the image's end; npos when there is none.
size_t thread_mark(std::string_view line, size_t from, uint64_t* thread) {
  for (size_t at = line.find(" t", from); at != std::string_view::npos; at = line.find(" t", at + 1)) {
    size_t after = at;
    const auto id = number_after(line, after, " t");
    if (id && after < line.size() && line[after] == ' ') {
      *thread = *id;
      return at;
    }
  }
  return std::string_view::npos;
}

std::optional<Stamp> parse_stamp(std::string_view line) {
  Stamp stamp;
  size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  const auto time = number_after(line, at, "");
  if (!time || !word(line, at, "ms ")) return std::nullopt;
  stamp.t_ms = *time;
  if (word(line, at, "driver ")) {
    stamp.driver = true;
    stamp.text = line.substr(at);
    return stamp;
  }
  const auto session = number_after(line, at, "s");
  const auto process = session ? number_after(line, at, " p") : std::nullopt;
  if (!process || !word(line, at, " ")) return std::nullopt;
  // An empty image leaves two spaces before "t<tid>": the mark is then right here.
  const size_t mark = thread_mark(line, at, &stamp.thread);
  if (mark == std::string_view::npos) return std::nullopt;
  stamp.session = *session;
  stamp.process = *process;
  stamp.image = mark > at ? line.substr(at, mark - at) : std::string_view();
  size_t text_at = mark;
  number_after(line, text_at, " t");
  stamp.text = line.substr(text_at + 1);
  return stamp;
}


std::string number_or_null(bool present, uint64_t value) { return present ? std::to_string(value) : "null"; }

std::string json_line(const std::string& line) {
  const std::optional<Stamp> stamp = parse_stamp(line);
  if (!stamp)
    return R"({"t_ms":null,"session":null,"process":null,"thread":null,"text":)" + json_string(line) + "}\n";
  const bool thread = !stamp->driver;
  std::string out = "{\"t_ms\":" + std::to_string(stamp->t_ms);
  out += ",\"session\":" + number_or_null(thread, stamp->session);
  out += ",\"process\":" + number_or_null(thread, stamp->process);
  out += ",\"thread\":" + number_or_null(thread, stamp->thread);
  if (!stamp->image.empty()) out += ",\"image\":" + json_string(stamp->image);
  return out + ",\"text\":" + json_string(stamp->text) + "}\n";
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++at;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else {
      // A whole valid sequence passes through; a byte that starts none becomes U+FFFD.
      const size_t length = export_utf8_sequence(text, at);
      out += length ? text.substr(at, length) : std::string_view("\\ufffd");
      at += length ? length : 1;
    }
  }
  return out + "\"";
}

std::string trace_to_jsonl(const Trace& trace) {
  std::string out;
  for (const std::string& line : trace.lines()) out += json_line(line);
  return out;
}

// ---- the timeline ------------------------------------------------------------------------------

namespace {

constexpr std::string_view kDockEventCreated = "CreateEventA \"QXESRV3 Dock Event\" created";
constexpr std::string_view kDockEventSet = "SetEvent \"\\BaseNamedObjects\\QXESRV3 Dock Event\"";

struct Track {
  uint64_t session = 0;
  uint64_t process = 0;
  std::string image;
};

std::string event_head(const char* phase, uint64_t process, uint64_t thread, uint64_t t_ms) {
  return std::string("{\"ph\":\"") + phase + "\",\"pid\":" + std::to_string(process) +
         ",\"tid\":" + std::to_string(thread) + ",\"ts\":" + std::to_string(t_ms * 1000);
}

std::string span_event(const char* category, const std::string& name, uint64_t process, uint64_t thread,
                       uint64_t begin_ms, uint64_t end_ms, const std::string& what) {
  std::string out = event_head("X", process, thread, begin_ms) + ",\"dur\":" + std::to_string((end_ms - begin_ms) * 1000) +
                    ",\"cat\":\"" + category + "\",\"name\":" + json_string(name);
  if (!what.empty()) out += ",\"args\":{\"waits for\":" + json_string(what) + "}";
  return out + "}";
}

std::string metadata(const char* name, uint64_t process, uint64_t thread, const std::string& key,
                     const std::string& value) {
  return "{\"ph\":\"M\",\"pid\":" + std::to_string(process) + ",\"tid\":" + std::to_string(thread) +
         ",\"name\":\"" + name + "\",\"args\":{\"" + key + "\":" + value + "}}";
}

}  // namespace

std::string trace_to_chrome(const Trace& trace) {
  std::vector<std::string> events;
  std::map<uint64_t, Track> processes;          // pid -> its track group
  std::map<uint64_t, uint64_t> thread_process;  // tid -> pid
  std::map<uint64_t, uint64_t> operation_open;  // tid -> when its dock operation began
  uint64_t last_ms = 0;
  for (const std::string& line : trace.lines()) {
    const std::optional<Stamp> stamp = parse_stamp(line);
    if (!stamp) continue;
    last_ms = stamp->t_ms;
    const uint64_t process = stamp->driver ? 0 : stamp->process;
    const uint64_t thread = stamp->driver ? 0 : stamp->thread;
    if (!stamp->driver) {
      processes[process] = {stamp->session, process, stamp->image};
      thread_process[thread] = process;
    }
    events.push_back(event_head("i", process, thread, stamp->t_ms) + ",\"s\":\"t\",\"name\":" +
                     json_string(stamp->text) + "}");
    if (stamp->text.rfind(kDockEventCreated, 0) == 0) operation_open.emplace(thread, stamp->t_ms);
    if (stamp->text.rfind(kDockEventSet, 0) == 0) {
      if (auto open = operation_open.find(thread); open != operation_open.end()) {
        events.push_back(span_event("dock", "dock operation", process, thread, open->second, stamp->t_ms, ""));
        operation_open.erase(open);
      }
    }
  }
  // An operation still running at the end of the trace runs to its end.
  for (const auto& [thread, begin_ms] : operation_open)
    events.push_back(span_event("dock", "dock operation", thread_process[thread], thread, begin_ms, last_ms, ""));
  for (const TraceSpan& span : trace.spans()) {
    processes[span.process] = {span.session, span.process, span.image};
    thread_process[span.thread] = span.process;
    const char* category = span.name == "SendMessage" ? "send" : "wait";
    events.push_back(span_event(category, span.name, span.process, span.thread, span.begin_ms, span.end_ms, span.what));
  }
  // Tracks: each process under its session and id, its threads by id; the driver on top.
  events.push_back(metadata("process_name", 0, 0, "name", json_string("driver")));
  events.push_back(metadata("process_sort_index", 0, 0, "sort_index", "0"));
  for (const auto& [pid, track] : processes) {
    const std::string name = "s" + std::to_string(track.session) + " p" + std::to_string(pid) + " " + track.image;
    events.push_back(metadata("process_name", pid, 0, "name", json_string(name)));
    events.push_back(metadata("process_sort_index", pid, 0, "sort_index", std::to_string(1 + track.session * 1000000 + pid)));
  }
  for (const auto& [tid, pid] : thread_process)
    events.push_back(metadata("thread_name", pid, tid, "name", json_string("t" + std::to_string(tid))));
  std::string out = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
  for (size_t i = 0; i < events.size(); ++i) out += events[i] + (i + 1 < events.size() ? ",\n" : "\n");
  return out + "]}\n";
}

}  // namespace ambrix::sim

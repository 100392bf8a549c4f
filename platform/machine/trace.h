// Trace: the machine's record of what happened, one event a line, stamped with virtual time,
// session, process and thread. The same machine, seed and driver actions give the same lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ambrix {

// A stretch of virtual time one thread spent in one thing (a wait), for timeline views. Kept only
// when asked for: the text lines are the trace, spans an extra for the viewers.
struct TraceSpan {
  uint64_t begin_ms = 0;
  uint64_t end_ms = 0;
  uint32_t session = 0;
  uint32_t process = 0;
  uint32_t thread = 0;
  std::string image;
  std::string name;  // what the thread waited in: "WaitForSingleObject", "SendMessage", ...
  std::string what;  // what it waited for, e.g. "Event \"\\BaseNamedObjects\\X\""
};

class Trace {
 public:
  void add(std::string line);
  void set_keep_spans(bool keep) { keep_spans_ = keep; }
  bool keeps_spans() const { return keep_spans_; }
  void add_span(TraceSpan span) { spans_.push_back(std::move(span)); }
  const std::vector<TraceSpan>& spans() const { return spans_; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;
  bool contains(const std::string& needle) const;
  // Called with each new line, e.g. to print it as it happens.
  void set_listener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }

 private:
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> listener_;
  bool keep_spans_ = false;
  std::vector<TraceSpan> spans_;
};

}  // namespace ambrix

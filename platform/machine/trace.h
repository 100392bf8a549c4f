// Trace: the machine's record of what happened, one event a line, stamped with virtual time,
// session, process and thread. The same machine, seed and driver actions give the same lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ambrix {

class Trace {
 public:
  void add(std::string line);
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;
  bool contains(const std::string& needle) const;
  // Called with each new line, e.g. to print it as it happens.
  void set_listener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }

 private:
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> listener_;
};

}  // namespace ambrix

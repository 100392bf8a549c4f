#include "machine/trace.h"

namespace ambrix {

void Trace::add(std::string line) {
  lines_.push_back(std::move(line));
  if (listener_) listener_(lines_.back());
}

std::string Trace::text() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

bool Trace::contains(const std::string& needle) const {
  for (const auto& line : lines_)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace ambrix

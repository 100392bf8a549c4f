// Reads a fuzz input field by field, little-endian. Past the end every field reads as zeros, so
// that any input is a valid one; a seed is written by hand (or by a few lines of script) in the
// same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambrix::fuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ == size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t dword() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(byte()) << shift;
    return value;
  }
  // At most `count` bytes: fewer when the input ends first.
  std::vector<uint8_t> bytes(size_t count) {
    const size_t taken = count < size_ - at_ ? count : size_ - at_;
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + taken);
    at_ += taken;
    return out;
  }
  std::vector<uint8_t> rest() { return bytes(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace ambrix::fuzz

// Section: page-file-backed shared memory. Every view of one section, in any process, sees the
// same bytes: the views are windows onto one buffer.
#pragma once

#include <memory>
#include <vector>

#include "machine/object.h"

namespace ambrix {

class Section : public KernelObject {
 public:
  Section(size_t size_bytes, DWORD protect);

  ObjectKind kind() const override { return ObjectKind::section; }
  const char* kind_name() const override { return "Section"; }
  GENERIC_MAPPING generic_mapping() const override;

  size_t size_bytes() const { return size_bytes_; }
  DWORD protect() const { return protect_; }
  uint8_t* data() { return bytes_.data(); }

 private:
  size_t size_bytes_;
  DWORD protect_;
  std::vector<uint8_t> bytes_;
};

}  // namespace ambrix

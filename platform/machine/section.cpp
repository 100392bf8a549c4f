#include "machine/section.h"

namespace ambrix {

namespace {
constexpr size_t kPageBytes = 4096;
}

Section::Section(size_t size_bytes, DWORD protect)
    : size_bytes_(size_bytes), protect_(protect), bytes_((size_bytes + kPageBytes - 1) / kPageBytes * kPageBytes) {}

GENERIC_MAPPING Section::generic_mapping() const {
  return {STANDARD_RIGHTS_READ | SECTION_QUERY | SECTION_MAP_READ, STANDARD_RIGHTS_WRITE | SECTION_MAP_WRITE,
          STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE, SECTION_ALL_ACCESS};
}

}  // namespace ambrix

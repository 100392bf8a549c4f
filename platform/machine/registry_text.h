// Registry values as text, in the two spellings the machine's outputs use: the trace's, as
// RegSetValueExA has always reported a write, and the runner's, as its scenario language and
// `show registry` write a value. The kept traces and the scenarios depend on both, byte for byte,
// so each type is described here once with the differences spelt out.
//
//   value              trace                          runner
//   REG_DWORD          dword 1                        dword 1
//   (not 4 bytes)      dword 0100                     binary 0100 (type 4)
//   REG_SZ             sz "up to its first NUL"       sz "without its final NULs", " and line
//                                                     breaks escaped as a scenario quotes them
//   REG_EXPAND_SZ      expand_sz "%x%"                expand-sz "%x%"
//   REG_MULTI_SZ       multi_sz "a" "b"               multi-sz "a<NUL>b"
//   REG_BINARY         binary 0a0b                    binary 0a0b (type 3)
//   REG_NONE, others   none 0a0b, type7 0a0b          binary 0a0b (type 0), (type 7)
//
// The trace shows at most 64 bytes of hex, then "...".
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "machine/registry.h"

namespace ambrix {

enum class RegistryValueSpelling { trace, runner };

std::string registry_value_text(DWORD type, const std::vector<uint8_t>& data, RegistryValueSpelling spelling);

// The same value: the same type and bytes, where a string's terminators do not count.
bool same_registry_value(const RegistryValue& a, const RegistryValue& b);

// Lower-case hex pairs of `data`; past `max_bytes`, "..." instead of the rest.
std::string hex_bytes(const std::vector<uint8_t>& data, size_t max_bytes = std::numeric_limits<size_t>::max());

}  // namespace ambrix

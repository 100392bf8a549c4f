// The scenario parser: any text either parses or is refused with a ParseError naming the line;
// nothing else may escape it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ambrix::sim::parse_scenario(text, "fuzz.scn");
  } catch (const ambrix::sim::ParseError&) {
  }
  return 0;
}

// Machine files: any text either describes a machine or is refused with a MachineFileError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ambrix::sim::parse_machine_file(text, "fuzz.toml");
  } catch (const ambrix::sim::MachineFileError&) {
  }
  return 0;
}

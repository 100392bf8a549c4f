// Emitter: writes a compiled Script as a C++ source file that defines one constant
// ambrix::ResourceTable (platform/user32/resources.h) for the simulated loader.
//
// The file is plain ASCII: strings are written with octal escapes, icon and bitmap files as byte
// arrays. `symbol` may be qualified ("ns::name"); the definition then goes into that namespace.
#pragma once

#include <string>

#include "script.h"

namespace ambrix::rc {

// True when `symbol` is a C++ identifier, optionally qualified with "::".
bool valid_symbol(const std::string& symbol);

std::string emit_table(const Script& script, const std::string& symbol, const std::string& script_name);

}  // namespace ambrix::rc

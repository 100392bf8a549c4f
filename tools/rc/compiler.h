// Compiler: one compilation of a resource script, from its path to a Script, or to the single
// "file:line: reason" line that says why not. It never throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "preprocessor.h"
#include "script.h"

namespace ambrix::rc {

struct CompileOptions {
  // Where <windows.h> and its siblings are read from: the machine's own headers.
  std::vector<std::filesystem::path> system_include_dirs;
  FileReader read_file = read_host_file;
};

struct CompileResult {
  std::optional<Script> script;  // empty on failure
  std::string error;             // "file:line: reason" on failure
  std::vector<std::string> dependencies;  // every file read, without repeats
};

CompileResult compile_script(const std::filesystem::path& script, const CompileOptions& options);

}  // namespace ambrix::rc

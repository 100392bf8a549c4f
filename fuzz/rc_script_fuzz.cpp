// ambrix-rc's reading of a resource script: any script either compiles to a table, which the
// emitter then writes, or is refused with one "file:line: reason" line.
//
// The fuzzed script stands at src/fuzz.rc of the source tree, so that it can include the suite's
// headers and embed its icons as the real scripts do ("dock_service/resource.h"); the machine's
// system headers come from platform/include. Nothing outside the source tree is read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "compiler.h"
#include "emitter.h"

namespace {

const std::filesystem::path kSourceDir = AMBRIX_SOURCE_DIR;
const std::filesystem::path kScript = kSourceDir / "src" / "fuzz.rc";

// Files of the source tree, read once: every run reads <windows.h> and its siblings again.
std::optional<std::string> read_source_file(const std::filesystem::path& path) {
  static std::map<std::string, std::optional<std::string>> cache;
  const std::string normal = path.lexically_normal().string();
  const std::string root = kSourceDir.lexically_normal().string();
  if (normal.compare(0, root.size(), root) != 0 || normal.find("/..") != std::string::npos) return std::nullopt;
  auto found = cache.find(normal);
  if (found == cache.end()) found = cache.emplace(normal, ambrix::rc::read_host_file(normal)).first;
  return found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ambrix::rc::CompileOptions options;
  options.system_include_dirs = {AMBRIX_SYSTEM_HEADERS};
  options.read_file = [&text](const std::filesystem::path& path) -> std::optional<std::string> {
    if (path.lexically_normal() == kScript) return text;
    return read_source_file(path);
  };
  const ambrix::rc::CompileResult result = ambrix::rc::compile_script(kScript, options);
  if (result.script) ambrix::rc::emit_table(*result.script, "fuzz::table", kScript.string());
  // AMBRIX_FUZZ_VERBOSE=1 says why a script was refused, to see what an input does.
  if (!result.script && std::getenv("AMBRIX_FUZZ_VERBOSE")) std::fprintf(stderr, "%s\n", result.error.c_str());
  return 0;
}

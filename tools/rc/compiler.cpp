#include "compiler.h"

#include <algorithm>
#include <exception>

#include "parser.h"

namespace ambrix::rc {

CompileResult compile_script(const std::filesystem::path& script, const CompileOptions& options) {
  CompileResult result;
  Preprocessor preprocessor(options.system_include_dirs, options.read_file);
  try {
    Parser parser(preprocessor.run(script), options.read_file);
    result.script = parser.parse();
    result.dependencies = preprocessor.dependencies();
    result.dependencies.insert(result.dependencies.end(), parser.files().begin(), parser.files().end());
  } catch (const CompileError& error) {
    result.script.reset();
    result.error = error.what();
  } catch (const std::exception& error) {
    result.script.reset();
    result.error = script.string() + ":0: internal error: " + error.what();
  }
  std::vector<std::string> unique;
  for (const std::string& file : result.dependencies)
    if (std::find(unique.begin(), unique.end(), file) == unique.end()) unique.push_back(file);
  result.dependencies = std::move(unique);
  return result;
}

}  // namespace ambrix::rc

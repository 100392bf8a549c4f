// Preprocessor: turns a resource script and the files it includes into one list of tokens for the
// parser, as the resource compiler's C preprocessor does.
//
// It keeps macros (#define NAME body, #define NAME(a, b) body, #undef) and expands them in the
// script's text (without # and ##, which no resource script needs), follows #include "file" (relative to the including file, then the system directories) and
// #include <header>, and evaluates #if/#ifdef/#ifndef/#elif/#else/#endif. RC_INVOKED is defined.
//
// A file named .h or .c contributes only its directives, as with the Windows resource compiler:
// a resource header may hold C declarations. The system headers (<windows.h>, <winres.h>,
// <winuser.h>, <commctrl.h>, ...) are read from the system include directories, which are the
// simulated machine's own Windows headers, so a script sees exactly the WS_*, DS_*, SS_*, BS_*, ES_*,
// CBS_*, IDOK, IDC_STATIC, LANG_* values the platform declares; a known header that is not there
// is skipped, an unknown one is an error. System headers are C++ headers: what they hold besides
// directives is skipped, and so are the directives this preprocessor cannot read there (variadic
// macros, unknown pragmas and directives, includes of headers it does not have); an #if it cannot
// evaluate there is false.
//
// The result ends with an end token. Every problem is a CompileError "file:line: reason".
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "token.h"

namespace ambrix::rc {

// Reads a whole file; nullopt when it cannot be opened.
using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

std::optional<std::string> read_host_file(const std::filesystem::path& path);

class Preprocessor {
 public:
  Preprocessor(std::vector<std::filesystem::path> system_include_dirs, FileReader read_file);

  std::vector<Token> run(const std::filesystem::path& script);
  // Every file read, the script first, for the build's dependency list.
  const std::vector<std::string>& dependencies() const { return dependencies_; }

 private:
  struct Macro {
    std::vector<Token> body;
    bool function_like = false;
    std::vector<std::string> parameters;
  };
  // One open #if: whether the text under it is read, and what has been seen of it.
  struct Conditional {
    bool parent_active;
    bool active;
    bool taken;      // some branch has been chosen
    bool seen_else;
    Location where;
  };
  // How a file is read: all of it, only its directives, or as a system header that may refer to
  // files we do not have.
  enum class Mode { script, header, system_header };

  void process_file(const std::filesystem::path& path, Mode mode, const Location& included_from, int depth);
  void directive(const std::string& line, const Location& where, const std::filesystem::path& path, Mode mode,
                 std::vector<Conditional>& conditionals, int depth);
  void define(const std::vector<Token>& tokens, const std::string& line, Mode mode);
  void include(const std::vector<Token>& tokens, const std::string& line, const Location& where,
               const std::filesystem::path& path, Mode mode, int depth);
  void pragma(const std::vector<Token>& tokens, const Location& where, Mode mode);
  bool condition(const std::vector<Token>& tokens, const Location& where, Mode mode);
  bool evaluate_condition(const std::vector<Token>& tokens, size_t first, const Location& where);
  // Expands `in` with the macros defined now into `out`; `active` are the macros being expanded.
  void expand(const std::vector<Token>& in, std::vector<Token>& out, std::vector<std::string>& active);
  // The arguments of a function-like macro's use, from the '(' at in[pos]; pos ends after ')'.
  bool collect_arguments(const std::vector<Token>& in, size_t& pos, std::vector<std::vector<Token>>& arguments);
  void flush(std::vector<Token>& pending);
  std::optional<std::filesystem::path> find_system_header(const std::string& name) const;
  static bool active(const std::vector<Conditional>& conditionals);

  std::vector<std::filesystem::path> system_include_dirs_;
  FileReader read_file_;
  std::map<std::string, Macro> macros_;
  std::set<std::string> once_;
  std::vector<std::string> open_files_;  // the #include chain, to name a recursion
  std::vector<std::string> dependencies_;
  std::vector<Token> out_;
  size_t expansion_budget_ = 0;
};

}  // namespace ambrix::rc

#include "preprocessor.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "expression.h"
#include "lexer.h"

namespace ambrix::rc {

namespace {

constexpr int max_include_depth = 32;
constexpr size_t max_expanded_tokens = 1'000'000;
constexpr size_t max_macro_nesting = 256;

// The system headers a script may include. The resource-only headers stand for <windows.h>.
const std::map<std::string, std::string> known_system_headers = {
    {"windows.h", "windows.h"}, {"winres.h", "windows.h"}, {"winresrc.h", "windows.h"},
    {"winuser.h", "winuser.h"}, {"winnt.h", "winnt.h"},     {"windef.h", "windef.h"},
    {"winbase.h", "winbase.h"}, {"winnls.h", "winnls.h"},   {"winerror.h", "winerror.h"},
    {"winver.h", "winver.h"},   {"commctrl.h", "commctrl.h"}, {"prsht.h", "prsht.h"},
    {"dlgs.h", "dlgs.h"},
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool is_header_name(const std::filesystem::path& path) {
  const std::string ext = lower(path.extension().string());
  return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".c";
}

// Byte-order mark off, CR LF to LF.
std::string normalize(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::vector<Token> tokenize(const std::string& line, const Location& where) {
  Lexer lexer(line, where.file, where.line);
  std::vector<Token> tokens;
  for (Token token = lexer.next(); token.kind != TokenKind::end; token = lexer.next()) tokens.push_back(token);
  return tokens;
}

// The text after the directive's name, trimmed.
std::string directive_argument(const std::string& line, const std::string& name) {
  size_t pos = line.find(name);
  pos = pos == std::string::npos ? line.size() : pos + name.size();
  while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
  size_t end = line.size();
  while (end > pos && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
  return line.substr(pos, end - pos);
}

}  // namespace

std::optional<std::string> read_host_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Preprocessor::Preprocessor(std::vector<std::filesystem::path> system_include_dirs, FileReader read_file)
    : system_include_dirs_(std::move(system_include_dirs)), read_file_(std::move(read_file)) {}

std::vector<Token> Preprocessor::run(const std::filesystem::path& script) {
  Token one;
  one.kind = TokenKind::number;
  one.text = "1";
  one.value = 1;
  macros_["RC_INVOKED"] = Macro{{one}, false};
  process_file(script, Mode::script, Location{std::make_shared<const std::string>(script.string()), 0}, 0);
  Token end;
  end.where = out_.empty() ? Location{std::make_shared<const std::string>(script.string()), 1} : out_.back().where;
  out_.push_back(end);
  return std::move(out_);
}

bool Preprocessor::active(const std::vector<Conditional>& conditionals) {
  return conditionals.empty() || conditionals.back().active;
}

void Preprocessor::process_file(const std::filesystem::path& path, Mode mode, const Location& included_from,
                                int depth) {
  const std::string key = path.lexically_normal().string();
  if (depth > max_include_depth) {
    const bool recursive = std::find(open_files_.begin(), open_files_.end(), key) != open_files_.end();
    throw CompileError(included_from, recursive ? "recursive #include of '" + path.string() + "'"
                                                : std::string("#include nested too deeply"));
  }
  if (once_.count(key)) return;
  std::optional<std::string> text = read_file_(path);
  if (!text) throw CompileError(included_from, "cannot open '" + path.string() + "'");
  dependencies_.push_back(path.string());
  open_files_.push_back(key);
  Lexer lexer(normalize(std::move(*text)), std::make_shared<const std::string>(path.string()));
  std::vector<Conditional> conditionals;
  // The text between two directives is expanded as a whole, so that a function-like macro sees
  // its arguments, with the macros defined at that point.
  std::vector<Token> pending;
  for (Token token = lexer.next(); token.kind != TokenKind::end; token = lexer.next()) {
    if (token.is_punct("#") && token.first_on_line) {
      flush(pending);
      directive(lexer.rest_of_line(), token.where, path, mode, conditionals, depth);
    } else if (mode == Mode::script && active(conditionals)) {
      pending.push_back(std::move(token));
    }
  }
  flush(pending);
  if (!conditionals.empty()) throw CompileError(conditionals.back().where, "unterminated conditional directive");
  open_files_.pop_back();
}

void Preprocessor::flush(std::vector<Token>& pending) {
  std::vector<std::string> expanding;
  expand(pending, out_, expanding);
  pending.clear();
}

void Preprocessor::directive(const std::string& line, const Location& where, const std::filesystem::path& path,
                             Mode mode, std::vector<Conditional>& conditionals, int depth) {
  const std::vector<Token> tokens = tokenize(line, where);
  if (tokens.empty()) return;
  const std::string& name = tokens[0].text;
  const bool is_active = active(conditionals);
  if (tokens[0].kind != TokenKind::identifier) {
    if (is_active && mode != Mode::system_header) throw CompileError(where, "invalid preprocessor directive");
    return;
  }
  if (name == "ifdef" || name == "ifndef" || name == "if") {
    bool result = false;
    if (is_active && name == "if") {
      result = condition(tokens, where, mode);
    } else if (is_active) {
      if (tokens.size() < 2 || tokens[1].kind != TokenKind::identifier)
        throw CompileError(where, "#" + name + " needs a macro name");
      result = macros_.count(tokens[1].text) != (name == "ifndef" ? 1u : 0u);
    }
    conditionals.push_back({is_active, result, result, false, where});
    return;
  }
  if (name == "elif" || name == "else" || name == "endif") {
    if (conditionals.empty()) throw CompileError(where, "#" + name + " without #if");
    Conditional& top = conditionals.back();
    if (name == "endif") {
      conditionals.pop_back();
      return;
    }
    if (top.seen_else) throw CompileError(where, "#" + name + " after #else");
    const bool eligible = top.parent_active && !top.taken;
    top.active = eligible && (name == "else" || condition(tokens, where, mode));
    top.taken = top.taken || top.active;
    top.seen_else = name == "else";
    return;
  }
  if (!is_active) return;
  if (name == "define") {
    define(tokens, line, mode);
  } else if (name == "undef") {
    if (tokens.size() < 2 || tokens[1].kind != TokenKind::identifier) throw CompileError(where, "#undef needs a macro name");
    macros_.erase(tokens[1].text);
  } else if (name == "include") {
    include(tokens, line, where, path, mode, depth);
  } else if (name == "pragma") {
    if (tokens.size() > 1 && tokens[1].is_word("once")) once_.insert(path.lexically_normal().string());
    pragma(tokens, where, mode);
  } else if (name == "error") {
    throw CompileError(where, "#error " + directive_argument(line, "error"));
  } else if (mode != Mode::system_header) {
    throw CompileError(where, "unknown directive #" + name);
  }
}

void Preprocessor::define(const std::vector<Token>& tokens, const std::string& line, Mode mode) {
  if (tokens.size() < 2 || tokens[1].kind != TokenKind::identifier)
    throw CompileError(tokens[0].where, "#define needs a macro name");
  const std::string& name = tokens[1].text;
  // A macro is function-like when '(' follows its name with no space between.
  const std::string after_define = directive_argument(line, "define");
  Macro macro;
  macro.function_like = after_define.size() > name.size() && after_define.compare(0, name.size(), name) == 0 &&
                        after_define[name.size()] == '(';
  size_t first = 2;
  if (macro.function_like) {
    first = 3;
    bool well_formed = true;
    if (first < tokens.size() && tokens[first].is_punct(")")) {
      ++first;
    } else {
      while (true) {
        if (first + 1 >= tokens.size() || tokens[first].kind != TokenKind::identifier) {
          well_formed = false;
          break;
        }
        macro.parameters.push_back(tokens[first].text);
        first += 2;
        if (tokens[first - 1].is_punct(")")) break;
        if (!tokens[first - 1].is_punct(",")) {
          well_formed = false;
          break;
        }
      }
    }
    if (!well_formed) {
      // A C header may declare macros we cannot read (variadic ones); they are left out.
      if (mode == Mode::system_header) return;
      throw CompileError(tokens[1].where, "malformed parameter list of macro '" + name + "'");
    }
  }
  for (size_t i = first; i < tokens.size(); ++i) macro.body.push_back(tokens[i]);
  macros_[name] = std::move(macro);
}

void Preprocessor::include(const std::vector<Token>& tokens, const std::string& line, const Location& where,
                           const std::filesystem::path& path, Mode mode, int depth) {
  const std::string argument = directive_argument(line, "include");
  const bool quoted = argument.size() > 2 && argument.front() == '"' && argument.back() == '"';
  const bool angled = argument.size() > 2 && argument.front() == '<' && argument.back() == '>';
  if (!quoted && !angled) throw CompileError(where, "#include expects \"file\" or <file>");
  const std::string name = argument.substr(1, argument.size() - 2);
  if (angled) {
    const auto known = known_system_headers.find(lower(name));
    const std::optional<std::filesystem::path> found =
        find_system_header(known != known_system_headers.end() ? known->second : name);
    if (found) {
      process_file(*found, Mode::system_header, where, depth + 1);
    } else if (known == known_system_headers.end() && mode != Mode::system_header) {
      throw CompileError(where, "unknown system header <" + name + ">");
    }
    return;
  }
  std::vector<std::filesystem::path> candidates = {path.parent_path() / name};
  for (const auto& dir : system_include_dirs_) candidates.push_back(dir / name);
  for (const auto& candidate : candidates) {
    if (!read_file_(candidate)) continue;
    const Mode child = mode == Mode::system_header ? Mode::system_header
                       : is_header_name(candidate)  ? Mode::header
                                                    : Mode::script;
    process_file(candidate.lexically_normal(), child, where, depth + 1);
    return;
  }
  if (mode != Mode::system_header) throw CompileError(where, "cannot open include file '" + name + "'");
}

std::optional<std::filesystem::path> Preprocessor::find_system_header(const std::string& name) const {
  for (const auto& dir : system_include_dirs_)
    if (read_file_(dir / name)) return (dir / name).lexically_normal();
  return std::nullopt;
}

void Preprocessor::pragma(const std::vector<Token>& tokens, const Location& where, Mode mode) {
  if (tokens.size() > 1 && tokens[1].is_word("once")) return;
  if (tokens.size() > 1 && tokens[1].is_word("code_page")) {
    const bool well_formed = tokens.size() == 5 && tokens[2].is_punct("(") && tokens[4].is_punct(")");
    if (!well_formed) throw CompileError(where, "#pragma code_page expects (65001)");
    if (tokens[3].kind != TokenKind::number || tokens[3].value != 65001)
      throw CompileError(where, "unsupported code page " + tokens[3].text + ": scripts are UTF-8, code page 65001");
    return;
  }
  if (mode != Mode::system_header)
    throw CompileError(where, "unsupported #pragma" + (tokens.size() > 1 ? " " + tokens[1].text : std::string()));
}

bool Preprocessor::condition(const std::vector<Token>& tokens, const Location& where, Mode mode) {
  try {
    return evaluate_condition(tokens, 1, where);
  } catch (const CompileError&) {
    // A system header's C++-only condition (__has_include(<x>), a function-like test) is false.
    if (mode == Mode::system_header) return false;
    throw;
  }
}

bool Preprocessor::evaluate_condition(const std::vector<Token>& tokens, size_t first, const Location& where) {
  // "defined X" is read before any expansion.
  std::vector<Token> raw;
  for (size_t i = first; i < tokens.size(); ++i) {
    if (!tokens[i].is_word("defined")) {
      raw.push_back(tokens[i]);
      continue;
    }
    const bool parenthesized = i + 1 < tokens.size() && tokens[i + 1].is_punct("(");
    const size_t name_at = i + (parenthesized ? 2 : 1);
    if (name_at >= tokens.size() || tokens[name_at].kind != TokenKind::identifier ||
        (parenthesized && (name_at + 1 >= tokens.size() || !tokens[name_at + 1].is_punct(")"))))
      throw CompileError(where, "malformed 'defined'");
    Token value = tokens[i];
    value.kind = TokenKind::number;
    value.value = macros_.count(tokens[name_at].text) ? 1 : 0;
    raw.push_back(value);
    i = name_at + (parenthesized ? 1 : 0);
  }
  std::vector<Token> expression;
  std::vector<std::string> expanding;
  expand(raw, expression, expanding);
  // In #if, a name that is not a macro counts as 0.
  for (Token& token : expression) {
    if (token.kind != TokenKind::identifier) continue;
    token.kind = TokenKind::number;
    token.value = 0;
  }
  if (expression.empty()) throw CompileError(where, "#if needs an expression");
  Token end;
  end.where = where;
  expression.push_back(end);
  size_t pos = 0;
  const int64_t value = Expression(expression, pos).parse_c();
  if (expression[pos].kind != TokenKind::end) unexpected(expression[pos], "the end of the condition");
  return value != 0;
}

namespace {

Token invalid_at(const Token& place, std::string reason) {
  Token token = place;
  token.kind = TokenKind::invalid;
  token.text = std::move(reason);
  return token;
}

}  // namespace

bool Preprocessor::collect_arguments(const std::vector<Token>& in, size_t& pos,
                                     std::vector<std::vector<Token>>& arguments) {
  std::vector<Token> current;
  int depth = 0;
  for (++pos; pos < in.size(); ++pos) {
    const Token& token = in[pos];
    if (token.is_punct(")") && depth == 0) {
      arguments.push_back(std::move(current));
      ++pos;
      return true;
    }
    if (token.is_punct(",") && depth == 0) {
      arguments.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (token.is_punct("(")) ++depth;
    if (token.is_punct(")")) --depth;
    current.push_back(token);
  }
  return false;
}

void Preprocessor::expand(const std::vector<Token>& in, std::vector<Token>& out, std::vector<std::string>& active) {
  for (size_t i = 0; i < in.size(); ++i) {
    const Token& token = in[i];
    if (++expansion_budget_ > max_expanded_tokens) throw CompileError(token.where, "macro expansion is too large");
    const auto found = token.kind == TokenKind::identifier ? macros_.find(token.text) : macros_.end();
    if (found == macros_.end() || std::find(active.begin(), active.end(), token.text) != active.end()) {
      out.push_back(token);
      continue;
    }
    if (active.size() >= max_macro_nesting) throw CompileError(token.where, "macro expansion nested too deeply");
    const Macro macro = found->second;  // a copy: the table may change under a later expansion
    std::vector<Token> body;
    if (!macro.function_like) {
      body = macro.body;
    } else {
      // A function-like macro's name without arguments is an ordinary name.
      size_t pos = i + 1;
      if (pos >= in.size() || !in[pos].is_punct("(")) {
        out.push_back(token);
        continue;
      }
      std::vector<std::vector<Token>> arguments;
      if (!collect_arguments(in, pos, arguments)) {
        out.push_back(invalid_at(token, "unterminated argument list of macro '" + token.text + "'"));
        return;
      }
      i = pos - 1;
      if (macro.parameters.empty() && arguments.size() == 1 && arguments[0].empty()) arguments.clear();
      if (arguments.size() != macro.parameters.size()) {
        out.push_back(invalid_at(token, "macro '" + token.text + "' takes " + std::to_string(macro.parameters.size()) +
                                            " arguments, not " + std::to_string(arguments.size())));
        continue;
      }
      for (const Token& part : macro.body) {
        const auto parameter = part.kind == TokenKind::identifier
                                   ? std::find(macro.parameters.begin(), macro.parameters.end(), part.text)
                                   : macro.parameters.end();
        if (part.is_punct("#")) {
          body.push_back(invalid_at(part, "# and ## in macros are not supported"));
        } else if (parameter != macro.parameters.end()) {
          expand(arguments[parameter - macro.parameters.begin()], body, active);
        } else {
          body.push_back(part);
        }
      }
    }
    for (Token& replacement : body) {
      replacement.where = token.where;
      replacement.first_on_line = false;
    }
    active.push_back(token.text);
    expand(body, out, active);
    active.pop_back();
  }
}

}  // namespace ambrix::rc

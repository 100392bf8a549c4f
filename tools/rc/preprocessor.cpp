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
  if (depth > max_include_depth) throw CompileError(included_from, "#include nested too deeply");
  const std::string key = path.lexically_normal().string();
  if (once_.count(key)) return;
  std::optional<std::string> text = read_file_(path);
  if (!text) throw CompileError(included_from, "cannot open '" + path.string() + "'");
  dependencies_.push_back(path.string());
  Lexer lexer(normalize(std::move(*text)), std::make_shared<const std::string>(path.string()));
  std::vector<Conditional> conditionals;
  std::vector<std::string> expanding;
  for (Token token = lexer.next(); token.kind != TokenKind::end; token = lexer.next()) {
    if (token.is_punct("#") && token.first_on_line) {
      directive(lexer.rest_of_line(), token.where, path, mode, conditionals, depth);
    } else if (mode == Mode::script && active(conditionals)) {
      expand(token, out_, expanding);
    }
  }
  if (!conditionals.empty()) throw CompileError(conditionals.back().where, "unterminated conditional directive");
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
      result = evaluate_condition(tokens, 1, where);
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
    top.active = eligible && (name == "else" || evaluate_condition(tokens, 1, where));
    top.taken = top.taken || top.active;
    top.seen_else = name == "else";
    return;
  }
  if (!is_active) return;
  if (name == "define") {
    define(tokens, line);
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

void Preprocessor::define(const std::vector<Token>& tokens, const std::string& line) {
  if (tokens.size() < 2 || tokens[1].kind != TokenKind::identifier)
    throw CompileError(tokens[0].where, "#define needs a macro name");
  const std::string& name = tokens[1].text;
  // A macro is function-like when '(' follows its name with no space between.
  const std::string after_define = directive_argument(line, "define");
  const bool function_like = after_define.size() > name.size() && after_define.compare(0, name.size(), name) == 0 &&
                             after_define[name.size()] == '(';
  Macro macro;
  macro.function_like = function_like;
  size_t first = 2;
  if (function_like) {
    while (first < tokens.size() && !tokens[first].is_punct(")")) ++first;
    ++first;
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

bool Preprocessor::evaluate_condition(const std::vector<Token>& tokens, size_t first, const Location& where) {
  std::vector<Token> expression;
  std::vector<std::string> expanding;
  for (size_t i = first; i < tokens.size(); ++i) {
    if (!tokens[i].is_word("defined")) {
      expand(tokens[i], expression, expanding);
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
    expression.push_back(value);
    i = name_at + (parenthesized ? 1 : 0);
  }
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

void Preprocessor::expand(const Token& token, std::vector<Token>& out, std::vector<std::string>& active) {
  if (++expansion_budget_ > max_expanded_tokens) throw CompileError(token.where, "macro expansion is too large");
  const auto macro = token.kind == TokenKind::identifier ? macros_.find(token.text) : macros_.end();
  if (macro == macros_.end() || std::find(active.begin(), active.end(), token.text) != active.end()) {
    out.push_back(token);
    return;
  }
  if (macro->second.function_like) {
    Token invalid = token;
    invalid.kind = TokenKind::invalid;
    invalid.text = "function-like macro '" + token.text + "' is not supported";
    out.push_back(invalid);
    return;
  }
  active.push_back(token.text);
  const std::vector<Token> body = macro->second.body;  // a copy: expansion may not redefine, but stay safe
  for (Token replacement : body) {
    replacement.where = token.where;
    replacement.first_on_line = false;
    expand(replacement, out, active);
  }
  active.pop_back();
}

}  // namespace ambrix::rc

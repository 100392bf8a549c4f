// Token: one lexical unit of a resource script or of a preprocessor line, with the place it came
// from. Every diagnostic the compiler gives is a single line "file:line: reason", so each token
// carries its file and line, and a token made by macro expansion carries the place of the use.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace ambrix::rc {

struct Location {
  std::shared_ptr<const std::string> file;  // the path as the script or an #include named it
  int line = 0;

  std::string text() const { return (file ? *file : std::string("<input>")) + ":" + std::to_string(line); }
};

// The one way a compilation fails: the message is already "file:line: reason".
class CompileError : public std::runtime_error {
 public:
  CompileError(const Location& where, const std::string& reason) : std::runtime_error(where.text() + ": " + reason) {}
};

enum class TokenKind {
  identifier,
  number,
  string,
  punctuation,
  invalid,  // text is the reason; an error only if the parser ever needs this token
  end,
};

struct Token {
  TokenKind kind = TokenKind::end;
  std::string text;    // name, punctuation, decoded UTF-8 string contents, or the reason of an invalid token
  int64_t value = 0;   // numbers
  bool first_on_line = false;
  Location where;

  bool is(TokenKind k, const char* t) const { return kind == k && text == t; }
  bool is_punct(const char* t) const { return is(TokenKind::punctuation, t); }
  bool is_word(const char* t) const { return is(TokenKind::identifier, t); }
};

}  // namespace ambrix::rc

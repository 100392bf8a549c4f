// Lexer: splits the text of one file into tokens.
//
// It is lenient by design: a character or literal it cannot read becomes an `invalid` token that
// carries the reason, and reading goes on. The preprocessor reads C headers, and text inside a
// false #if, through the same lexer and must not stop on their C declarations; the parser turns
// an invalid token into an error only when it actually needs it.
//
// Strings are decoded as the resource compiler reads them under code page 65001: the file's bytes
// are UTF-8; escapes are \n \t \r \a \\ "" \xHH (\xHHHH in L"...") and octal \ooo; the result is
// UTF-8 and must be valid. \" is refused: resource compilers read it differently, "" is portable.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "token.h"

namespace ambrix::rc {

class Lexer {
 public:
  // `text` has LF line ends. `first_line` is the line number of its first line.
  Lexer(std::string text, std::shared_ptr<const std::string> file, int first_line = 1);

  Token next();
  // The raw rest of the current line, with continuations joined and comments removed; the next
  // token starts a line. Used for preprocessor directives.
  std::string rest_of_line();
  int line() const { return line_; }
  bool at_end() const { return pos_ >= text_.size(); }

 private:
  char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  void skip_space();
  void skip_block_comment();
  Token make(TokenKind kind, std::string text) const;
  Token read_identifier();
  Token read_number();
  Token read_string(bool wide);
  Token read_punctuation();
  Token invalid_to_end_of_line(const std::string& reason);
  bool read_escape(bool wide, std::string& out, std::string& reason);

  std::string text_;
  std::shared_ptr<const std::string> file_;
  size_t pos_ = 0;
  int line_;
  int token_line_ = 0;
  bool line_start_ = true;
};

}  // namespace ambrix::rc

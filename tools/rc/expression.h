// Expression: integer expressions over tokens, as the preprocessor's #if and the resource
// statements use them. Values are computed in 64 bits; the caller truncates to the field's width.
//
// Two grammars:
//   resource — what every resource compiler reads in a statement: numbers, unary - ~, and the
//              binary + - | & of equal precedence from left to right, with parentheses. A style is
//              such a list joined by '|' where "NOT x" clears x from what came before: a control's
//              default style is the starting point, so "NOT WS_TABSTOP" removes a default. Other C
//              operators are refused, so that a script that builds here builds everywhere.
//   C        — the full C constant expression (comparisons, && || ! ?:) of #if and #elif.
// An identifier left after macro expansion is an undefined symbol and an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "token.h"

namespace ambrix::rc {

class Expression {
 public:
  // Reads from tokens[pos]; advances pos past what it used. The token list ends with an end token.
  Expression(const std::vector<Token>& tokens, size_t& pos) : tokens_(tokens), pos_(pos) {}

  int64_t parse_c();
  int64_t parse_value();
  uint32_t parse_style(uint32_t base);

 private:
  const Token& peek() const { return tokens_[pos_]; }
  int64_t binary(int level);
  int64_t unary();
  int64_t primary();
  // The resource grammar: operands joined by + - & and, unless `in_style`, by '|'.
  int64_t resource_chain(bool in_style);
  int64_t resource_unary();
  int64_t apply(const Token& op, int64_t left, int64_t right) const;

  const std::vector<Token>& tokens_;
  size_t& pos_;
  int depth_ = 0;
};

// The error for a token that is not what the grammar needs there.
[[noreturn]] void unexpected(const Token& token, const char* wanted);

}  // namespace ambrix::rc

#include "expression.h"

#include <array>
#include <string>

namespace ambrix::rc {

namespace {

constexpr int max_depth = 200;

// Binary operators from the loosest to the tightest binding level.
const std::array<std::vector<const char*>, 10> levels = {{
    {"||"},
    {"&&"},
    {"|"},
    {"^"},
    {"&"},
    {"==", "!="},
    {"<", ">", "<=", ">="},
    {"<<", ">>"},
    {"+", "-"},
    {"*", "/", "%"},
}};

// C operators that resource statements do not have.
constexpr const char* c_only_operators[] = {"*", "/", "%", "^", "<<", ">>", "&&", "||", "==", "!=",
                                            "<", ">", "<=", ">=", "!", "?", ":"};

bool at_level(const Token& token, int level) {
  if (token.kind != TokenKind::punctuation) return false;
  for (const char* op : levels[level])
    if (token.text == op) return true;
  return false;
}

}  // namespace

void unexpected(const Token& token, const char* wanted) {
  switch (token.kind) {
    case TokenKind::invalid: throw CompileError(token.where, token.text);
    case TokenKind::end: throw CompileError(token.where, std::string("unexpected end of file, expected ") + wanted);
    case TokenKind::string: throw CompileError(token.where, std::string("unexpected string, expected ") + wanted);
    default: throw CompileError(token.where, "unexpected '" + token.text + "', expected " + wanted);
  }
}

int64_t Expression::parse_c() {
  const int64_t condition = binary(0);
  if (!peek().is_punct("?")) return condition;
  ++pos_;
  const int64_t when_true = parse_c();
  if (!peek().is_punct(":")) unexpected(peek(), "':'");
  ++pos_;
  const int64_t when_false = parse_c();
  return condition ? when_true : when_false;
}

int64_t Expression::parse_value() { return resource_chain(false); }

uint32_t Expression::parse_style(uint32_t base) {
  uint32_t style = base;
  do {
    const bool clear = peek().is_word("NOT");
    if (clear) ++pos_;
    const auto bits = static_cast<uint32_t>(resource_chain(true));
    style = clear ? (style & ~bits) : (style | bits);
  } while (peek().is_punct("|") && ++pos_);
  return style;
}

int64_t Expression::resource_chain(bool in_style) {
  int64_t value = resource_unary();
  while (true) {
    const Token& op = peek();
    if (op.kind == TokenKind::punctuation) {
      for (const char* c_only : c_only_operators)
        if (op.text == c_only)
          throw CompileError(op.where, "operator '" + op.text + "' is not allowed here: resource statements have + - | & ~ NOT");
    }
    const bool joins = op.is_punct("+") || op.is_punct("-") || op.is_punct("&") || (!in_style && op.is_punct("|"));
    if (!joins) return value;
    ++pos_;
    value = apply(op, value, resource_unary());
  }
}

int64_t Expression::resource_unary() {
  if (++depth_ > max_depth) throw CompileError(peek().where, "expression nested too deeply");
  int64_t result;
  const Token& token = peek();
  if (token.is_punct("-")) {
    ++pos_;
    result = static_cast<int64_t>(0 - static_cast<uint64_t>(resource_unary()));
  } else if (token.is_punct("~")) {
    ++pos_;
    result = ~resource_unary();
  } else if (token.is_punct("(")) {
    ++pos_;
    result = resource_chain(false);
    if (!peek().is_punct(")")) unexpected(peek(), "')'");
    ++pos_;
  } else if (token.kind == TokenKind::number) {
    ++pos_;
    result = token.value;
  } else if (token.kind == TokenKind::identifier) {
    throw CompileError(token.where, "undefined symbol '" + token.text + "'");
  } else {
    unexpected(token, "a number");
  }
  --depth_;
  return result;
}

int64_t Expression::binary(int level) {
  if (level == static_cast<int>(levels.size())) return unary();
  int64_t left = binary(level + 1);
  while (at_level(peek(), level)) {
    const Token op = peek();
    ++pos_;
    left = apply(op, left, binary(level + 1));
  }
  return left;
}

int64_t Expression::apply(const Token& op, int64_t left, int64_t right) const {
  const std::string& o = op.text;
  if ((o == "/" || o == "%") && right == 0) throw CompileError(op.where, "division by zero");
  const auto l = static_cast<uint64_t>(left);
  const auto r = static_cast<uint64_t>(right);
  if (o == "||") return left || right;
  if (o == "&&") return left && right;
  if (o == "|") return static_cast<int64_t>(l | r);
  if (o == "^") return static_cast<int64_t>(l ^ r);
  if (o == "&") return static_cast<int64_t>(l & r);
  if (o == "==") return left == right;
  if (o == "!=") return left != right;
  if (o == "<") return left < right;
  if (o == ">") return left > right;
  if (o == "<=") return left <= right;
  if (o == ">=") return left >= right;
  if (o == "<<") return right < 0 || right > 63 ? 0 : static_cast<int64_t>(l << r);
  if (o == ">>") return right < 0 || right > 63 ? 0 : static_cast<int64_t>(l >> r);
  if (o == "+") return static_cast<int64_t>(l + r);
  if (o == "-") return static_cast<int64_t>(l - r);
  if (o == "*") return static_cast<int64_t>(l * r);
  if (o == "/") return left == INT64_MIN && right == -1 ? left : left / right;
  return left == INT64_MIN && right == -1 ? 0 : left % right;
}

int64_t Expression::unary() {
  if (++depth_ > max_depth) throw CompileError(peek().where, "expression nested too deeply");
  int64_t result;
  const Token& token = peek();
  if (token.is_punct("-")) {
    ++pos_;
    result = static_cast<int64_t>(0 - static_cast<uint64_t>(unary()));
  } else if (token.is_punct("+")) {
    ++pos_;
    result = unary();
  } else if (token.is_punct("~")) {
    ++pos_;
    result = ~unary();
  } else if (token.is_punct("!")) {
    ++pos_;
    result = !unary();
  } else {
    result = primary();
  }
  --depth_;
  return result;
}

int64_t Expression::primary() {
  const Token& token = peek();
  if (token.kind == TokenKind::number) {
    ++pos_;
    return token.value;
  }
  if (token.is_punct("(")) {
    ++pos_;
    const int64_t inner = parse_c();
    if (!peek().is_punct(")")) unexpected(peek(), "')'");
    ++pos_;
    return inner;
  }
  if (token.kind == TokenKind::identifier) throw CompileError(token.where, "undefined symbol '" + token.text + "'");
  unexpected(token, "a number");
}

}  // namespace ambrix::rc

#include "lexer.h"

#include <cctype>
#include <cstdint>
#include <utility>

#include "utf.h"

namespace ambrix::rc {

namespace {

bool is_identifier_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Multi-character operators first, so that the longest one wins.
constexpr const char* operators[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>", ",", "|", "&", "(", ")",
                                     "+",  "-",  "*",  "/",  "%",  "~",  "!",  "{",  "}", "<", ">", "=", "^",
                                     "?",  ":",  "#"};

// Length of the UTF-8 sequence that starts with `lead`, 1 for anything unreadable.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

Lexer::Lexer(std::string text, std::shared_ptr<const std::string> file, int first_line)
    : text_(std::move(text)), file_(std::move(file)), line_(first_line) {}

Token Lexer::make(TokenKind kind, std::string text) const {
  Token token;
  token.kind = kind;
  token.text = std::move(text);
  token.where = Location{file_, token_line_};
  return token;
}

void Lexer::skip_block_comment() {
  pos_ += 2;
  while (pos_ < text_.size() && !(peek() == '*' && peek(1) == '/')) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  pos_ = pos_ < text_.size() ? pos_ + 2 : text_.size();
}

void Lexer::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
      line_start_ = true;
    } else if (c == '\\' && peek(1) == '\n') {
      ++line_;
      pos_ += 2;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && peek(1) == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && peek(1) == '*') {
      skip_block_comment();
    } else {
      return;
    }
  }
}

Token Lexer::next() {
  skip_space();
  token_line_ = line_;
  const bool first = line_start_;
  line_start_ = false;
  Token token;
  if (pos_ >= text_.size()) {
    token = make(TokenKind::end, "");
  } else {
    const char c = text_[pos_];
    if ((c == 'L' || c == 'l') && peek(1) == '"') {
      ++pos_;
      token = read_string(true);
    } else if (is_identifier_start(c)) {
      token = read_identifier();
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      token = read_number();
    } else if (c == '"') {
      token = read_string(false);
    } else {
      token = read_punctuation();
    }
  }
  token.first_on_line = first;
  return token;
}

Token Lexer::read_identifier() {
  const size_t start = pos_;
  while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
  return make(TokenKind::identifier, text_.substr(start, pos_ - start));
}

Token Lexer::read_number() {
  const size_t start = pos_;
  while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
  const std::string spelling = text_.substr(start, pos_ - start);
  size_t end = spelling.size();
  while (end > 0 && std::string("uUlL").find(spelling[end - 1]) != std::string::npos) --end;
  const std::string digits = spelling.substr(0, end);
  int base = 10;
  size_t first = 0;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    first = 2;
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
    first = 1;
  }
  uint64_t value = 0;
  for (size_t i = first; i < digits.size(); ++i) {
    const int digit = hex_digit(digits[i]);
    if (digit < 0 || digit >= base || spelling.size() - end > 3)
      return make(TokenKind::invalid, "malformed number '" + spelling + "'");
    if (value > (UINT64_MAX - digit) / base) return make(TokenKind::invalid, "number '" + spelling + "' is too large");
    value = value * base + digit;
  }
  if (digits.empty() || (base == 16 && digits.size() == 2)) return make(TokenKind::invalid, "malformed number '" + spelling + "'");
  Token token = make(TokenKind::number, spelling);
  token.value = static_cast<int64_t>(value);
  return token;
}

bool Lexer::read_escape(bool wide, std::string& out, std::string& reason) {
  const char c = peek();
  if (c == '\n' || pos_ >= text_.size()) {
    reason = "unterminated string";
    return false;
  }
  ++pos_;
  switch (c) {
    case 'n': out += '\n'; return true;
    case 't': out += '\t'; return true;
    case 'r': out += '\r'; return true;
    case 'a': out += '\a'; return true;
    case '\\': out += '\\'; return true;
    case '"':
      // Resource compilers disagree on \" (some end the string there): "" is the quote that all read.
      reason = "write a double quote in a resource string as \"\", not \\\"";
      return false;
    default: break;
  }
  uint32_t value = 0;
  int count = 0;
  if (c == 'x' || c == 'X') {
    const int max_digits = wide ? 4 : 2;
    while (count < max_digits && hex_digit(peek()) >= 0) {
      value = value * 16 + hex_digit(peek());
      ++pos_;
      ++count;
    }
    if (count == 0) {
      reason = "\\x without hex digits";
      return false;
    }
  } else if (c >= '0' && c <= '7') {
    value = c - '0';
    count = 1;
    while (count < 3 && peek() >= '0' && peek() <= '7') {
      value = value * 8 + (peek() - '0');
      ++pos_;
      ++count;
    }
  } else {
    reason = std::string("unknown escape '\\") + c + "'";
    return false;
  }
  if (!wide) {
    if (value > 0xFF) {
      reason = "escape value out of range";
      return false;
    }
    out += static_cast<char>(value);
  } else if (text::is_surrogate(value)) {
    reason = "surrogate escapes are not supported";
    return false;
  } else {
    text::append_utf8(out, value);
  }
  return true;
}

Token Lexer::invalid_to_end_of_line(const std::string& reason) {
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  return make(TokenKind::invalid, reason);
}

Token Lexer::read_string(bool wide) {
  ++pos_;  // the opening quote
  std::string value;
  std::string reason;
  while (true) {
    if (pos_ >= text_.size() || text_[pos_] == '\n') return make(TokenKind::invalid, "unterminated string");
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      if (peek() != '"') break;
      value += '"';
      ++pos_;
    } else if (c == '\\') {
      ++pos_;
      if (!read_escape(wide, value, reason)) return invalid_to_end_of_line(reason);
    } else {
      value += c;
      ++pos_;
    }
  }
  if (!text::is_valid_utf8(value)) return make(TokenKind::invalid, "string is not valid UTF-8");
  return make(TokenKind::string, std::move(value));
}

Token Lexer::read_punctuation() {
  for (const char* op : operators) {
    const std::string_view view(op);
    if (text_.compare(pos_, view.size(), view) == 0) {
      pos_ += view.size();
      return make(TokenKind::punctuation, std::string(view));
    }
  }
  if (text_[pos_] == '\'') {
    // A C character literal in a header: skip it whole.
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\n') pos_ += text_[pos_] == '\\' ? 2 : 1;
    if (pos_ < text_.size() && text_[pos_] == '\'') ++pos_;
    return make(TokenKind::invalid, "character literals are not supported");
  }
  const auto lead = static_cast<unsigned char>(text_[pos_]);
  const size_t length = std::min(sequence_length(lead), text_.size() - pos_);
  std::string spelling = text_.substr(pos_, length);
  pos_ += length;
  if (lead < 0x20 || lead >= 0x7F) return make(TokenKind::invalid, "unexpected character");
  return make(TokenKind::invalid, "unexpected character '" + spelling + "'");
}

std::string Lexer::rest_of_line() {
  std::string out;
  while (pos_ < text_.size() && text_[pos_] != '\n') {
    const char c = text_[pos_];
    if (c == '\\' && peek(1) == '\n') {
      ++line_;
      pos_ += 2;
    } else if (c == '/' && peek(1) == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && peek(1) == '*') {
      skip_block_comment();
      out += ' ';
    } else if (c == '"') {
      // Copy a string whole, so that "//" inside it is not a comment.
      out += c;
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '"') {
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '\n') out += text_[pos_++];
        out += text_[pos_++];
      }
      if (pos_ < text_.size() && text_[pos_] == '"') out += text_[pos_++];
    } else {
      out += c;
      ++pos_;
    }
  }
  line_start_ = true;
  return out;
}

}  // namespace ambrix::rc

// The scenario language's lexer and the cursor its parsers read a line with.
//
// tokenize() splits a line into words, strings and #IDs and drops its comment; a Cursor hands the
// tokens out from the front to a command's parser, and every way of reading one (a word among
// choices, a number, a duration, a string) fails with a reason that says what was expected and
// what was found. A failure is a LineError: parse_line adds FILE:LINE to it. The pieces several
// commands share (`in session N`, `in "WINDOW"`, registry data, a window message) are here too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario.h"

namespace ambrix::sim {

enum class TokenKind { word, string, id };

struct Token {
  TokenKind kind = TokenKind::word;
  std::string text;
};

// Reports a problem of the line being parsed; the caller adds FILE:LINE.
struct LineError {
  std::string reason;
};

[[noreturn]] void fail(const std::string& reason);
std::string join(const std::vector<std::string>& names, const char* separator = ", ");

// Splits a line into tokens; the comment, if any, is dropped. `source` gets the line without it.
std::vector<Token> tokenize(const std::string& line, std::string& source);
// A decimal or 0x hexadecimal number of 64 bits at most.
std::optional<uint64_t> to_number(const std::string& text);

// The tokens of one line, consumed from the front.
class Cursor {
 public:
  explicit Cursor(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  bool done() const { return at_ >= tokens_.size(); }
  // How many tokens are still to be read.
  size_t left() const { return done() ? 0 : tokens_.size() - at_; }
  Token take() { return tokens_[at_++]; }
  const Token* peek() const { return done() ? nullptr : &tokens_[at_]; }
  bool peek_kind(TokenKind kind) const { return !done() && tokens_[at_].kind == kind; }
  bool peek_word(const char* word) const;
  bool accept(const char* word);
  void expect(const char* word, const char* what);
  std::string word(const char* what);
  // One of `choices`; the error lists them.
  std::string choice(const std::vector<std::string>& choices, const char* what);
  // One of `words`; choose() gives what it stands for.
  template <typename T, size_t N>
  const Word<T>& choose_word(const std::array<Word<T>, N>& words, const char* what) {
    std::vector<std::string> texts;
    for (const Word<T>& each : words) texts.push_back(each.text);
    const std::string chosen = choice(texts, what);
    for (const Word<T>& each : words)
      if (chosen == each.text) return each;
    return words[0];
  }
  template <typename T, size_t N>
  T choose(const std::array<Word<T>, N>& words, const char* what) {
    return choose_word(words, what).value;
  }
  std::string string(const char* what);
  // A quoted string or a bare word (registry keys, paths of the host).
  std::string string_or_word(const char* what);
  uint64_t number(const char* what);
  uint32_t number32(const char* what);
  uint64_t duration(const char* what);
  int control_id(const char* what);
  void finish();
  std::string found() const;

 private:
  [[noreturn]] void expected(const char* what, const std::string& how = "") const;
  std::vector<Token> tokens_;
  size_t at_ = 0;
};

// ---- pieces shared by several commands ------------------------------------------------------

// A command without arguments (std::monostate).
void no_arguments(Cursor& in, Command& command);
// on|off
bool on_or_off(Cursor& in);
// [in session N]
std::optional<uint32_t> optional_session(Cursor& in);
// [in "WINDOW"]
std::optional<std::string> optional_window(Cursor& in);
// "TEXT" or #ID
ControlName control_name(Cursor& in, const char* what);
// dword N / sz "TEXT" / binary HEX, and `absent` where it is allowed (nullopt).
std::optional<RegistryData> registry_data(Cursor& in, bool allow_absent);
// "CLASS" "TITLE" MESSAGE|"REGISTERED NAME" WPARAM LPARAM
WindowMessage window_message(Cursor& in);
// A mode WxH, or with `with_hertz` a monitor's size WxH or WxH@HZ (60 Hz when left out): width,
// height and refresh rate.
MonitorSizeArg display_size(Cursor& in, bool with_hertz = false);
// X,Y: a place on the desktop, either coordinate negative too.
std::pair<int32_t, int32_t> display_position(Cursor& in);

}  // namespace ambrix::sim

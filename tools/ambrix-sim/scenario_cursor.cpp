// The scenario language's lexer, the cursor over a line's tokens, and the argument pieces several
// commands share.
#include "scenario_cursor.h"

#include <algorithm>
#include <cctype>

namespace ambrix::sim {

namespace {

// A carriage return counts as blank, so the last word of a line with a CRLF ending does not
// swallow it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The string that starts after the quote at `i`; `i` ends after the closing quote.
std::string string_token(const std::string& line, size_t& i) {
  std::string text;
  while (i < line.size()) {
    const char d = line[i++];
    if (d == '"') return text;
    if (d != '\\') {
      text += d;
      continue;
    }
    if (i >= line.size()) fail("a string ends in a lone backslash");
    const char e = line[i++];
    // `\n` becomes a line feed even inside a path: "C:\temp" keeps its backslash, but "C:\new" has
    // to be written "C:\\new".
    if (e == 'n') text += '\n';
    else if (e == '"') text += '"';
    else if (e == '\\') text += '\\';
    else text += std::string("\\") + e;  // any other backslash is kept: "Global\Name"
  }
  fail("a string is not closed (missing \")");
}

// A word, or a #ID, that starts at `i`; `i` ends after it.
Token word_token(const std::string& line, size_t& i) {
  const size_t start = i;
  while (i < line.size() && !is_blank(line[i]) && line[i] != '"') ++i;
  Token token{TokenKind::word, line.substr(start, i - start)};
  // tokenize() lets a leading `#` through when a digit follows it, so cutting it off leaves some
  // text. The rest is not checked until control_id() reads it: `#12a` is still an id token here.
  if (line[start] == '#') token = {TokenKind::id, token.text.substr(1)};
  return token;
}

std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::string: return "the string " + quote(token.text);
    case TokenKind::id: return "`#" + token.text + "`";
    default: return "`" + token.text + "`";
  }
}

std::optional<uint64_t> hex_number(const std::string& digits) {
  // Sixteen hex digits are exactly 64 bits, so the multiplication below cannot overflow and needs
  // no check of its own.
  if (digits.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char raw : digits) {
    const char c = static_cast<char>(tolower(static_cast<unsigned char>(raw)));
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

std::vector<uint8_t> parse_hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ',' && c != ':') digits += c;
  // Separators are gone by now and pairs form across them: `de,ad` and `d,ea,d` both give the
  // bytes DE AD. Empty text passes and gives no bytes.
  if (digits.size() % 2) fail("binary data needs an even number of hex digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // The prefix makes to_number() read the pair as hexadecimal. Two digits reach 0xFF at most, so
    // the narrowing below loses nothing.
    const auto value = to_number("0x" + digits.substr(i, 2));
    if (!value) fail("binary data must be hex digits, found `" + digits.substr(i, 2) + "`");
    bytes.push_back(static_cast<uint8_t>(*value));
  }
  return bytes;
}

}  // namespace

void fail(const std::string& reason) { throw LineError{reason}; }

std::string join(const std::vector<std::string>& names, const char* separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

std::vector<Token> tokenize(const std::string& line, std::string& source) {
  std::vector<Token> tokens;
  size_t i = 0;
  // Moves forward when a token has been read, so the blanks before a comment and the comment
  // itself stay out of `source`.
  size_t end_of_code = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    // This test is met at the start of a token, not inside one: `#1010` is an id, `# 1010` starts
    // a comment, and `a#b` is one word.
    if (c == '#' && !(i + 1 < line.size() && isdigit(static_cast<unsigned char>(line[i + 1])))) break;
    // The increment steps over the opening quote before string_token() takes `i` by reference. No
    // blank is needed between tokens: `with"A"` gives a word and a string.
    if (c == '"') tokens.push_back({TokenKind::string, string_token(line, ++i)});
    else tokens.push_back(word_token(line, i));
    end_of_code = i;
  }
  source = line.substr(0, end_of_code);
  const size_t first = source.find_first_not_of(" \t");
  source = first == std::string::npos ? "" : source.substr(first);
  return tokens;
}

std::optional<uint64_t> to_number(const std::string& text) {
  // The largest 64-bit number has 20 decimal digits, and the longest hexadecimal form, prefix
  // included, has 18 characters. Leading zeros count towards the limit.
  if (text.empty() || text.size() > 20) return std::nullopt;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return hex_number(text.substr(2));
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    // A product that wrapped no longer divides back to `value`. For 18446744073709551616 the last
    // step wraps to 0, and 0 / 10 is not 1844674407370955161.
    if (next / 10 != value) return std::nullopt;
    value = next;
  }
  return value;
}

// ---- the cursor ---------------------------------------------------------------------------------

bool Cursor::peek_word(const char* word) const { return peek_kind(TokenKind::word) && tokens_[at_].text == word; }

// Moves on only when the word matches, so a parser can try its optional parts one after another. A
// quoted "in" is a string token and does not match the keyword.
bool Cursor::accept(const char* word) {
  if (!peek_word(word)) return false;
  ++at_;
  return true;
}

void Cursor::expect(const char* word, const char* what) {
  if (!accept(word)) fail(std::string("expected `") + word + "` " + what + found());
}

std::string Cursor::word(const char* what) {
  if (!peek_kind(TokenKind::word)) expected(what);
  return tokens_[at_++].text;
}

std::string Cursor::choice(const std::vector<std::string>& choices, const char* what) {
  if (peek_kind(TokenKind::word) && std::find(choices.begin(), choices.end(), tokens_[at_].text) != choices.end())
    return tokens_[at_++].text;
  expected(what, " (one of: " + join(choices) + ")");
}

std::string Cursor::string(const char* what) {
  if (!peek_kind(TokenKind::string)) expected(what, " in double quotes");
  return tokens_[at_++].text;
}

std::string Cursor::string_or_word(const char* what) {
  // An id is refused because its text has already lost the `#`.
  if (done() || tokens_[at_].kind == TokenKind::id) expected(what);
  return tokens_[at_++].text;
}

uint64_t Cursor::number(const char* what) {
  if (!peek_kind(TokenKind::word)) expected(what);
  const auto value = to_number(tokens_[at_].text);
  if (!value) expected(what, " (a decimal or 0x hexadecimal number)");
  // Moving on after the conversion keeps a bad token current, so that found() can name it in the
  // error.
  ++at_;
  return *value;
}

uint32_t Cursor::number32(const char* what) {
  const uint64_t value = number(what);
  if (value > 0xFFFFFFFFull) fail(std::string(what) + " does not fit in 32 bits");
  return static_cast<uint32_t>(value);
}

uint64_t Cursor::duration(const char* what) {
  if (!peek_kind(TokenKind::word)) expected(what);
  const std::string& text = tokens_[at_].text;
  size_t digits = 0;
  while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  const std::string unit = text.substr(digits);
  const auto parsed = digits ? to_number(text.substr(0, digits)) : std::nullopt;
  const uint64_t count = parsed.value_or(0);
  const uint64_t scale = unit == "ms" ? 1 : unit == "s" ? 1000 : unit == "min" ? 60'000 : 0;
  // This has to come before the division below, since an unknown or missing unit leaves `scale` at
  // 0.
  if (!parsed || !scale) expected(what, " (a duration such as 250ms, 5s or 2min)");
  // The result is in milliseconds and is capped at 2^40, compared by division so that the product
  // cannot overflow. `2min` gives 2 * 60000 = 120000; in seconds the largest count is 1099511627.
  if (count > (uint64_t{1} << 40) / scale) fail(std::string(what) + " is too long");
  ++at_;
  return count * scale;
}

int Cursor::control_id(const char* what) {
  if (!peek_kind(TokenKind::id)) expected(what);
  const auto value = to_number(tokens_[at_].text);
  if (!value || *value > 0xFFFF) fail("a control id is #N with N from 0 to 65535" + found());
  ++at_;
  return static_cast<int>(*value);
}

void Cursor::finish() {
  if (!done()) fail("unexpected " + describe(tokens_[at_]) + " at the end of the line");
}

std::string Cursor::found() const {
  return done() ? ", found the end of the line" : ", found " + describe(tokens_[at_]);
}

void Cursor::expected(const char* what, const std::string& how) const {
  fail(std::string("expected ") + what + how + found());
}

// ---- pieces shared by several commands ------------------------------------------------------

void no_arguments(Cursor&, Command&) {}

bool on_or_off(Cursor& in) { return in.choice({"on", "off"}, "`on` or `off`") == "on"; }

std::optional<uint32_t> optional_session(Cursor& in) {
  if (!in.accept("in")) return std::nullopt;
  in.expect("session", "after `in`");
  return in.number32("a session number");
}

std::optional<std::string> optional_window(Cursor& in) {
  // Once `in` is read a title must follow, so `in session N` cannot stand where a window is
  // allowed.
  if (!in.accept("in")) return std::nullopt;
  return in.string("a window title");
}

ControlName control_name(Cursor& in, const char* what) {
  if (in.peek_kind(TokenKind::id)) return in.control_id("a control id");
  return in.string(what);
}

std::optional<RegistryData> registry_data(Cursor& in, bool allow_absent) {
  std::vector<std::string> kinds = {"dword", "sz", "binary"};
  if (allow_absent) kinds.push_back("absent");
  const std::string kind = in.choice(kinds, "a value type");
  if (kind == "dword") return in.number32("a dword value");
  if (kind == "sz") return in.string("the text");
  if (kind == "binary") return parse_hex(in.string_or_word("hex bytes"));
  // Reached for `absent` alone, which choice() refuses unless it was allowed. Bad input throws, so
  // an empty result never means an error.
  return std::nullopt;
}

WindowMessage window_message(Cursor& in) {
  WindowMessage message;
  message.class_name = in.string("the window class");
  message.title = in.string("the window title");
  if (in.peek_kind(TokenKind::string)) message.message = in.string("a registered message name");
  else message.message = in.number32("a message number");
  message.wparam = in.number("a WPARAM");
  message.lparam = in.number("an LPARAM");
  return message;
}

MonitorSizeArg display_size(Cursor& in, bool with_hertz) {
  const char* what =
      with_hertz ? "a size WxH or WxH@HZ such as 1280x1024 or 1024x768@75" : "a mode WxH such as 1024x768";
  const std::string text = in.word(what);
  const size_t x = text.find('x');
  const size_t at = with_hertz ? text.find('@') : std::string::npos;
  const uint64_t limit = 0xFFFF;
  const uint64_t width = to_number(text.substr(0, x)).value_or(0);
  // For `1024x768@75`, x is 4 and at is 8, so three characters from 5 are the height. Without an
  // `@`, the huge count makes substr() run to the end; a plain mode given `@75` then fails, as
  // `768@75` is no number.
  const uint64_t height = x == std::string::npos ? 0 : to_number(text.substr(x + 1, at - x - 1)).value_or(0);
  const uint64_t hertz = at == std::string::npos ? 60 : to_number(text.substr(at + 1)).value_or(0);
  // Zero stands for a part that is missing or unreadable as well as for a written 0, so one test
  // refuses them all.
  if (!width || !height || !hertz || width > limit || height > limit || hertz > limit)
    fail("expected " + std::string(what) + ", found `" + text + "`");
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(hertz)};
}

std::pair<int32_t, int32_t> display_position(Cursor& in) {
  const std::string text = in.word("a position X,Y such as 1024,0");
  const size_t comma = text.find(',');
  auto coordinate = [](const std::string& part) -> std::optional<int32_t> {
    // to_number() knows no sign, so it is taken off here and put back below. Each coordinate lies
    // between -32767 and 32767.
    const bool negative = !part.empty() && part[0] == '-';
    const auto value = to_number(negative ? part.substr(1) : part);
    if (!value || *value > 0x7FFF) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*value) : static_cast<int64_t>(*value));
  };
  const auto x = comma == std::string::npos ? std::nullopt : coordinate(text.substr(0, comma));
  const auto y = comma == std::string::npos ? std::nullopt : coordinate(text.substr(comma + 1));
  if (!x || !y) fail("expected a position X,Y such as 1024,0, found `" + text + "`");
  return {*x, *y};
}

}  // namespace ambrix::sim

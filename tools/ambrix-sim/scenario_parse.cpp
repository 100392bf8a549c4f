// The scenario language's lexer and parser.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>

#include "scenario.h"

namespace ambrix::sim {

namespace {

enum class TokenKind { word, string, id };

struct Token {
  TokenKind kind = TokenKind::word;
  std::string text;
};

// Reports a problem of the line being parsed; the caller adds FILE:LINE.
struct LineError {
  std::string reason;
};

[[noreturn]] void fail(const std::string& reason) { throw LineError{reason}; }

std::string join(const std::vector<std::string>& names, const char* separator = ", ") {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
  return text;
}

// Splits a line into tokens; the comment, if any, is dropped. `source` gets the line without it.
std::vector<Token> tokenize(const std::string& line, std::string& source) {
  std::vector<Token> tokens;
  size_t i = 0;
  size_t end_of_code = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#' && !(i + 1 < line.size() && isdigit(static_cast<unsigned char>(line[i + 1])))) break;
    Token token;
    if (c == '"') {
      token.kind = TokenKind::string;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          token.text += d;
          continue;
        }
        if (i >= line.size()) fail("a string ends in a lone backslash");
        const char e = line[i++];
        if (e == 'n') token.text += '\n';
        else if (e == '"') token.text += '"';
        else if (e == '\\') token.text += '\\';
        else token.text += std::string("\\") + e;  // any other backslash is kept: "Global\Name"
      }
      if (!closed) fail("a string is not closed (missing \")");
    } else {
      const size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"') ++i;
      token.text = line.substr(start, i - start);
      if (c == '#') {
        token.kind = TokenKind::id;
        token.text = token.text.substr(1);
      }
    }
    tokens.push_back(std::move(token));
    end_of_code = i;
  }
  source = line.substr(0, end_of_code);
  const size_t first = source.find_first_not_of(" \t");
  source = first == std::string::npos ? "" : source.substr(first);
  return tokens;
}

std::optional<uint64_t> to_number(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.size() > 18) return std::nullopt;
    for (size_t i = 2; i < text.size(); ++i) {
      const char c = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
  }
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != value) return std::nullopt;
    value = next;
  }
  return value;
}

// The tokens of one line, consumed from the front.
class Cursor {
 public:
  explicit Cursor(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  bool done() const { return at_ >= tokens_.size(); }
  Token take() { return tokens_[at_++]; }
  const Token* peek() const { return done() ? nullptr : &tokens_[at_]; }
  bool peek_word(const char* word) const {
    return !done() && tokens_[at_].kind == TokenKind::word && tokens_[at_].text == word;
  }
  bool accept(const char* word) {
    if (!peek_word(word)) return false;
    ++at_;
    return true;
  }
  void expect(const char* word, const char* what) {
    if (!accept(word)) fail(std::string("expected `") + word + "` " + what + found());
  }
  std::string word(const char* what) {
    if (done() || tokens_[at_].kind != TokenKind::word) fail(std::string("expected ") + what + found());
    return tokens_[at_++].text;
  }
  // One of `choices`; the error lists them.
  std::string choice(const std::vector<std::string>& choices, const char* what) {
    if (!done() && tokens_[at_].kind == TokenKind::word &&
        std::find(choices.begin(), choices.end(), tokens_[at_].text) != choices.end())
      return tokens_[at_++].text;
    fail(std::string("expected ") + what + " (one of: " + join(choices) + ")" + found());
  }
  std::string string(const char* what) {
    if (done() || tokens_[at_].kind != TokenKind::string)
      fail(std::string("expected ") + what + " in double quotes" + found());
    return tokens_[at_++].text;
  }
  // A quoted string or a bare word (registry keys, paths of the host).
  std::string string_or_word(const char* what) {
    if (done() || tokens_[at_].kind == TokenKind::id) fail(std::string("expected ") + what + found());
    return tokens_[at_++].text;
  }
  uint64_t number(const char* what) {
    if (done() || tokens_[at_].kind != TokenKind::word) fail(std::string("expected ") + what + found());
    const auto value = to_number(tokens_[at_].text);
    if (!value) fail(std::string("expected ") + what + " (a decimal or 0x hexadecimal number)" + found());
    ++at_;
    return *value;
  }
  uint32_t number32(const char* what) {
    const uint64_t value = number(what);
    if (value > 0xFFFFFFFFull) fail(std::string(what) + " does not fit in 32 bits");
    return static_cast<uint32_t>(value);
  }
  uint64_t duration(const char* what) {
    if (done() || tokens_[at_].kind != TokenKind::word) fail(std::string("expected ") + what + found());
    const std::string& text = tokens_[at_].text;
    size_t digits = 0;
    while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    const std::string unit = text.substr(digits);
    const auto parsed = digits ? to_number(text.substr(0, digits)) : std::nullopt;
    const uint64_t count = parsed.value_or(0);
    uint64_t scale = 0;
    if (unit == "ms") scale = 1;
    else if (unit == "s") scale = 1000;
    else if (unit == "min") scale = 60'000;
    if (!parsed || !scale)
      fail(std::string("expected ") + what + " (a duration such as 250ms, 5s or 2min)" + found());
    if (count > (uint64_t{1} << 40) / scale) fail(std::string(what) + " is too long");
    ++at_;
    return count * scale;
  }
  int control_id(const char* what) {
    if (done() || tokens_[at_].kind != TokenKind::id) fail(std::string("expected ") + what + found());
    const auto value = to_number(tokens_[at_].text);
    if (!value || *value > 0xFFFF) fail("a control id is #N with N from 0 to 65535" + found());
    ++at_;
    return static_cast<int>(*value);
  }
  void finish() {
    if (!done()) fail("unexpected " + describe(tokens_[at_]) + " at the end of the line");
  }
  std::string found() const { return done() ? ", found the end of the line" : ", found " + describe(tokens_[at_]); }

 private:
  static std::string describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::string: return "the string " + quote(token.text);
      case TokenKind::id: return "`#" + token.text + "`";
      default: return "`" + token.text + "`";
    }
  }
  std::vector<Token> tokens_;
  size_t at_ = 0;
};

// ---- pieces shared by several commands ------------------------------------------------------

void optional_session(Cursor& in, Command& command) {
  if (in.accept("in")) {
    in.expect("session", "after `in`");
    command.session = in.number32("a session number");
  }
}

// [in "WINDOW"]
void optional_window(Cursor& in, Command& command) {
  if (in.accept("in")) command.window = in.string("a window title");
}

std::vector<uint8_t> parse_hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ',' && c != ':') digits += c;
  if (digits.size() % 2) fail("binary data needs an even number of hex digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const auto value = to_number("0x" + digits.substr(i, 2));
    if (!value) fail("binary data must be hex digits, found `" + digits.substr(i, 2) + "`");
    bytes.push_back(static_cast<uint8_t>(*value));
  }
  return bytes;
}

// dword N / sz "TEXT" / binary HEX
void registry_data(Cursor& in, Command& command, bool allow_absent) {
  std::vector<std::string> kinds = {"dword", "sz", "binary"};
  if (allow_absent) kinds.push_back("absent");
  command.word = in.choice(kinds, "a value type");
  if (command.word == "dword") command.numbers.push_back(in.number32("a dword value"));
  else if (command.word == "sz") command.text = in.string("the text");
  else if (command.word == "binary") command.bytes = parse_hex(in.string_or_word("hex bytes"));
}

// "CLASS" "TITLE" MESSAGE|"REGISTERED NAME" WPARAM LPARAM
void window_message(Cursor& in, Command& c) {
  c.name = in.string("the window class");
  c.name2 = in.string("the window title");
  if (in.peek() && in.peek()->kind == TokenKind::string) c.text = in.string("a registered message name");
  else c.numbers.push_back(in.number32("a message number"));
  c.numbers.push_back(in.number("a WPARAM"));
  c.numbers.push_back(in.number("an LPARAM"));
}

using Parser = std::function<void(Cursor&, Command&)>;

void parse_expectation(Cursor& in, Command& command);

const std::map<std::string, Parser>& expectation_parsers() {
  static const std::map<std::string, Parser> parsers = {
      {"docked", [](Cursor&, Command&) {}},
      {"undocked", [](Cursor&, Command&) {}},
      {"window",
       [](Cursor& in, Command& c) {
         c.name = in.string("the window title");
         if (in.accept("with")) c.name2 = in.string("the control text");
         c.word = "present";
         if (!in.done() && !in.peek_word("in"))
           c.word = in.choice({"visible", "hidden", "absent"}, "a window state");
         optional_session(in, c);
       }},
      {"message",
       [](Cursor& in, Command& c) {
         c.contains = in.accept("contains");
         c.name = in.string("the message text");
         while (!in.done() && !in.peek_word("in")) {
           const std::string option = in.choice({"caption", "icon"}, "`caption`, `icon` or `in session N`");
           if (option == "caption") c.caption = in.string("the caption");
           else c.word = in.choice({"error", "hand", "warning", "exclamation", "information", "question"}, "an icon");
         }
         optional_session(in, c);
       }},
      {"no",
       [](Cursor& in, Command& c) {
         in.expect("message", "after `expect no`");
         c.kind = "expect no message";
         if (in.accept("contains")) {
           c.contains = true;
           c.name = in.string("the text");
         }
         optional_session(in, c);
       }},
      {"shortcut",
       [](Cursor& in, Command& c) {
         c.name = in.string("the shortcut name");
         c.word = in.choice({"present", "absent"}, "a state");
       }},
      {"file",
       [](Cursor& in, Command& c) {
         c.name = in.string("the file path");
         c.word = in.choice({"present", "absent", "contains"}, "a state or `contains`");
         if (c.word == "contains") c.text = in.string("the text");
       }},
      {"control",
       [](Cursor& in, Command& c) {
         if (in.peek() && in.peek()->kind == TokenKind::id) c.control_id = in.control_id("a control id");
         else c.name = in.string("the control's text or #ID");
         optional_window(in, c);
         c.word = in.choice({"enabled", "disabled", "checked", "unchecked", "visible", "hidden"}, "a control state");
         optional_session(in, c);
       }},
      {"count",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"processes", "windows"}, "`processes` or `windows`");
         c.name = in.string(c.word == "processes" ? "the program's image name" : "the window title");
         c.numbers.push_back(in.number32("the count"));
         optional_session(in, c);
       }},
      {"registry",
       [](Cursor& in, Command& c) {
         c.name = in.string_or_word("a registry key");
         c.name2 = in.string_or_word("a value name (\"\" for the default value)");
         registry_data(in, c, true);
       }},
      {"event",
       [](Cursor& in, Command& c) {
         c.name = in.string("the event name");
         c.word = in.choice({"set", "clear", "absent"}, "a state");
       }},
      {"device",
       [](Cursor& in, Command& c) {
         c.name = in.string("the device description");
         c.word = in.choice({"started", "disabled", "removed", "absent"}, "a device state");
       }},
      {"service",
       [](Cursor& in, Command& c) {
         c.name = in.string_or_word("a service name");
         c.word = in.choice({"running", "stopped", "start-pending", "stop-pending"}, "a service state");
       }},
      {"process",
       [](Cursor& in, Command& c) {
         c.name = in.string("the image name");
         c.word = in.choice({"running", "absent"}, "a state");
         optional_session(in, c);
       }},
      {"undock-button",
       [](Cursor& in, Command& c) { c.word = in.choice({"shown", "hidden"}, "a state"); }},
      {"power",
       [](Cursor& in, Command& c) { c.word = in.choice({"awake", "standby", "hibernated", "off"}, "a power state"); }},
      {"display",
       [](Cursor& in, Command& c) {
         c.name = in.string("the display device");
         const std::string size = in.word("a mode WxH");
         const size_t x = size.find('x');
         const auto w = x == std::string::npos ? std::nullopt : to_number(size.substr(0, x));
         const auto h = x == std::string::npos ? std::nullopt : to_number(size.substr(x + 1));
         if (!w || !h) fail("expected a mode WxH such as 1024x768, found `" + size + "`");
         c.numbers = {*w, *h, in.number32("the bits per pixel"), in.number32("the refresh rate in Hz")};
       }},
      {"event-log",
       [](Cursor& in, Command& c) {
         c.name = in.string_or_word("an event source");
         in.expect("contains", "after the source");
         c.contains = true;
         c.text = in.string("the text");
       }},
      {"trace",
       [](Cursor& in, Command& c) {
         c.flag = in.accept("not");  // `expect trace not contains`
         in.expect("contains", c.flag ? "after `expect trace not`" : "after `expect trace`");
         c.contains = true;
         c.text = in.string("the text");
       }},
      {"mapping",
       [](Cursor& in, Command& c) {
         c.name = in.string("the mapping name");
         in.expect("words", "after the mapping name");
         c.numbers.push_back(in.number32("a 32-bit word"));
         while (!in.done()) c.numbers.push_back(in.number32("a 32-bit word"));
       }},
  };
  return parsers;
}

std::vector<std::string> keys_of(const std::map<std::string, Parser>& parsers) {
  std::vector<std::string> names;
  for (const auto& [name, parser] : parsers) names.push_back(name);
  return names;
}

void parse_expectation(Cursor& in, Command& command) {
  const auto& parsers = expectation_parsers();
  const std::string what = in.choice(keys_of(parsers), "an expectation");
  command.kind = "expect " + what;
  parsers.at(what)(in, command);
}

const std::map<std::string, Parser>& command_parsers() {
  static const std::map<std::string, Parser> parsers = {
      {"os", [](Cursor& in, Command& c) { c.word = in.choice({"xp", "2000", "vista"}, "a Windows version"); }},
      {"language", [](Cursor& in, Command& c) { c.word = in.choice({"en", "ja", "zh"}, "a language"); }},
      {"seed", [](Cursor& in, Command& c) { c.numbers.push_back(in.number("a seed")); }},
      {"without", [](Cursor& in, Command& c) { c.word = in.choice(component_names(), "a component"); }},
      {"registry",
       [](Cursor& in, Command& c) {
         const std::string verb =
             in.choice({"set", "delete", "create", "read-only", "export", "save"}, "a registry action");
         c.kind = "registry " + verb;
         c.name = in.string_or_word("a registry key");
         if (verb == "export" || verb == "save") {
           c.name2 = in.string_or_word("a path of the host");
           if (verb == "export") c.flag = in.accept("regedit4");  // else Windows Registry Editor 5.00
           return;
         }
         if (verb == "set") {
           c.name2 = in.string_or_word("a value name (\"\" for the default value)");
           registry_data(in, c, false);
         } else if (verb == "delete" && !in.done()) {
           c.name2 = in.string_or_word("a value name");
           c.flag = true;  // a value, not the key
         }
       }},
      {"file",
       [](Cursor& in, Command& c) {
         const std::string verb = in.choice({"write", "delete", "export"}, "a file action");
         c.kind = "file " + verb;
         c.name = in.string_or_word("a path of the machine");
         if (verb == "write") c.text = in.string("the file's text");
         if (verb == "export") c.name2 = in.string_or_word("a path of the host");
       }},
      {"user",
       [](Cursor& in, Command& c) {
         in.expect("add", "after `user`");
         c.kind = "user add";
         c.name = in.string_or_word("a user name");
         c.flag = in.accept("admin");
       }},
      {"station",
       [](Cursor& in, Command& c) {
         if (in.peek() && in.peek()->kind == TokenKind::string) {
           // station "NAME" latch jammed|free
           c.kind = "station latch";
           c.name = in.string("a station name");
           in.expect("latch", "after the station name");
           c.word = in.choice({"jammed", "free"}, "`jammed` or `free`");
           return;
         }
         in.expect("add", "after `station`");
         c.kind = "station add";
         c.name = in.string_or_word("a station name");
         in.expect("id", "after the station name");
         c.numbers.push_back(in.number32("a dock id"));
         in.expect("serial", "after the dock id");
         c.numbers.push_back(in.number32("a serial number"));
         c.flag = in.accept("needs-dock-control");  // id and serial read 0 until dock control is on
       }},
      {"device",
       [](Cursor& in, Command& c) {
         c.name = in.string("the device description");
         const std::string what = in.choice({"fault", "wake", "disable", "enable"}, "`fault`, `wake`, `disable` or `enable`");
         c.kind = "device " + what;
         if (what == "disable" || what == "enable") return;  // as Device Manager does it
         if (what == "fault")
           c.word = in.choice({"refuse-stop", "refuse-remove", "refuse-enable", "none"}, "a fault");
         else
           c.word = in.choice({"on", "off"}, "`on` or `off`");
       }},
      {"event-log",
       [](Cursor& in, Command& c) {
         in.expect("export", "after `event-log`");
         c.kind = "event-log export";
         c.name = in.string_or_word("a source, or `all`");
         c.name2 = in.string_or_word("a path of the host");
       }},
      {"wmi",
       [](Cursor& in, Command& c) {
         in.expect("slow", "after `wmi`");
         c.kind = "wmi slow";
         c.duration_ms = in.duration("a time per instance");
       }},
      {"firmware",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"docking-service"}, "a firmware switch");
         c.word2 = in.choice({"on", "off"}, "`on` or `off`");
       }},
      {"power",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"standby", "hibernate"}, "a power state");
         c.word2 = in.choice({"allowed", "denied"}, "`allowed` or `denied`");
       }},
      {"battery",
       [](Cursor& in, Command& c) {
         const std::string text = in.word("a level such as 80%, `none` or `unknown`");
         if (text == "none" || text == "unknown") {
           c.word = text;
           return;
         }
         const auto value = text.size() > 1 && text.back() == '%' ? to_number(text.substr(0, text.size() - 1))
                                                                   : std::nullopt;
         if (!value || *value > 100) fail("expected a level from 0% to 100%, `none` or `unknown`, found `" + text + "`");
         c.word = "level";
         c.numbers.push_back(*value);
       }},
      {"ac", [](Cursor& in, Command& c) { c.word = in.choice({"on", "off"}, "`on` or `off`"); }},
      {"boot",
       [](Cursor& in, Command& c) {
         c.word = "docked";
         c.station = "Station A";
         if (in.accept("docked")) c.station = in.string_or_word("a station name");
         else if (in.accept("undocked")) {
           c.word = "undocked";
           c.station.reset();
         }
         c.flag = in.accept("no-logon");
       }},
      {"wait",
       [](Cursor& in, Command& c) {
         if (!in.accept("until")) {
           c.duration_ms = in.duration("a duration");
           return;
         }
         c.kind = "wait until";
         auto until = std::make_shared<Command>();
         until->file = c.file;
         until->line = c.line;
         // The expectation ends where `within` begins, which no expectation uses as a word.
         std::vector<Token> rest;
         c.duration_ms = 60'000;
         while (!in.done() && !in.peek_word("within")) rest.push_back(in.take());
         if (in.accept("within")) c.duration_ms = in.duration("a time limit");
         Cursor inner(std::move(rest));
         parse_expectation(inner, *until);
         inner.finish();
         until->source = c.source;
         c.until = std::move(until);
       }},
      {"dock",
       [](Cursor& in, Command& c) { c.station = in.done() ? "Station A" : in.string_or_word("a station name"); }},
      {"eject-button", [](Cursor&, Command&) {}},
      {"pull", [](Cursor&, Command&) {}},
      {"bay",
       [](Cursor& in, Command& c) {
         const std::string verb = in.choice({"remove", "insert"}, "`remove` or `insert`");
         c.kind = "bay " + verb;
         if (verb == "insert") {
           c.name = in.string("the drive description");
           if (in.accept("password")) {
             c.text = in.string("the password");
             c.flag = true;
             // The line is printed and traced as it plays: the password never is.
             c.source = "bay insert " + quote(c.name) + " password \"****\"";
           }
         }
       }},
      {"suspend", [](Cursor&, Command&) {}},
      {"hibernate", [](Cursor&, Command&) {}},
      {"resume", [](Cursor&, Command&) {}},
      {"shutdown", [](Cursor&, Command&) {}},
      {"logon", [](Cursor& in, Command& c) { c.name = in.string_or_word("a user name"); }},
      {"logoff", [](Cursor& in, Command& c) {
         if (!in.done()) c.name = in.string_or_word("a user name");
       }},
      {"switch-user", [](Cursor& in, Command& c) { c.name = in.string_or_word("a user name"); }},
      {"lock", [](Cursor&, Command&) {}},
      {"unlock", [](Cursor&, Command&) {}},
      {"run",
       [](Cursor& in, Command& c) {
         c.name = in.string("the command line");
         if (in.accept("as")) c.account = in.accept("system") ? std::string() : in.string_or_word("a user name");
         optional_session(in, c);
       }},
      {"service",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"start", "stop", "interrogate"}, "a service request");
         c.name = in.string_or_word("a service name");
       }},
      {"startmenu",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"open", "close", "undock", "recreate", "hide-undock"}, "a Start menu action");
       }},
      {"click",
       [](Cursor& in, Command& c) {
         if (in.peek() && in.peek()->kind == TokenKind::id) c.control_id = in.control_id("a control id");
         else c.name = in.string("the button text or #ID");
         optional_window(in, c);
       }},
      {"check",
       [](Cursor& in, Command& c) {
         c.name = in.string("the check box text");
         optional_window(in, c);
       }},
      {"uncheck",
       [](Cursor& in, Command& c) {
         c.name = in.string("the check box text");
         optional_window(in, c);
       }},
      {"select",
       [](Cursor& in, Command& c) {
         c.name = in.string("the item");
         in.expect("in", "after the item");
         c.control_id = in.control_id("the list's #ID");
         optional_window(in, c);
       }},
      {"type",
       [](Cursor& in, Command& c) {
         c.text = in.string("the text to type");
         while (in.accept("in")) {
           if (in.peek() && in.peek()->kind == TokenKind::id && !c.control_id && !c.window)
             c.control_id = in.control_id("an edit box #ID");
           else if (!c.window) c.window = in.string("a window title or #ID");
           else fail("too many `in` parts");
         }
       }},
      {"key",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"enter", "escape", "tab"}, "a key");
         optional_window(in, c);
       }},
      {"answer", [](Cursor& in, Command& c) { c.word = in.choice({"ok", "cancel", "yes", "no"}, "an answer"); }},
      {"close", [](Cursor& in, Command& c) { c.name = in.string("the window title"); }},
      {"control-panel",
       [](Cursor& in, Command& c) {
         in.expect("open", "after `control-panel`");
         c.kind = "control-panel open";
         c.word = in.done() ? "qxeprop" : in.choice({"qxeprop", "qxeprpj"}, "an applet");
       }},
      {"page", [](Cursor& in, Command& c) { c.name = in.string("the page title"); }},
      {"event",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"create", "set", "reset"}, "an event action");
         c.kind = "event " + c.word;
         c.name = in.string("the event name");
         optional_session(in, c);
       }},
      {"send",
       [](Cursor& in, Command& c) {
         window_message(in, c);
         if (in.accept("reply")) c.reply = in.number("the expected reply");
         c.flag = in.accept("async");  // the scenario goes on while the sender waits
         optional_session(in, c);
       }},
      {"post",
       [](Cursor& in, Command& c) {
         window_message(in, c);
         optional_session(in, c);
       }},
      {"expect", parse_expectation},
      {"show",
       [](Cursor& in, Command& c) {
         c.word = in.choice({"windows", "window", "messages", "devices", "services", "processes", "registry",
                             "event-log", "trace", "power"},
                            "what to show");
         if (c.word == "registry") c.name = in.string_or_word("a registry key");
         if (c.word == "window") {
           c.name = in.string("the window title");
           optional_session(in, c);
         }
         if (c.word == "trace" && !in.done()) c.numbers.push_back(in.number("a number of lines"));
       }},
  };
  return parsers;
}

Command parse_tokens(std::vector<Token> tokens, const std::string& source, const std::string& file, int line) {
  Command command;
  command.file = file;
  command.line = line;
  command.source = source;
  Cursor in(std::move(tokens));
  const Token* first = in.peek();
  if (first->kind != TokenKind::word) fail("a line starts with a command, found " + quote(first->text));
  const auto& parsers = command_parsers();
  const auto it = parsers.find(first->text);
  if (it == parsers.end()) fail("unknown command `" + first->text + "`; the commands are: " + join(command_names()));
  in.take();
  command.kind = it->first;
  it->second(in, command);
  in.finish();
  return command;
}

}  // namespace

const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = keys_of(command_parsers());
  return names;
}

const std::vector<std::string>& expectation_names() {
  static const std::vector<std::string> names = keys_of(expectation_parsers());
  return names;
}

const std::vector<std::string>& component_names() {
  static const std::vector<std::string> names = {
      "dock-library",  "control-driver", "1394-library",      "1394-driver", "pointing-driver", "hwifc",
      "hotkey-utility", "powrprof",      "installer-library", "cfgmgr32",    "setupapi",        "wmi",
      "eject-helper",  "display-keeper", "swapbay",           "dock-service"};
  return names;
}

std::optional<Command> parse_line(const std::string& line, const std::string& file_name, int line_number) {
  try {
    std::string source;
    std::vector<Token> tokens = tokenize(line, source);
    if (tokens.empty()) return std::nullopt;
    return parse_tokens(std::move(tokens), source, file_name, line_number);
  } catch (const LineError& error) {
    throw ParseError(file_name + ":" + std::to_string(line_number) + ": " + error.reason);
  }
}

std::vector<Command> parse_scenario(const std::string& text, const std::string& file_name) {
  std::vector<Command> commands;
  size_t start = 0;
  int line_number = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_number;
    if (auto command = parse_line(text.substr(start, end - start), file_name, line_number))
      commands.push_back(std::move(*command));
    start = end + 1;
  }
  return commands;
}

std::string format_ms(uint64_t ms) {
  char text[32];
  snprintf(text, sizeof text, "%llu.%03llus", static_cast<unsigned long long>(ms / 1000),
           static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\n') quoted += "\\n";
    else if (c == '"') quoted += "\\\"";
    else quoted += c;
  }
  return quoted + "\"";
}

}  // namespace ambrix::sim

// Parser: the resource statements of a preprocessed script, by recursive descent.
//
// It reads LANGUAGE, STRINGTABLE, DIALOG and DIALOGEX (with CAPTION, STYLE, EXSTYLE, FONT, CLASS,
// MENU and the control statements), and ICON and BITMAP resources from files, whose names are
// relative to the script that names them. Control statements get the default styles resource
// compilers really give them; a style written in the script is added to the default, and "NOT x"
// takes x away from it. Only what every resource compiler reads is accepted (a resource's name is
// one token, adjacent strings join only in a string table), so that a script that builds here
// builds with windres too. Anything else is a CompileError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preprocessor.h"
#include "script.h"
#include "token.h"

namespace ambrix::rc {

class Parser {
 public:
  Parser(std::vector<Token> tokens, FileReader read_file);

  Script parse();
  // The icon and bitmap files read, for the build's dependency list.
  const std::vector<std::string>& files() const { return files_; }

 private:
  const Token& peek() const { return tokens_[pos_]; }
  const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool accept_punct(const char* text);
  void expect_punct(const char* text);
  bool accept_begin();
  bool accept_end();
  void expect_begin();

  void statement();
  uint16_t language_statement();
  void string_table();
  void dialog(const NameOrOrdinal& name, bool extended, const Location& where);
  bool dialog_option(Dialog& dialog, bool& has_caption);
  void font_statement(Dialog& dialog);
  void control(Dialog& dialog);
  void control_tail(Control& control, const Dialog& dialog, bool style_slot);
  NameOrOrdinal control_text(bool names_allowed);
  std::string control_class();
  void file_resource(const NameOrOrdinal& name, const Token& type, std::vector<FileResource>& into);
  void skip_memory_flags();

  NameOrOrdinal resource_name();
  uint16_t ordinal_value(const char* what);
  int64_t value();
  int16_t coordinate();
  uint32_t style(uint32_t base);
  std::string string_literal(const char* wanted);

  std::vector<Token> tokens_;
  FileReader read_file_;
  size_t pos_ = 0;
  uint16_t language_ = 0x0409;
  Script script_;
  std::vector<std::string> files_;
};

}  // namespace ambrix::rc

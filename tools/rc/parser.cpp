#include "parser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "expression.h"
#include "utf.h"

namespace ambrix::rc {

namespace {

// The Windows values the compiler itself applies; a script names them through <windows.h>.
constexpr uint32_t ws_popup = 0x80000000;
constexpr uint32_t ws_child = 0x40000000;
constexpr uint32_t ws_visible = 0x10000000;
constexpr uint32_t ws_caption = 0x00C00000;
constexpr uint32_t ws_border = 0x00800000;
constexpr uint32_t ws_sysmenu = 0x00080000;
constexpr uint32_t ws_group = 0x00020000;
constexpr uint32_t ws_tabstop = 0x00010000;
constexpr uint32_t ds_setfont = 0x00000040;
constexpr uint32_t ss_left = 0x0, ss_center = 0x1, ss_right = 0x2, ss_icon = 0x3;
constexpr uint32_t bs_pushbutton = 0x0, bs_defpushbutton = 0x1, bs_checkbox = 0x2, bs_autocheckbox = 0x3,
                   bs_radiobutton = 0x4, bs_3state = 0x5, bs_auto3state = 0x6, bs_groupbox = 0x7,
                   bs_autoradiobutton = 0x9;
constexpr uint32_t es_left = 0x0;
constexpr uint32_t lbs_notify = 0x1;
constexpr uint32_t default_dialog_style = ws_popup | ws_border | ws_sysmenu;

// How a control statement is written after its keyword.
enum class Shape {
  text,     // KEYWORD text, id, x, y, cx, cy [, style [, exstyle [, helpid]]]
  no_text,  // KEYWORD id, x, y, cx, cy [, style [, exstyle [, helpid]]]
  icon,     // ICON text, id, x, y [, cx, cy [, style [, exstyle [, helpid]]]]
  generic,  // CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, helpid]]
};

struct ControlKind {
  const char* keyword;
  Shape shape;
  const char* class_name;
  uint32_t default_style;  // on top of WS_CHILD | WS_VISIBLE
};

// The defaults are the ones resource compilers really write, which is not always what their
// manuals say: a COMBOBOX gets neither a CBS_ type nor WS_TABSTOP, radio buttons no WS_TABSTOP.
constexpr ControlKind control_kinds[] = {
    {"LTEXT", Shape::text, "Static", ws_group | ss_left},
    {"CTEXT", Shape::text, "Static", ws_group | ss_center},
    {"RTEXT", Shape::text, "Static", ws_group | ss_right},
    {"PUSHBUTTON", Shape::text, "Button", ws_tabstop | bs_pushbutton},
    {"DEFPUSHBUTTON", Shape::text, "Button", ws_tabstop | bs_defpushbutton},
    {"CHECKBOX", Shape::text, "Button", ws_tabstop | bs_checkbox},
    {"AUTOCHECKBOX", Shape::text, "Button", ws_tabstop | bs_autocheckbox},
    {"RADIOBUTTON", Shape::text, "Button", bs_radiobutton},
    {"AUTORADIOBUTTON", Shape::text, "Button", bs_autoradiobutton},
    {"STATE3", Shape::text, "Button", ws_tabstop | bs_3state},
    {"AUTO3STATE", Shape::text, "Button", ws_tabstop | bs_auto3state},
    {"GROUPBOX", Shape::text, "Button", bs_groupbox},
    {"EDITTEXT", Shape::no_text, "Edit", ws_tabstop | ws_border | es_left},
    {"COMBOBOX", Shape::no_text, "ComboBox", 0},
    {"LISTBOX", Shape::no_text, "ListBox", ws_border | lbs_notify},
    {"ICON", Shape::icon, "Static", ss_icon},
    {"CONTROL", Shape::generic, "", 0},
};

// The predefined classes, by their template ordinals 0x80 to 0x85.
constexpr const char* predefined_classes[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

// Resource types of the full language that scripts here do not use.
constexpr const char* other_resource_types[] = {"ACCELERATORS", "CURSOR", "FONT", "HTML", "MENU", "MENUEX",
                                                "MESSAGETABLE", "RCDATA", "TEXTINCLUDE", "VERSIONINFO",
                                                "DLGINIT", "TOOLBAR", "PLUGPLAY", "VXD", "ANICURSOR",
                                                "ANIICON", "DLGINCLUDE"};

constexpr const char* memory_flags[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE",
                                        "PURE",    "IMPURE",     "SHARED", "NONSHARED"};

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

const char* predefined_class(const std::string& name) {
  for (const char* known : predefined_classes)
    if (lower(name) == lower(known)) return known;
  return nullptr;
}

// A string table entry's length is a 16-bit count of UTF-16 units.
constexpr size_t max_string_units = 0xFFFF;

std::string describe(const NameOrOrdinal& name) {
  return name.is_ordinal ? std::to_string(name.ordinal) : "'" + name.text + "'";
}

uint16_t read_u16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); }
uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t at) {
  return read_u16(bytes, at) | (static_cast<uint32_t>(read_u16(bytes, at + 2)) << 16);
}

// An .ico file: a directory of images, each inside the file.
bool is_icon_file(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 6 || read_u16(bytes, 0) != 0 || read_u16(bytes, 2) != 1) return false;
  const size_t count = read_u16(bytes, 4);
  if (count == 0 || bytes.size() < 6 + 16 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t size = read_u32(bytes, 6 + 16 * i + 8);
    const uint64_t offset = read_u32(bytes, 6 + 16 * i + 12);
    if (size == 0 || offset + size > bytes.size()) return false;
  }
  return true;
}

// A .bmp file: the file header and at least the smallest bitmap header.
bool is_bitmap_file(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 14 + 12 && bytes[0] == 'B' && bytes[1] == 'M';
}

}  // namespace

Parser::Parser(std::vector<Token> tokens, FileReader read_file)
    : tokens_(std::move(tokens)), read_file_(std::move(read_file)) {
  if (tokens_.empty() || tokens_.back().kind != TokenKind::end) tokens_.push_back(Token{});
}

bool Parser::accept_punct(const char* text) {
  if (!peek().is_punct(text)) return false;
  take();
  return true;
}

void Parser::expect_punct(const char* text) {
  if (!accept_punct(text)) unexpected(peek(), (std::string("'") + text + "'").c_str());
}

bool Parser::accept_begin() {
  if (!peek().is_word("BEGIN") && !peek().is_punct("{")) return false;
  take();
  return true;
}

bool Parser::accept_end() {
  if (!peek().is_word("END") && !peek().is_punct("}")) return false;
  take();
  return true;
}

void Parser::expect_begin() {
  if (!accept_begin()) unexpected(peek(), "BEGIN");
}

Script Parser::parse() {
  while (peek().kind != TokenKind::end) statement();
  return std::move(script_);
}

void Parser::statement() {
  if (peek().is_word("LANGUAGE")) {
    take();
    language_ = language_statement();
    return;
  }
  if (peek().is_word("STRINGTABLE")) {
    take();
    string_table();
    return;
  }
  const Token first = peek();
  const Location where = first.where;
  const NameOrOrdinal name = resource_name();
  const Token& type = peek();
  if (type.kind != TokenKind::identifier) {
    if (type.kind == TokenKind::invalid || type.kind == TokenKind::end) unexpected(type, "a resource type");
    throw CompileError(where, "unknown statement '" + first.text + "'");
  }
  if (type.text == "DIALOG" || type.text == "DIALOGEX") {
    const bool extended = type.text == "DIALOGEX";
    take();
    dialog(name, extended, where);
  } else if (type.text == "ICON") {
    file_resource(name, take(), script_.icons);
  } else if (type.text == "BITMAP") {
    file_resource(name, take(), script_.bitmaps);
  } else if (std::any_of(std::begin(other_resource_types), std::end(other_resource_types),
                         [&](const char* other) { return type.text == other; })) {
    throw CompileError(type.where, "resource type " + type.text + " is not supported");
  } else {
    throw CompileError(where, "unknown statement '" + first.text + " " + type.text + "'");
  }
}

uint16_t Parser::language_statement() {
  const Token& at = peek();
  const int64_t primary = value();
  expect_punct(",");
  const int64_t sublanguage = value();
  if (primary < 0 || primary > 0x3FF || sublanguage < 0 || sublanguage > 0x3F)
    throw CompileError(at.where, "language out of range");
  return static_cast<uint16_t>((sublanguage << 10) | primary);
}

void Parser::skip_memory_flags() {
  while (peek().kind == TokenKind::identifier &&
         std::any_of(std::begin(memory_flags), std::end(memory_flags), [&](const char* f) { return peek().text == f; }))
    take();
}

void Parser::string_table() {
  skip_memory_flags();
  uint16_t language = language_;
  while (true) {
    if (peek().is_word("LANGUAGE")) {
      take();
      language = language_statement();
    } else if (peek().is_word("CHARACTERISTICS") || peek().is_word("VERSION")) {
      take();
      value();
    } else {
      break;
    }
  }
  expect_begin();
  while (!accept_end()) {
    const Location where = peek().where;
    const uint16_t id = ordinal_value("string id");
    accept_punct(",");
    // Adjacent literals make one string here, as in C.
    std::string text = string_literal("a string");
    while (peek().kind == TokenKind::string) text += take().text;
    if (text::utf16_length(text) > max_string_units)
      throw CompileError(where, "string " + std::to_string(id) + " is longer than " +
                                    std::to_string(max_string_units) + " characters");
    const bool duplicate = std::any_of(script_.strings.begin(), script_.strings.end(), [&](const StringEntry& s) {
      return s.id == id && s.language == language;
    });
    if (duplicate) throw CompileError(where, "duplicate string id " + std::to_string(id));
    script_.strings.push_back({id, language, std::move(text)});
  }
}

void Parser::dialog(const NameOrOrdinal& name, bool extended, const Location& where) {
  Dialog dialog;
  dialog.name = name;
  dialog.extended = extended;
  dialog.language = language_;
  dialog.style = default_dialog_style;
  skip_memory_flags();
  dialog.x = coordinate();
  expect_punct(",");
  dialog.y = coordinate();
  expect_punct(",");
  dialog.cx = coordinate();
  expect_punct(",");
  dialog.cy = coordinate();
  if (extended && accept_punct(",")) dialog.help_id = static_cast<uint32_t>(value());
  bool has_caption = false;
  while (dialog_option(dialog, has_caption)) {
  }
  if (has_caption) dialog.style |= ws_caption;
  if (dialog.font) dialog.style |= ds_setfont;
  if (peek().kind == TokenKind::identifier && !peek().is_word("BEGIN"))
    throw CompileError(peek().where, "unknown dialog statement '" + peek().text + "'");
  expect_begin();
  while (!accept_end()) control(dialog);
  const bool duplicate = std::any_of(script_.dialogs.begin(), script_.dialogs.end(), [&](const Dialog& d) {
    return d.name == dialog.name && d.language == dialog.language;
  });
  if (duplicate) throw CompileError(where, "duplicate dialog " + describe(dialog.name));
  script_.dialogs.push_back(std::move(dialog));
}

// STYLE replaces the default style; CAPTION adds WS_CAPTION and FONT adds DS_SETFONT, after all
// options are read.
bool Parser::dialog_option(Dialog& dialog, bool& has_caption) {
  const Token& option = peek();
  if (option.kind != TokenKind::identifier) return false;
  const std::string keyword = option.text;
  if (keyword == "STYLE") {
    take();
    dialog.style = style(0);
  } else if (keyword == "EXSTYLE") {
    take();
    dialog.ex_style = style(0);
  } else if (keyword == "CAPTION") {
    take();
    dialog.caption = string_literal("the caption");
    has_caption = true;
  } else if (keyword == "CLASS") {
    take();
    dialog.window_class = peek().kind == TokenKind::string ? NameOrOrdinal::named(string_literal("a class"))
                                                           : NameOrOrdinal::of(ordinal_value("class"));
  } else if (keyword == "MENU") {
    take();
    dialog.menu = resource_name();
  } else if (keyword == "FONT") {
    take();
    font_statement(dialog);
  } else if (keyword == "LANGUAGE") {
    take();
    dialog.language = language_statement();
  } else if (keyword == "CHARACTERISTICS" || keyword == "VERSION") {
    take();
    value();
  } else {
    return false;
  }
  return true;
}

void Parser::font_statement(Dialog& dialog) {
  Font font;
  const Location where = peek().where;
  font.point_size = static_cast<uint16_t>(value());
  expect_punct(",");
  font.face = string_literal("a font name");
  if (accept_punct(",")) {
    if (!dialog.extended) throw CompileError(where, "FONT weight, italic and charset need DIALOGEX");
    font.weight = static_cast<uint16_t>(value());
    if (accept_punct(",")) {
      font.italic = static_cast<uint8_t>(value());
      if (accept_punct(",")) font.charset = static_cast<uint8_t>(value());
    }
  }
  dialog.font = std::move(font);
}

void Parser::control(Dialog& dialog) {
  const Token& keyword = peek();
  if (keyword.kind != TokenKind::identifier) unexpected(keyword, "a control or END");
  const ControlKind* kind = nullptr;
  for (const ControlKind& k : control_kinds)
    if (keyword.text == k.keyword) kind = &k;
  if (!kind) throw CompileError(keyword.where, "unknown control '" + keyword.text + "'");
  take();
  Control control;
  control.class_name = kind->class_name;
  if (kind->shape != Shape::no_text) {
    control.text = control_text(kind->shape == Shape::icon || kind->shape == Shape::generic);
    expect_punct(",");
  }
  const int64_t id = value();
  control.id = dialog.extended ? static_cast<uint32_t>(id) : static_cast<uint16_t>(id);
  expect_punct(",");
  uint32_t default_style = ws_child | ws_visible | kind->default_style;
  if (kind->shape == Shape::generic) {
    control.class_name = control_class();
    expect_punct(",");
    default_style = style(default_style);
    expect_punct(",");
  }
  control.x = coordinate();
  expect_punct(",");
  control.y = coordinate();
  control.style = default_style;
  if (kind->shape == Shape::icon && !peek().is_punct(",")) {
    dialog.controls.push_back(std::move(control));
    return;
  }
  expect_punct(",");
  control.cx = coordinate();
  expect_punct(",");
  control.cy = coordinate();
  control_tail(control, dialog, kind->shape != Shape::generic);
  dialog.controls.push_back(std::move(control));
}

// The optional [, style [, exstyle [, helpid]]] of a control; CONTROL has had its style already.
void Parser::control_tail(Control& control, const Dialog& dialog, bool style_slot) {
  if (style_slot && accept_punct(",")) control.style = style(control.style);
  if (!accept_punct(",")) return;
  control.ex_style = style(0);
  if (!accept_punct(",")) return;
  const Location where = peek().where;
  if (!dialog.extended) throw CompileError(where, "a control's help id needs DIALOGEX");
  control.help_id = static_cast<uint32_t>(value());
}

NameOrOrdinal Parser::control_text(bool names_allowed) {
  if (peek().kind == TokenKind::string) return NameOrOrdinal::named(string_literal("the control text"));
  if (names_allowed && peek().kind == TokenKind::identifier) return NameOrOrdinal::named(upper(take().text));
  if (peek().kind == TokenKind::identifier)
    throw CompileError(peek().where, "undefined symbol '" + peek().text + "'");
  return NameOrOrdinal::of(ordinal_value("control text id"));
}

std::string Parser::control_class() {
  const Token& token = peek();
  if (token.kind == TokenKind::string) {
    std::string name = string_literal("a class");
    if (name.empty()) throw CompileError(token.where, "empty control class");
    const char* known = predefined_class(name);
    return known ? known : name;
  }
  if (token.kind == TokenKind::identifier) {
    const char* known = predefined_class(token.text);
    if (!known) throw CompileError(token.where, "unknown control class '" + token.text + "'");
    take();
    return known;
  }
  const Location where = token.where;
  const int64_t ordinal = value();
  if (ordinal < 0x80 || ordinal > 0x85) throw CompileError(where, "unknown control class " + std::to_string(ordinal));
  return predefined_classes[ordinal - 0x80];
}

void Parser::file_resource(const NameOrOrdinal& name, const Token& type, std::vector<FileResource>& into) {
  skip_memory_flags();
  const Token& file_token = peek();
  if (file_token.kind != TokenKind::string) unexpected(file_token, "a quoted file name");
  const std::string file_name = string_literal("a quoted file name");
  const std::filesystem::path script = file_token.where.file ? *file_token.where.file : std::string();
  const std::filesystem::path path = (script.parent_path() / file_name).lexically_normal();
  const std::optional<std::string> text = read_file_(path);
  if (!text) throw CompileError(file_token.where, "cannot open '" + path.string() + "'");
  files_.push_back(path.string());
  std::vector<uint8_t> bytes(text->begin(), text->end());
  const bool icon = type.text == "ICON";
  if (icon ? !is_icon_file(bytes) : !is_bitmap_file(bytes))
    throw CompileError(file_token.where, "'" + file_name + "' is not " + (icon ? "an icon" : "a bitmap") + " file");
  const bool duplicate = std::any_of(into.begin(), into.end(), [&](const FileResource& r) {
    return r.name == name && r.language == language_;
  });
  if (duplicate) throw CompileError(type.where, "duplicate " + lower(type.text) + " " + describe(name));
  into.push_back({name, language_, std::move(bytes)});
}

// A resource's name is one token: resource compilers take no expression here.
NameOrOrdinal Parser::resource_name() {
  const Token& token = peek();
  if (token.kind == TokenKind::identifier) return NameOrOrdinal::named(upper(take().text));
  if (token.kind == TokenKind::string) {
    const Location where = token.where;
    std::string name = upper(string_literal("a resource name"));
    if (name.empty()) throw CompileError(where, "empty resource name");
    return NameOrOrdinal::named(std::move(name));
  }
  if (token.kind != TokenKind::number) unexpected(token, "a resource name or number");
  if (token.value > 0xFFFF) throw CompileError(token.where, "resource id " + token.text + " out of range");
  return NameOrOrdinal::of(static_cast<uint16_t>(take().value));
}

uint16_t Parser::ordinal_value(const char* what) {
  const Location where = peek().where;
  const int64_t number = value();
  if (number < 0 || number > 0xFFFF) throw CompileError(where, std::string(what) + " " + std::to_string(number) + " out of range");
  return static_cast<uint16_t>(number);
}

int64_t Parser::value() { return Expression(tokens_, pos_).parse_value(); }

int16_t Parser::coordinate() { return static_cast<int16_t>(static_cast<uint16_t>(value())); }

uint32_t Parser::style(uint32_t base) { return Expression(tokens_, pos_).parse_style(base); }

std::string Parser::string_literal(const char* wanted) {
  if (peek().kind != TokenKind::string) unexpected(peek(), wanted);
  return take().text;
}

}  // namespace ambrix::rc

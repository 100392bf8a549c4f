#include "emitter.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace ambrix::rc {

namespace {

std::string hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

// A C++ string literal of `text`; NULs inside it need the length to survive.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F && c != '?') {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  out += '"';
  if (text.find('\0') != std::string::npos) return "std::string(" + out + ", " + std::to_string(text.size()) + ")";
  return out;
}

std::string name(const NameOrOrdinal& value) {
  if (value.is_ordinal) return "ambrix::NameOrOrdinal::of(" + std::to_string(value.ordinal) + ")";
  if (value.text.empty()) return "{}";
  return "ambrix::NameOrOrdinal::named(" + literal(value.text) + ")";
}

std::vector<std::string> split(const std::string& symbol) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = symbol.find("::"); at != std::string::npos; at = symbol.find("::", start)) {
    parts.push_back(symbol.substr(start, at - start));
    start = at + 2;
  }
  parts.push_back(symbol.substr(start));
  return parts;
}

void emit_strings(std::ostream& out, const Script& script) {
  out << "    .strings = {\n";
  for (const StringEntry& s : script.strings)
    out << "        {.id = " << s.id << ", .language = " << hex(s.language, 4) << ", .text = " << literal(s.text)
        << "},\n";
  out << "    },\n";
}

void emit_control(std::ostream& out, const Control& c) {
  out << "                    {.class_name = " << literal(c.class_name) << ", .text = " << name(c.text)
      << ", .id = " << hex(c.id, 4) << ", .style = " << hex(c.style, 8) << ", .ex_style = " << hex(c.ex_style, 8)
      << ", .help_id = " << c.help_id << ", .x = " << c.x << ", .y = " << c.y << ", .cx = " << c.cx
      << ", .cy = " << c.cy << "},\n";
}

void emit_dialog(std::ostream& out, const Dialog& d) {
  out << "        {.name = " << name(d.name) << ", .language = " << hex(d.language, 4) << ",\n";
  out << "         .dialog = {.extended = " << (d.extended ? "true" : "false") << ", .style = " << hex(d.style, 8)
      << ", .ex_style = " << hex(d.ex_style, 8) << ", .help_id = " << d.help_id << ", .x = " << d.x
      << ", .y = " << d.y << ", .cx = " << d.cx << ", .cy = " << d.cy << ",\n";
  out << "                    .menu = " << name(d.menu) << ", .window_class = " << name(d.window_class)
      << ", .caption = " << literal(d.caption) << ",\n";
  if (d.font) {
    out << "                    .font = ambrix::DialogFont{.point_size = " << d.font->point_size
        << ", .face = " << literal(d.font->face) << ", .weight = " << d.font->weight
        << ", .italic = " << int(d.font->italic) << ", .charset = " << int(d.font->charset) << "},\n";
  }
  out << "                    .controls = {\n";
  for (const Control& c : d.controls) emit_control(out, c);
  out << "                    }}},\n";
}

void emit_bytes(std::ostream& out, const std::string& array, const std::vector<uint8_t>& bytes) {
  out << "const unsigned char " << array << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int(bytes[i]) << ",";
  out << "\n};\n";
}

void emit_files(std::ostream& out, const char* field, const char* prefix, const std::vector<FileResource>& files) {
  out << "    ." << field << " = {\n";
  for (size_t i = 0; i < files.size(); ++i)
    out << "        {.name = " << name(files[i].name) << ", .language = " << hex(files[i].language, 4)
        << ", .data = " << prefix << i << ", .size_bytes = sizeof " << prefix << i << "},\n";
  out << "    },\n";
}

}  // namespace

bool valid_symbol(const std::string& symbol) {
  for (const std::string& part : split(symbol)) {
    if (part.empty() || std::isdigit(static_cast<unsigned char>(part[0]))) return false;
    for (const char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

std::string emit_table(const Script& script, const std::string& symbol, const std::string& script_name) {
  std::ostringstream out;
  out << "// Resource table compiled by ambrix-rc from " << script_name << ". Do not edit.\n";
  out << "#include <string>\n\n#include \"user32/resources.h\"\n\n";
  std::vector<std::string> parts = split(symbol);
  const std::string leaf = parts.back();
  parts.pop_back();
  std::string space;
  for (const std::string& part : parts) space += (space.empty() ? "" : "::") + part;
  if (!space.empty()) out << "namespace " << space << " {\n\n";
  out << "namespace {\n\n";
  for (size_t i = 0; i < script.icons.size(); ++i) emit_bytes(out, "icon_bytes_" + std::to_string(i), script.icons[i].bytes);
  for (size_t i = 0; i < script.bitmaps.size(); ++i)
    emit_bytes(out, "bitmap_bytes_" + std::to_string(i), script.bitmaps[i].bytes);
  out << "\n}  // namespace\n\n";
  out << "extern const ambrix::ResourceTable " << leaf << ";\n";
  out << "const ambrix::ResourceTable " << leaf << " = {\n";
  emit_strings(out, script);
  out << "    .dialogs = {\n";
  for (const Dialog& d : script.dialogs) emit_dialog(out, d);
  out << "    },\n";
  emit_files(out, "icons", "icon_bytes_", script.icons);
  emit_files(out, "bitmaps", "bitmap_bytes_", script.bitmaps);
  out << "};\n";
  if (!space.empty()) out << "\n}  // namespace " << space << "\n";
  return out.str();
}

}  // namespace ambrix::rc

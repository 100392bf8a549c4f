// kernel32 profiles: reading INI files of the machine's drive.
//
// The file is read afresh at every call. Section and key names match without case; the first
// section of a name is the one that counts, and in it the first key of a name. Values lose their
// surrounding blanks and one pair of matching quotes. Lines starting with ';' are comments, and
// lines before the first section belong to none. A file name without a folder is looked for in
// the Windows folder.
//
// What the caller gets back follows Windows to the character: a value or default that does not
// fit is cut to nSize - 1 characters; a list of names (one NUL after each, a second NUL at the
// end) that does not fit is cut to nSize - 2 characters and still ends in two NULs. A file,
// section or key that is missing gives the default and leaves ERROR_FILE_NOT_FOUND.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/api.h"
#include "machine/filesystem.h"

namespace ambrix {

namespace {

struct IniEntry {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string unquote(std::string_view value) {
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  if (quoted) value = value.substr(1, value.size() - 2);
  return std::string(value);
}

void parse_line(std::string_view line, std::vector<IniSection>& sections) {
  line = trim_blanks(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    const size_t close = line.find(']');
    const size_t length = close == std::string_view::npos ? std::string_view::npos : close - 1;
    sections.push_back(IniSection{std::string(trim_blanks(line.substr(1, length))), {}});
    return;
  }
  if (sections.empty()) return;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    sections.back().entries.push_back(IniEntry{std::string(line), ""});
    return;
  }
  sections.back().entries.push_back(
      IniEntry{std::string(trim_blanks(line.substr(0, equals))), unquote(trim_blanks(line.substr(equals + 1)))});
}

std::vector<IniSection> parse_ini(std::string_view text) {
  std::vector<IniSection> sections;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    parse_line(text.substr(0, end), sections);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return sections;
}

std::string profile_path(const char* file_name) {
  const std::string name = file_name ? file_name : "win.ini";
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  return std::string(kWindowsDirectory) + "\\" + name;
}

bool same_name(std::string_view a, std::string_view b) {
  return FileSystem::fold(std::string(a)) == FileSystem::fold(std::string(b));
}

const IniSection* find_section(const std::vector<IniSection>& sections, const char* name) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const IniSection& s) { return same_name(s.name, name); });
  return it == sections.end() ? nullptr : &*it;
}

const IniEntry* find_entry(const IniSection& section, const char* key) {
  auto it = std::find_if(section.entries.begin(), section.entries.end(),
                         [&](const IniEntry& e) { return same_name(e.key, key); });
  return it == section.entries.end() ? nullptr : &*it;
}

// The sections of the profile file, or nullopt when it does not exist.
std::optional<std::vector<IniSection>> load_profile(const char* file_name) {
  std::optional<std::string> text = current_machine().files().read_file(profile_path(file_name));
  if (!text) return std::nullopt;
  return parse_ini(*text);
}

// The value of `key` in `section` of the file; nullopt (with the last error) when any is missing.
std::optional<std::string> profile_value(const char* section, const char* key, const char* file_name) {
  const auto sections = load_profile(file_name);
  const IniSection* found_section = sections ? find_section(*sections, section) : nullptr;
  const IniEntry* entry = found_section ? find_entry(*found_section, key) : nullptr;
  if (!entry) {
    set_last_error(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return entry->value;
}

DWORD copy_value(std::string_view value, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const size_t length = std::min<size_t>(value.size(), size - 1);
  memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

DWORD copy_list(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string joined;
  for (const std::string& name : names) {
    joined += name;
    joined += '\0';
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t length = joined.size() + 1 <= size ? joined.size() : size - 2;
  memcpy(buffer, joined.data(), length);
  buffer[length] = '\0';
  if (length == 0 || length == size - 2) buffer[length + 1] = '\0';
  return static_cast<DWORD>(length);
}

std::string trimmed_default(const char* fallback) {
  std::string_view text = fallback ? fallback : "";
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> section_names(const std::vector<IniSection>& sections) {
  std::vector<std::string> names;
  for (const IniSection& section : sections) names.push_back(section.name);
  return names;
}

std::vector<std::string> key_names(const IniSection& section) {
  std::vector<std::string> names;
  for (const IniEntry& entry : section.entries) names.push_back(entry.key);
  return names;
}

// Reads a leading decimal number with an optional sign, as "102abc" gives 102.
int32_t leading_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

}  // namespace ambrix

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return 0;
  const auto sections = ambrix::load_profile(lpFileName);
  if (!sections) ambrix::set_last_error(ERROR_FILE_NOT_FOUND);
  if (!lpAppName) return ambrix::copy_list(sections ? ambrix::section_names(*sections) : std::vector<std::string>{},
                                           lpReturnedString, nSize);
  const ambrix::IniSection* section = sections ? ambrix::find_section(*sections, lpAppName) : nullptr;
  if (section && !lpKeyName) return ambrix::copy_list(ambrix::key_names(*section), lpReturnedString, nSize);
  const ambrix::IniEntry* entry = section ? ambrix::find_entry(*section, lpKeyName) : nullptr;
  if (entry) return ambrix::copy_value(entry->value, lpReturnedString, nSize);
  ambrix::set_last_error(ERROR_FILE_NOT_FOUND);
  return ambrix::copy_value(ambrix::trimmed_default(lpDefault), lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  ambrix::Thread* self = ambrix::api_enter();
  if (!self) return static_cast<UINT>(nDefault);
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  const std::optional<std::string> value = ambrix::profile_value(lpAppName, lpKeyName, lpFileName);
  if (!value || value->empty()) return static_cast<UINT>(nDefault);
  return static_cast<UINT>(ambrix::leading_integer(*value));
}

// The .reg export: a registry key and its subtree written as regedit writes them, in its version
// 5.00 format (UTF-16LE) or as REGEDIT4 (ANSI). The text is put together in UTF-8 and turned into
// UTF-16LE at the end for version 5.00; only the byte lists of hex(2) and hex(7) differ between
// the two formats before that.
#include <cstdio>
#include <utility>
#include <vector>

#include "sim_export.h"

namespace ambrix::sim {

namespace {

constexpr const char* kCrlf = "\r\n";
// regedit ends a hex line once it reaches this column, leaving room for the `\`.
constexpr size_t kHexLineLimit = 77;

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// `"` and `\` escaped, as regedit writes names and string values.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The width regedit counts for text: its UTF-16 units.
size_t width(std::string_view utf8) { return export_utf16le(utf8).size() / 2; }

std::string value_prefix(const RegistryValue& value) {
  return value.name.empty() ? std::string("@=") : "\"" + escaped(value.name) + "\"=";
}

// The data up to the first NUL, as a string value holds its text.
std::string_view text_of(const std::vector<uint8_t>& data) {
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  return all.substr(0, all.find('\0'));
}

std::string hex_type(DWORD type) {
  if (type == REG_BINARY) return "hex:";
  char text[24];
  snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(type));
  return text;
}

// "xx,xx,...": a break after a comma once the line reaches the limit; the next line starts with
// two spaces. `column` is where the list starts.
std::string hex_list(std::string_view bytes, size_t column) {
  std::string out;
  out.reserve(bytes.size() * 3 + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
    out += pair;
    if (i + 1 == bytes.size()) break;
    out += ',';
    column += 3;
    if (column >= kHexLineLimit) {
      out += "\\\r\n  ";
      column = 2;
    }
  }
  return out;
}

// The bytes a hex list shows: the string types in UTF-16LE for version 5.00, the rest as stored.
std::string listed_bytes(const RegistryValue& value, RegFormat format) {
  const std::string_view stored(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  const bool text = value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
  return text && format == RegFormat::regedit5 ? export_utf16le(stored) : std::string(stored);
}

std::string value_line(const RegistryValue& value, RegFormat format) {
  const std::string prefix = value_prefix(value);
  if (value.type == REG_SZ) return prefix + "\"" + escaped(text_of(value.data)) + "\"";
  if (value.type == REG_DWORD && value.data.size() == 4) {
    const uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t{value.data[3]} << 24;
    char text[24];
    snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(number));
    return prefix + text;
  }
  const std::string type = hex_type(value.type);
  return prefix + type + hex_list(listed_bytes(value, format), width(prefix) + type.size());
}

void write_key(const RegistryKey& key, const std::string& path, RegFormat format, std::string& out) {
  out += "[" + path + "]" + kCrlf;
  for (const RegistryValue& value : key.values) out += value_line(value, format) + kCrlf;
  out += kCrlf;
}

// The key lines of the subtree, the key first and then depth first; an explicit stack, since
// keys may nest deeper than the call stack would go.
void write_tree(const RegistryKeyPtr& top, const std::string& top_path, RegFormat format, std::string& out) {
  std::vector<std::pair<const RegistryKey*, std::string>> pending{{top.get(), top_path}};
  while (!pending.empty()) {
    auto [key, path] = std::move(pending.back());
    pending.pop_back();
    write_key(*key, path, format, out);
    for (auto it = key->subkeys.rbegin(); it != key->subkeys.rend(); ++it)
      pending.emplace_back(it->second.get(), path + "\\" + it->second->name);
  }
}

}  // namespace

ExportKey find_export_key(const RegistryStore& store, const std::string& key_path, std::string* error) {
  const std::vector<std::string> parts = split_registry_path(key_path);
  ExportKey found;
  const std::string root = parts.empty() ? std::string() : parts.front();
  if (registry_names_equal(root, "HKLM") || registry_names_equal(root, "HKEY_LOCAL_MACHINE")) {
    found = {store.local_machine(), "HKEY_LOCAL_MACHINE"};
  } else if (registry_names_equal(root, "HKU") || registry_names_equal(root, "HKEY_USERS")) {
    found = {store.users(), "HKEY_USERS"};
  } else if (registry_names_equal(root, "HKCR") || registry_names_equal(root, "HKEY_CLASSES_ROOT")) {
    found = {store.classes_root(), "HKEY_CLASSES_ROOT"};
  } else if (registry_names_equal(root, "HKCC") || registry_names_equal(root, "HKEY_CURRENT_CONFIG")) {
    found = {store.current_config(), "HKEY_CURRENT_CONFIG"};
  } else if (registry_names_equal(root, "HKCU") || registry_names_equal(root, "HKEY_CURRENT_USER")) {
    set_error(error, "HKEY_CURRENT_USER is the calling user's hive: name it as HKU\\<sid>");
    return {};
  } else {
    set_error(error, "unknown registry root in \"" + key_path + "\" (the roots are HKLM, HKU, HKCR and HKCC)");
    return {};
  }
  for (size_t i = 1; i < parts.size() && found.key; ++i) {
    found.key = found.key->find_subkey(parts[i]);
    if (found.key) found.path += "\\" + found.key->name;
  }
  if (!found.key) set_error(error, "no registry key " + key_path);
  return found.key ? found : ExportKey{};
}

std::string registry_export_reg(const RegistryStore& store, const std::string& key_path, RegFormat format,
                                std::string* error) {
  const ExportKey top = find_export_key(store, key_path, error);
  if (!top.key) return {};
  std::string text = format == RegFormat::regedit5 ? "Windows Registry Editor Version 5.00" : "REGEDIT4";
  text += std::string(kCrlf) + kCrlf;
  write_tree(top.key, top.path, format, text);
  if (format == RegFormat::regedit4) return text;
  return "\xFF\xFE" + export_utf16le(text);
}

}  // namespace ambrix::sim

#include "machine/registry_text.h"

#include <cstdio>
#include <cstring>

namespace ambrix {

namespace {

constexpr size_t kTraceHexBytes = 64;

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

const char* string_type_word(DWORD type, RegistryValueSpelling spelling) {
  const bool trace = spelling == RegistryValueSpelling::trace;
  if (type == REG_EXPAND_SZ) return trace ? "expand_sz" : "expand-sz";
  if (type == REG_MULTI_SZ) return trace ? "multi_sz" : "multi-sz";
  return "sz";
}

std::string without_final_nuls(const std::vector<uint8_t>& data) {
  std::string text(data.begin(), data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// As a scenario file quotes a string.
std::string scenario_quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '\n' ? "\\n" : c == '"' ? "\\\"" : std::string(1, c);
  return quoted + "\"";
}

// Each string of a REG_MULTI_SZ list in quotes, up to the empty one that ends the list.
std::string quoted_list(const std::vector<uint8_t>& data) {
  std::string out;
  size_t start = 0;
  while (start < data.size() && data[start] != 0) {
    size_t end = start;
    while (end < data.size() && data[end] != 0) ++end;
    if (!out.empty()) out += ' ';
    out += "\"" + std::string(data.begin() + start, data.begin() + end) + "\"";
    start = end + 1;
  }
  return out;
}

std::string trace_string(DWORD type, const std::vector<uint8_t>& data) {
  if (type == REG_MULTI_SZ) return quoted_list(data);
  const std::string text(data.begin(), data.end());
  return "\"" + std::string(text.c_str()) + "\"";
}

std::string trace_other(DWORD type, const std::vector<uint8_t>& data) {
  const std::string hex = hex_bytes(data, kTraceHexBytes);
  switch (type) {
    case REG_DWORD: return "dword " + hex;
    case REG_BINARY: return "binary " + hex;
    case REG_NONE: return "none " + hex;
    default: return "type" + std::to_string(type) + " " + hex;
  }
}

}  // namespace

std::string registry_value_text(DWORD type, const std::vector<uint8_t>& data, RegistryValueSpelling spelling) {
  const bool trace = spelling == RegistryValueSpelling::trace;
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD number;
    std::memcpy(&number, data.data(), sizeof number);
    return "dword " + std::to_string(number);
  }
  if (is_string_type(type)) {
    const std::string body = trace ? trace_string(type, data) : scenario_quoted(without_final_nuls(data));
    return std::string(string_type_word(type, spelling)) + " " + body;
  }
  if (trace) return trace_other(type, data);
  return "binary " + hex_bytes(data) + " (type " + std::to_string(type) + ")";
}

bool same_registry_value(const RegistryValue& a, const RegistryValue& b) {
  if (a.type != b.type) return false;
  if (is_string_type(a.type)) return without_final_nuls(a.data) == without_final_nuls(b.data);
  return a.data == b.data;
}

std::string hex_bytes(const std::vector<uint8_t>& data, size_t max_bytes) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < data.size() && i < max_bytes; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", data[i]);
    out += pair;
  }
  if (data.size() > max_bytes) out += "...";
  return out;
}

}  // namespace ambrix

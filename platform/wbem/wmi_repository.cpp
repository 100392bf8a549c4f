#include "wbem/wmi_repository.h"

#include <cctype>

namespace ambrix {

std::string wmi_key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

std::string utf16_to_utf8(const WCHAR* text) {
  std::string out;
  for (size_t i = 0; text && text[i]; ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::u16string utf8_to_utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += 1 + extra;
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

WmiRepository::WmiRepository(Machine&) {
  for (const char* path : {"ROOT\\CIMV2", "ROOT\\DEFAULT", "ROOT\\WMI"}) add_namespace(path);
}

void WmiRepository::add_namespace(const std::string& path) {
  const std::string key = wmi_key(path);
  if (key.empty() || namespaces_.count(key)) return;
  const size_t parent = key.rfind('\\');
  if (parent != std::string::npos) add_namespace(path.substr(0, parent));
  std::string name = path;
  while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  for (char& c : name)
    if (c == '/') c = '\\';
  namespaces_[key] = Namespace{name, {}};
}

WmiRepository::Namespace* WmiRepository::find_namespace(const std::string& path) {
  auto found = namespaces_.find(wmi_key(path));
  return found == namespaces_.end() ? nullptr : &found->second;
}

const WmiRepository::Namespace* WmiRepository::find_namespace(const std::string& path) const {
  auto found = namespaces_.find(wmi_key(path));
  return found == namespaces_.end() ? nullptr : &found->second;
}

bool WmiRepository::has_namespace(const std::string& path) const { return find_namespace(path) != nullptr; }

std::string WmiRepository::namespace_name(const std::string& path) const {
  const Namespace* found = find_namespace(path);
  return found ? found->name : std::string();
}

void WmiRepository::register_class(const std::string& name_space, const std::string& class_name,
                                   WmiClassProvider provider) {
  add_namespace(name_space);
  find_namespace(name_space)->classes[wmi_key(class_name)] = RegisteredClass{class_name, std::move(provider)};
}

void WmiRepository::remove_class(const std::string& name_space, const std::string& class_name) {
  if (Namespace* found = find_namespace(name_space)) found->classes.erase(wmi_key(class_name));
}

const WmiClassProvider* WmiRepository::find_class(const std::string& name_space, const std::string& class_name,
                                                  std::string* canonical_name) const {
  const Namespace* found = find_namespace(name_space);
  if (!found) return nullptr;
  auto entry = found->classes.find(wmi_key(class_name));
  if (entry == found->classes.end()) return nullptr;
  if (canonical_name) *canonical_name = entry->second.name;
  return &entry->second.provider;
}

}  // namespace ambrix

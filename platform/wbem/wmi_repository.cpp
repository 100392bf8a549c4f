#include "wbem/wmi_repository.h"

#include <cctype>

#include "utf.h"

namespace ambrix {

std::string wmi_key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// Names and values pass through WMI unchanged, lone surrogates included.
std::string utf16_to_utf8(const WCHAR* wide) { return text::utf16_to_utf8(wide, text::LoneSurrogates::keep); }

std::u16string utf8_to_utf16(const std::string& utf8) {
  return text::utf8_to_utf16(utf8, {text::BrokenUtf8::replace_subpart, text::LoneSurrogates::keep});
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

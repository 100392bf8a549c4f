// Resource tables: finding a module's table, choosing a language, strings by block, dialog
// templates from tables (their binary form is read and written in dialog_template.cpp).
#include "user32/resources.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>

#include "machine/api.h"

namespace ambrix {

namespace {

constexpr LANGID english_us = 0x0409;
constexpr WORD lang_english = 0x09;

WORD primary_language(LANGID language) { return language & 0x3FF; }

LANGID current_ui_language() {
  Thread* self = current_thread();
  return self ? ui_language_id(self->machine()) : english_us;
}

// The entry of `list` named `name` in the language the loader chooses; null with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
template <class Entry>
const Entry* pick(const std::vector<Entry>& list, LPCSTR name) {
  if (list.empty()) {
    set_last_error(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const NameOrOrdinal wanted = NameOrOrdinal::from_resource_name(name);
  std::vector<LANGID> languages;
  for (const Entry& entry : list)
    if (entry.name == wanted) languages.push_back(entry.language);
  if (languages.empty()) {
    set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const LANGID language = choose_language(languages, current_ui_language());
  for (const Entry& entry : list)
    if (entry.name == wanted && entry.language == language) return &entry;
  return nullptr;
}

uint16_t read_u16(const BYTE* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t read_u32(const BYTE* at) { return read_u16(at) | (static_cast<uint32_t>(read_u16(at + 2)) << 16); }

}  // namespace

LANGID choose_language(const std::vector<LANGID>& available, LANGID ui) {
  const std::function<bool(LANGID)> preferences[] = {
      [&](LANGID l) { return l == ui; },
      [&](LANGID l) { return primary_language(l) == primary_language(ui); },
      [](LANGID l) { return l == english_us; },
      [](LANGID l) { return primary_language(l) == lang_english; },
      [](LANGID l) { return primary_language(l) == LANG_NEUTRAL; },
  };
  for (const auto& preferred : preferences)
    for (LANGID language : available)
      if (preferred(language)) return language;
  return available.front();
}

std::vector<IconImage> icon_images(const BinaryResource& icon) {
  std::vector<IconImage> images;
  if (icon.size_bytes < 6) return images;
  const size_t count = read_u16(icon.data + 4);
  for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= icon.size_bytes; ++i) {
    const BYTE* entry = icon.data + 6 + 16 * i;
    const uint32_t size = read_u32(entry + 8);
    const uint32_t offset = read_u32(entry + 12);
    if (offset > icon.size_bytes || size > icon.size_bytes - offset) break;
    IconImage image;
    image.width = entry[0] ? entry[0] : 256;
    image.height = entry[1] ? entry[1] : 256;
    image.bit_count = read_u16(entry + 6);
    image.data = icon.data + offset;
    image.size_bytes = size;
    images.push_back(image);
  }
  return images;
}

NameOrOrdinal NameOrOrdinal::from_resource_name(LPCSTR name_or_id) {
  if (IS_INTRESOURCE(name_or_id)) return of(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name_or_id)));
  if (name_or_id[0] == '#' && name_or_id[1] != '\0' &&
      std::all_of(name_or_id + 1, name_or_id + std::strlen(name_or_id), [](char c) { return c >= '0' && c <= '9'; }))
    return of(static_cast<WORD>(std::strtoul(name_or_id + 1, nullptr, 10)));
  std::string upper(name_or_id);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return named(std::move(upper));
}

LANGID ui_language_id(const Machine& machine) {
  switch (machine.config().language) {
    case UiLanguage::ja: return MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    case UiLanguage::zh: return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    case UiLanguage::en: break;
  }
  return english_us;
}

const ResourceTable* module_resources(HMODULE module) {
  Thread* self = current_thread();
  const Image* image = nullptr;
  if (self) image = module ? self->machine().find_image_by_base(module) : &self->process().image();
  if (!image || !image->resources) {
    set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return static_cast<const ResourceTable*>(image->resources);
}

const std::string* find_string(const ResourceTable& table, UINT id, LANGID ui, DWORD& error) {
  error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  if (table.strings.empty()) return nullptr;
  std::vector<LANGID> languages;
  for (const StringResource& s : table.strings)
    if (id <= 0xFFFF && s.id >> 4 == id >> 4 &&
        std::find(languages.begin(), languages.end(), s.language) == languages.end())
      languages.push_back(s.language);
  error = ERROR_RESOURCE_NAME_NOT_FOUND;
  if (languages.empty()) return nullptr;
  const LANGID language = choose_language(languages, ui);
  error = ERROR_SUCCESS;
  for (const StringResource& s : table.strings)
    if (s.id == id && s.language == language) return &s.text;
  return nullptr;
}

const std::string* find_string(HMODULE module, UINT id, DWORD& error) {
  const ResourceTable* table = module_resources(module);
  error = ERROR_RESOURCE_DATA_NOT_FOUND;
  if (!table) return nullptr;
  return find_string(*table, id, current_ui_language(), error);
}

const DialogTemplate* find_dialog(HINSTANCE module, LPCSTR name_or_id) {
  const ResourceTable* table = module_resources(module);
  if (!table) return nullptr;
  const DialogResource* found = pick(table->dialogs, name_or_id);
  return found ? &found->dialog : nullptr;
}

const BinaryResource* find_image_resource(HMODULE module, LPCSTR name, ImageKind kind) {
  const ResourceTable* table = module_resources(module);
  if (!table) return nullptr;
  const std::vector<BinaryResource>& list = kind == ImageKind::bitmap ? table->bitmaps : table->icons;
  if (kind == ImageKind::cursor) {
    set_last_error(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return pick(list, name);
}

}  // namespace ambrix

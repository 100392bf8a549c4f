// user32's resource functions: LoadStringA, LoadIconA, LoadCursorA, LoadImageA, LoadBitmapA and
// DestroyIcon, over the module tables of user32/resources.h; and kernel32's FindResourceA,
// FindResourceExA, LoadResource, LockResource and SizeofResource, which hand out the resources in
// the binary layout of a Windows module (string blocks, dialog templates, bitmaps without their
// file header, icon groups and their images).
//
// Loaded icons, cursors and bitmaps are kept per machine under handle values of their own range.
// Shared ones (LoadIcon, LoadCursor, LR_SHARED) are loaded once per module and name and live as
// long as the machine; DestroyIcon leaves them alone and still reports success.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/api.h"
#include "user32/dialog_template.h"
#include "user32/resources.h"
#include "utf.h"

namespace ambrix {

namespace {

constexpr uintptr_t first_image_handle = 0x00600000;
constexpr int system_icon_size = 32;  // SM_CXICON, SM_CYICON

struct SystemImage {
  WORD id;
  const char* name;
};

constexpr SystemImage system_icons[] = {
    {32512, "application"}, {32513, "error"},       {32514, "question"},
    {32515, "warning"},     {32516, "information"}, {32517, "winlogo"},
};

constexpr SystemImage system_cursors[] = {
    {32512, "arrow"},    {32513, "ibeam"},    {32514, "wait"},   {32515, "cross"},   {32516, "uparrow"},
    {32640, "size"},     {32641, "icon"},     {32642, "sizenwse"}, {32643, "sizenesw"}, {32644, "sizewe"},
    {32645, "sizens"},   {32646, "sizeall"},  {32648, "no"},     {32649, "hand"},    {32650, "appstarting"},
    {32651, "help"},
};

// The icons, cursors and bitmaps a machine has loaded, by handle value.
class ImageHandles {
 public:
  static ImageHandles& of(Machine& machine) {
    static const char slot_key = 0;
    void* slot = machine.shared_slot(
        &slot_key, [](const void*) -> void* { return new ImageHandles; },
        [](void* handles) { delete static_cast<ImageHandles*>(handles); });
    return *static_cast<ImageHandles*>(slot);
  }

  HANDLE add(const IconInfo& info) {
    const uintptr_t value = next_;
    next_ += 4;
    images_.emplace(value, info);
    return reinterpret_cast<HANDLE>(value);
  }

  // The shared image of the same module, kind and name, loaded now if it is not yet.
  HANDLE shared(IconInfo info) {
    for (const auto& [value, known] : images_)
      if (known.shared && known.kind == info.kind && known.module == info.module && known.name == info.name)
        return reinterpret_cast<HANDLE>(value);
    info.shared = true;
    return add(info);
  }

  const IconInfo* find(HANDLE handle) const {
    const auto it = images_.find(reinterpret_cast<uintptr_t>(handle));
    return it == images_.end() ? nullptr : &it->second;
  }

  void remove(HANDLE handle) { images_.erase(reinterpret_cast<uintptr_t>(handle)); }

 private:
  std::map<uintptr_t, IconInfo> images_;
  uintptr_t next_ = first_image_handle;
};

uint32_t read_u32(const BYTE* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The image of an .ico file that a request for `width` by `height` gets: the nearest in the sizes
// asked for (0 asks for none), the first of equals.
int choose_icon_image(const std::vector<IconImage>& images, int width, int height) {
  const auto distance = [&](const IconImage& image) {
    return (width > 0 ? std::abs(image.width - width) : 0) + (height > 0 ? std::abs(image.height - height) : 0);
  };
  int best = 0;
  for (size_t i = 1; i < images.size(); ++i)
    if (distance(images[i]) < distance(images[best])) best = static_cast<int>(i);
  return best;
}

// The size in a .bmp file's info header: the small core header has 16-bit fields.
void natural_bitmap_size(const BinaryResource& bitmap, int& width, int& height) {
  const BYTE* header = bitmap.data + 14;
  if (read_u32(header) == 12) {
    width = header[4] | (header[5] << 8);
    height = header[6] | (header[7] << 8);
    return;
  }
  width = static_cast<int32_t>(read_u32(header + 4));
  height = std::abs(static_cast<int32_t>(read_u32(header + 8)));
}

const SystemImage* find_system_image(LPCSTR name, ImageKind kind) {
  if (!IS_INTRESOURCE(name) || kind == ImageKind::bitmap) return nullptr;
  const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  const auto matches = [id](const SystemImage& image) { return image.id == id; };
  if (kind == ImageKind::icon) {
    const auto it = std::find_if(std::begin(system_icons), std::end(system_icons), matches);
    return it == std::end(system_icons) ? nullptr : it;
  }
  const auto it = std::find_if(std::begin(system_cursors), std::end(system_cursors), matches);
  return it == std::end(system_cursors) ? nullptr : it;
}

// The system's own icons and cursors.
HANDLE load_system_image(Machine& machine, LPCSTR name, ImageKind kind, int cx, int cy, UINT flags) {
  const SystemImage* image = find_system_image(name, kind);
  if (!image) {
    set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  IconInfo info;
  info.kind = kind;
  info.name = NameOrOrdinal::of(image->id);
  info.system = true;
  info.system_name = image->name;
  info.width = cx > 0 ? cx : system_icon_size;
  info.height = cy > 0 ? cy : system_icon_size;
  ImageHandles& handles = ImageHandles::of(machine);
  return (flags & LR_SHARED) ? handles.shared(info) : handles.add(info);
}

// ---- Resources in the binary layout of a module ----------------------------------------------------

constexpr WORD rt_bitmap = 2, rt_icon = 3, rt_dialog = 5, rt_string = 6, rt_group_icon = 14;

// One resource that FindResource found: its HRSRC is the address of this record, which lives as
// long as the machine; the bytes are made on the first find.
struct FoundResource {
  HMODULE module;
  WORD type;
  NameOrOrdinal name;
  LANGID language;
  std::vector<BYTE> data;
};

class FoundResources {
 public:
  static FoundResources& of(Machine& machine) {
    static const char slot_key = 0;
    void* slot = machine.shared_slot(
        &slot_key, [](const void*) -> void* { return new FoundResources; },
        [](void* found) { delete static_cast<FoundResources*>(found); });
    return *static_cast<FoundResources*>(slot);
  }

  FoundResource* find(HMODULE module, WORD type, const NameOrOrdinal& name, LANGID language) {
    for (FoundResource& r : list_)
      if (r.module == module && r.type == type && r.name == name && r.language == language) return &r;
    return nullptr;
  }
  FoundResource* add(FoundResource resource) { return &list_.emplace_back(std::move(resource)); }
  bool contains(const void* record) const {
    for (const FoundResource& r : list_)
      if (&r == record || r.data.data() == record) return true;
    return false;
  }

 private:
  std::list<FoundResource> list_;
};

// The little-endian fields of a string block or an icon group.
class Writer {
 public:
  void word(WORD value) { bytes(&value, sizeof value); }
  void bytes(const void* data, size_t count) {
    const auto* at = static_cast<const BYTE*>(data);
    out.insert(out.end(), at, at + count);
  }
  // UTF-8 as UTF-16 code units, without a terminator.
  void utf16(const std::string& text) {
    for (const char16_t unit : text::utf8_to_utf16(text)) word(unit);
  }

  std::vector<BYTE> out;
};

// Sixteen counted UTF-16 strings: the block of string ids (block - 1) * 16 to that + 15.
std::vector<BYTE> string_block(const ResourceTable& table, WORD block, LANGID language) {
  Writer w;
  for (UINT id = (block - 1u) * 16; id < block * 16u; ++id) {
    const StringResource* found = nullptr;
    for (const StringResource& s : table.strings)
      if (s.id == id && s.language == language) found = &s;
    Writer text;
    if (found) text.utf16(found->text);
    w.word(static_cast<WORD>(text.out.size() / 2));
    w.bytes(text.out.data(), text.out.size());
  }
  return w.out;
}

// The RT_ICON ids of a module: its icon files' images numbered from 1, in the table's order.
WORD first_icon_id(const ResourceTable& table, const BinaryResource& icon) {
  WORD id = 1;
  for (const BinaryResource& other : table.icons) {
    if (&other == &icon) break;
    id = static_cast<WORD>(id + icon_images(other).size());
  }
  return id;
}

// GRPICONDIR: the .ico directory with an RT_ICON id in place of each image's file offset.
std::vector<BYTE> icon_group(const ResourceTable& table, const BinaryResource& icon) {
  Writer w;
  const std::vector<IconImage> images = icon_images(icon);
  w.word(0);
  w.word(1);
  w.word(static_cast<WORD>(images.size()));
  WORD id = first_icon_id(table, icon);
  for (size_t i = 0; i < images.size(); ++i) {
    w.bytes(icon.data + 6 + 16 * i, 12);
    w.word(id++);
  }
  return w.out;
}

// The entry of `type` and `name` in `table` in `language` (0: the loader's choice), with its bytes.
std::optional<FoundResource> lookup(const ResourceTable& table, HMODULE module, WORD type, const NameOrOrdinal& name,
                                    LANGID language, LANGID ui, DWORD& error) {
  std::vector<LANGID> languages;
  bool type_present = false;
  const auto consider = [&](bool present, bool matches, LANGID l) {
    type_present = type_present || present;
    if (matches && std::find(languages.begin(), languages.end(), l) == languages.end()) languages.push_back(l);
  };
  const WORD block = name.is_ordinal ? name.ordinal : 0;
  switch (type) {
    case rt_string:
      for (const StringResource& s : table.strings) consider(true, block && s.id / 16 + 1 == block, s.language);
      break;
    case rt_dialog:
      for (const DialogResource& d : table.dialogs) consider(true, d.name == name, d.language);
      break;
    case rt_bitmap:
      for (const BinaryResource& b : table.bitmaps) consider(true, b.name == name, b.language);
      break;
    case rt_group_icon:
      for (const BinaryResource& i : table.icons) consider(true, i.name == name, i.language);
      break;
    case rt_icon:
      for (const BinaryResource& i : table.icons) {
        const WORD first = first_icon_id(table, i);
        consider(true, block >= first && size_t{block} < first + icon_images(i).size(), i.language);
      }
      break;
    default: break;
  }
  error = !type_present ? ERROR_RESOURCE_TYPE_NOT_FOUND : languages.empty() ? ERROR_RESOURCE_NAME_NOT_FOUND : 0;
  if (error) return std::nullopt;
  if (language && std::find(languages.begin(), languages.end(), language) == languages.end()) {
    error = ERROR_RESOURCE_LANG_NOT_FOUND;
    return std::nullopt;
  }
  FoundResource found{module, type, name, language ? language : choose_language(languages, ui), {}};
  const auto same = [&](const auto& entry) { return entry.name == name && entry.language == found.language; };
  if (type == rt_string) found.data = string_block(table, block, found.language);
  for (const DialogResource& d : table.dialogs)
    if (type == rt_dialog && same(d)) found.data = write_dialog_template(d.dialog, kResourceForm);
  for (const BinaryResource& b : table.bitmaps)
    if (type == rt_bitmap && same(b)) found.data.assign(b.data + 14, b.data + b.size_bytes);
  for (const BinaryResource& i : table.icons) {
    if (type == rt_group_icon && same(i)) found.data = icon_group(table, i);
    const WORD first = first_icon_id(table, i);
    const std::vector<IconImage> images = icon_images(i);
    if (type == rt_icon && i.language == found.language && block >= first && size_t{block} < first + images.size())
      found.data.assign(images[block - first].data, images[block - first].data + images[block - first].size_bytes);
  }
  return found;
}

HRSRC find_resource(HMODULE module, LPCSTR name, LPCSTR type, WORD language) {
  Thread* self = current_thread();
  const ResourceTable* table = module_resources(module);
  if (!self || !table) return nullptr;
  if (!IS_INTRESOURCE(type)) {
    // Named resource types are not made by the compiler.
    set_last_error(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const WORD type_id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
  const NameOrOrdinal wanted = NameOrOrdinal::from_resource_name(name);
  if (!module) module = self->process().image().base;
  DWORD error = 0;
  std::optional<FoundResource> found =
      lookup(*table, module, type_id, wanted, language, ui_language_id(self->machine()), error);
  if (!found) {
    set_last_error(error);
    return nullptr;
  }
  FoundResources& store = FoundResources::of(self->machine());
  FoundResource* known = store.find(module, type_id, wanted, found->language);
  return reinterpret_cast<HRSRC>(known ? known : store.add(std::move(*found)));
}

FoundResource* found_resource(HRSRC resource) {
  Thread* self = current_thread();
  if (!self || !resource || !FoundResources::of(self->machine()).contains(resource)) {
    set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FoundResource*>(resource);
}

}  // namespace

HANDLE load_image(HINSTANCE module, LPCSTR name, ImageKind kind, int cx, int cy, UINT flags) {
  Thread* self = current_thread();
  if (!self) return nullptr;
  if (!module) return load_system_image(self->machine(), name, kind, cx, cy, flags);
  const BinaryResource* resource = find_image_resource(module, name, kind);
  if (!resource) return nullptr;
  IconInfo info;
  info.kind = kind;
  info.module = module;
  info.name = resource->name;
  info.language = resource->language;
  info.resource = resource;
  if (kind == ImageKind::bitmap) {
    natural_bitmap_size(*resource, info.width, info.height);
  } else {
    const std::vector<IconImage> images = icon_images(*resource);
    const bool default_size = flags & LR_DEFAULTSIZE;
    const int want_cx = cx > 0 ? cx : default_size ? system_icon_size : 0;
    const int want_cy = cy > 0 ? cy : default_size ? system_icon_size : 0;
    info.image = choose_icon_image(images, want_cx, want_cy);
    info.width = images.empty() ? 0 : images[info.image].width;
    info.height = images.empty() ? 0 : images[info.image].height;
    // The image is scaled to what was asked for.
    if (want_cx > 0) info.width = want_cx;
    if (want_cy > 0) info.height = want_cy;
  }
  if (kind == ImageKind::bitmap && cx > 0) info.width = cx;
  if (kind == ImageKind::bitmap && cy > 0) info.height = cy;
  ImageHandles& handles = ImageHandles::of(self->machine());
  return (flags & LR_SHARED) ? handles.shared(info) : handles.add(info);
}

bool destroy_icon(HICON icon) {
  Thread* self = current_thread();
  const IconInfo* info = self ? icon_info(self->machine(), icon) : nullptr;
  if (!info) {
    set_last_error(ERROR_INVALID_CURSOR_HANDLE);
    return false;
  }
  if (!info->shared) ImageHandles::of(self->machine()).remove(icon);
  return true;
}

const IconInfo* icon_info(Machine& machine, HICON icon) {
  const IconInfo* info = ImageHandles::of(machine).find(icon);
  return info && info->kind != ImageKind::bitmap ? info : nullptr;
}

const IconInfo* icon_info(HICON icon) {
  Thread* self = current_thread();
  return self ? icon_info(self->machine(), icon) : nullptr;
}

const IconInfo* bitmap_info(Machine& machine, HBITMAP bitmap) {
  const IconInfo* info = ImageHandles::of(machine).find(bitmap);
  return info && info->kind == ImageKind::bitmap ? info : nullptr;
}

const IconInfo* bitmap_info(HBITMAP bitmap) {
  Thread* self = current_thread();
  return self ? bitmap_info(self->machine(), bitmap) : nullptr;
}

bool delete_bitmap(HBITMAP bitmap) {
  Thread* self = current_thread();
  const IconInfo* info = self ? bitmap_info(self->machine(), bitmap) : nullptr;
  if (!info) return false;
  if (!info->shared) ImageHandles::of(self->machine()).remove(bitmap);
  return true;
}

}  // namespace ambrix

using namespace ambrix;

extern "C" {

// The A function has no read-only pointer form: a buffer size of 0 (or less) copies nothing and
// returns 0. Longer strings are cut to cchBufferMax - 1 bytes, never inside a character.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!api_enter()) return 0;
  if (!lpBuffer || cchBufferMax <= 0) return 0;
  DWORD error = ERROR_SUCCESS;
  const std::string* text = find_string(hInstance, uID, error);
  if (!text) {
    lpBuffer[0] = '\0';
    if (error != ERROR_SUCCESS) set_last_error(error);
    return 0;
  }
  const size_t count = text::utf8_prefix_length(*text, static_cast<size_t>(cchBufferMax) - 1);
  std::memcpy(lpBuffer, text->data(), count);
  lpBuffer[count] = '\0';
  return static_cast<int>(count);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  if (!api_enter()) return nullptr;
  return static_cast<HICON>(load_image(hInstance, lpIconName, ImageKind::icon, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  if (!api_enter()) return nullptr;
  return static_cast<HCURSOR>(
      load_image(hInstance, lpCursorName, ImageKind::cursor, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (!api_enter()) return nullptr;
  if (fuLoad & LR_LOADFROMFILE) {
    // No image files exist on the simulated disk.
    set_last_error(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  switch (type) {
    case IMAGE_ICON: return load_image(hInst, name, ImageKind::icon, cx, cy, fuLoad);
    case IMAGE_CURSOR: return load_image(hInst, name, ImageKind::cursor, cx, cy, fuLoad);
    case IMAGE_BITMAP: return load_image(hInst, name, ImageKind::bitmap, cx, cy, fuLoad);
    default: set_last_error(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  if (!api_enter()) return nullptr;
  return static_cast<HBITMAP>(load_image(hInstance, lpBitmapName, ImageKind::bitmap, 0, 0, 0));
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
  if (!api_enter()) return FALSE;
  return destroy_icon(hIcon) ? TRUE : FALSE;
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (!api_enter()) return nullptr;
  return find_resource(hModule, lpName, lpType, 0);
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  if (!api_enter()) return nullptr;
  return find_resource(hModule, lpName, lpType, wLanguage);
}

// The data stays where it is for the machine's life: HGLOBAL is its address, as on Windows.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (!api_enter()) return nullptr;
  FoundResource* found = found_resource(hResInfo);
  return found ? static_cast<HGLOBAL>(found->data.data()) : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
  if (!api_enter()) return nullptr;
  return hResData;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!api_enter()) return 0;
  FoundResource* found = found_resource(hResInfo);
  return found ? static_cast<DWORD>(found->data.size()) : 0;
}

// Obsolete: there is nothing to free.
BOOL WINAPI FreeResource(HGLOBAL hResData) {
  if (!api_enter()) return FALSE;
  return FALSE;
}

}  // extern "C"

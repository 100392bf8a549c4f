// user32's resource functions: LoadStringA, LoadIconA, LoadCursorA, LoadImageA, LoadBitmapA and
// DestroyIcon, over the module tables of user32/resources.h.
//
// Loaded icons, cursors and bitmaps are kept per machine under handle values of their own range.
// Shared ones (LoadIcon, LoadCursor, LR_SHARED) are loaded once per module and name and live as
// long as the machine; DestroyIcon leaves them alone and still reports success.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "machine/api.h"
#include "user32/resources.h"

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

// The size of the first image of an .ico file (0 in the directory means 256).
void natural_icon_size(const BinaryResource& icon, int& width, int& height) {
  width = icon.data[6] ? icon.data[6] : 256;
  height = icon.data[7] ? icon.data[7] : 256;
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

// The system's own icons and cursors; they can only be had shared.
HANDLE load_system_image(Machine& machine, LPCSTR name, ImageKind kind, UINT flags) {
  const SystemImage* image = find_system_image(name, kind);
  if (!image || !(flags & LR_SHARED)) {
    set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  IconInfo info;
  info.kind = kind;
  info.name = NameOrOrdinal::of(image->id);
  info.system = true;
  info.system_name = image->name;
  info.width = info.height = system_icon_size;
  return ImageHandles::of(machine).shared(info);
}

}  // namespace

HANDLE load_image(HINSTANCE module, LPCSTR name, ImageKind kind, int cx, int cy, UINT flags) {
  Thread* self = current_thread();
  if (!self) return nullptr;
  if (!module) return load_system_image(self->machine(), name, kind, flags);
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
  } else if (flags & LR_DEFAULTSIZE) {
    info.width = info.height = system_icon_size;
  } else {
    natural_icon_size(*resource, info.width, info.height);
  }
  if (cx > 0) info.width = cx;
  if (cy > 0) info.height = cy;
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
  size_t count = std::min(text->size(), static_cast<size_t>(cchBufferMax) - 1);
  if (count < text->size())
    while (count > 0 && (static_cast<unsigned char>((*text)[count]) & 0xC0) == 0x80) --count;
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

}  // extern "C"

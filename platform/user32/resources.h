// Resources: a program's or DLL's resource section as the simulated loader sees it, and the
// lookups that user32's resource functions and its dialog layer share.
//
// Registering a module's resources takes two steps. The build compiles the module's .rc script
// into a constant table (cmake/resources.cmake):
//
//   ambrix_add_resources(my_program ${CMAKE_CURRENT_SOURCE_DIR}/my_program.rc my_program_resources)
//
// and the code that registers the module's Image points at that table:
//
//   extern const ambrix::ResourceTable my_program_resources;
//   image.resources = &my_program_resources;
//   machine.register_image(std::move(image));
//
// Strings are UTF-8, the simulated ANSI code page. Names follow FindResource: an ordinal
// (MAKEINTRESOURCE, or "#123"), or a string compared without regard to case (the table keeps names
// upper-case).
//
// A lookup picks one language of the resource: the machine's UI language (English 0x0409, Japanese
// 0x0411, Simplified Chinese 0x0804), else the same primary language, else English (US, then any),
// else language-neutral, else the first there is. A string is found through its block of sixteen,
// as on Windows: the language is chosen for the block, and an id the chosen block lacks is an empty
// string, not a fall back to another language.
//
// Icons, cursors and bitmaps that are loaded become handle objects kept by the machine, so that the
// window layer and UI automation can ask which resource a handle came from.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "user32/dialog_template.h"

namespace ambrix {

class Machine;

struct StringResource {
  WORD id = 0;
  LANGID language = 0;
  std::string text;
};

struct DialogResource {
  NameOrOrdinal name;
  LANGID language = 0;
  DialogTemplate dialog;
};

// An icon (.ico file) or bitmap (.bmp file) as it was embedded.
struct BinaryResource {
  NameOrOrdinal name;
  LANGID language = 0;
  const BYTE* data = nullptr;
  size_t size_bytes = 0;
};

struct ResourceTable {
  std::vector<StringResource> strings;
  std::vector<DialogResource> dialogs;
  std::vector<BinaryResource> icons;
  std::vector<BinaryResource> bitmaps;
};

// The LANGID of the machine's UI language.
LANGID ui_language_id(const Machine& machine);

// The language the loader takes out of `available` (not empty) for the UI language `ui`, in the
// order given at the top of this file.
LANGID choose_language(const std::vector<LANGID>& available, LANGID ui);

// The string `id` of `table` for the UI language `ui`, or null: `error` is then
// ERROR_RESOURCE_TYPE_NOT_FOUND (no strings at all), ERROR_RESOURCE_NAME_NOT_FOUND (no block of
// that id in any language), or ERROR_SUCCESS for an id missing from the chosen block.
const std::string* find_string(const ResourceTable& table, UINT id, LANGID ui, DWORD& error);

// The resource table of a module of the calling thread's machine (null: the process's
// executable). Null with ERROR_RESOURCE_DATA_NOT_FOUND when the module has no resources.
const ResourceTable* module_resources(HMODULE module);

// The string `id` of `module` in the machine's language, or null: `error` is then
// ERROR_RESOURCE_DATA_NOT_FOUND (no resources) or one of find_string's above.
const std::string* find_string(HMODULE module, UINT id, DWORD& error);

// The dialog template `name_or_id` of `module` in the machine's language; null with the error
// FindResource would set (also set as the thread's last error).
const DialogTemplate* find_dialog(HINSTANCE module, LPCSTR name_or_id);

enum class ImageKind { icon, cursor, bitmap };

// One image of an .ico file's directory (0 in the directory's width or height means 256).
struct IconImage {
  int width = 0;
  int height = 0;
  WORD bit_count = 0;
  const BYTE* data = nullptr;  // the image's bytes inside the file
  size_t size_bytes = 0;
};

// The images of an embedded .ico file, in the file's order (the compiler checked its directory).
std::vector<IconImage> icon_images(const BinaryResource& icon);

// The embedded icon or bitmap `name` of `module` in the machine's language; null with the error
// FindResource would set (the compiler makes no cursor resources: ERROR_RESOURCE_TYPE_NOT_FOUND).
const BinaryResource* find_image_resource(HMODULE module, LPCSTR name, ImageKind kind);

// What an HICON, HCURSOR or HBITMAP handle is.
struct IconInfo {
  ImageKind kind = ImageKind::icon;
  HMODULE module = nullptr;  // null for a system image
  NameOrOrdinal name;        // the resource's id or name (IDI_*/IDC_* ordinals for system images)
  LANGID language = 0;
  bool system = false;
  const char* system_name = nullptr;  // "information", "warning", "arrow", ... for system images
  bool shared = false;                // LoadIcon, LoadCursor, LoadImage with LR_SHARED
  int width = 0;
  int height = 0;
  const BinaryResource* resource = nullptr;  // the embedded bytes; null for system images
  int image = -1;                            // the icon's image chosen from the .ico file, if any
};

// What an icon or cursor handle came from; null for anything else, or after DestroyIcon.
const IconInfo* icon_info(HICON icon);
const IconInfo* icon_info(Machine& machine, HICON icon);
const IconInfo* bitmap_info(HBITMAP bitmap);
const IconInfo* bitmap_info(Machine& machine, HBITMAP bitmap);

// For the GDI side's DeleteObject: frees a loaded bitmap; false when `bitmap` is not one.
bool delete_bitmap(HBITMAP bitmap);

// The loader behind LoadIcon, LoadCursor, LoadImage and LoadBitmap. `module` null means the system
// images (IDI_*, IDC_*). `cx`/`cy` 0 take the resource's own size (an icon's first image), or the
// system size SM_CXICON with LR_DEFAULTSIZE; an icon takes the image of its file nearest to that
// size. Returns null and sets the thread's last error on failure.
HANDLE load_image(HINSTANCE module, LPCSTR name, ImageKind kind, int cx, int cy, UINT flags);

// Removes a non-shared icon or cursor. Shared ones stay valid and the call still succeeds, as on
// Windows. False with ERROR_INVALID_CURSOR_HANDLE when `icon` is not an icon or cursor.
bool destroy_icon(HICON icon);

}  // namespace ambrix

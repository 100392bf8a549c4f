// comctl32: the common controls library of the machine.
//
// The library is linked into the host like the rest of the platform; what makes it a DLL of the
// machine is its Image (comctl32_image.h), registered under C:\WINDOWS\system32\comctl32.dll so
// that programs can load it and bind its exports by name or by ordinal (CreateMappedBitmap is
// ordinal 8). A machine without it registered is a machine where comctl32.dll is missing.
//
// Its window classes (the tab control) are system classes, registered in a machine's window
// manager by InitCommonControls(Ex), by the DLL's attach, and by the functions that need them.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "machine/image.h"
#include "machine/machine.h"
#include "user32/resources.h"

namespace ambrix::comctl {

inline constexpr const char* kImagePath = "C:\\WINDOWS\\system32\\comctl32.dll";

// Registers the image with `machine` unless it has it already; returns the machine's image.
const Image& register_image(Machine& machine);

// Registers the library's window classes in the calling thread's window manager. Idempotent.
void register_classes();
// Their pictures, for the window manager's screens (control_paint.cpp).
void register_painters();

// What CreateMappedBitmap made a bitmap from, for the driver and the GDI side.
struct MappedBitmapInfo {
  HMODULE module = nullptr;
  WORD bitmap_id = 0;
  UINT flags = 0;                   // CMB_MASKED
  bool default_map = false;         // no colour map was given: the standard button colours apply
  std::vector<COLORMAP> color_map;  // the map as given, in order
};

// The record of a bitmap made by CreateMappedBitmap; null for any other handle or once the bitmap
// has been deleted.
const MappedBitmapInfo* mapped_bitmap_info(Machine& machine, HBITMAP bitmap);

}  // namespace ambrix::comctl

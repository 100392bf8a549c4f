// Image: a program or DLL registered with the machine under its full path. Its code is C++ linked
// into the host; the image says how to enter it, what it exports and which DLLs it needs at load
// time. A DLL that is not registered is simply missing from the machine. A file-backed image is
// there only while a file lies at its path on drive C:, so that copying and deleting that file
// installs and removes the program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ambrix {

using WinMainFn = std::function<int(HINSTANCE instance, LPSTR command_line, int show)>;
using DllMainFn = std::function<BOOL(HINSTANCE instance, DWORD reason, LPVOID reserved)>;

struct ImageExport {
  std::string name;   // empty for an export by ordinal only
  WORD ordinal = 0;   // 0 when exported by name only
  FARPROC address = nullptr;
};

struct ImageImport {
  std::string dll;                    // file name, e.g. "KERNEL32.dll"
  std::vector<std::string> names;     // functions that must exist by name
  std::vector<WORD> ordinals;         // functions that must exist by ordinal
};

struct Image {
  std::string path;  // full path, e.g. "C:\\WINDOWS\\system32\\cfgmgr32.dll"
  bool is_dll = false;
  WinMainFn win_main;  // programs
  DllMainFn dll_main;  // DLLs; optional
  std::vector<ImageExport> exports;
  std::vector<ImageImport> imports;
  // Resources for the window layer's loader; opaque to the core.
  const void* resources = nullptr;
  // The image is on the machine only while a file is at its path: a setup copies it there and a
  // removal deletes it; a process that has it loaded keeps running. Other images are always there.
  bool file_backed = false;

  // Assigned by the machine at registration.
  HMODULE base = nullptr;

  std::string file_name() const;  // the part after the last backslash
  std::string directory() const;  // the part before it, without the backslash
  const ImageExport* find_export(const char* name) const;
  const ImageExport* find_export(WORD ordinal) const;
};

// What a file-backed image's file holds: a short stub that names the image. The code itself is
// the image's; the file only stands for it on the drive.
std::string image_file_bytes(const Image& image);

}  // namespace ambrix

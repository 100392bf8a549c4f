#include "machine/image.h"

#include <strings.h>

namespace ambrix {

std::string Image::file_name() const {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Image::directory() const {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const ImageExport* Image::find_export(const char* name) const {
  for (const auto& entry : exports)
    if (!entry.name.empty() && entry.name == name) return &entry;
  return nullptr;
}

const ImageExport* Image::find_export(WORD ordinal) const {
  for (const auto& entry : exports)
    if (entry.ordinal != 0 && entry.ordinal == ordinal) return &entry;
  return nullptr;
}

std::string image_file_bytes(const Image& image) {
  return "MZ " + image.file_name() + (image.is_dll ? ": dynamic-link library" : ": program") +
         " of the simulated machine\r\n";
}

}  // namespace ambrix

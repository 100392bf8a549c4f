// A .bmp file as far as the resource loader reads it (the file header and the information header),
// for tests that give a program a bitmap resource.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ambrix::testing {

inline std::vector<BYTE> bitmap_file(int width, int height, BYTE bits_per_pixel) {
  std::vector<BYTE> data(54, 0);
  data[0] = 'B';
  data[1] = 'M';
  const auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&data[at], &value, sizeof value); };
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  data[26] = 1;  // planes
  data[28] = bits_per_pixel;
  return data;
}

}  // namespace ambrix::testing

// PNG files of 32-bit pixels (0x00RRGGBB): screenshots, printed pages, golden images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

struct pngimage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row-major, width * height, 0x00RRGGBB
};

// Writes rows of `stride` pixels; false on any failure (the file is then removed).
bool pngwrite(const std::string& path, int width, int height, const uint32_t* pixels, int stride);
// Reads any PNG as 0x00RRGGBB pixels (alpha dropped); false on a missing or bad file.
bool pngread(const std::string& path, pngimage& out);

}  // namespace vendrika

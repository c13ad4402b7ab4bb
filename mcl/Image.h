#pragma once
// The pixels behind an Mcl image handle.
#include <cstdint>
#include <vector>

namespace mcl {

// 32-bit pixels, little-endian BGRA in memory (0xAARRGGBB as a number), rows
// top-down without padding. A 24-bit image keeps every alpha at 255.
struct Image {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::vector<std::uint32_t> pixels;

  void resize(int w, int h, int bits) {
    width = w, height = h, bitsPerPixel = bits;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
  }
  std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
  bool empty() const { return width <= 0 || height <= 0; }
};

// Bicubic resampling of src into dst at dst's size (both 32-bit).
bool resampleImage(const Image& src, Image& dst);

}  // namespace mcl

#pragma once
// Bitmaps: DefineBits with JPEGTables, DefineBitsJPEG2/3/4 (JPEG, PNG; JPEG
// with a zlib alpha plane) and DefineBitsLossless 1/2 (palette, 15- and
// 24/32-bit), decoded into premultiplied 32-bit pixels.
#include <cstdint>
#include <span>
#include <vector>

namespace rwtplayer {

// Bitmaps larger than this (per side, and in pixels) are refused.
inline constexpr int kMaxBitmapSide = 16384;
inline constexpr std::size_t kMaxBitmapPixels = 64u * 1024 * 1024;

struct DecodedBitmap {
  std::uint16_t id = 0;
  int width = 0, height = 0;
  // Premultiplied alpha, 0xAARRGGBB in native byte order (cairo's ARGB32).
  std::vector<std::uint32_t> pixels;
};

// The tag code picks the layout: 6 DefineBits (with jpegTables), 21 JPEG2,
// 35 JPEG3, 90 JPEG4, 20 Lossless, 36 Lossless2. Throws SwfError on damage.
DecodedBitmap decodeBitmapTag(std::uint16_t code, std::span<const std::uint8_t> body,
                              std::span<const std::uint8_t> jpegTables);

}  // namespace rwtplayer

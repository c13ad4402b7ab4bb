#pragma once
// The platform bitmap: 24- or 32-bit pixels in blue-green-red(-alpha) order,
// rows top-down, each row padded to 4 bytes. The layout is shared by the
// player module (which draws into it) and the host (which composes it);
// this header is self-contained so the module needs nothing else of the host.
#include <cstdint>
#include <vector>

namespace rwt {

struct PlatformBitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;  // 24 or 32
  std::vector<std::uint8_t> pixels;

  PlatformBitmap() = default;
  PlatformBitmap(int w, int h, int bits) { resize(w, h, bits); }

  static int strideFor(int w, int bits) { return ((w * bits / 8) + 3) & ~3; }
  int stride() const { return strideFor(width, bitsPerPixel); }
  int bytesPerPixel() const { return bitsPerPixel / 8; }

  // Sets the size and clears every byte to 0 (black; alpha 0 for 32 bits).
  void resize(int w, int h, int bits) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    bitsPerPixel = bits == 32 ? 32 : 24;
    pixels.assign(static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height), 0);
  }

  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride()); }
  const std::uint8_t* row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride());
  }
};

}  // namespace rwt

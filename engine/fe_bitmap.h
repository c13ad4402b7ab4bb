#pragma once
#include <cstdint>

#include "platform/PlatformBitmap.h"

namespace rwt {

// The 32-bit working bitmap of the alpha merge: rows top-down, direct access
// to its pixel memory.
class TfeBitmap {
 public:
  // Absolute values are taken; a zero dimension or an unchanged size does
  // nothing. Throws std::runtime_error "Can't allocate the DIB handle" when
  // the pixels cannot be allocated (nothing is then left allocated).
  void SetSize(int width, int height);
  // Sets every pixel of the rectangle, clipped to the bitmap, to value.
  void FillRect(int left, int top, int right, int bottom, uint32_t value);
  // ORs the picture (24 or 32 bits) into the bitmap at (x, y), clipped.
  void CombineOr(const PlatformBitmap& picture, int x, int y);

  int Width() const { return bitmap_.width; }
  int Height() const { return bitmap_.height; }
  uint8_t* Pixels() { return bitmap_.pixels.data(); }
  const PlatformBitmap& Bitmap() const { return bitmap_; }

 private:
  PlatformBitmap bitmap_{0, 0, 32};
};

}  // namespace rwt

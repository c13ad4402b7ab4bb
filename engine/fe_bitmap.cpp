/*
 * Resizes, fills and OR-merges the 32-bit working bitmap, clipping each operation to its bounds
 * and writing rows directly.
 */
#include "engine/fe_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace rwt {

void TfeBitmap::SetSize(int width, int height) {
  width = std::abs(width);
  height = std::abs(height);
  if (width == 0 || height == 0 || (width == bitmap_.width && height == bitmap_.height)) return;
  try {
    // The new bitmap is built aside first, so a failed allocation never leaves a half-sized one;
    // the catch then empties it to 0 x 0.
    PlatformBitmap fresh(width, height, 32);
    bitmap_ = std::move(fresh);
  } catch (const std::bad_alloc&) {
    bitmap_ = PlatformBitmap(0, 0, 32);
    throw std::runtime_error("Can't allocate the DIB handle");
  }
}

void TfeBitmap::FillRect(int left, int top, int right, int bottom, uint32_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, bitmap_.width);
  bottom = std::min(bottom, bitmap_.height);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bitmap_.row(y));
    // Using max(left, right) keeps the range empty when the clipped rectangle is inverted, so left
    // 50 with right 20 fills nothing.
    std::fill(row + left, row + std::max(left, right), value);
  }
}

void TfeBitmap::CombineOr(const PlatformBitmap& picture, int x, int y) {
  const int bytes = picture.bytesPerPixel();
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(bitmap_.width, x + picture.width);
  const int bottom = std::min(bitmap_.height, y + picture.height);
  for (int row = top; row < bottom; ++row) {
    // The read is offset by (x, y): with x = -5, reading starts at the picture's sixth pixel. A
    // 24-bit picture leaves the target's alpha byte as it was.
    const uint8_t* in = picture.row(row - y) + (left - x) * bytes;
    uint8_t* out = bitmap_.row(row) + left * 4;
    for (int col = left; col < right; ++col, in += bytes, out += 4) {
      out[0] |= in[0];
      out[1] |= in[1];
      out[2] |= in[2];
      if (bytes == 4) out[3] |= in[3];
    }
  }
}

}  // namespace rwt

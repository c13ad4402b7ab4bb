/*
 * Builds a 32-bit picture with alpha from two renderings of one picture, one over black and one
 * over white. The black rendering is first copied into a cleared working bitmap, so its pixels can
 * be read with a fixed 4-byte stride. The white rendering is then copied into the result as fully
 * opaque pixels. Finally, where both pictures overlap, alpha is derived from channel 2, and the
 * black colour is divided back by that coverage.
 */
#include "engine/qvxReelwrightAlpha.h"

#include <algorithm>

#include "engine/fe_bitmap.h"

namespace rwt {

PlatformBitmap AlphaFromPair(const PlatformBitmap& black, const PlatformBitmap& white) {
  TfeBitmap work;
  work.SetSize(black.width, black.height);
  work.FillRect(0, 0, work.Width(), work.Height(), 0);
  work.CombineOr(black, 0, 0);

  PlatformBitmap merged(white.width, white.height, 32);
  const int whiteBytes = white.bytesPerPixel();
  const int width = std::min(work.Width(), white.width);
  const int height = std::min(work.Height(), white.height);
  // Rows and columns are copied across the whole white picture. Pixels outside the black picture's
  // area keep the white colour and alpha 255.
  for (int y = 0; y < white.height; ++y) {
    const uint8_t* p = white.row(y);
    uint8_t* out = merged.row(y);
    for (int x = 0; x < white.width; ++x, p += whiteBytes, out += 4) {
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
    }
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* k = work.Bitmap().row(y);
    uint8_t* p = merged.row(y);
    for (int x = 0; x < width; ++x, k += 4, p += 4) {
      // A pixel darker over white than over black (rendering noise) is
      // opaque, not nearly transparent as 8-bit wrapping would make it.
      int alpha = std::clamp(255 - (int(p[2]) - int(k[2])), 0, 255);
      p[3] = static_cast<uint8_t>(alpha);
      if (alpha > 0) {
        // Undoes premultiplication by dividing the black colour by the coverage. Example: K=100
        // over black and P=200 over white give alpha 155, and colour 100*255/155 = 164. A result
        // of alpha 0 keeps the white colour.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, int(k[c]) * 255 / alpha));
      }
    }
  }
  return merged;
}

}  // namespace rwt

/*
 * Checks AlphaFromPair, which merges a rendering over black and one over white into a 32-bit
 * picture with coverage in the fourth byte, and checks TfeBitmap sizing and filling. The table's
 * expected values follow alpha = 255 minus the largest per-channel (white − black), with a
 * negative difference counting as 0, and colour = black × 255 / alpha, truncated and capped at
 * 255. Whole bitmaps are filled and only the last pixel is read, so a row or pixel offset error
 * would show.
 */
#include <gtest/gtest.h>

#include "engine/fe_bitmap.h"
#include "engine/qvxReelwrightAlpha.h"

namespace rwt {
namespace {

// Writes blue, green, red at the pixel's offset. The fourth byte of a 32-bit pixel keeps whatever
// the constructor gave it.
void setPixel(PlatformBitmap& b, int x, int y, uint8_t blue, uint8_t green, uint8_t red) {
  uint8_t* p = b.row(y) + x * b.bytesPerPixel();
  p[0] = blue, p[1] = green, p[2] = red;
}

TEST(ComposeAlpha, PairGivesCoverageAndTrueColour) {
  struct Case {
    const char* name;
    uint8_t black[3], white[3];  // blue, green, red over black and over white
    uint8_t alpha, colour[3];
  };
  // Traced example, quarter-covered grey: 207 − 16 = 191, so alpha is 255 − 191 = 64, and colour
  // is 16 × 255 / 64 = 63.75, kept as 63. In the capped case the largest difference is 155, so
  // alpha is 100 and blue 200 × 255 / 100 = 510 is capped to 255.
  const Case cases[] = {
      {"opaque keeps its colour", {10, 200, 30}, {10, 200, 30}, 255, {10, 200, 30}},
      {"background is transparent", {0, 0, 0}, {255, 255, 255}, 0, {255, 255, 255}},
      {"half-covered red", {0, 0, 128}, {127, 127, 255}, 128, {0, 0, 255}},
      {"quarter-covered grey", {16, 16, 16}, {207, 207, 207}, 64, {63, 63, 63}},
      {"darker over white is opaque", {0, 0, 20}, {0, 0, 10}, 255, {0, 0, 20}},
      {"colour beyond coverage is capped", {200, 0, 100}, {255, 155, 255}, 100, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformBitmap black(3, 2, 32), white(3, 2, 32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        setPixel(black, x, y, c.black[0], c.black[1], c.black[2]);
        setPixel(white, x, y, c.white[0], c.white[1], c.white[2]);
      }
    PlatformBitmap merged = AlphaFromPair(black, white);
    ASSERT_EQ(merged.bitsPerPixel, 32);
    ASSERT_EQ(merged.width, 3);
    // Pixel (2, 1), the last one, read as blue, green, red, alpha.
    const uint8_t* p = merged.row(1) + 2 * 4;
    EXPECT_EQ(p[3], c.alpha);
    EXPECT_EQ(p[0], c.colour[0]);
    EXPECT_EQ(p[1], c.colour[1]);
    EXPECT_EQ(p[2], c.colour[2]);
  }
}

// The black rendering is 24-bit and the white one 32-bit, so the merge must handle mixed depths.
// Its output is read at four bytes a pixel.
TEST(ComposeAlpha, A24BitBlackRenderingIsMergedPixelByPixel) {
  // Odd width: 24-bit rows are padded, so a wrong stride would shift pixels.
  PlatformBitmap black(5, 3, 24), white(5, 3, 32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Checkerboard: shape pixels are identical in both renderings and so fully opaque. The rest
      // go black to white and so fully clear.
      bool shape = (x + y) % 2 == 0;
      setPixel(black, x, y, 0, shape ? 90 : 0, shape ? 50 : 0);
      setPixel(white, x, y, shape ? 0 : 255, shape ? 90 : 255, shape ? 50 : 255);
    }
  PlatformBitmap merged = AlphaFromPair(black, white);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(merged.row(y)[x * 4 + 3], (x + y) % 2 == 0 ? 255 : 0) << x << "," << y;
}

TEST(ComposeAlpha, WorkingBitmapSizeAndFill) {
  TfeBitmap work;
  // A negative width is taken as its magnitude.
  work.SetSize(-4, 3);
  EXPECT_EQ(work.Width(), 4);
  EXPECT_EQ(work.Height(), 3);
  work.SetSize(0, 9);  // a zero dimension changes nothing
  EXPECT_EQ(work.Height(), 3);
  // The expected pixels show the rectangle clipped to the bitmap: only columns 0 and 1 from row 1
  // down are filled, and row 0 and column 2 stay zero.
  work.FillRect(-2, 1, 2, 10, 0x11223344);
  const uint32_t* row1 = reinterpret_cast<const uint32_t*>(work.Bitmap().row(1));
  const uint32_t* row0 = reinterpret_cast<const uint32_t*>(work.Bitmap().row(0));
  EXPECT_EQ(row1[0], 0x11223344u);
  EXPECT_EQ(row1[1], 0x11223344u);
  EXPECT_EQ(row1[2], 0u);
  EXPECT_EQ(row0[0], 0u);
}

}  // namespace
}  // namespace rwt

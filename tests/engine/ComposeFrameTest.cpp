/*
 * Tests the frame-compositing helpers: overlay placement codes, cropping, watermark overlays,
 * rendered text, aspect fitting and GIF flattening. PrepareOverlays runs first: it turns the
 * watermark settings and the source size into overlay images and positions held in TFrameOverlays.
 * DrawOverlays then paints those into each picture, at 24 or 32 bits, without changing size or
 * depth.
 */
#include <gtest/gtest.h>

#include "engine/FrameCompositing.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

// Start of pixel (x, y), using the bitmap's stride and pixel size.
const uint8_t* pixelAt(const PlatformBitmap& b, int x, int y) { return b.row(y) + x * b.bytesPerPixel(); }

// Fills every pixel with one colour. 32-bit pixels get alpha 255 so they count as opaque.
PlatformBitmap filled(int w, int h, int bits, uint8_t blue, uint8_t green, uint8_t red) {
  PlatformBitmap b(w, h, bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.row(y) + x * b.bytesPerPixel();
      p[0] = blue, p[1] = green, p[2] = red;
      if (bits == 32) p[3] = 255;
    }
  return b;
}

// Traced numbers: centre x = (101 − 20) / 2 = 40.5 → 40 and y = (51 − 10) / 2 = 20; right = 101 −
// 20 = 81; bottom = 51 − 10 = 41. Code 7 takes the custom place, and code 9 falls back to the
// centre like code 0.
TEST(ComposeFrame, PlaceOverlayByPositionCode) {
  struct Case {
    uint8_t code;
    int x, y;
  };
  // Area 101 x 51, overlay 20 x 10, custom place (7, 8): halves truncate.
  const Case cases[] = {{0, 40, 20}, {1, 0, 0},  {2, 40, 0},  {3, 81, 0},  {4, 0, 41},
                        {5, 40, 41}, {6, 81, 41}, {7, 7, 8},  {9, 40, 20}};
  for (const Case& c : cases) {
    auto [x, y] = PlaceOverlay(c.code, 0, 101, 51, 20, 10, 7, 8);
    EXPECT_EQ(x, c.x) << int(c.code);
    EXPECT_EQ(y, c.y) << int(c.code);
  }
}

// Cropping happens only when IsFrameCropped is set. A 5-pixel 24-bit row is 15 bytes, padded to a
// stride of 16.
TEST(ComposeFrame, CropCutsTheRectangleOut) {
  PlatformBitmap picture(10, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      uint8_t* p = picture.row(y) + x * 3;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
    }
  TqvxVideoSettings video;
  video.IsFrameCropped = false;
  video.CropLeft = 2, video.CropTop = 3, video.CropWidth = 5, video.CropHeight = 2;
  CropPicture(picture, video);
  EXPECT_EQ(picture.width, 10) << "no crop without IsFrameCropped";
  video.IsFrameCropped = true;
  CropPicture(picture, video);
  ASSERT_EQ(picture.width, 5);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(picture.stride(), 16);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(pixelAt(picture, x, y)[0], x + 2);
      EXPECT_EQ(pixelAt(picture, x, y)[1], y + 3);
    }
  // A rectangle reaching past the picture: the outside is black.
  video.CropLeft = 3, video.CropTop = 0, video.CropWidth = 4, video.CropHeight = 2;
  // After the first crop, blue holds 2..6. Cropping from column 3 with width 4 keeps blue 5 and 6,
  // and columns 5 and 6 fall outside, so they are black (red 0 instead of 7).
  CropPicture(picture, video);
  EXPECT_EQ(pixelAt(picture, 0, 0)[0], 5);
  EXPECT_EQ(pixelAt(picture, 1, 1)[0], 6);
  EXPECT_EQ(pixelAt(picture, 2, 0)[2], 0);
}

// A 6 x 4 red logo placed bottom right on a 60 x 40 source lands at (60 − 6, 40 − 4) = (54, 36).
// The text placed top left lands at (0, 0).
TEST(ComposeFrame, WatermarkPictureAndTextAreDrawnWhereTheyBelong) {
  test::TempDir dir;
  std::string logo = dir.file("logo.png");
  {
    TMclImage red(MclImgCreate(6, 4, 24));
    MclImgClear(red.Get(), MclRGB(255, 0, 0));
    ASSERT_EQ(MclSimpleWriteImage(red.Get(), logo, 2147483647, 2147483647.0), MclOk);
  }
  TqvxFlashFileInfo source;
  source.Width = 60, source.Height = 40;
  TqvxVideoSettings video;
  video.IsWaterMarkIncluded = true;
  video.WaterMarkImageFileName = logo;
  video.WaterMarkImagePosition = 6;  // bottom right
  video.WaterMarkText = "Hi";
  video.WaterMarkTextPosition = 1;  // top left
  video.WaterMarkTextFontName = "DejaVu Sans";
  video.WaterMarkTextFontSize = 14;
  video.WaterMarkTextFontColorB = 255;  // blue text
  TFrameOverlays overlays;
  PrepareOverlays(overlays, video, source);
  ASSERT_TRUE(overlays.HasOverlay);
  EXPECT_EQ(overlays.WatermarkImageX, 54);
  EXPECT_EQ(overlays.WatermarkImageY, 36);
  EXPECT_EQ(overlays.WatermarkTextX, 0);
  EXPECT_EQ(overlays.WatermarkTextY, 0);

  // The same prepared overlays are drawn on a fresh 24-bit picture and a fresh 32-bit one.
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    PlatformBitmap picture = filled(60, 40, bits, 0, 200, 0);
    DrawOverlays(picture, overlays);
    ASSERT_EQ(picture.width, 60);
    ASSERT_EQ(picture.bitsPerPixel, bits);
    // (57, 38) lies inside the logo's columns 54-59 and rows 36-39. (53, 38) is the column just
    // left of it.
    EXPECT_EQ(pixelAt(picture, 57, 38)[2], 255) << "logo red";
    EXPECT_EQ(pixelAt(picture, 57, 38)[1], 0);
    EXPECT_EQ(pixelAt(picture, 53, 38)[1], 200) << "left of the logo untouched";
    EXPECT_EQ(pixelAt(picture, 30, 20)[1], 200) << "middle untouched";
    int blue = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        const uint8_t* p = pixelAt(picture, x, y);
        // Strongly blue, low-green pixels count as glyph pixels, since the background is pure
        // green at 200.
        if (p[0] > 200 && p[1] < 60) ++blue;
      }
    EXPECT_GT(blue, 10) << "text drawn in blue near the top left";
  }
}

// An unreadable picture leaves the image handle 0 but still yields a text overlay. Turning
// IsWaterMarkIncluded off gives no overlay even with the text and file still set.
TEST(ComposeFrame, AnUnreadableWatermarkPictureStillDrawsTheText) {
  TqvxFlashFileInfo source;
  source.Width = 100, source.Height = 50;
  TqvxVideoSettings video;
  video.IsWaterMarkIncluded = true;
  video.WaterMarkImageFileName = "/nonexistent/logo.png";
  video.WaterMarkText = "Text";
  video.WaterMarkTextPosition = 0;
  video.WaterMarkTextFontSize = 12;
  TFrameOverlays overlays;
  PrepareOverlays(overlays, video, source);
  EXPECT_TRUE(overlays.HasOverlay);
  EXPECT_EQ(overlays.WatermarkImage.Get(), 0u);
  EXPECT_NE(overlays.WatermarkTextImage.Get(), 0u);

  TFrameOverlays none;
  video.IsWaterMarkIncluded = false;
  PrepareOverlays(none, video, source);
  EXPECT_FALSE(none.HasOverlay);
}

TEST(ComposeFrame, RenderedTextIsOpaqueOnTheGlyphsAndClearAround) {
  TMclImage text(RenderTextImage("W", "DejaVu Sans", 20, 0, MclRGB(255, 0, 0)));
  ASSERT_NE(text.Get(), 0u);
  MclBitmap bitmap;
  // The text image converts to a 32-bit bitmap. Glyph pixels are expected fully opaque in the
  // requested red, and the space around them fully clear.
  ASSERT_EQ(MclImgToDIB(text.Get(), bitmap), MclOk);
  ASSERT_EQ(bitmap.bitsPerPixel, 32);
  int opaqueRed = 0, clear = 0;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) {
      const uint8_t* p = bitmap.pixels.data() + y * bitmap.stride() + x * 4;
      if (p[3] == 255 && p[2] == 255 && p[1] == 0) ++opaqueRed;
      if (p[3] == 0) ++clear;
    }
  EXPECT_GT(opaqueRed, 5);
  EXPECT_GT(clear, 5);
}

// Codes 5 and 6 give the source's 2:1 ratio: 400 / 2 = 200. Codes 1, 4 and the unknown −1 leave
// 400 x 300, and code 0 gives 300 x 300.
TEST(ComposeFrame, FitAspectResamplesToTheRatio) {
  struct Case {
    int code;
    int width, height;
  };
  // A 400 x 300 frame of a 200 x 100 source.
  const Case cases[] = {{0, 300, 300}, {1, 400, 300}, {2, 400, 226}, {3, 400, 182},
                        {4, 400, 300}, {5, 400, 200}, {6, 400, 200}, {-1, 400, 300}};
  for (const Case& c : cases) {
    TMclImage image(MclImgCreate(400, 300, 24));
    FitAspect(image.Get(), c.code, 200, 100);
    int32_t w = 0, h = 0, bits = 0;
    MclImgGetInfo(image.Get(), w, h, bits);
    EXPECT_EQ(w, c.width) << c.code;
    EXPECT_EQ(h, c.height) << c.code;
  }
}

// Alpha is composed onto white: the opaque red pixel keeps its colour and the fully transparent
// one becomes white.
TEST(ComposeFrame, FlattenForGifPutsAlphaOntoWhite) {
  PlatformBitmap picture(2, 1, 32);
  uint8_t* p = picture.row(0);
  p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;  // opaque red
  p[4] = 0, p[5] = 0, p[6] = 0, p[7] = 0;      // transparent
  FlattenForGIF(picture);
  EXPECT_EQ(pixelAt(picture, 0, 0)[2], 255);
  EXPECT_EQ(pixelAt(picture, 0, 0)[0], 0);
  EXPECT_EQ(pixelAt(picture, 1, 0)[0], 255);
  EXPECT_EQ(pixelAt(picture, 1, 0)[1], 255);
  EXPECT_EQ(pixelAt(picture, 1, 0)[2], 255);
}

}  // namespace
}  // namespace rwt

// Images, bitmaps, image files and text.
#include <gtest/gtest.h>

#include <filesystem>

#include "mcl/Mcl.h"
#include "support/TempDir.h"
#include "tests/mcl/Probe.h"

namespace {

// Pixel (x, y) of a bitmap as {blue, green, red, alpha (255 for 24 bits)}.
std::array<int, 4> pixel(const MclBitmap& bitmap, int x, int y) {
  // The row start comes from stride(), which includes row padding. In a 3-pixel 24-bit row, 9
  // bytes pad to 12, so pixel (2, 1) starts at byte 12 + 2*3 = 18.
  const int bytes = bitmap.bitsPerPixel / 8;
  const std::uint8_t* p = bitmap.pixels.data() + y * bitmap.stride() + x * bytes;
  return {p[0], p[1], p[2], bytes == 4 ? p[3] : 255};
}

// EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. On failure
// the test goes on with whatever the bitmap holds.
MclBitmap toBitmap(MclHandle image) {
  MclBitmap bitmap;
  EXPECT_EQ(MclImgToDIB(image, bitmap), 0);
  return bitmap;
}

// A 32-bit bitmap whose pixel (x, y) is blue x*5, green y*7, red 100, alpha a(x).
MclBitmap gradient(int width, int height, int bits, int (*alpha)(int x) = nullptr) {
  MclBitmap bitmap;
  bitmap.resize(width, height, bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Pixels are stored blue, green, red and then alpha when 32 bits are used.
      std::uint8_t* p = bitmap.pixels.data() + y * bitmap.stride() + x * (bits / 8);
      // The casts wrap past 255, but the sizes used here stay below that. At width 40, blue
      // reaches 39*5 = 195, and at height 30, green reaches 29*7 = 203.
      p[0] = static_cast<std::uint8_t>(x * 5);
      p[1] = static_cast<std::uint8_t>(y * 7);
      p[2] = 100;
      // At 24 bits there is no alpha byte, so any alpha callback passed in is ignored.
      if (bits == 32) p[3] = static_cast<std::uint8_t>(alpha ? alpha(x) : 255);
    }
  return bitmap;
}

TEST(Images, CreateClearAndInfo) {
  // MclRGB puts red in the low byte and blue in the high byte, so (1, 2, 3) packs to 0x030201.
  EXPECT_EQ(MclRGB(1, 2, 3), 0x030201u);
  MclHandle image = MclImgCreate(3, 2, 24);
  ASSERT_NE(image, 0u);
  std::int32_t w, h, bits;
  ASSERT_EQ(MclImgGetInfo(image, w, h, bits), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(bits, 24);
  ASSERT_EQ(MclImgClear(image, MclRGB(10, 20, 30)), 0);
  MclBitmap bitmap = toBitmap(image);
  EXPECT_EQ(bitmap.stride(), 12);  // 9 bytes padded to 12
  // The colour cleared as MclRGB(10, 20, 30) reads back as blue 30, green 20, red 10, because
  // bitmaps store blue first.
  EXPECT_EQ(pixel(bitmap, 2, 1), (std::array<int, 4>{30, 20, 10, 255}));
  ASSERT_EQ(MclImgRedim(image, 5, 4, 32), 0);
  MclImgGetInfo(image, w, h, bits);
  // Only the product is compared, so this checks that all three values changed together.
  EXPECT_EQ(w * h * bits, 5 * 4 * 32);
  EXPECT_EQ(MclImgRedim(image, -1, 4, 32), MclErrorArgument);
  // An 8-bit depth is refused with a zero handle rather than an error code.
  EXPECT_EQ(MclImgCreate(4, 4, 8), 0u);
  EXPECT_EQ(MclImgCreate(100000, 100000, 32), 0u) << "a huge size is refused, not attempted";
  EXPECT_EQ(MclImgResample(image, 20000, 20000), MclErrorArgument);
  MclImgFree(image);
  EXPECT_EQ(MclImgGetInfo(image, w, h, bits), MclErrorHandle);
}

TEST(Images, BitmapsRoundTripAtBothDepths) {
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    // The alpha ramp x*30 reaches 180 at x = 6 in the 32-bit pass and is ignored in the 24-bit
    // pass.
    MclBitmap source = gradient(7, 5, bits, [](int x) { return x * 30; });
    MclHandle image = MclDIBToImg(source);
    ASSERT_NE(image, 0u);
    MclBitmap back = toBitmap(image);
    EXPECT_EQ(back.bitsPerPixel, bits);
    // Whole byte vectors are compared, so the padding bytes must come back identical as well.
    EXPECT_EQ(back.pixels, source.pixels);
    MclReleaseDIB(back);
    EXPECT_TRUE(back.pixels.empty());
    MclImgFree(image);
  }
  MclBitmap truncated = gradient(7, 5, 24);
  // A 7x5 24-bit bitmap needs 5 rows of 24 bytes (21 padded), which is 120 bytes, so 10 bytes
  // falls far short.
  truncated.pixels.resize(10);
  EXPECT_EQ(MclDIBToImg(truncated), 0u) << "a bitmap shorter than its size says is refused";
  // Copying into an existing image takes the bitmap's size and depth.
  MclHandle reused = MclImgCreate(2, 2, 24);
  MclBitmap source = gradient(7, 5, 32, [](int x) { return 200 - x; });
  // The target starts as 2x2 at 24 bits, and afterwards it must hold the 7x5 32-bit pixels
  // exactly.
  ASSERT_EQ(MclImgFromDIB(reused, source), 0);
  MclBitmap back = toBitmap(reused);
  EXPECT_EQ(back.pixels, source.pixels);
  // Copying into an existing image reports a short bitmap as MclErrorArgument, where MclDIBToImg
  // answers a zero handle.
  EXPECT_EQ(MclImgFromDIB(reused, truncated), MclErrorArgument);
  MclImgFree(reused);
}

TEST(Images, InsertHonoursAlphaAndClips) {
  MclHandle back = MclImgCreate(4, 4, 24);
  MclImgClear(back, MclRGB(255, 255, 255));
  // Red overlay 3x1 with alpha 0, 128, 255.
  MclBitmap overlay;
  overlay.resize(3, 1, 32);
  const int alphas[] = {0, 128, 255};
  for (int x = 0; x < 3; ++x) {
    std::uint8_t* p = overlay.pixels.data() + x * 4;
    // Blue 0, green 0, red 255, with this column's alpha from the table.
    p[0] = 0, p[1] = 0, p[2] = 255, p[3] = static_cast<std::uint8_t>(alphas[x]);
  }
  MclHandle red = MclDIBToImg(overlay);
  // At (1, 2) the three columns land on x = 1..3. The alpha-0 column leaves white, the alpha-128
  // column gives about half red, and the alpha-255 column gives full red.
  ASSERT_EQ(MclImgInsert(back, red, 1, 2), 0);
  ASSERT_EQ(MclImgInsert(back, red, -2, 0), 0);  // only its opaque pixel lands, at (0, 0)
  ASSERT_EQ(MclImgInsert(back, red, 3, 3), 0);   // clipped to one transparent pixel
  MclBitmap result = toBitmap(back);
  // The background is 24-bit, so pixel() reports alpha 255 for every pixel read from it.
  EXPECT_EQ(pixel(result, 1, 2), (std::array<int, 4>{255, 255, 255, 255}));
  auto half = pixel(result, 2, 2);
  // 255 weighted by (255 - 128)/255 gives 127. The ±1 allows either rounding direction.
  EXPECT_NEAR(half[0], 127, 1);
  EXPECT_NEAR(half[1], 127, 1);
  // Red stays 255, because both the white background and the overlay have red at full.
  EXPECT_EQ(half[2], 255);
  EXPECT_EQ(pixel(result, 3, 2), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(result, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(result, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));
  // A zero-sized image is accepted and inserting it changes nothing.
  MclHandle empty = MclImgCreate(0, 0, 32);
  EXPECT_EQ(MclImgInsert(back, empty, 0, 0), 0);
  MclImgFree(empty);
  MclImgFree(red);
  MclImgFree(back);
}

TEST(Images, ResampleKeepsAFlatColourAndRefusesZeroSizes) {
  MclHandle image = MclImgCreate(40, 40, 24);
  MclImgClear(image, MclRGB(200, 100, 50));
  // Only the height changes, from 40 to 30. A flat colour must survive the filter within ±1.
  ASSERT_EQ(MclImgResample(image, 40, 30), 0);
  std::int32_t w, h, bits;
  MclImgGetInfo(image, w, h, bits);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  MclBitmap bitmap = toBitmap(image);
  auto p = pixel(bitmap, 20, 15);
  EXPECT_NEAR(p[0], 50, 1);
  EXPECT_NEAR(p[1], 100, 1);
  EXPECT_NEAR(p[2], 200, 1);
  // A zero width is refused with an argument error rather than producing an empty image.
  EXPECT_EQ(MclImgResample(image, 0, 10), MclErrorArgument);
  MclImgFree(image);
}

TEST(Images, ShowCopiesIntoABitmapAtAnOffset) {
  // With alpha 50 + x, the source's columns carry alpha 50, 51 and 52.
  MclHandle image = MclDIBToImg(gradient(3, 3, 32, [](int x) { return 50 + x; }));
  MclBitmap target;
  target.resize(4, 4, 32);
  // Source (0, 0) lands at (2, 1), and source column 2 falls past the 4-pixel width.
  ASSERT_EQ(MclImgShow(image, target, 2, 1), 0);
  EXPECT_EQ(pixel(target, 2, 1), (std::array<int, 4>{0, 0, 100, 50}));
  // Target (3, 3) takes source (1, 2): blue 1*5 = 5, green 2*7 = 14, red 100 and alpha 51. The
  // alpha is copied as stored, not blended.
  EXPECT_EQ(pixel(target, 3, 3), (std::array<int, 4>{5, 14, 100, 51}));
  // The test expects a pixel outside the placed area to stay all zero.
  EXPECT_EQ(pixel(target, 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
  MclImgFree(image);
}

// Each extension sets the format written and the codec name ffprobe must report for it.
struct ImageFileCase {
  const char* extension;
  const char* codec;  // ffprobe's name
  // Formats checked with 0 must read back exactly. JPEG and GIF are given a margin because they do
  // not keep every colour.
  int tolerance;      // largest colour error after reading back
};

TEST(ImageFiles, WrittenByExtensionAndReadBack) {
  const ImageFileCase cases[] = {
      {".jpg", "mjpeg", 12}, {".bmp", "bmp", 0},   {".gif", "gif", 26},   {".pcx", "pcx", 0},
      {".tif", "tiff", 0},   {".tga", "targa", 0}, {".png", "png", 0},
  };
  rwt::test::TempDir dir;
  MclHandle image = MclDIBToImg(gradient(40, 30, 24));
  for (const ImageFileCase& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string file = dir.file(std::string("picture") + c.extension);
    ASSERT_EQ(MclSimpleWriteImage(image, file, 2147483647, 2147483647.0), 0);
    // ffprobe reads the file independently of the library, and its flat output keys give the codec
    // and size.
    auto facts = rwt::test::probe(file);
    EXPECT_EQ(facts["streams.stream.0.codec_name"], c.codec);
    EXPECT_EQ(facts["streams.stream.0.width"], "40");
    EXPECT_EQ(facts["streams.stream.0.height"], "30");
    // The image starts empty at 24 bits, and the read must give it the file's 40x30 size.
    MclHandle read = MclImgCreate(0, 0, 24);
    ASSERT_EQ(MclSimpleReadFirstImage(read, file), 0);
    MclBitmap bitmap = toBitmap(read);
    ASSERT_EQ(bitmap.width, 40);
    ASSERT_EQ(bitmap.height, 30);
    // Expected values follow the gradient formula. For example, (35, 25) should be blue 175, green
    // 175 and red 100.
    for (auto [x, y] : {std::pair{5, 5}, std::pair{35, 25}, std::pair{20, 10}}) {
      auto p = pixel(bitmap, x, y);
      EXPECT_NEAR(p[0], x * 5, c.tolerance) << x << "," << y;
      EXPECT_NEAR(p[1], y * 7, c.tolerance) << x << "," << y;
      EXPECT_NEAR(p[2], 100, c.tolerance) << x << "," << y;
    }
    MclImgFree(read);
  }
  MclImgFree(image);
}

TEST(ImageFiles, PngKeepsAlphaAndReadsBackAs32Bits) {
  rwt::test::TempDir dir;
  // Columns 0 to 4 are fully transparent and columns 5 to 9 are opaque.
  MclHandle image = MclDIBToImg(gradient(10, 4, 32, [](int x) { return x < 5 ? 0 : 255; }));
  const std::string file = dir.file("alpha.png");
  ASSERT_EQ(MclSimpleWriteImage(image, file, 2147483647, 2147483647.0), 0);
  MclHandle read = MclImgCreate(0, 0, 24);
  ASSERT_EQ(MclSimpleReadFirstImage(read, file), 0);
  std::int32_t w, h, bits;
  MclImgGetInfo(read, w, h, bits);
  // The image was created at 24 bits, so the reported 32 shows that reading takes the depth from
  // the file.
  EXPECT_EQ(bits, 32);
  MclBitmap bitmap = toBitmap(read);
  EXPECT_EQ(pixel(bitmap, 2, 1)[3], 0);
  EXPECT_EQ(pixel(bitmap, 7, 1)[3], 255);
  MclImgFree(read);
  MclImgFree(image);
}

TEST(ImageFiles, JpegQualityChangesTheFile) {
  rwt::test::TempDir dir;
  MclBitmap noise;
  noise.resize(64, 64, 24);
  unsigned seed = 7;
  // A fixed-seed linear congruential sequence makes the noise the same on every run. The bytes
  // come from the state shifted right by 16 bits.
  for (auto& byte : noise.pixels) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  MclHandle image = MclDIBToImg(noise);
  ASSERT_EQ(MclSimpleWriteImage(image, dir.file("low.jpg"), 2147483647, 10.0), 0);
  ASSERT_EQ(MclSimpleWriteImage(image, dir.file("high.jpg"), 2147483647, 95.0), 0);
  // Noise barely compresses, so file size follows quality. The low-quality file must be under half
  // the size of the high-quality one.
  EXPECT_LT(std::filesystem::file_size(dir.file("low.jpg")) * 2, std::filesystem::file_size(dir.file("high.jpg")));
  MclImgFree(image);
}

TEST(ImageFiles, UnreadableAndUnwritableFilesFailCleanly) {
  rwt::test::TempDir dir;
  MclHandle image = MclImgCreate(2, 2, 24);
  // The file opens with the PNG signature, so it is taken as PNG, but the bytes after it are not
  // valid PNG data.
  rwt::test::writeFile(dir.file("junk.png"), std::string("\x89PNG\r\n\x1a\n garbage", 18));
  EXPECT_NE(MclSimpleReadFirstImage(image, dir.file("junk.png")), 0);
  EXPECT_NE(MclSimpleReadFirstImage(image, dir.file("missing.bmp")), 0);
  std::int32_t w, h, bits;
  MclImgGetInfo(image, w, h, bits);
  EXPECT_EQ(w, 2) << "a failed read leaves the image as it was";
  // An unknown extension fails, and the check below confirms no file was left behind.
  EXPECT_NE(MclSimpleWriteImage(image, dir.file("picture.xyz"), 0, 0), 0);
  EXPECT_NE(MclSimpleWriteImage(image, "/nonexistent-folder/p.png", 0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("picture.xyz")));
  MclImgFree(image);
}

TEST(Text, ExtentsFollowTextSizeStyleAndShadow) {
  MclHandle text = MclTextCreate();
  ASSERT_NE(text, 0u);
  ASSERT_EQ(MclTextSetFont(text, "DejaVu Sans", 18, 0, 1), 0);
  std::int32_t shortW, shortH, longW, longH;
  ASSERT_EQ(MclTextGetExtents(text, "Hi", shortW, shortH), 0);
  ASSERT_EQ(MclTextGetExtents(text, "Hi there, world", longW, longH), 0);
  EXPECT_GT(shortW, 0);
  // "Hi there, world" has more than seven times as many characters as "Hi", so a width more than
  // three times larger is a loose lower bound.
  EXPECT_GT(longW, shortW * 3);
  // The line height does not depend on which characters are measured.
  EXPECT_EQ(longH, shortH);
  EXPECT_GE(shortH, 18);  // 18 pt at 96 dpi is 24 pixels of em
  ASSERT_EQ(MclTextSetFont(text, "DejaVu Sans", 18, MclStyleBold, 1), 0);
  std::int32_t boldW, boldH;
  MclTextGetExtents(text, "Hi there, world", boldW, boldH);
  EXPECT_GT(boldW, longW);
  ASSERT_EQ(MclTextShadow(text, 2, 1, 1), 0);
  std::int32_t shadowW, shadowH;
  MclTextGetExtents(text, "Hi there, world", shadowW, shadowH);
  // With these shadow settings, the extents grow by exactly one pixel in each direction.
  EXPECT_EQ(shadowW, boldW + 1);
  EXPECT_EQ(shadowH, boldH + 1);
  std::int32_t emptyW, emptyH;
  MclTextGetExtents(text, "", emptyW, emptyH);
  // An empty string measures zero wide. Its height is not checked.
  EXPECT_EQ(emptyW, 0);
  // An unknown family falls back to an installed one.
  EXPECT_EQ(MclTextSetFont(text, "Arial", 18, 1, 1), 0);
  // A font size of 0 is refused with an argument error.
  EXPECT_EQ(MclTextSetFont(text, "Arial", 0, 1, 1), MclErrorArgument);
  MclTextFree(text);
}

TEST(Text, DrawsInItsColoursInsideItsExtents) {
  MclHandle text = MclTextCreate();
  MclTextSetFont(text, "DejaVu Sans", 20, MclStyleBold, 1);
  MclTextShadow(text, 2, 1, 1);
  MclTextSetColor(text, MclRGB(255, 0, 0), MclRGB(96, 96, 96), 0x808080, -1);
  std::int32_t w, h;
  MclTextGetExtents(text, "HH", w, h);
  // The 10-pixel margin on each side lets any drawing outside the measured extents show up.
  MclHandle image = MclImgCreate(w + 20, h + 20, 32);
  MclImgClear(image, MclRGB(0, 0, 0));
  ASSERT_EQ(MclImgText(image, text, 10, 10, "HH"), 0);
  MclBitmap bitmap = toBitmap(image);
  int red = 0, grey = 0, outside = 0;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) {
      auto p = pixel(bitmap, x, y);
      const bool inside = x >= 10 && x < 10 + w && y >= 10 && y < 10 + h;
      // Black pixels are the untouched background, so they are skipped.
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      if (!inside) ++outside;
      // A red pixel is one with red at 255 and green at 0. A pixel counts as grey only if it
      // exactly matches the shadow colour.
      if (p[2] == 255 && p[1] == 0) ++red;
      if (p[0] == 96 && p[1] == 96 && p[2] == 96) ++grey;
    }
  EXPECT_GT(red, 50) << "solid text pixels";
  EXPECT_GT(grey, 5) << "shadow pixels show beside the text";
  EXPECT_EQ(outside, 0);
  // An opaque background fills the whole extent.
  MclTextSetColor(text, MclRGB(255, 0, 0), MclRGB(96, 96, 96), MclRGB(0, 0, 255), 0);
  MclImgClear(image, MclRGB(0, 0, 0));
  MclImgText(image, text, 10, 10, "HH");
  bitmap = toBitmap(image);
  // MclRGB(0, 0, 255) is blue, so the extent's top-left corner reads blue 255. The pixel
  // diagonally outside it stays black.
  EXPECT_EQ(pixel(bitmap, 10, 10), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(bitmap, 9, 9), (std::array<int, 4>{0, 0, 0, 255}));
  MclImgFree(image);
  MclTextFree(text);
}

}  // namespace

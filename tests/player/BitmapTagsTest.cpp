/*
 * Builds bitmap tag bodies by hand and decodes them with decodeBitmapTag, comparing pixels as
 * 32-bit ARGB words. deflate and lossless assemble lossless bodies around a zlib-compressed pixel
 * block. jpeg encodes a one-colour 8 × 8 image with libjpeg, and channel picks one byte out of a
 * pixel. Valid bodies must give exact or near colours, and damaged ones must throw SwfError.
 */
#include "swf/BitmapTags.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include <jpeglib.h>

#include "swf/SwfReader.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;

namespace {

swfbuilder::Bytes deflate(const swfbuilder::Bytes& data) {
  // compressBound gives the worst-case size; compress writes the real size back, and the buffer is
  // then trimmed to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  swfbuilder::Bytes out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

swfbuilder::Bytes lossless(std::uint16_t id, std::uint8_t format, std::uint16_t w, std::uint16_t h,
                           const swfbuilder::Bytes& raw, int paletteSize = -1) {
  swfbuilder::BitWriter out;
  out.u16(id);
  out.u8(format);
  out.u16(w);
  out.u16(h);
  // Only palette formats carry the extra palette-size byte, so a negative paletteSize leaves it
  // out.
  if (paletteSize >= 0) out.u8(static_cast<std::uint8_t>(paletteSize));
  out.bytes(deflate(raw));
  return out.data();
}

// An 8x8 JPEG of one colour, through libjpeg.
swfbuilder::Bytes jpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Quality 95 keeps the decoded colours within the ±4 that the tests allow.
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(24);
  for (int x = 0; x < 8; ++x) {
    row[3 * x] = r;
    row[3 * x + 1] = g;
    row[3 * x + 2] = b;
  }
  while (info.next_scanline < 8) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  swfbuilder::Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

// Shift 24 gives alpha, 16 red, 8 green and 0 blue, matching red decoding to 0xFFFF0000.
unsigned channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

}  // namespace

TEST(BitmapTagsTest, LosslessFormats) {
  // 24-bit (format 5): pad byte + RGB; Lossless2: ARGB premultiplied, clamped when damaged.
  DecodedBitmap rgb = decodeBitmapTag(20, lossless(1, 5, 2, 1, {0, 255, 0, 0, 0, 0, 0, 255}), {});
  ASSERT_EQ(rgb.pixels.size(), 2u);
  // Pad byte 0 followed by 255, 0, 0 gives opaque red 0xFFFF0000; the second pixel, 0, 0, 0, 255,
  // gives opaque blue.
  EXPECT_EQ(rgb.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(rgb.pixels[1], 0xFF0000FFu);
  DecodedBitmap argb = decodeBitmapTag(36, lossless(2, 5, 2, 1, {128, 128, 0, 0, 64, 255, 0, 0}), {});
  // Alpha 128 with red 128 is already premultiplied, so it passes through as 0x80800000.
  EXPECT_EQ(argb.pixels[0], 0x80800000u);
  EXPECT_EQ(argb.pixels[1], 0x40400000u);  // red 255 beyond alpha 64 is clamped
  // Palette (format 3): rows padded to 4 bytes.
  swfbuilder::Bytes paletted = {255, 0, 0, 0, 255, 0};  // two RGB entries
  for (std::uint8_t v : {0, 1, 0, 0, 1, 1, 0, 0}) paletted.push_back(v);
  // paletteSize 1 here goes with the two entries placed before the indices. The width-3 rows hold
  // indices 0 1 0 and 1 1 0, each followed by one pad byte.
  DecodedBitmap palette = decodeBitmapTag(20, lossless(3, 3, 3, 2, paletted, 1), {});
  ASSERT_EQ(palette.width, 3);
  EXPECT_EQ(palette.pixels[1], 0xFF00FF00u);
  // Pixel 3 is row 1, column 0, which is index 1, green. Pixel 5 is row 1, column 2, which is
  // index 0, red.
  EXPECT_EQ(palette.pixels[3], 0xFF00FF00u);  // second row starts after the padding
  EXPECT_EQ(palette.pixels[5], 0xFFFF0000u);
  // 15-bit (format 4): 0 rrrrr ggggg bbbbb, rows padded.
  DecodedBitmap pix15 = decodeBitmapTag(20, lossless(4, 4, 1, 1, {0x7C, 0x00, 0, 0}), {});
  EXPECT_EQ(pix15.pixels[0], 0xFFFF0000u);
}

TEST(BitmapTagsTest, JpegVariants) {
  swfbuilder::Bytes image = jpeg(200, 40, 40);
  swfbuilder::BitWriter jpeg2;
  jpeg2.u16(4);
  jpeg2.bytes({0xFF, 0xD9, 0xFF, 0xD8});  // the erroneous header of old encoders
  jpeg2.bytes(image);
  DecodedBitmap plain = decodeBitmapTag(21, jpeg2.data(), {});
  EXPECT_EQ(plain.id, 4);
  ASSERT_EQ(plain.width, 8);
  EXPECT_NEAR(channel(plain.pixels[27], 16), 200, 4);
  EXPECT_NEAR(channel(plain.pixels[27], 8), 40, 4);

  // DefineBits: the tables come from JPEGTables (here an empty tables stream).
  swfbuilder::BitWriter bits;
  bits.u16(5);
  bits.bytes(image);
  // The last argument is the JPEGTables stream handed to the decoder.
  DecodedBitmap withTables = decodeBitmapTag(6, bits.data(), swfbuilder::Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  EXPECT_EQ(withTables.width, 8);

  // JPEG3: the alpha plane premultiplies the colours.
  swfbuilder::BitWriter jpeg3;
  jpeg3.u16(6);
  // The JPEG length comes first so that the decoder can find where the compressed alpha plane
  // begins.
  jpeg3.u32(static_cast<std::uint32_t>(image.size()));
  jpeg3.bytes(image);
  jpeg3.bytes(deflate(swfbuilder::Bytes(64, 128)));
  DecodedBitmap alpha = decodeBitmapTag(35, jpeg3.data(), {});
  EXPECT_EQ(channel(alpha.pixels[0], 24), 128u);
  // Red 200 at alpha 128 premultiplies to about 200 × 128 / 255 ≈ 100.
  EXPECT_NEAR(channel(alpha.pixels[0], 16), 100, 4);
}

TEST(BitmapTagsTest, DamagedBitmapsAreRefused) {
  swfbuilder::Bytes image = jpeg(1, 2, 3);
  swfbuilder::BitWriter cut;
  cut.u16(1);
  cut.bytes(swfbuilder::Bytes(image.begin(), image.begin() + 40));
  struct Case {
    const char* what;
    std::uint16_t code;
    swfbuilder::Bytes body;
  } cases[] = {
      {"cut JPEG", 21, cut.data()},
      {"no JPEG", 21, {1, 0, 'x', 'y'}},
      {"unknown format", 20, lossless(1, 9, 1, 1, {0, 0, 0, 0})},
      {"too large", 20, lossless(1, 5, 65535, 65535, {0})},
      {"zero size", 36, lossless(1, 5, 0, 4, {0})},
      {"not zlib", 20, {1, 0, 5, 1, 0, 1, 0, 'n', 'o', 't'}},
  };
  for (const Case& c : cases) EXPECT_THROW(decodeBitmapTag(c.code, c.body, {}), SwfError) << c.what;
}

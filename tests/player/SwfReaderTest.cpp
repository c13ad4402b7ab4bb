/*
 * Exercises SwfReader's bit and byte primitives and reads its Rect, Matrix and ColorTransform
 * records back from what swfbuilder writes. It also checks the ColorTransform arithmetic:
 * composing two transforms and applying them with results clamped to 0..255.
 */
#include "swf/SwfReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;

TEST(SwfReaderTest, BitFieldsAreReadMostSignificantFirstAndSignExtended) {
  // 101 10 0111 1 -> ub(3)=5, sb(2)=-2, sb(4)=7, ub(1)=1
  std::vector<std::uint8_t> data = {0b10110011, 0b11000000};
  SwfReader in(data);
  EXPECT_EQ(in.ub(3), 5u);
  // Signed reads sign-extend from the field's top bit: 10 is -2 while 0111 stays 7; a zero-width
  // read gives 0.
  EXPECT_EQ(in.sb(2), -2);
  EXPECT_EQ(in.sb(4), 7);
  EXPECT_EQ(in.ub(1), 1u);
  EXPECT_EQ(in.sb(0), 0);
}

TEST(SwfReaderTest, ByteReadsAlignAndAreLittleEndian) {
  std::vector<std::uint8_t> data = {0xFF, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 0, 'c'};
  SwfReader in(data);
  in.ub(3);
  // After ub(3) the reader is mid-byte; u16 drops the remaining five bits of 0xFF and reads 0x34
  // 0x12 as 0x1234.
  EXPECT_EQ(in.u16(), 0x1234);  // the partial byte is skipped
  EXPECT_EQ(in.u32(), 0x12345678u);
  EXPECT_EQ(in.string(), "ab");
  EXPECT_EQ(in.string(), "c");  // unterminated at the end
  EXPECT_TRUE(in.atEnd());
}

TEST(SwfReaderTest, ReadingPastTheEndThrows) {
  std::vector<std::uint8_t> data = {1, 2, 3};
  struct Case {
    const char* what;
    void (*read)(SwfReader&);
  } cases[] = {
      {"u32", [](SwfReader& in) { in.u32(); }},
      {"bytes", [](SwfReader& in) { in.bytes(4); }},
      {"bits", [](SwfReader& in) { in.ub(25); }},
      {"wide bits", [](SwfReader& in) { in.ub(33); }},
      {"matrix", [](SwfReader& in) { in.skip(2); in.matrix(); in.matrix(); }},
  };
  // Each case uses a fresh reader over three bytes (24 bits), so ub(25), u32 and bytes(4) all
  // overrun; the matrix case leaves one byte after skip(2), too few for two matrices.
  for (const Case& c : cases) {
    SwfReader in(data);
    EXPECT_THROW(c.read(in), SwfError) << c.what;
  }
}

TEST(SwfReaderTest, RecordsRoundTripThroughTheBuilder) {
  swfbuilder::BitWriter out;
  swfbuilder::writeRect(out, {-20, 11000, 0, 8000});
  swfbuilder::writeMatrix(out, {1.5, 0.25, -0.5, 2, -300, 4000});
  swfbuilder::writeColorTransform(out, {128, 256, 512, 64, 10, -20, 0, 255}, true);
  SwfReader in(out.data());
  Rect r = in.rect();
  EXPECT_EQ(r, (Rect{-20, 11000, 0, 8000}));
  Matrix m = in.matrix();
  EXPECT_DOUBLE_EQ(m.a, 1.5);
  EXPECT_DOUBLE_EQ(m.b, 0.25);
  EXPECT_DOUBLE_EQ(m.c, -0.5);
  EXPECT_DOUBLE_EQ(m.d, 2);
  EXPECT_EQ(m.tx, -300);
  EXPECT_EQ(m.ty, 4000);
  // Multipliers are 8.8 fixed point, so 128, 512 and 64 read as 0.5, 2.0 and 0.25; true includes
  // the alpha terms.
  ColorTransform cx = in.colorTransform(true);
  EXPECT_DOUBLE_EQ(cx.rMul, 0.5);
  EXPECT_DOUBLE_EQ(cx.bMul, 2.0);
  EXPECT_DOUBLE_EQ(cx.aMul, 0.25);
  EXPECT_EQ(cx.gAdd, -20);
  EXPECT_EQ(cx.aAdd, 255);
}

TEST(SwfReaderTest, ColourTransformsComposeAndClamp) {
  ColorTransform parent{0.5, 1, 1, 0.5, 100, 0, 0, 0};
  ColorTransform child{1, 1, 1, 1, 20, 0, 0, 0};
  // The product applies the child first, then the parent; alpha 200 x 0.5 gives 100.
  Rgba c = (parent * child).apply({100, 50, 300 % 256, 200});
  EXPECT_EQ(c.r, 160);  // (100 + 20) * 0.5 + 100
  EXPECT_EQ(c.a, 100);
  // Results clamp: 200 x 2 = 400 becomes 255, and 200 - 255 becomes 0.
  EXPECT_EQ(ColorTransform({2, 2, 2, 2, 0, 0, 0, 0}).apply({200, 0, 0, 255}).r, 255);
  EXPECT_EQ(ColorTransform({1, 1, 1, 1, -255, 0, 0, 0}).apply({200, 0, 0, 255}).r, 0);
}

/*
 * Tests the low-level SWF stream layer: TBitStream's bit-level and byte-level reads and writes,
 * and TSWFHeaderReader's parsing of uncompressed and zlib-compressed movie headers. Inputs are
 * in-memory streams built from byte lists or from the SwfFixture helpers, so each expected value
 * can be traced bit by bit. The error tests check the exact what() texts of the StreamError
 * family. The last test inflates a body far past TSWFHeaderBase::kMaxBodySize to show that the
 * reader stops at that cap without holding everything in memory.
 */
#include "source/qvxSWFStreams.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <sstream>

#include "source/SwfFixture.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

using test::buildSwf;
using test::SwfMovie;
using test::TempDir;
using test::writeFile;

// Each int is cast to char, so the values 0 to 255 become raw bytes of the stream.
std::istringstream bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return std::istringstream(text);
}

TEST(BitStream, ReadsMostSignificantBitFirstAcrossBytes) {
  auto in = bytes({0b10110011, 0b01111000, 0xFF});
  TBitStream bits(in);
  // Reading zero bits returns 0 and consumes nothing.
  EXPECT_EQ(bits.ReadBits(0), 0u);
  EXPECT_EQ(bits.ReadBits(3), 0b101u);
  EXPECT_EQ(bits.ReadBits(7), 0b1001101u);  // 5 bits of the first byte, 2 of the second
  // Ten of the sixteen loaded bits are used, so the six bits 111000 of the second byte remain
  // pending.
  EXPECT_EQ(bits.PendingBitCount(), 6);
  // Two's complement over 4 bits: 1110 is 14 - 16 = -2.
  EXPECT_EQ(bits.ReadSignedBits(4), -2);  // 1110: sign bit set
  // The last two pending bits are 00.
  EXPECT_EQ(bits.ReadSignedBits(2), 0);
  EXPECT_EQ(bits.ReadBits(8), 0xFFu);
  // Reading past the end of the data throws StreamReadError instead of returning a value.
  EXPECT_THROW(bits.ReadBits(1), StreamReadError);
}

TEST(BitStream, ByteReadsIgnorePendingBitsAndStringsStopAtZero) {
  auto in = bytes({0xF0, 0x34, 0x12, 'a', 'b', 0, 'c', 0x7F});
  TBitStream bits(in);
  // Takes the high nibble of 0xF0 and leaves its low nibble 0000 pending.
  EXPECT_EQ(bits.ReadBits(4), 0xFu);
  EXPECT_EQ(bits.ReadWord(), 0x1234);  // straight from the stream, little-endian
  EXPECT_EQ(bits.ReadBits(4), 0u);     // the rest of the first byte is still pending
  // ReadString(4) consumes four bytes, 'a', 'b', zero and 'c', and returns only the part before
  // the zero. That is why the next byte read is 0x7F.
  EXPECT_EQ(bits.ReadString(4), "ab");
  EXPECT_EQ(bits.ReadByte(), 0x7F);
  // Byte reads past the end throw just like bit reads.
  EXPECT_THROW(bits.ReadByte(), StreamReadError);
}

TEST(BitStream, ReadRectSignExtendsAndAligns) {
  SwfMovie movie;
  movie.xmin = -200;
  movie.xmax = 10800;
  movie.ymin = -1;
  movie.ymax = 7;
  std::istringstream in(test::packRect(movie) + "\x99");
  TBitStream bits(in);
  // -200 and -1 check that the rectangle's signed fields are sign-extended.
  TSWFRect rect = bits.ReadRect();
  EXPECT_EQ(rect.Xmin, -200);
  EXPECT_EQ(rect.Xmax, 10800);
  EXPECT_EQ(rect.Ymin, -1);
  EXPECT_EQ(rect.Ymax, 7);
  // After the rectangle the leftover bits of its last byte are dropped, so the following byte read
  // gets the 0x99 appended after it.
  EXPECT_EQ(bits.PendingBitCount(), 0);
  EXPECT_EQ(bits.ReadByte(), 0x99);
}

TEST(BitStream, WritesBitsAndPads) {
  std::ostringstream out;
  TBitStream bits(out);
  bits.WriteBits(0b101, 3);
  EXPECT_EQ(out.str(), "");  // nothing complete yet
  // 3 + 20 = 23 bits are written, so two full bytes go out and 7 bits stay pending.
  bits.WriteBits(0xABCDE, 20);  // 23 bits: two bytes complete
  EXPECT_EQ(out.str().size(), 2u);
  // The pending 7 bits plus these 8 make 31 bits: three bytes written and 7 still pending.
  bits.WriteByte(0xFF);  // goes through the pending bits
  bits.WriteDWord(0x11223344);  // pads the pending 7 bits first
  bits.FlushBits(true);  // nothing pending: nothing written
  bits.WriteByte(0x5A);  // byte-aligned: written straight
  // With these flags the three letters are followed by a zero byte, the 0x00 in the expected data.
  bits.WriteString("FLV", true, false);
  bits.WriteBits(0b11, 2);
  // The bits 11 are padded with six zero bits, giving the final byte 0xC0.
  bits.FlushBits(true);
  // 101 1010 1011 1100 1101 1110 | 1111 1111 | pad 0 -> B5 79 BD FE, then the rest.
  const unsigned char expected[] = {0xB5, 0x79, 0xBD, 0xFE, 0x44, 0x33, 0x22, 0x11,
                                    0x5A, 'F',  'L',  'V',  0x00, 0xC0};
  EXPECT_EQ(out.str(), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// Round-trips odd widths up to a full 32-bit value, so fields that cross byte boundaries must read
// back unchanged.
TEST(BitStream, WrittenFieldsReadBack) {
  std::stringstream stream;
  TBitStream writer(static_cast<std::iostream&>(stream));
  const int widths[] = {1, 5, 13, 32, 7, 17};
  const uint32_t values[] = {1, 0x15, 0x1ABC, 0xDEADBEEF, 0x40, 0x1FFFF};
  for (int i = 0; i < 6; ++i) writer.WriteBits(values[i], widths[i]);
  writer.FlushBits(true);
  std::istringstream in(stream.str());
  TBitStream reader(in);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(reader.ReadBits(widths[i]), values[i]) << i;
}

struct HeaderCase {
  const char* name;
  SwfMovie movie;
  // Expected stage size in twips, that is max minus min of each axis.
  int32_t widthTwips, heightTwips;
  float fps;
};

class SwfHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SwfHeader, ReadsFieldsOfUncompressedAndCompressedMovies) {
  // Each case is checked both as an uncompressed and as a compressed movie.
  for (bool compressed : {false, true}) {
    TempDir dir;
    SwfMovie movie = GetParam().movie;
    movie.compressed = compressed;
    writeFile(dir.file("m.swf"), buildSwf(movie));
    TSWFHeaderReader header(dir.file("m.swf"));
    ASSERT_TRUE(header.Valid());
    EXPECT_EQ(header.Compressed(), compressed);
    EXPECT_EQ(header.Version(), movie.version);
    EXPECT_EQ(header.StageWidthTwips(), GetParam().widthTwips);
    EXPECT_EQ(header.StageHeightTwips(), GetParam().heightTwips);
    EXPECT_FLOAT_EQ(header.FrameRate(), GetParam().fps);
    EXPECT_EQ(header.FrameCount(), movie.frames);
    // Body() is everything after the header, which here equals the fixture's tag bytes.
    EXPECT_EQ(header.Body(), movie.tags);
  }
}

// nbits, when given, is passed to the fixture as the rectangle's field width. The NoBits case uses
// 0 for an all-zero rectangle.
SwfMovie movieWith(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint8_t fraction, uint8_t whole,
                   std::optional<int> nbits = std::nullopt) {
  SwfMovie movie;
  movie.xmin = xmin;
  movie.xmax = xmax;
  movie.ymin = ymin;
  movie.ymax = ymax;
  movie.rateFraction = fraction;
  movie.rateWhole = whole;
  movie.nbits = nbits;
  movie.version = 7;
  movie.frames = 300;
  return movie;
}

// NegativeOrigin: 10800 - (-200) = 11000 and 360 - (-40) = 400 twips. WideFields spans -2^29 to
// 2^29, giving a width of 2^30, and its rate 0xFF + 0xFF/256 is the largest the 8.8 field can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwfHeader,
    ::testing::Values(HeaderCase{"Plain", movieWith(0, 11000, 0, 8000, 0x00, 0x18), 11000, 8000, 24.0f},
                      HeaderCase{"NegativeOrigin", movieWith(-200, 10800, -40, 360, 0x80, 0x0C), 11000, 400, 12.5f},
                      HeaderCase{"NoBits", movieWith(0, 0, 0, 0, 0x00, 0x01, 0), 0, 0, 1.0f},
                      HeaderCase{"WideFields", movieWith(-(1 << 29), (1 << 29), 0, 1, 0xFF, 0xFF), 1 << 30, 1,
                                 255.0f + 255.0f / 256.0f}),
    [](const auto& info) { return info.param.name; });

// A lowercase signature is refused too. Version() reports 5 whenever the header is invalid.
TEST(SwfHeader, UnknownSignatureOrShortFileIsInvalid) {
  TempDir dir;
  for (const std::string& content : {std::string("FWS"), std::string("MZ\x90\x00 projector"),
                                     std::string("fws\x0A\x10\x00\x00\x00"), std::string()}) {
    writeFile(dir.file("m.swf"), content);
    TSWFHeaderReader header(dir.file("m.swf"));
    EXPECT_FALSE(header.Valid()) << content;
    EXPECT_EQ(header.Version(), 5);
  }
  // An empty path gives an invalid reader without throwing, unlike a directory path in the test
  // below.
  EXPECT_FALSE(TSWFHeaderReader("").Valid());
}

// Truncated or over-declared data ends with "Stream read error", while a failure inside zlib ends
// with the plain text "Error".
TEST(SwfHeader, ErrorsCarryTheirTexts) {
  TempDir dir;
  SwfMovie movie;
  movie.compressed = true;
  std::string cws = buildSwf(movie);

  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"uncompressed cut inside the rectangle", buildSwf(SwfMovie{}).substr(0, 10), "Stream read error"},
      {"compressed stream cut short", cws.substr(0, cws.size() - 6), "Stream read error"},
      {"declared length beyond the data", [&] {
         SwfMovie longer = movie;
         // The compressed stream holds far less than the declared length, so reading runs out of
         // data.
         longer.declaredLength = 0xFFFFFFFF;
         return buildSwf(longer);
       }(), "Stream read error"},
      {"declared length 8 leaves nothing to inflate", [&] {
         SwfMovie empty = movie;
         // A declared length of 8 covers only the 8-byte file header, leaving nothing to inflate.
         empty.declaredLength = 8;
         return buildSwf(empty);
       }(), "Stream read error"},
      {"corrupt zlib data", cws.substr(0, 8) + std::string("\x78\x9C\xFF\xFF\xFF\xFF\xFF\xFF", 8), "Error"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("m.swf"), c.content);
    try {
      TSWFHeaderReader header(dir.file("m.swf"));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const StreamError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
}

TEST(SwfHeader, OpenErrorNamesThePathAndTheReason) {
  TempDir dir;
  try {
    TSWFHeaderReader header(dir.path().string());
    ADD_FAILURE() << "no error";
  } catch (const StreamOpenError& error) {
    // The message quotes the path and then appends the system's reason for the failure.
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + dir.path().string() + "\". Is a directory");
  }
}

// A compressed movie that declares 4 GiB and inflates to far more than the
// body is ever allowed to hold: the reader stops at its cap.
TEST(SwfHeader, CompressedBombIsCutAtTheBodyCap) {
  TempDir dir;
  SwfMovie movie;
  // The rectangle is followed by the rate and frame-count fields, the count being a little-endian
  // 1, as checked below.
  std::string head = test::packRect(movie) + std::string("\x00\x18\x01\x00", 4);
  // The inflated data exceeds the body cap by 64 MiB.
  const std::size_t total = TSWFHeaderBase::kMaxBodySize + (std::size_t{64} << 20);

  std::string compressed;
  z_stream zs{};
  // Compression level 1 keeps deflating the large input fast.
  ASSERT_EQ(deflateInit(&zs, 1), Z_OK);
  std::string zeros(1 << 20, '\0');
  std::string chunk(1 << 16, '\0');
  // Feeds one buffer, then drains output in 64 KiB chunks until deflate leaves room in the chunk,
  // which means it has nothing more to emit for now.
  auto pump = [&](const std::string& data, int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    do {
      zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
      zs.avail_out = static_cast<uInt>(chunk.size());
      deflate(&zs, flush);
      compressed.append(chunk.data(), chunk.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  };
  pump(head, Z_NO_FLUSH);
  // Adds 1 MiB of zeros at a time until the uncompressed size reaches total.
  for (std::size_t done = head.size(); done < total; done += zeros.size()) pump(zeros, Z_NO_FLUSH);
  pump(std::string(), Z_FINISH);
  deflateEnd(&zs);

  // Signature, version byte and a declared length of 0xFFFFFFFF, followed by the compressed
  // stream.
  std::string file = "CWS\x0A\xFF\xFF\xFF\xFF" + compressed;
  writeFile(dir.file("bomb.swf"), file);
  TSWFHeaderReader header(dir.file("bomb.swf"));
  ASSERT_TRUE(header.Valid());
  EXPECT_EQ(header.FileLength(), 0xFFFFFFFFu);
  EXPECT_EQ(header.FrameCount(), 1);
  // The body stops exactly at the cap, although the stream inflates to more.
  EXPECT_EQ(header.Body().size(), TSWFHeaderBase::kMaxBodySize);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // The bound covers the whole test process, including the compressed buffer built above.
  EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "peak resident set in KiB";
}

}  // namespace
}  // namespace rwt

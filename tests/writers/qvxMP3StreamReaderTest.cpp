/*
 * Checks TqvxMP3StreamReader, which scans a byte stream for MPEG audio frame headers and lists
 * each frame with its offset, length and start time. Test frames are built by hand from header
 * bits followed by zeros. The cases cover the bit-rate and sample-rate tables for several MPEG
 * versions and layers, and garbage and false syncs between frames. They also cover an ID3v1 tag at
 * the end and scans that stop early or run out of data.
 */
#include "writers/qvxMP3StreamReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rwt {
namespace {

uint32_t headerBits(int version, int layer, int bitRateIndex, int sampleRateIndex, int padding) {
  return 0xFFE00000u | uint32_t(version) << 19 | uint32_t(layer) << 17 | 1u << 16 |
         uint32_t(bitRateIndex) << 12 | uint32_t(sampleRateIndex) << 10 | uint32_t(padding) << 9 |
         0u << 6;
}

// A frame: its header and zero bytes up to the given length.
void appendFrame(TMemoryStream& data, uint32_t bits, size_t length) {
  // Header bytes go out most significant first, as in a stream, so length must be at least 4.
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(bits >> shift));
  data.insert(data.end(), length - 4, 0);
}

struct HeaderCase {
  const char* name;
  int version, layer, bitRateIndex, sampleRateIndex, padding;
  uint16_t bitRate, sampleRate;
  uint32_t length;  // with padding
  double durationMs;
};

TEST(qvxMP3StreamReader, ListsFramesWithLengthAndDurationFromTheTables) {
  const HeaderCase cases[] = {
      {"MPEG-1 Layer III 128k 44.1k", 3, 1, 9, 0, 0, 128, 44100, 417, 1152 * 1000.0 / 44100},
      {"same with padding", 3, 1, 9, 0, 1, 128, 44100, 418, 1152 * 1000.0 / 44100},
      {"MPEG-1 Layer III 320k 48k", 3, 1, 14, 1, 0, 320, 48000, 960, 24.0},
      {"MPEG-2 Layer III 64k 22.05k", 2, 1, 8, 0, 0, 64, 22050, 208, 576 * 1000.0 / 22050},
      {"MPEG-2.5 Layer III 8k 8k", 0, 1, 1, 2, 0, 8, 8000, 72, 72.0},
      {"MPEG-1 Layer I padded by 4", 3, 3, 9, 0, 1, 128, 44100, 143, 384 * 1000.0 / 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream data;
    appendFrame(data, headerBits(c.version, c.layer, c.bitRateIndex, c.sampleRateIndex, c.padding), c.length);
    appendFrame(data, headerBits(c.version, c.layer, c.bitRateIndex, c.sampleRateIndex, c.padding), c.length);
    TqvxMP3StreamReader reader(data);
    EXPECT_TRUE(reader.IsValid());
    ASSERT_EQ(reader.FrameCount(), 2u);
    EXPECT_EQ(reader.Frame(1)->Offset, c.length);
    EXPECT_EQ(reader.Frame(0)->Length, c.length);
    // The second frame starts one frame duration in, and Duration() reports that same value, the
    // start of the last listed frame.
    EXPECT_NEAR(double(reader.Frame(1)->StartTime), c.durationMs, 1e-9);
    EXPECT_NEAR(double(reader.Duration()), c.durationMs, 1e-9);
    const TqvxMP3FrameHeader& h = reader.CurrentHeader();
    // 2047 is the eleven sync bits all set.
    EXPECT_EQ(h.Sync, 2047);
    EXPECT_EQ(h.BitRate(), c.bitRate);
    EXPECT_EQ(h.SampleRate(), c.sampleRate);
    EXPECT_NEAR(h.FrameDuration(), c.durationMs, 1e-9);
  }
}

TEST(qvxMP3StreamReader, SkipsGarbageAndLeavesBadBitRateIndexUnlisted) {
  TMemoryStream data;
  appendFrame(data, headerBits(3, 1, 9, 0, 0), 417);
  // Garbage with a false start (0xFF followed by a small byte).
  for (uint8_t b : {0x12, 0xFF, 0x10, 0x00, 0x7F}) data.push_back(b);
  size_t second = data.size();
  appendFrame(data, headerBits(3, 1, 9, 0, 1), 418);
  // Bit-rate index 15: not listed; its computed length runs past the end.
  appendFrame(data, headerBits(3, 1, 15, 0, 0), 100);
  TqvxMP3StreamReader reader(data);
  // Skipped garbage and an unlisted trailing header still leave the stream valid.
  EXPECT_TRUE(reader.IsValid());
  ASSERT_EQ(reader.FrameCount(), 2u);
  EXPECT_EQ(reader.Frame(0)->Offset, 0u);
  EXPECT_EQ(reader.Frame(1)->Offset, second);
  EXPECT_EQ(reader.Frame(1)->Length, 418u);
  // The current header is the last one the scan read, even though its frame was not listed.
  EXPECT_EQ(reader.CurrentHeader().BitRateIndex, 15);
  // FrameBytes gives exactly the listed frame's bytes.
  EXPECT_EQ(reader.FrameBytes(1).size(), 418u);
}

TEST(qvxMP3StreamReader, ExcludesAnId3v1TagInAnyCase) {
  for (const char* letters : {"TAG", "tag", "TaG"}) {
    SCOPED_TRACE(letters);
    TMemoryStream data;
    appendFrame(data, headerBits(3, 1, 9, 0, 0), 417);
    TMemoryStream tag(128, ' ');
    std::copy(letters, letters + 3, tag.begin());
    // A frame header inside the tag would be listed if the tag were scanned.
    uint32_t bits = headerBits(3, 1, 1, 0, 0);
    // Bit-rate index 1 gives a 104-byte frame that fits in the tag after its three letters, so
    // only skipping the tag keeps the count at 1.
    for (int i = 0; i < 4; ++i) tag[3 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    data.insert(data.end(), tag.begin(), tag.end());
    TqvxMP3StreamReader reader(data);
    EXPECT_EQ(reader.FrameCount(), 1u);
  }
}

TEST(qvxMP3StreamReader, InvalidScansAndRanges) {
  struct Case {
    const char* name;
    TMemoryStream data;
    size_t listed;
  };
  TMemoryStream reservedVersion, noSync, truncated;
  appendFrame(reservedVersion, headerBits(3, 1, 9, 0, 0), 417);
  appendFrame(reservedVersion, headerBits(1, 1, 9, 0, 0), 50);  // length 0: the scan ends
  // There is no 0xFF byte, so no header is ever found.
  noSync = TMemoryStream(64, 0x55);
  appendFrame(truncated, headerBits(3, 1, 9, 0, 0), 417);
  truncated.resize(200);  // the frame runs past the end
  // Both scans keep what they listed before stopping and report the stream invalid.
  const Case cases[] = {{"reserved version", reservedVersion, 1}, {"no sync", noSync, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TqvxMP3StreamReader reader(c.data);
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(reader.FrameCount(), c.listed);
  }
  TqvxMP3StreamReader reader(truncated);
  ASSERT_EQ(reader.FrameCount(), 1u);
  // A frame running past the end is listed, but its bytes stop at the end of the data.
  EXPECT_EQ(reader.FrameBytes(0).size(), 200u);
  EXPECT_TRUE(reader.FrameBytes(1).empty());
  // Indexes past the list give empty bytes and a null frame.
  EXPECT_EQ(reader.Frame(1), nullptr);
  EXPECT_EQ(reader.Duration(), 0);  // the only frame starts at 0

  TMemoryStream empty;
  TqvxMP3StreamReader none(empty);
  EXPECT_EQ(none.FrameCount(), 0u);
  // An empty stream lists nothing and has a duration of 0.
  EXPECT_EQ(none.Duration(), 0);
}

}  // namespace
}  // namespace rwt

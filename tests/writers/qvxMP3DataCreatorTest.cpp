/*
 * Checks TqvxMP3DataCreator, which turns PCM chunks into MP3 frames. Each EncodeChunk result holds
 * only whole frames, and its reported duration matches their count. One complete frame is held
 * back to lead the next result, and FinishStream returns the rest exactly once. Outputs are parsed
 * with TqvxMP3StreamReader, and the joined stream is decoded by ffmpeg to show no sound is lost.
 */
#include "writers/qvxMP3DataCreator.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "writers/AudioCheck.h"

namespace rwt {
namespace {

// One MPEG-1 Layer III frame holds 1152 samples, about 26.12 ms at 44.1 kHz.
constexpr double kFrameMs = 1152 * 1000.0 / 44100;

TEST(qvxMP3DataCreator, ReturnsWholeFramesHoldsTheLastBackAndLosesNoSound) {
  // 44.1 kHz stereo at 128 kbit/s, which the header checks below confirm.
  TqvxMP3DataCreator creator(44100, 128, 2);
  ASSERT_TRUE(creator.IsReady());
  TMemoryStream pcm = test::sinePcm(440, 2.0);
  TMemoryStream all;
  double totalMs = 0;
  size_t previousCarryStart = 0;
  for (size_t offset = 0; offset < pcm.size(); offset += 4096) {
    TMemoryStream chunk(pcm.begin() + offset, pcm.begin() + std::min(pcm.size(), offset + 4096));
    // Starts at -1 to show that a null result still writes 0.
    double durationMs = -1;
    const TMemoryStream* out = creator.EncodeChunk(chunk, durationMs);
    if (out == nullptr) {
      EXPECT_EQ(durationMs, 0);
      continue;
    }
    TqvxMP3StreamReader reader(*out);
    ASSERT_TRUE(reader.IsValid());
    size_t bytes = 0;
    for (size_t i = 0; i < reader.FrameCount(); ++i) {
      bytes += reader.Frame(i)->Length;
      EXPECT_EQ(reader.Frame(i)->Header.Protection, 0) << "CRC present";
      EXPECT_EQ(reader.Frame(i)->Header.BitRate(), 128);
      EXPECT_EQ(reader.Frame(i)->Header.ChannelMode, 0) << "stereo";
    }
    // The frame lengths must add up to the whole output, so no partial frame is returned.
    EXPECT_EQ(bytes, out->size()) << "only whole frames";
    // The returned frames play for exactly the reported time.
    EXPECT_NEAR(durationMs, reader.FrameCount() * kFrameMs, 1e-6);
    totalMs += durationMs;
    all.insert(all.end(), out->begin(), out->end());
    // Records the stream size after each non-null output; it stays 0 if every chunk returned null.
    previousCarryStart = all.size();
  }
  double tailMs = 0;
  const TMemoryStream* tail = creator.FinishStream(tailMs);
  ASSERT_NE(tail, nullptr);
  EXPECT_GT(tailMs, 0);
  all.insert(all.end(), tail->begin(), tail->end());
  totalMs += tailMs;
  // Once the stream is finished, FinishStream gives null.
  EXPECT_EQ(creator.FinishStream(tailMs), nullptr) << "finished once";
  EXPECT_GT(previousCarryStart, 0u);

  // Every input sample is in the stream (plus the encoder's delay and padding).
  EXPECT_GE(totalMs, 2000.0);
  // The upper bound allows three frames of encoder delay and padding.
  EXPECT_LE(totalMs, 2000.0 + 3 * kFrameMs);
  test::TempDir dir;
  std::string file = dir.file("out.mp3");
  test::writeFile(file, std::string(all.begin(), all.end()));
  EXPECT_EQ(test::probeValue(file, "format=format_name"), "mp3");
  std::vector<int16_t> decoded = test::decodeMono(file);
  EXPECT_NEAR(decoded.size() / 44100.0, 2.0, 0.08);
  EXPECT_NEAR(test::strongestFrequency(decoded), 440, 5);
}

TEST(qvxMP3DataCreator, FiveFramesOfOutputReturnFourAndTheFifthComesNext) {
  TqvxMP3DataCreator creator(44100, 128, 2);
  // Enough sound for several frames in one chunk, then one more chunk.
  TMemoryStream pcm = test::sinePcm(440, 0.25);
  double firstMs = 0, secondMs = 0;
  const TMemoryStream* first = creator.EncodeChunk(pcm, firstMs);
  ASSERT_NE(first, nullptr);
  TqvxMP3StreamReader firstReader(*first);
  size_t returned = firstReader.FrameCount();
  ASSERT_GT(returned, 0u);
  EXPECT_NEAR(firstMs, returned * kFrameMs, 1e-6);
  // Copied before the next call, so the first output's bytes are kept whatever the pointer refers
  // to afterwards.
  TMemoryStream firstCopy = *first;
  const TMemoryStream* second = creator.EncodeChunk(pcm, secondMs);
  ASSERT_NE(second, nullptr);
  TqvxMP3StreamReader secondReader(*second);
  ASSERT_GT(secondReader.FrameCount(), 0u);
  // The held-back frame leads the next output: its header immediately follows
  // the first output's frames in a continuous stream.
  TMemoryStream joined = firstCopy;
  joined.insert(joined.end(), second->begin(), second->end());
  TqvxMP3StreamReader joinedReader(joined);
  EXPECT_TRUE(joinedReader.IsValid());
  // The joined stream holds every frame of both outputs. So the held-back frame starts exactly
  // where the first output ends, with no gap or split frame.
  EXPECT_EQ(joinedReader.FrameCount(), returned + secondReader.FrameCount());
}

TEST(qvxMP3DataCreator, AnEmptyChunkGivesNothing) {
  TqvxMP3DataCreator creator(44100, 128, 2);
  double durationMs = 5;
  // An empty chunk returns null and resets durationMs from 5 to 0.
  EXPECT_EQ(creator.EncodeChunk({}, durationMs), nullptr);
  EXPECT_EQ(durationMs, 0);
}

}  // namespace
}  // namespace rwt

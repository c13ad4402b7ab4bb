#include "player/audio/SoundDecoder.h"

#include <gtest/gtest.h>

#include <random>

#include "player_audio/AudioTestSupport.h"

using namespace rwtplayer;
using namespace rwtplayer::audio;
using namespace rwt::test::audio;

namespace {

swf::DefineSound soundOf(const Bytes& body) {
  auto tag = swf::parseDefineSound(body);
  EXPECT_TRUE(tag);
  return tag ? *tag : swf::DefineSound{};
}

// Frames of the middle of a sound, away from codec ramp-up and tail.
std::span<const std::int16_t> middle(const Pcm& pcm) {
  std::size_t frames = pcm.size() / 2;
  return std::span(pcm).subspan(frames / 4 * 2, frames / 2 * 2);
}

TEST(SoundDecoder, UncompressedFormatsKeepLengthAndPitch) {
  struct Case {
    const char* name;
    unsigned codec, rateField;
    int rate;
    bool is16, stereo;
  };
  const Case cases[] = {
      {"16-bit little-endian mono 22 kHz", 3, 2, 22050, true, false},
      {"16-bit native stereo 44 kHz", 0, 3, 44100, true, true},
      {"16-bit little-endian mono 5.5 kHz", 3, 0, 5512, true, false},
      {"8-bit unsigned mono 11 kHz", 0, 1, 11025, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t samples = static_cast<std::size_t>(c.rate);  // one second
    Bytes data = sinePcm16(440, c.rate, samples, c.stereo ? 2 : 1);
    if (!c.is16) {  // 8-bit samples are unsigned, 128 is silence
      Bytes eight;
      for (std::size_t i = 1; i < data.size(); i += 2) eight.push_back(static_cast<std::uint8_t>(data[i] + 128));
      data = eight;
    }
    auto pcm = decodeEventSound(soundOf(defineSoundBody(1, c.codec, c.rateField, c.is16, c.stereo,
                                                        static_cast<std::uint32_t>(samples), data)));
    ASSERT_TRUE(pcm);
    EXPECT_NEAR(static_cast<double>(pcm->size() / 2), 44100.0, 64.0);
    EXPECT_NEAR(estimateHz(middle(*pcm), 0), 440.0, 2.0);
    EXPECT_NEAR(estimateHz(middle(*pcm), 1), 440.0, 2.0);
    EXPECT_GT(peak(middle(*pcm)), 12000);
  }
}

TEST(SoundDecoder, SixteenBitSamplesAreLittleEndianInBothFormats) {
  Bytes data;
  for (int i = 0; i < 4410; ++i) putU16(data, 0x1234);  // a constant level
  for (unsigned codec : {0u, 3u}) {
    auto pcm = decodeEventSound(soundOf(defineSoundBody(1, codec, 3, true, false, 4410, data)));
    ASSERT_TRUE(pcm);
    EXPECT_EQ((*pcm)[2000], 0x1234) << codec;
  }
}

// Coded clips made by the ffmpeg program: one second of 440 Hz, mono.
class CodedSound : public ::testing::Test {
 protected:
  rwt::test::TempDir dir;
  std::string tone(int rate) {
    return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=1 -ac 1 ";
  }
};

TEST_F(CodedSound, Mp3EventSoundSkipsLatencyAndEndsAtSampleCount) {
  std::string file = dir.file("tone.mp3");
  ASSERT_TRUE(runFfmpeg(tone(22050) + "-c:a libmp3lame -b:a 64k " + kBareMp3Options + " -f mp3 " + file));
  std::string mp3 = rwt::test::readFile(file);
  ASSERT_GT(mp3.size(), 1000u);

  for (int seek : {0, 1000}) {
    SCOPED_TRACE(seek);
    Bytes data;
    putU16(data, static_cast<std::uint16_t>(seek));
    data.insert(data.end(), mp3.begin(), mp3.end());
    auto pcm = decodeEventSound(soundOf(defineSoundBody(1, 2, 2, true, false, 22050, data)));
    ASSERT_TRUE(pcm);
    EXPECT_NEAR(estimateHz(middle(*pcm)), 440.0, 3.0);
    // 22050 samples at 22 kHz are 44100 frames once the latency is skipped;
    // the encoder's padding is cut off.
    EXPECT_NEAR(static_cast<double>(pcm->size() / 2), 44100.0, 2.0);
  }
}

TEST_F(CodedSound, AdpcmPacketDecodes) {
  std::string file = dir.file("tone.flv");
  ASSERT_TRUE(runFfmpeg(tone(22050) + "-c:a adpcm_swf -f flv " + file));
  auto packets = flvAudioPackets(file);
  ASSERT_FALSE(packets.empty());
  // One ADPCM packet of 4096 samples at 22 kHz.
  auto pcm = decodeEventSound(soundOf(defineSoundBody(1, 1, 2, true, false, 4096, packets[0])));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->size() / 2, outputFramesFor(4096, 22050));
  EXPECT_NEAR(estimateHz(middle(*pcm)), 440.0, 4.0);
  EXPECT_GT(peak(middle(*pcm)), 3500);  // the generated tone peaks at 4096
}

TEST_F(CodedSound, NellymoserDecodes) {
  std::string file = dir.file("tone.flv");
  ASSERT_TRUE(runFfmpeg(tone(22050) + "-c:a nellymoser -f flv " + file));
  Bytes data;
  for (const auto& packet : flvAudioPackets(file)) append(data, packet);
  ASSERT_GT(data.size(), 64u);
  auto pcm = decodeEventSound(soundOf(defineSoundBody(1, 6, 2, true, false, 0, data)));
  ASSERT_TRUE(pcm);
  // 256 samples per 64-byte block at 22 kHz.
  EXPECT_EQ(pcm->size() / 2, outputFramesFor(data.size() / 64 * 256, 22050));
  EXPECT_NEAR(estimateHz(middle(*pcm)), 440.0, 6.0);
}

TEST_F(CodedSound, SpeexDecodesAtSixteenKilohertz) {
  std::string file = dir.file("tone.flv");
  if (!runFfmpeg(tone(16000) + "-c:a libspeex -f flv " + file)) GTEST_SKIP() << "no Speex encoder";
  auto packets = flvAudioPackets(file);
  ASSERT_FALSE(packets.empty());
  // Decode frame by frame through one decoder, as a stream would.
  swf::SoundFormat format{swf::SoundCodec::Speex, 5512, true, false};
  SoundDecoder decoder(format);
  ASSERT_TRUE(decoder.usable());
  Pcm pcm;
  for (const auto& packet : packets) decoder.decode(packet, pcm);
  decoder.flush(pcm);
  EXPECT_NEAR(static_cast<double>(pcm.size() / 2), 44100.0, 44100.0 * 0.05);
  EXPECT_NEAR(estimateHz(middle(pcm)), 440.0, 8.0);

  // An event sound holds the frames one after another.
  Bytes data;
  for (const auto& packet : packets) append(data, packet);
  auto event = decodeEventSound(soundOf(defineSoundBody(1, 11, 0, true, false, 16000, data)));
  ASSERT_TRUE(event);
  EXPECT_NEAR(static_cast<double>(event->size() / 2), 44100.0, 44100.0 * 0.05);
  EXPECT_NEAR(estimateHz(middle(*event)), 440.0, 8.0);
}

// Random bytes, and truncations of real data, in every format: no crash,
// bounded output.
TEST_F(CodedSound, HostileDataNeverCrashes) {
  std::string file = dir.file("tone.mp3");
  ASSERT_TRUE(runFfmpeg(tone(44100) + "-c:a libmp3lame -b:a 64k " + kBareMp3Options + " -f mp3 " + file));
  std::string mp3 = rwt::test::readFile(file);
  std::mt19937 random(7);
  for (unsigned codec : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 15u}) {
    for (int round = 0; round < 8; ++round) {
      Bytes data(static_cast<std::size_t>(random() % 3000));
      for (auto& b : data) b = static_cast<std::uint8_t>(random());
      if (codec == 2 && round % 2 == 0) {  // MP3 cut in the middle of a frame
        data.assign(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(random() % mp3.size()));
        data.insert(data.begin(), {0, 0});
      }
      auto pcm = decodeEventSound(
          soundOf(defineSoundBody(1, codec, random() % 4, random() % 2, random() % 2, random(), data)));
      if (pcm) {
        EXPECT_LE(pcm->size() / 2, kMaxSoundFrames);
      }
    }
  }
}

TEST(SoundDecoder, OutputIsCappedForHugeInput) {
  // Eleven minutes of 5.5 kHz 8-bit sound decode to at most ten minutes.
  Bytes data(5512 * 660, 128);
  auto pcm = decodeEventSound(soundOf(defineSoundBody(1, 0, 0, false, false, 0, data)));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->size() / 2, kMaxSoundFrames);
}

}  // namespace

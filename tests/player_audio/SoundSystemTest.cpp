#include "player/audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <random>

#include "player/audio/SoundDecoder.h"
#include "player/swf/SoundTags.h"
#include "player_audio/AudioTestSupport.h"
#include "player_audio/FakeWaveOut.h"

using namespace rwtplayer;
using namespace rwtplayer::audio;
using namespace rwt::test::audio;

namespace {

constexpr MovieId kMovie = 1;
constexpr TimelineId kMain = 100;


Bytes soundInfo(std::uint8_t flags, std::uint32_t in = 0, std::uint32_t out = 0, std::uint16_t loops = 0,
                const std::vector<swf::SoundEnvelopePoint>& envelope = {}) {
  Bytes b{flags};
  if (flags & 0x01) putU32(b, in);
  if (flags & 0x02) putU32(b, out);
  if (flags & 0x04) putU16(b, loops);
  if (flags & 0x08) {
    b.push_back(static_cast<std::uint8_t>(envelope.size()));
    for (const auto& p : envelope) {
      putU32(b, p.pos44);
      putU16(b, p.left);
      putU16(b, p.right);
    }
  }
  return b;
}

Bytes startSound(unsigned id, const Bytes& info) {
  Bytes b;
  putU16(b, id);
  append(b, info);
  return b;
}

// Stream head for uncompressed 16-bit little-endian mono (codec 3) or MP3 (codec 2).
Bytes streamHead(unsigned codec, unsigned rateField, std::uint16_t perBlock) {
  Bytes b{static_cast<std::uint8_t>((rateField << 2) | 2),
          static_cast<std::uint8_t>((codec << 4) | (rateField << 2) | 2)};
  putU16(b, perBlock);
  if (codec == 2) putU16(b, 0);
  return b;
}

class SoundSystemTest : public ::testing::Test {
 protected:
  SoundSystem sound;

  void SetUp() override { sound.movieLoaded(kMovie, 10.0); }

  // A one-second 440 Hz tone at 44.1 kHz, mono, as sound `id`.
  void defineTone(unsigned id, int rate = 44100, unsigned rateField = 3, double seconds = 1.0) {
    auto samples = static_cast<std::size_t>(rate * seconds);
    Bytes body = defineSoundBody(id, 3, rateField, true, false, static_cast<std::uint32_t>(samples),
                                 sinePcm16(440, rate, samples));
    ASSERT_TRUE(sound.defineTag(kMovie, swf::kTagDefineSound, body.data(), body.size()));
  }
  bool frame(std::uint32_t number, int code, const Bytes& body, TimelineId timeline = kMain) {
    return sound.frameTag(kMovie, timeline, number, code, body.data(), body.size());
  }
  Pcm mix(std::size_t frames) {
    Pcm out(frames * 2);
    sound.mix(out.data(), frames);
    return out;
  }
  // Frames from the start of `pcm` until the last sample louder than `level`.
  static std::size_t soundingLength(const Pcm& pcm, int level = 100) {
    for (std::size_t i = pcm.size(); i-- > 0;)
      if (std::abs(pcm[i]) > level) return i / 2 + 1;
    return 0;
  }
};

TEST_F(SoundSystemTest, EventSoundPlaysOnceWithItsLengthAndPitch) {
  defineTone(5, 22050, 2);
  EXPECT_TRUE(frame(0, swf::kTagStartSound, startSound(5, soundInfo(0))));
  EXPECT_EQ(sound.activeSoundCount(), 1);
  Pcm out = mix(60000);
  EXPECT_NEAR(static_cast<double>(soundingLength(out)), 44100.0, 60.0);
  EXPECT_NEAR(estimateHz(std::span(out).first(88200)), 440.0, 1.0);
  EXPECT_EQ(sound.activeSoundCount(), 0);
}

TEST_F(SoundSystemTest, SoundInfoShapesThePlayback) {
  struct Case {
    const char* name;
    Bytes info;
    double expectedFrames;  // output frames that sound
  };
  // Sound of 22 kHz: in/out points count 22 kHz samples.
  const Case cases[] = {
      {"plain", soundInfo(0), 44100},
      {"in point a quarter in", soundInfo(0x01, 5512), 44100 - 11025},
      {"out point at half", soundInfo(0x02, 0, 11025), 22050},
      {"in and out", soundInfo(0x03, 5512, 11025), 11025},
      {"three loops", soundInfo(0x04, 0, 0, 3), 3 * 44100},
      {"loop count zero plays once", soundInfo(0x04, 0, 0, 0), 44100},
      {"two loops of a cut", soundInfo(0x07, 5512, 11025, 2), 2 * 11025},
      {"out point beyond the end", soundInfo(0x02, 0, 1u << 30), 44100},
      {"in point beyond the out point", soundInfo(0x03, 9000, 8000), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sound.stopAllSounds();
    defineTone(5, 22050, 2);
    frame(0, swf::kTagStartSound, startSound(5, c.info));
    Pcm out = mix(4 * 44100);
    EXPECT_NEAR(static_cast<double>(soundingLength(out)), c.expectedFrames, 60.0);
  }
}

TEST_F(SoundSystemTest, LoopsJoinWithoutGap) {
  // 0.1 s of 440 Hz is exactly 44 periods: looped, the wave runs on unbroken.
  defineTone(5, 44100, 3, 0.1);
  frame(0, swf::kTagStartSound, startSound(5, soundInfo(0x04, 0, 0, 5)));
  Pcm out = mix(22050);
  EXPECT_NEAR(estimateHz(out), 440.0, 0.5);
  int worstJump = 0;
  for (std::size_t i = 2; i < out.size(); i += 2) worstJump = std::max(worstJump, std::abs(out[i] - out[i - 2]));
  EXPECT_LT(worstJump, 1100);  // a 440 Hz wave of 16000 moves at most ~1003 per frame
}

TEST_F(SoundSystemTest, EnvelopeFadesEachChannel) {
  Bytes stereo = defineSoundBody(5, 3, 3, true, true, 44100, sinePcm16(440, 44100, 44100, 2));
  ASSERT_TRUE(sound.defineTag(kMovie, swf::kTagDefineSound, stereo.data(), stereo.size()));
  defineTone(6);  // mono
  // Left fades in over the second, right fades out.
  std::vector<swf::SoundEnvelopePoint> envelope{{0, 0, 32768}, {44100, 32768, 0}};
  auto channelPeak = [](const Pcm& out, int channel, std::size_t from) {
    int best = 0;
    for (std::size_t i = from; i < from + 2000; ++i) best = std::max(best, std::abs(static_cast<int>(out[i * 2 + channel])));
    return best;
  };
  frame(0, swf::kTagStartSound, startSound(5, soundInfo(0x08, 0, 0, 0, envelope)));
  Pcm out = mix(44100);
  EXPECT_LT(channelPeak(out, 0, 0), 1200);
  EXPECT_GT(channelPeak(out, 1, 0), 15000);
  EXPECT_NEAR(channelPeak(out, 0, 21000), 8000, 1200);
  EXPECT_NEAR(channelPeak(out, 1, 21000), 8000, 1200);
  EXPECT_GT(channelPeak(out, 0, 42000), 15000);
  EXPECT_LT(channelPeak(out, 1, 42000), 1200);

  // A mono sound takes the average of the two levels on both sides.
  frame(1, swf::kTagStartSound, startSound(6, soundInfo(0x08, 0, 0, 0, {{0, 32768, 0}, {44100, 32768, 32768}})));
  out = mix(44100);
  EXPECT_NEAR(channelPeak(out, 0, 0), 8000, 600);
  EXPECT_NEAR(channelPeak(out, 1, 0), 8000, 600);
  EXPECT_GT(channelPeak(out, 1, 42000), 15000);
}

TEST_F(SoundSystemTest, NoMultipleAndStop) {
  defineTone(5);
  defineTone(6);
  frame(0, swf::kTagStartSound, startSound(5, soundInfo(0)));
  frame(0, swf::kTagStartSound, startSound(5, soundInfo(0x10)));  // already playing: ignored
  EXPECT_EQ(sound.activeSoundCount(), 1);
  frame(0, swf::kTagStartSound, startSound(5, soundInfo(0)));  // without the flag it starts again
  frame(0, swf::kTagStartSound, startSound(6, soundInfo(0)));
  EXPECT_EQ(sound.activeSoundCount(), 3);
  // Two copies of the same tone in phase, plus a third: mixing sums and clamps.
  Pcm out = mix(2000);
  EXPECT_GE(peak(out), 32767);
  frame(1, swf::kTagStartSound, startSound(5, soundInfo(0x20)));  // stops both copies of 5
  EXPECT_EQ(sound.activeSoundCount(), 1);
  out = mix(2000);
  EXPECT_NEAR(peak(out), 16000, 10);
  sound.stopAllSounds();
  EXPECT_EQ(sound.activeSoundCount(), 0);
  EXPECT_EQ(peak(mix(1000)), 0);
}

TEST_F(SoundSystemTest, StartSound2ButtonsAndScriptStartFindTheirSound) {
  defineTone(5, 44100, 3, 0.2);
  sound.setExportResolver([](MovieId movie, const std::string& name) {
    return movie == kMovie && name == "Tone" ? 5 : -1;
  });
  Bytes byName{'T', 'o', 'n', 'e', 0, 0};
  Bytes unknown{'N', 'o', 'n', 'e', 0, 0};
  EXPECT_TRUE(frame(0, swf::kTagStartSound2, unknown));
  EXPECT_EQ(sound.activeSoundCount(), 0);
  EXPECT_TRUE(frame(0, swf::kTagStartSound2, byName));
  EXPECT_EQ(sound.activeSoundCount(), 1);
  sound.stopAllSounds();

  Bytes buttons;
  putU16(buttons, 3);
  putU16(buttons, 0);
  putU16(buttons, 0);
  putU16(buttons, 5);  // OverUpToOverDown
  append(buttons, soundInfo(0x04, 0, 0, 2));
  putU16(buttons, 0);
  ASSERT_TRUE(sound.defineTag(kMovie, swf::kTagDefineButtonSound, buttons.data(), buttons.size()));
  sound.buttonTransition(kMovie, 3, ButtonTransition::IdleToOverUp);
  EXPECT_EQ(sound.activeSoundCount(), 0);
  sound.buttonTransition(kMovie, 3, ButtonTransition::OverUpToOverDown);
  EXPECT_EQ(sound.activeSoundCount(), 1);
  EXPECT_NEAR(static_cast<double>(soundingLength(mix(44100))), 2 * 8820.0, 60.0);

  EXPECT_TRUE(sound.startSound(kMovie, 5, 1, 0.1));  // from 0.1 s on
  EXPECT_NEAR(static_cast<double>(soundingLength(mix(44100))), 4410.0, 60.0);
  EXPECT_FALSE(sound.startSound(kMovie, 77, 1, 0));
}

TEST_F(SoundSystemTest, ScriptControlsOfSounds) {
  defineTone(5, 44100, 3, 0.5);
  defineTone(6, 44100, 3, 0.25);
  EXPECT_EQ(sound.soundDurationMs(kMovie, 5), 500);
  EXPECT_EQ(sound.soundDurationMs(kMovie, 9), -1);

  // A clip's volume and pan act on the sounds it started, not on others.
  sound.setTimelineVolume(300, 0.5, 1.0);  // half volume, all right
  sound.startSound(kMovie, 5, 1, 0, 300);
  Pcm out = mix(4410);
  int left = 0, right = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    left = std::max(left, std::abs(static_cast<int>(out[i])));
    right = std::max(right, std::abs(static_cast<int>(out[i + 1])));
  }
  EXPECT_EQ(left, 0);
  EXPECT_NEAR(right, 8000, 20);
  sound.startSound(kMovie, 6, 1, 0, 0);
  sound.setMovieVolume(kMovie, std::nan(""));  // ignored: full volume
  out = mix(4410);
  EXPECT_NEAR(peak(out), 16000 + 8000, 40);

  // Finishing sounds are reported once, in the order they ended (block by block).
  EXPECT_TRUE(sound.takeFinishedSounds().empty());
  for (int block = 0; block < 40; ++block) mix(1024);
  auto finished = sound.takeFinishedSounds();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].soundId, 6);
  EXPECT_EQ(finished[0].owner, 0u);
  EXPECT_EQ(finished[1].soundId, 5);
  EXPECT_EQ(finished[1].owner, 300u);
  EXPECT_TRUE(sound.takeFinishedSounds().empty());

  // Stopped sounds are not reported as finished.
  sound.startSound(kMovie, 5, 3, 0);
  sound.stopSound(kMovie, 5);
  EXPECT_EQ(sound.activeSoundCount(), 0);
  mix(44100);
  EXPECT_TRUE(sound.takeFinishedSounds().empty());
}

// Uncompressed stream at 22 kHz and 10 frames per second: 2205 samples per block.
class StreamTest : public SoundSystemTest {
 protected:
  static constexpr std::size_t kPerBlock = 2205;
  Bytes source = sinePcm16(440, 22050, 22050);
  Bytes block(std::size_t index) {
    return Bytes(source.begin() + static_cast<std::ptrdiff_t>(index * kPerBlock * 2),
                 source.begin() + static_cast<std::ptrdiff_t>((index + 1) * kPerBlock * 2));
  }
  // The tone as the source holds it, at 44.1 kHz frame `frame`.
  static double expected(double frame) { return 16000 * std::sin(2 * M_PI * 440 * frame / 44100.0); }
  // Largest difference between heard[from, to) and the source from `sourceFrame` on, heard `lag` frames late.
  static double worstError(const Pcm& heard, std::size_t from, std::size_t to, double sourceFrame, std::size_t lag) {
    double worst = 0;
    for (std::size_t i = from; i < to; ++i)
      worst = std::max(worst, std::abs(heard[(i + lag) * 2] - expected(sourceFrame + static_cast<double>(i - from))));
    return worst;
  }
  // The lag (output frames) at which heard[from, from + 2000) best matches the source.
  static std::size_t lagOf(const Pcm& heard, std::size_t from, double sourceFrame) {
    std::size_t best = 0;
    double bestError = 1e9;
    for (std::size_t lag = 0; lag < 200; ++lag) {
      double error = worstError(heard, from, from + 2000, sourceFrame, lag);
      if (error < bestError) bestError = error, best = lag;
    }
    return best;
  }
};

TEST_F(StreamTest, StaysInStepWithTheFrames) {
  ASSERT_TRUE(frame(0, swf::kTagSoundStreamHead, streamHead(3, 2, kPerBlock)));
  Pcm heard;
  for (std::uint32_t f = 0; f < 10; ++f) {
    if (f > 0) frame(f, swf::kTagSoundStreamHead, streamHead(3, 2, kPerBlock));  // ignored repeat
    ASSERT_TRUE(frame(f, swf::kTagSoundStreamBlock, block(f)));
    Pcm part = mix(4410);  // one frame of sound between frames
    heard.insert(heard.end(), part.begin(), part.end());
  }
  // The whole second is heard without a gap, a constant lag (under 2 ms) behind the source.
  std::size_t lag = lagOf(heard, 100, 100);
  EXPECT_LT(lag, 90u);
  EXPECT_LT(worstError(heard, 100, 44000 - lag, 100, lag), 600);
  EXPECT_NEAR(estimateHz(heard), 440.0, 0.5);
  // Nothing more after the last block.
  EXPECT_LT(peak(mix(4410)), 200);
}

TEST_F(StreamTest, JumpRestartsAtTheNewFrameAndStopSilences) {
  frame(0, swf::kTagSoundStreamHead, streamHead(3, 2, kPerBlock));
  for (std::uint32_t f = 0; f < 3; ++f) frame(f, swf::kTagSoundStreamBlock, block(f));
  // Three blocks are queued; the timeline jumps to frame 7 before they were heard.
  frame(7, swf::kTagSoundStreamBlock, block(7));
  Pcm heard = mix(4410);
  std::size_t lag = lagOf(heard, 100, 100 + 7 * 4410);
  EXPECT_LT(lag, 90u);
  EXPECT_LT(worstError(heard, 100, 4300 - lag, 100 + 7 * 4410, lag), 600);

  frame(8, swf::kTagSoundStreamBlock, block(8));
  mix(100);
  sound.timelineStopped(kMain);
  EXPECT_EQ(peak(mix(4410)), 0);
  EXPECT_EQ(sound.activeSoundCount(), 0);
  // Playing on after a stop starts afresh at that frame.
  frame(9, swf::kTagSoundStreamBlock, block(9));
  heard = mix(4410);
  EXPECT_LT(worstError(heard, 100, 4300 - lag, 100 + 9 * 4410, lag), 600);
}

TEST_F(StreamTest, TimelineRunningAheadIsPulledBackInStep) {
  frame(0, swf::kTagSoundStreamHead, streamHead(3, 2, kPerBlock));
  for (std::uint32_t f = 0; f < 10; ++f) frame(f, swf::kTagSoundStreamBlock, block(f));
  // Ten frames ran without sound being mixed: what is heard now is recent.
  Pcm heard = mix(44100);
  std::size_t length = soundingLength(heard);
  EXPECT_LE(length, 5u * 4410 + 10);
  EXPECT_GE(length, 4u * 4410);
  // The last samples heard are the end of block 9 (less what the resampler still holds).
  double best = 1e9;
  for (int held = 0; held < 90; ++held)
    best = std::min(best, worstError(heard, length - 4000, length - 100, 44100.0 - 4000 - held, 0));
  EXPECT_LT(best, 600);
}

TEST_F(StreamTest, ClipStreamsMixWithTheMainStreamAndEndWithTheClip) {
  frame(0, swf::kTagSoundStreamHead, streamHead(3, 2, kPerBlock));
  frame(0, swf::kTagSoundStreamHead, streamHead(3, 2, kPerBlock), 200);
  frame(0, swf::kTagSoundStreamBlock, block(0));
  frame(0, swf::kTagSoundStreamBlock, block(0), 200);
  EXPECT_EQ(sound.activeSoundCount(), 2);
  EXPECT_NEAR(peak(mix(2000)), 32000, 20);
  sound.timelineRemoved(200);
  EXPECT_NEAR(peak(mix(2000)), 16000, 20);
  sound.movieUnloaded(kMovie);
  EXPECT_EQ(sound.activeSoundCount(), 0);
}

TEST_F(SoundSystemTest, Mp3StreamSeeksToTheFrameAfterAJump) {
  rwt::test::TempDir dir;
  std::string file = dir.file("tone.mp3");
  ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 -ac 1 -c:a libmp3lame -b:a 64k " +
                        std::string(kBareMp3Options) + " -f mp3 " + file));
  auto mp3 = splitMp3(rwt::test::readFile(file));
  ASSERT_EQ(mp3.rate, 22050);
  ASSERT_GT(mp3.frames.size(), 60u);

  // Frames per SWF frame as an authoring tool lays them out at 10 frames per
  // second: as many MP3 frames as fit the ideal count, seek samples for the rest.
  const double ideal = 22050.0 / 10;
  std::vector<Bytes> blocks;
  std::vector<int> seeks;
  std::size_t next = 0, written = 0;
  for (int f = 0; f < 12; ++f) {
    Bytes b;
    int seek = static_cast<int>(ideal * f) - static_cast<int>(written);
    std::uint16_t count = 0;
    while (next < mp3.frames.size() && written + 576 <= ideal * (f + 1)) {
      append(b, mp3.frames[next++]);
      written += 576;
      count = static_cast<std::uint16_t>(count + 576);
    }
    Bytes body;
    putU16(body, count);
    putU16(body, static_cast<std::uint16_t>(seek));
    append(body, b);
    blocks.push_back(body);
    seeks.push_back(seek);
  }
  sound.movieLoaded(kMovie, 10.0);
  auto play = [&](std::uint32_t from, std::uint32_t to) {
    Pcm heard;
    for (std::uint32_t f = from; f < to; ++f) {
      frame(f, swf::kTagSoundStreamBlock, blocks[f]);
      Pcm part = mix(4410);  // one frame of sound
      heard.insert(heard.end(), part.begin(), part.end());
    }
    return heard;
  };
  frame(0, swf::kTagSoundStreamHead, streamHead(2, 2, 2205));
  Pcm continuous = play(0, 12);
  EXPECT_NEAR(estimateHz(std::span(continuous).subspan(20000, 40000)), 440.0, 1.0);

  const std::uint32_t target = 4;
  ASSERT_GT(seeks[target], 100);
  sound.timelineStopped(kMain);
  Pcm jumped = play(target, 12);
  // After the jump the sound lines up with continuous play at the same frame.
  auto correlation = [&](std::size_t offset) {
    double sum = 0, a2 = 0, b2 = 0;
    for (std::size_t i = 3000; i < 12000; ++i) {
      double a = jumped[i * 2], b = continuous[(i + offset) * 2];
      sum += a * b;
      a2 += a * a;
      b2 += b * b;
    }
    return sum / std::sqrt(a2 * b2 + 1);
  };
  std::size_t aligned = static_cast<std::size_t>(target * 4410);
  EXPECT_GT(correlation(aligned), 0.9);
  // Without the seek samples it would be out of phase: the test can tell.
  EXPECT_LT(correlation(aligned - static_cast<std::size_t>(seeks[target]) * 2), 0.5);
}

// Coded streams with one coded packet per frame: ADPCM packets of 4096
// samples, MP3 frames of 1152 stereo samples. Heard without gaps at the pitch.
TEST_F(SoundSystemTest, CodedStreamsPlayWithoutGaps) {
  struct Case {
    const char* name;
    std::string encode;  // ffmpeg output options
    bool flv;  // packets from an FLV file, else MP3 frames
    std::uint8_t streamFormat;  // codec, rate, 16-bit, stereo
    int samplesPerFrame, rate;
  };
  const Case cases[] = {
      {"ADPCM mono 22 kHz", "-ar 22050 -ac 1 -c:a adpcm_swf -f flv", true, 0x1A, 4096, 22050},
      {"MP3 stereo 44 kHz", "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k " + std::string(kBareMp3Options) + " -f mp3",
       false, 0x2F, 1152, 44100},
  };
  rwt::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.file("clip");
    ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                          ":duration=2 -af volume=4 " + c.encode + " " + file));
    std::vector<Bytes> blocks;
    if (c.flv) {
      blocks = flvAudioPackets(file);
    } else {
      for (auto& mp3Frame : splitMp3(rwt::test::readFile(file)).frames) {
        Bytes body;
        putU16(body, 1152);
        putU16(body, 0);
        append(body, mp3Frame);
        blocks.push_back(body);
      }
    }
    ASSERT_GT(blocks.size(), 10u);
    SoundSystem system;
    double fps = static_cast<double>(c.rate) / c.samplesPerFrame;
    system.movieLoaded(kMovie, fps);
    Bytes head{c.streamFormat, c.streamFormat};
    putU16(head, static_cast<std::uint16_t>(c.samplesPerFrame));
    system.frameTag(kMovie, kMain, 0, swf::kTagSoundStreamHead, head.data(), head.size());
    std::size_t perFrame = outputFramesFor(static_cast<std::uint64_t>(c.samplesPerFrame), static_cast<std::uint32_t>(c.rate));
    Pcm heard;
    for (std::uint32_t f = 0; f < 10; ++f) {
      system.frameTag(kMovie, kMain, f, swf::kTagSoundStreamBlock, blocks[f].data(), blocks[f].size());
      Pcm part(perFrame * 2);
      system.mix(part.data(), perFrame);
      heard.insert(heard.end(), part.begin(), part.end());
    }
    // From the onset (after the lead-in and the encoder's delay) on, no gap.
    std::size_t begins = 0;
    while (begins < heard.size() / 2 && std::abs(heard[begins * 2]) < 1000) ++begins;
    EXPECT_LT(begins, 2 * perFrame + 1200);
    std::size_t quietRun = 0, longest = 0;
    for (std::size_t i = begins; i < heard.size() / 2; ++i) {
      quietRun = std::abs(heard[i * 2]) < 100 && std::abs(heard[i * 2 + 1]) < 100 ? quietRun + 1 : 0;
      longest = std::max(longest, quietRun);
    }
    EXPECT_LT(longest, 6u);
    EXPECT_NEAR(estimateHz(std::span(heard).subspan(begins * 2)), 440.0, 1.0);
    EXPECT_NEAR(estimateHz(std::span(heard).subspan(begins * 2), 1), 440.0, 1.0);
  }
}

// Decoded sound is held within twenty minutes in all: sounds not playing
// give way, playing ones are kept and a start beyond the budget is refused.
TEST_F(SoundSystemTest, DecodedSoundStaysWithinItsBudget) {
  Bytes tenMinutes(44100 * 600, 200);  // 8-bit, 44 kHz
  for (unsigned id : {1u, 2u, 3u}) {
    Bytes body = defineSoundBody(id, 0, 3, false, false, 0, tenMinutes);
    ASSERT_TRUE(sound.defineTag(kMovie, swf::kTagDefineSound, body.data(), body.size()));
  }
  EXPECT_TRUE(sound.startSound(kMovie, 1, 1, 0));
  EXPECT_TRUE(sound.startSound(kMovie, 2, 1, 0));
  EXPECT_FALSE(sound.startSound(kMovie, 3, 1, 0));  // twenty minutes already play
  sound.stopSound(kMovie, 1);
  EXPECT_TRUE(sound.startSound(kMovie, 3, 1, 0));  // sound 1 gave way
  EXPECT_EQ(sound.activeSoundCount(), 2);
  sound.stopAllSounds();
  EXPECT_TRUE(sound.startSound(kMovie, 1, 1, 0));  // decoded again
}

TEST_F(SoundSystemTest, HostileTagBodiesNeverCrash) {
  std::mt19937 random(11);
  const int codes[] = {swf::kTagDefineSound, swf::kTagStartSound, swf::kTagDefineButtonSound,
                       swf::kTagSoundStreamHead, swf::kTagSoundStreamBlock, swf::kTagSoundStreamHead2,
                       swf::kTagStartSound2};
  sound.setExportResolver([](MovieId, const std::string&) { return 1; });
  for (int round = 0; round < 3000; ++round) {
    Bytes body(static_cast<std::size_t>(random() % 64));
    for (auto& b : body) b = static_cast<std::uint8_t>(random());
    if (round % 3 == 0 && body.size() > 2) body[0] = static_cast<std::uint8_t>(random() % 4);  // small ids
    if (round % 3 == 0 && body.size() > 1) body[1] = 0;
    int code = codes[random() % std::size(codes)];
    if (code == swf::kTagDefineSound || code == swf::kTagDefineButtonSound)
      sound.defineTag(kMovie, code, body.data(), body.size());
    else
      sound.frameTag(kMovie, kMain + random() % 2, static_cast<std::uint32_t>(random() % 5), code, body.data(),
                     body.size());
    if (round % 50 == 0) mix(1024);
  }
  sound.defineTag(kMovie, swf::kTagDefineSound, nullptr, 100);
  sound.frameTag(kMovie, kMain, 0, swf::kTagStartSound, nullptr, 100);
  mix(44100);
  SUCCEED();  // reaching here without a crash or sanitizer report is the check
}

TEST(SoundSystemDevice, OpensOnFirstSoundAndWritesTheFrameInTheNextBlock) {
  FakeWaveOut& device = FakeWaveOut::current();
  device.clear();
  SoundSystem sound;
  sound.setWaveOut(device.functions());
  sound.movieLoaded(kMovie, 10.0);
  Bytes tone = defineSoundBody(5, 3, 3, true, false, 44100, sinePcm16(440, 44100, 44100));
  sound.defineTag(kMovie, swf::kTagDefineSound, tone.data(), tone.size());
  EXPECT_FALSE(sound.deviceOpen());  // definitions alone play nothing

  Bytes start = startSound(5, soundInfo(0));
  {
    // A frame run under the player's lock starts the sound.
    std::lock_guard frameRun(sound.mutex());
    sound.frameTag(kMovie, kMain, 0, swf::kTagStartSound, start.data(), start.size());
    EXPECT_TRUE(sound.deviceOpen());
  }
  ASSERT_TRUE(device.waitForWrites(1));
  EXPECT_EQ(peak(device.snapshot().blocks[0]), 0);  // written while the frame ran: silence
  for (std::size_t step = 2; step <= 45; ++step) {
    ASSERT_TRUE(device.restart());
    ASSERT_TRUE(device.waitForWrites(step));
  }
  auto s = device.snapshot();
  // The tone starts at the first sample of block 2 and lasts one second: 43.07 blocks.
  Pcm heard;
  for (std::size_t i = 1; i < s.blocks.size(); ++i) heard.insert(heard.end(), s.blocks[i].begin(), s.blocks[i].end());
  EXPECT_EQ(heard[0], 0);
  EXPECT_GT(std::abs(heard[2 * 2]), 500);  // sin(2π·440·2/44100)·16000 ≈ 2000
  EXPECT_NEAR(estimateHz(heard), 440.0, 1.0);
  std::size_t length = 0;
  for (std::size_t i = heard.size(); i-- > 0;)
    if (std::abs(heard[i]) > 100) {
      length = i / 2 + 1;
      break;
    }
  EXPECT_NEAR(static_cast<double>(length), 44100.0, 20.0);

  sound.movieUnloaded(kMovie);
  EXPECT_FALSE(sound.deviceOpen());
  EXPECT_EQ(device.snapshot().closes, 1);
}

}  // namespace

namespace {

// The capture loop of the host on a virtual clock: each step releases the
// device for one block, the clock advances by the block written, and the
// frames due at the new clock run (10 frames per second) under the lock.
class CapturePipeline : public ::testing::Test {
 protected:
  FakeWaveOut& device = FakeWaveOut::current();
  SoundSystem sound;
  std::function<void(std::uint32_t frame)> runFrame;
  std::uint32_t framesRun = 0;

  void SetUp() override {
    device.clear();
    sound.setWaveOut(device.functions());
    sound.movieLoaded(kMovie, 10.0);
  }
  void runDueFrames(std::size_t clockFrames) {
    std::lock_guard frameRun(sound.mutex());
    while (framesRun * 4410u <= clockFrames) runFrame(framesRun++);
  }
  // Runs until `blocks` blocks were written; returns them joined (first block included).
  Pcm capture(std::size_t blocks) {
    runDueFrames(0);
    for (std::size_t written = device.snapshot().blocks.size(); written < blocks; ++written) {
      if (written > 0) {
        EXPECT_TRUE(device.restart());
        EXPECT_TRUE(device.waitForWrites(written + 1));
      } else {
        // Nothing opened the device yet: the clock stands still, frames wait for sound.
        ADD_FAILURE() << "no device";
        return {};
      }
      runDueFrames((written + 1) * 1024);
    }
    Pcm all;
    for (const auto& block : device.snapshot().blocks) all.insert(all.end(), block.begin(), block.end());
    return all;
  }
  static std::size_t onset(const Pcm& pcm, int level = 300) {
    for (std::size_t i = 0; i < pcm.size(); ++i)
      if (std::abs(pcm[i]) > level) return i / 2;
    return pcm.size() / 2;
  }
  static std::size_t end(const Pcm& pcm, int level = 300) {
    for (std::size_t i = pcm.size(); i-- > 0;)
      if (std::abs(pcm[i]) > level) return i / 2 + 1;
    return 0;
  }
};

TEST_F(CapturePipeline, Mp3EventSoundStartsInTheBlockAfterItsFrame) {
  rwt::test::TempDir dir;
  std::string file = dir.file("tone.mp3");
  ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -af volume=4 -ac 1 "
                        "-c:a libmp3lame -b:a 64k " + std::string(kBareMp3Options) + " -f mp3 " + file));
  std::string mp3 = rwt::test::readFile(file);
  Bytes data;
  putU16(data, 1105);  // the encoder's delay, as an authoring tool records it
  data.insert(data.end(), mp3.begin(), mp3.end());
  Bytes define = defineSoundBody(5, 2, 2, true, false, 22050, data);
  Bytes start = startSound(5, soundInfo(0));
  Bytes silence = defineSoundBody(6, 3, 3, true, false, 441, Bytes(882, 0));
  ASSERT_TRUE(sound.defineTag(kMovie, swf::kTagDefineSound, define.data(), define.size()));
  ASSERT_TRUE(sound.defineTag(kMovie, swf::kTagDefineSound, silence.data(), silence.size()));
  Bytes startSilence = startSound(6, soundInfo(0));
  runFrame = [&](std::uint32_t frame) {
    if (frame == 0) sound.frameTag(kMovie, kMain, frame, swf::kTagStartSound, startSilence.data(), startSilence.size());
    if (frame == 3) sound.frameTag(kMovie, kMain, frame, swf::kTagStartSound, start.data(), start.size());
  };
  Pcm heard = capture(70);
  // Frame 3 is due at 13230 frames of sound: it runs after block 12 (ending
  // at 13312) was written, and is heard from block 13 on.
  std::size_t begins = onset(heard);
  EXPECT_GE(begins, 13312u);
  EXPECT_LT(begins, 13312u + 40);
  EXPECT_NEAR(static_cast<double>(end(heard) - begins), 44100.0, 300.0);
  EXPECT_NEAR(estimateHz(std::span(heard).subspan(begins * 2 + 4000, 60000)), 440.0, 1.0);
}

TEST_F(CapturePipeline, StreamSoundFollowsItsFrames) {
  // 22 kHz stream, 2205 samples a frame; frame k carries 440 Hz times (1 + k % 2):
  // the pitch tells which frame is heard.
  runFrame = [&](std::uint32_t frame) {
    if (frame == 0) {
      Bytes head = streamHead(3, 2, 2205);
      sound.frameTag(kMovie, kMain, frame, swf::kTagSoundStreamHead, head.data(), head.size());
    }
    if (frame < 10) {
      Bytes block = sinePcm16(440.0 * (1 + frame % 2), 22050, 2205);
      sound.frameTag(kMovie, kMain, frame, swf::kTagSoundStreamBlock, block.data(), block.size());
    }
  };
  Pcm heard = capture(50);
  std::size_t begins = onset(heard, 50);
  EXPECT_GE(begins, 1024u);  // the opening block is silent
  EXPECT_LT(begins, 1024u + 100);
  EXPECT_NEAR(static_cast<double>(end(heard, 50) - begins), 44100.0, 150.0);
  // Frame k is heard from about 1024 + 4410 k on, for one frame.
  for (std::size_t k = 0; k < 10; ++k) {
    std::size_t from = begins + k * 4410 + 300;
    EXPECT_NEAR(estimateHz(std::span(heard).subspan(from * 2, 3800 * 2)), 440.0 * (1 + k % 2), 3.0) << k;
  }
}

}  // namespace

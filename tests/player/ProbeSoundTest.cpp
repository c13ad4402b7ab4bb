// The sound rwtprobe captures from movies run in the player module: when it
// starts, how long it lasts and its pitch, read back from the WAV file by a
// reader of this test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double kRate = 44100;
constexpr double kBlockMs = 1024 * 1000.0 / kRate;  // the mixer's block
// A tone starting at phase 0 passes the loudness threshold a few samples in.
constexpr double kOnsetMs = 0.2;

void putU16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// 44.1 kHz 16-bit mono samples of a tone, from sample `from` on.
Bytes tone(double hz, std::size_t from, std::size_t count) {
  Bytes out;
  for (std::size_t i = from; i < from + count; ++i)
    putU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                    std::lround(16000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate)))));
  return out;
}

// Stream of 44.1 kHz 16-bit mono little-endian PCM, `perFrame` samples a frame.
Bytes streamHead(unsigned perFrame) {
  Bytes b{0x0E, 0x3E};
  putU16(b, perFrame);
  return b;
}

// The left channel of a 44.1 kHz 16-bit stereo WAV file, read chunk by chunk.
struct Wav {
  bool ok = false;
  std::vector<std::int16_t> left;
};

Wav readWav(const std::string& path) {
  Wav wav;
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<std::uint8_t>(data[at]) |
                                                                static_cast<std::uint8_t>(data[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return wav;
  bool formatOk = false;
  for (std::size_t at = 12; at + 8 <= data.size();) {
    std::string id = data.substr(at, 4);
    std::size_t size = u32(at + 4), body = at + 8;
    if (body + size > data.size()) return wav;
    if (id == "fmt ") {
      formatOk = size >= 16 && u16(body) == 1 && u16(body + 2) == 2 && u32(body + 4) == 44100 && u16(body + 14) == 16;
    } else if (id == "data" && formatOk) {
      for (std::size_t i = body; i + 4 <= body + size; i += 4)
        wav.left.push_back(static_cast<std::int16_t>(u16(i)));
      wav.ok = true;
    }
    at = body + size + (size & 1);
  }
  return wav;
}

// Milliseconds from the start to the first and after the last sample louder
// than a quarter of the tone's level; -1 when there is none.
double firstLoudMs(const std::vector<std::int16_t>& s, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (std::abs(s[i]) > 4000) return static_cast<double>(i) * 1000 / kRate;
  return -1;
}
double lastLoudMs(const std::vector<std::int16_t>& s) {
  for (std::size_t i = s.size(); i-- > 0;)
    if (std::abs(s[i]) > 4000) return static_cast<double>(i + 1) * 1000 / kRate;
  return -1;
}

// Pitch of a stretch by rising zero crossings, first to last.
double pitchHz(const std::vector<std::int16_t>& s, double fromMs, double toMs) {
  auto begin = static_cast<std::size_t>(fromMs * kRate / 1000);
  auto end = std::min(s.size(), static_cast<std::size_t>(toMs * kRate / 1000));
  std::vector<std::size_t> rises;
  for (std::size_t i = begin + 1; i < end; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) rises.push_back(i);
  if (rises.size() < 2) return 0;
  return static_cast<double>(rises.size() - 1) * kRate / static_cast<double>(rises.back() - rises.front());
}

// Largest magnitude in a stretch, 0 .. 1.
double peakIn(const std::vector<std::int16_t>& s, double fromMs, double toMs) {
  auto begin = static_cast<std::size_t>(fromMs * kRate / 1000);
  auto end = std::min(s.size(), static_cast<std::size_t>(toMs * kRate / 1000));
  int best = 0;
  for (std::size_t i = begin; i < end; ++i) best = std::max(best, std::abs(static_cast<int>(s[i])));
  return best / 32768.0;
}

Wav probe(const std::string& movie, int frames, const rwt::test::TempDir& dir) {
  std::string wav = dir.file("out.wav");
  rwt::test::ProgramResult run =
      rwt::test::runProgram("rwtprobe", {movie, "--frames", std::to_string(frames), "--wav", wav}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Wav read = readWav(wav);
  EXPECT_TRUE(read.ok) << "no readable WAV from " << movie;
  return read;
}

double frameMs(int frame, double fps) { return (frame - 1) * 1000.0 / fps; }  // 1-based frame

TEST(ProbeSound, StreamSoundIsCapturedWholeFromTheFirstFrame) {
  rwt::test::TempDir dir;
  // 2 s of 440 Hz in 24 blocks at 12 fps, then 12 silent frames.
  const unsigned perFrame = 3675;
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().tag(swfbuilder::kSoundStreamHead2, streamHead(perFrame));
  for (int f = 0; f < 36; ++f) {
    if (f < 24) movie.tags().tag(swfbuilder::kSoundStreamBlock, tone(440, f * perFrame, perFrame));
    movie.tags().showFrame();
  }
  movie.save(dir.file("stream.swf"));
  Wav wav = probe(dir.file("stream.swf"), 36, dir);
  ASSERT_TRUE(wav.ok);
  double start = firstLoudMs(wav.left), end = lastLoudMs(wav.left);
  ASSERT_GE(start, 0) << "no sound captured";
  EXPECT_LE(start, frameMs(1, 12) + kBlockMs + kOnsetMs);
  EXPECT_NEAR(end - start, 2000, 2 * kBlockMs);
  EXPECT_NEAR(pitchHz(wav.left, start + 50, end - 50), 440, 440 * 0.01);
  // No gap in it: every block-long stretch holds the tone.
  for (double at = start; at + kBlockMs <= end; at += kBlockMs)
    ASSERT_GT(peakIn(wav.left, at, at + kBlockMs), 0.4) << "gap at " << at << " ms";
}

// Half a second of 440 Hz started by frame 6 of a 12 fps movie, with the
// sound device opened by it or already open (a faint stream from frame 1).
TEST(ProbeSound, EventSoundStartsAtItsFramesTime) {
  struct Case {
    const char* name;
    bool deviceOpenBefore;
    double latestMs;  // after the frame's time
  };
  // A device opened by a frame starts with a silent block (the mixer's own);
  // an open one plays the sound from the next block it writes.
  const Case cases[] = {{"device opened by the sound", false, kBlockMs + kOnsetMs},
                        {"device already open", true, kBlockMs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rwt::test::TempDir dir;
    Bytes define;
    putU16(define, 1);
    define.push_back(0x3E);  // uncompressed little-endian, 44 kHz, 16-bit, mono
    for (int i = 0; i < 4; ++i) define.push_back(static_cast<std::uint8_t>(22050u >> (8 * i)));
    Bytes samples = tone(440, 0, 22050);
    define.insert(define.end(), samples.begin(), samples.end());
    Bytes start;
    putU16(start, 1);
    start.push_back(0);  // no sound info fields
    swfbuilder::SwfBuilder movie(8, 100, 100, 12);
    movie.tags().tag(swfbuilder::kDefineSound, define);
    if (c.deviceOpenBefore) movie.tags().tag(swfbuilder::kSoundStreamHead2, streamHead(3675));
    for (int f = 1; f <= 20; ++f) {
      if (c.deviceOpenBefore) {
        Bytes faint = tone(100, (f - 1) * 3675, 3675);
        for (std::size_t k = 0; k + 1 < faint.size(); k += 2) {  // a tenth of the level
          auto v = static_cast<std::int16_t>(faint[k] | faint[k + 1] << 8);
          faint[k] = static_cast<std::uint8_t>((v / 10) & 0xFF);
          faint[k + 1] = static_cast<std::uint8_t>(((v / 10) >> 8) & 0xFF);
        }
        movie.tags().tag(swfbuilder::kSoundStreamBlock, faint);
      }
      if (f == 6) movie.tags().tag(swfbuilder::kStartSound, start);
      movie.tags().showFrame();
    }
    movie.save(dir.file("event.swf"));
    Wav wav = probe(dir.file("event.swf"), 18, dir);
    ASSERT_TRUE(wav.ok);
    double heard = firstLoudMs(wav.left);
    ASSERT_GE(heard, 0) << "no sound captured";
    EXPECT_GE(heard, frameMs(6, 12));
    EXPECT_LE(heard, frameMs(6, 12) + c.latestMs);
    EXPECT_NEAR(pitchHz(wav.left, heard + 20, heard + 400), 440, 440 * 0.02);
    if (!c.deviceOpenBefore) {
      EXPECT_NEAR(lastLoudMs(wav.left) - heard, 500, kBlockMs);
    }
  }
}

TEST(ProbeSound, AJumpPlaysTheTargetFramesStreamBlockAtOnce) {
  rwt::test::TempDir dir;
  // Frames 1-10 stream 440 Hz, frames 11-20 880 Hz; frame 4 jumps to frame 11.
  const unsigned perFrame = 3675;
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().tag(swfbuilder::kSoundStreamHead2, streamHead(perFrame));
  for (int f = 1; f <= 20; ++f) {
    movie.tags().tag(swfbuilder::kSoundStreamBlock, tone(f <= 10 ? 440 : 880, (f - 1) * perFrame, perFrame));
    if (f == 4) movie.tags().doAction({0x81, 0x02, 0x00, 10, 0, 0x06});  // GotoFrame 10 (zero-based), Play
    movie.tags().showFrame();
  }
  movie.save(dir.file("jump.swf"));
  Wav wav = probe(dir.file("jump.swf"), 8, dir);
  ASSERT_TRUE(wav.ok);
  // Frame 4's time is already frame 11's: its block is heard from the next
  // block the mixer writes, not a frame later.
  EXPECT_NEAR(pitchHz(wav.left, frameMs(2, 12) + kBlockMs, frameMs(4, 12)), 440, 440 * 0.02);
  EXPECT_NEAR(pitchHz(wav.left, frameMs(4, 12) + kBlockMs, frameMs(5, 12)), 880, 880 * 0.02);
  EXPECT_NEAR(pitchHz(wav.left, frameMs(5, 12) + kBlockMs, frameMs(8, 12)), 880, 880 * 0.02);
}

// The main timeline's own stream, shorter than the timeline: sound, a silent
// gap, and the sound again from the start once the timeline loops.
TEST(ProbeSound, TheMainTimelinesStreamRestartsWhenItLoops) {
  rwt::test::TempDir dir;
  const unsigned perFrame = 3675;
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().tag(swfbuilder::kSoundStreamHead2, streamHead(perFrame));
  for (int f = 0; f < 20; ++f) {
    if (f < 12) movie.tags().tag(swfbuilder::kSoundStreamBlock, tone(440, f * perFrame, perFrame));
    movie.tags().showFrame();
  }
  movie.save(dir.file("loop.swf"));
  Wav wav = probe(dir.file("loop.swf"), 36, dir);
  ASSERT_TRUE(wav.ok);
  const double fps = 12;
  // Ticks 1-12 and 21-32 play frames 1-12; the gap lies between.
  for (int tick : {2, 6, 12, 22, 26, 32}) {
    double from = frameMs(tick, fps) + kBlockMs, to = frameMs(tick + 1, fps);
    EXPECT_GT(peakIn(wav.left, from, to), 0.4) << "tick " << tick;
    EXPECT_NEAR(pitchHz(wav.left, from, to), 440, 440 * 0.03) << "tick " << tick;
  }
  EXPECT_EQ(peakIn(wav.left, frameMs(14, fps), frameMs(21, fps)), 0.0);
  EXPECT_EQ(peakIn(wav.left, frameMs(34, fps), frameMs(36, fps)), 0.0);
}

}  // namespace

#pragma once
// Helpers for the sound tests: tone generation, a frequency estimate that
// does not trust the code under test, little-endian tag bodies, and coded
// clips made by the ffmpeg program at test time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace rwt::test::audio {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putU32(Bytes& b, std::uint32_t v) {
  putU16(b, v & 0xFFFF);
  putU16(b, v >> 16);
}
inline void append(Bytes& b, std::span<const std::uint8_t> more) { b.insert(b.end(), more.begin(), more.end()); }

// 16-bit little-endian tone, `channels` interleaved copies of the same wave.
inline Bytes sinePcm16(double hz, int rate, std::size_t samples, int channels = 1, double amplitude = 16000) {
  Bytes out;
  for (std::size_t i = 0; i < samples; ++i) {
    auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
    for (int c = 0; c < channels; ++c) putU16(out, static_cast<std::uint16_t>(v));
  }
  return out;
}

// A DefineSound body: id, format byte fields, sample count, data.
inline Bytes defineSoundBody(unsigned id, unsigned codec, unsigned rateField, bool is16Bit, bool stereo,
                             std::uint32_t sampleCount, std::span<const std::uint8_t> data) {
  Bytes b;
  putU16(b, id);
  b.push_back(static_cast<std::uint8_t>((codec << 4) | (rateField << 2) | (is16Bit ? 2 : 0) | (stereo ? 1 : 0)));
  putU32(b, sampleCount);
  append(b, data);
  return b;
}

// Frequency of one channel of interleaved stereo by counting rising zero
// crossings between the first and the last one.
inline double estimateHz(std::span<const std::int16_t> stereo, int channel = 0, int rate = 44100) {
  std::vector<std::size_t> rises;
  std::size_t frames = stereo.size() / 2;
  for (std::size_t i = 1; i < frames; ++i)
    if (stereo[(i - 1) * 2 + channel] < 0 && stereo[i * 2 + channel] >= 0) rises.push_back(i);
  if (rises.size() < 2) return 0;
  return static_cast<double>(rises.size() - 1) * rate / static_cast<double>(rises.back() - rises.front());
}

// Largest magnitude of a range of interleaved samples.
inline int peak(std::span<const std::int16_t> samples) {
  int best = 0;
  for (auto s : samples) best = std::max(best, std::abs(static_cast<int>(s)));
  return best;
}

// Runs ffmpeg quietly; true when it succeeded.
inline bool runFfmpeg(const std::string& arguments) {
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The payloads of the audio tags of an FLV file, without their one-byte
// format header: one coded packet each.
inline std::vector<Bytes> flvAudioPackets(const std::string& file) {
  std::string data = readFile(file);
  std::vector<Bytes> packets;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
  if (data.size() < 13 || data.compare(0, 3, "FLV") != 0) return packets;
  std::size_t pos = (byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8)) + 4;
  while (pos + 11 <= data.size()) {
    unsigned type = byte(pos);
    std::size_t size = byte(pos + 1) << 16 | byte(pos + 2) << 8 | byte(pos + 3);
    std::size_t body = pos + 11;
    if (body + size > data.size()) break;
    if (type == 8 && size > 1) packets.emplace_back(data.begin() + body + 1, data.begin() + body + size);
    pos = body + size + 4;
  }
  return packets;
}

// MP3 file without tags: the ffmpeg options that leave only MPEG frames.
inline const char* kBareMp3Options = "-id3v2_version 0 -write_id3v1 0 -write_xing 0";

}  // namespace rwt::test::audio

namespace rwt::test::audio {

// The MPEG audio frames of a bare MP3 file, and samples per frame.
struct Mp3Frames {
  std::vector<Bytes> frames;
  int samplesPerFrame = 0;
  int rate = 0;
};

inline Mp3Frames splitMp3(const std::string& data) {
  static const int kBitrates[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
  static const int kRates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  Mp3Frames out;
  std::size_t pos = 0;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
  while (pos + 4 <= data.size()) {
    if (byte(pos) != 0xFF || (byte(pos + 1) & 0xE0) != 0xE0) break;
    int version = (byte(pos + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    int bitrateIndex = byte(pos + 2) >> 4;
    int rateIndex = (byte(pos + 2) >> 2) & 3;
    int padding = (byte(pos + 2) >> 1) & 1;
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) break;
    bool mpeg1 = version == 3;
    int rate = kRates[version == 0 ? 0 : version == 2 ? 1 : 2][rateIndex];
    int bitrate = kBitrates[mpeg1 ? 1 : 0][bitrateIndex] * 1000;
    std::size_t size = static_cast<std::size_t>((mpeg1 ? 144 : 72) * bitrate / rate + padding);
    if (pos + size > data.size()) break;
    out.frames.emplace_back(data.begin() + pos, data.begin() + pos + size);
    out.samplesPerFrame = mpeg1 ? 1152 : 576;
    out.rate = rate;
    pos += size;
  }
  return out;
}

}  // namespace rwt::test::audio

#pragma once
// Turns coded sound data of any tag format into 44.1 kHz 16-bit stereo.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "player/swf/SoundTags.h"

namespace rwtplayer::audio {

inline constexpr int kOutputRate = 44100;
// Interleaved stereo samples at kOutputRate: frame i is [2i] left, [2i + 1] right.
using Pcm = std::vector<std::int16_t>;

// Longest sound a single definition may decode to: ten minutes. Bounds the
// memory a hostile sample count or bit stream can claim.
inline constexpr std::size_t kMaxSoundFrames = static_cast<std::size_t>(kOutputRate) * 600;

// A decoder that keeps its state from one chunk to the next, so that the
// blocks of a stream sound join without clicks.
class SoundDecoder {
 public:
  explicit SoundDecoder(const swf::SoundFormat& format);
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // False when the format cannot be decoded at all (unknown codec).
  bool usable() const;

  // Decodes one chunk of coded data and appends the output to `out`, never
  // letting `out` grow beyond maxFrames frames. False when the data was bad;
  // what decoded before the fault stays in `out`.
  bool decode(std::span<const std::uint8_t> data, Pcm& out, std::size_t maxFrames = kMaxSoundFrames);

  // Drains what the decoder and resampler still hold (end of a sound).
  void flush(Pcm& out, std::size_t maxFrames = kMaxSoundFrames);

  // Output frames the resampler holds back until more input (or a flush)
  // arrives: the start of a stream is padded by as much to join seamlessly.
  std::size_t heldFrames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sampling rate of the coded data in Hz: some codecs ignore the tag's rate field.
std::uint32_t codedRate(const swf::SoundFormat& format);

// Output frames at 44.1 kHz for `samples` samples at `rate` Hz.
std::size_t outputFramesFor(std::uint64_t samples, std::uint32_t rate);

// Decodes the data of a DefineSound: skips the MP3 latency (seek samples)
// and cuts the output to the stated sample count when the codec pads.
// nullopt when nothing could be decoded.
std::optional<Pcm> decodeEventSound(const swf::DefineSound& sound);

}  // namespace rwtplayer::audio

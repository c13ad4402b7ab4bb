#pragma once
// Sound tags and records of a movie: bytes to plain values, no decoding.
// Every parser checks each field against the body's end and answers nullopt
// for a body that is too short or holds impossible values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rwtplayer::swf {

inline constexpr int kTagDefineSound = 14;
inline constexpr int kTagStartSound = 15;
inline constexpr int kTagDefineButtonSound = 17;
inline constexpr int kTagSoundStreamHead = 18;
inline constexpr int kTagSoundStreamBlock = 19;
inline constexpr int kTagSoundStreamHead2 = 45;
inline constexpr int kTagStartSound2 = 89;

// Audio coding format numbers as stored in the tags.
enum class SoundCodec : std::uint8_t {
  PcmNative = 0,
  Adpcm = 1,
  Mp3 = 2,
  PcmLittleEndian = 3,
  Nellymoser16k = 4,
  Nellymoser8k = 5,
  Nellymoser = 6,
  G711ALaw = 7,
  G711MuLaw = 8,
  Speex = 11,
};

struct SoundFormat {
  SoundCodec codec = SoundCodec::PcmLittleEndian;
  std::uint32_t rate = 44100;  // Hz, from the 2-bit rate field
  bool is16Bit = true;
  bool stereo = false;
};

struct SoundEnvelopePoint {
  std::uint32_t pos44 = 0;  // position in 44.1 kHz samples
  std::uint16_t left = 32768;  // 0 .. 32768
  std::uint16_t right = 32768;
};

struct SoundInfo {
  bool syncStop = false;
  bool syncNoMultiple = false;
  std::optional<std::uint32_t> inPoint;  // samples of the sound's own rate
  std::optional<std::uint32_t> outPoint;
  std::uint16_t loopCount = 1;  // plays this many times; 0 counts as 1
  std::vector<SoundEnvelopePoint> envelope;
};

struct DefineSound {
  std::uint16_t soundId = 0;
  SoundFormat format;
  std::uint32_t sampleCount = 0;  // per channel
  std::span<const std::uint8_t> data;  // points into the tag body
};

struct StartSound {
  std::uint16_t soundId = 0;
  SoundInfo info;
};

struct StartSound2 {
  std::string className;
  SoundInfo info;
};

struct SoundStreamHead {
  SoundFormat playback;
  SoundFormat stream;
  std::uint16_t sampleCount = 0;  // average per block
  std::int16_t latencySeek = 0;  // MP3 only
};

// A SoundStreamBlock. For MP3 the leading sample count and seek samples are
// taken off `data`; for other formats data is the whole body.
struct SoundStreamBlock {
  std::uint16_t sampleCount = 0;  // MP3 only
  std::int16_t seekSamples = 0;  // MP3 only
  std::span<const std::uint8_t> data;
};

struct ButtonSound {
  std::uint16_t buttonId = 0;
  struct Entry {
    std::uint16_t soundId = 0;  // 0: no sound for this transition
    SoundInfo info;
  };
  std::array<Entry, 4> transitions{};
};

// Sampling rate in Hz of a 2-bit rate field (0 = 5512 ... 3 = 44100).
std::uint32_t soundRateOf(unsigned rateField);

std::optional<SoundInfo> parseSoundInfo(std::span<const std::uint8_t> bytes, std::size_t* used = nullptr);
std::optional<DefineSound> parseDefineSound(std::span<const std::uint8_t> body);
std::optional<StartSound> parseStartSound(std::span<const std::uint8_t> body);
std::optional<StartSound2> parseStartSound2(std::span<const std::uint8_t> body);
std::optional<SoundStreamHead> parseSoundStreamHead(std::span<const std::uint8_t> body);
std::optional<SoundStreamBlock> parseSoundStreamBlock(std::span<const std::uint8_t> body, SoundCodec codec);
std::optional<ButtonSound> parseButtonSound(std::span<const std::uint8_t> body);

}  // namespace rwtplayer::swf

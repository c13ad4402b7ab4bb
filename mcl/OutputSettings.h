#pragma once
// Everything a converter knows about its target, set by the Mcl* setters and
// by file formats and presets (FormatTable).
#include <cstdint>
#include <string>

namespace mcl {

constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

struct OutputSettings {
  int fileFormat = 6;
  std::string muxer = "avi";   // FFmpeg muxer name; empty for our own FLIC writer
  int preset = -1;             // the preset last applied, -1 none
  int tvStandard = 0;          // 1 NTSC, 0 PAL
  bool fixedPicture = false;   // VCD/SVCD/DVD: frame size and rate belong to the standard

  std::uint32_t videoCodec = fourCC('X', 'V', 'I', 'D');
  std::string videoCodecName;
  int width = 320;
  int height = 240;
  int bitsPerPixel = 24;
  double frameRate = 25.0;
  int keyFrameRate = 0;
  std::int32_t bitRate = 0;  // kbit/s
  std::int32_t minBitRate = 0;
  std::int32_t maxBitRate = 0;
  double quality = 75.0;  // percent
  int aspect = 0;         // 0 square pixels, 1 to 4 display aspect codes
  bool keepDuration = false;

  std::int32_t audioCodec = 1;  // wave format tag
  std::string audioCodecName;
  int sampleRate = 44100;
  int channels = 2;
  int bitsPerSample = 16;
  int audioBitRate = 128;     // kbit/s
  bool fixedAudioRate = false;  // VCD/DVD: the standard's sample rate wins
  bool truncateAudio = false;
  double splitBytes = 0;

  // Encodes into memory instead of a file: a trial that the codec list uses.
  bool trialOnly = false;

  std::string videoFileName;
  std::string audioFileName;
};

}  // namespace mcl

/*
 * Owns an audio creator fixed at 44100 Hz stereo. When given a rip file name with an extension, it
 * writes that audio to the file as MP3 for a .mp3 extension in any case, and otherwise as 16-bit
 * PCM WAV. A WAV rip starts with a 44-byte header whose two size fields are patched in Close once
 * the length is known. An MP3 rip gets the creator's final stream appended in Close, which the
 * destructor also calls.
 */
#include "writers/qvxAudioEncoder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace rwt {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr uint32_t kWavHeaderSize = 44;

// Writes the value little-endian: 176400 (0x2B110) becomes the bytes 10 B1 02 00.
void putLE(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

TMemoryStream wavHeader() {
  TMemoryStream header(kWavHeaderSize, 0);
  std::memcpy(&header[0], "RIFF", 4);
  std::memcpy(&header[8], "WAVE", 4);
  std::memcpy(&header[12], "fmt ", 4);
  putLE(&header[16], 16, 4);
  putLE(&header[20], 1, 2);  // PCM
  putLE(&header[22], kChannels, 2);
  putLE(&header[24], kSampleRate, 4);
  // The byte rate is 44100 × 2 channels × 2 bytes = 176400, and the block align below is 2 × 2 =
  // 4.
  putLE(&header[28], kSampleRate * kChannels * 2, 4);
  putLE(&header[32], kChannels * 2, 2);
  putLE(&header[34], 16, 2);
  std::memcpy(&header[36], "data", 4);
  return header;
}

bool hasMp3Extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".mp3";
}

}  // namespace

TqvxAudioEncoder::TqvxAudioEncoder(const std::string& ripFileName, int bitRateKbps)
    : creator_(kSampleRate, bitRateKbps, kChannels) {
  std::filesystem::path path(ripFileName);
  // Without a name or an extension, no rip file is opened and Close does nothing.
  if (ripFileName.empty() || !path.has_extension()) return;
  ripMode_ = hasMp3Extension(path) ? kRipMp3 : kRipWav;
  // Normalises the extension: "out.MP3" becomes "out.mp3", and "out.ogg" becomes "out.wav".
  path.replace_extension(ripMode_ == kRipMp3 ? ".mp3" : ".wav");
  ripFileName_ = path.string();
  rip_ = std::fopen(ripFileName_.c_str(), "wb");
  if (rip_ == nullptr) {
    // errno is read right after fopen fails, before any other call can overwrite it.
    std::string reason = std::strerror(errno);
    ripMode_ = kRipNone;
    throw std::runtime_error("Cannot create file \"" + ripFileName_ + "\". " + reason);
  }
  if (ripMode_ == kRipWav) WriteRip(wavHeader());
}

TqvxAudioEncoder::~TqvxAudioEncoder() {
  try {
    Close();
  } catch (...) {
    // A destructor never throws; the file is closed as far as possible.
  }
}

// Returns 1 when every byte was written, and 0 for an empty stream, a missing file or a short
// write.
int TqvxAudioEncoder::WriteRip(const TMemoryStream& stream) {
  if (stream.empty() || rip_ == nullptr) return 0;
  return std::fwrite(stream.data(), 1, stream.size(), rip_) == stream.size() ? 1 : 0;
}

void TqvxAudioEncoder::Close() {
  if (rip_ == nullptr) return;
  if (ripMode_ == kRipMp3) {
    double durationMs = 0;
    if (const TMemoryStream* tail = creator_.FinishStream(durationMs)) WriteRip(*tail);
  } else if (ripMode_ == kRipWav) {
    std::fflush(rip_);
    // For example, a 1,000,044-byte file gets a RIFF size of 1,000,036 at offset 4 and a data size
    // of 1,000,000 at offset 40.
    long size = std::ftell(rip_);
    uint8_t field[4];
    // Sizes beyond 4 GiB cannot be expressed; the fields then stay at their maximum.
    putLE(field, static_cast<uint32_t>(std::min<long>(size - 8, 0xFFFFFFFFL)), 4);
    std::fseek(rip_, 4, SEEK_SET);
    std::fwrite(field, 1, 4, rip_);
    putLE(field, static_cast<uint32_t>(std::min<long>(size - kWavHeaderSize, 0xFFFFFFFFL)), 4);
    std::fseek(rip_, 40, SEEK_SET);
    std::fwrite(field, 1, 4, rip_);
  }
  std::fclose(rip_);
  // A null rip_ marks the file as closed, so any later Close returns at once.
  rip_ = nullptr;
}

}  // namespace rwt

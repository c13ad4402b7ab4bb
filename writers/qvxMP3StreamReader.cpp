/*
 * Decodes MPEG audio frame headers from their 32 bits and walks a buffer frame by frame. Scan
 * looks for a sync pair, reads four header bytes, derives the frame length from the bit rate,
 * sample rate and layer tables, lists the frame with its running start time and jumps past it. A
 * trailing ID3v1 tag is left out of the walk.
 */
#include "writers/qvxMP3StreamReader.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/EventLoop.h"

namespace rwt {

namespace {

// Rows by version: MPEG-2.5, reserved, MPEG-2, MPEG-1. Layer III rates.
constexpr uint16_t kBitRates[4][16] = {
    {65534, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 65535},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {65534, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 65535},
    {65534, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 65535},
};
// Columns by sample rate index; index 3 is reserved.
constexpr uint16_t kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
// Columns: Layer III, Layer II, Layer I (layer codes 1, 2, 3).
constexpr uint16_t kSamplesPerFrame[4][3] = {
    {576, 1152, 384}, {0, 0, 0}, {576, 1152, 384}, {1152, 1152, 384}};

constexpr uint8_t kVersionReserved = 1;
constexpr uint8_t kLayerReserved = 0;
constexpr uint8_t kLayerI = 3;
// An ID3v1 tag is the last 128 bytes and starts with TAG.
constexpr size_t kId3v1Size = 128;

}  // namespace

TqvxMP3FrameHeader TqvxMP3FrameHeader::FromBits(uint32_t bits) {
  TqvxMP3FrameHeader h;
  h.Sync = static_cast<uint16_t>(bits >> 21);
  h.Version = (bits >> 19) & 3;
  h.Layer = (bits >> 17) & 3;
  h.Protection = (bits >> 16) & 1;
  h.BitRateIndex = (bits >> 12) & 15;
  h.SampleRateIndex = (bits >> 10) & 3;
  h.Padding = (bits >> 9) & 1;
  h.Private = (bits >> 8) & 1;
  h.ChannelMode = (bits >> 6) & 3;
  h.ModeExtension = (bits >> 4) & 3;
  h.Copyright = (bits >> 3) & 1;
  h.Original = (bits >> 2) & 1;
  h.Emphasis = bits & 3;
  return h;
}

uint16_t TqvxMP3FrameHeader::BitRate() const { return kBitRates[Version][BitRateIndex]; }

uint16_t TqvxMP3FrameHeader::SampleRate() const {
  return SampleRateIndex < 3 ? kSampleRates[Version][SampleRateIndex] : 0;
}

// Layer code 1 (Layer III) reads column 0.
uint16_t TqvxMP3FrameHeader::SamplesPerFrame() const {
  return Layer == kLayerReserved ? 0 : kSamplesPerFrame[Version][Layer - 1];
}

uint32_t TqvxMP3FrameHeader::FrameLength() const {
  uint32_t rate = SampleRate();
  if (rate == 0) return 0;
  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz: 1152 / 8 × 128 × 1000 / 44100 = 417 bytes, 418 with
  // padding.
  return uint32_t(SamplesPerFrame()) / 8 * BitRate() * 1000 / rate;
}

// 1152 samples at 44100 Hz give about 26.12 ms.
double TqvxMP3FrameHeader::FrameDuration() const {
  uint32_t rate = SampleRate();
  return rate == 0 ? 0.0 : SamplesPerFrame() * 1000.0 / rate;
}

// Only a reference is kept, so the reader must not outlive the buffer.
TqvxMP3StreamReader::TqvxMP3StreamReader(const TMemoryStream& stream) : stream_(stream) { Scan(); }

void TqvxMP3StreamReader::Scan() {
  const size_t size = stream_.size();
  size_t tagSize = 0;
  if (size >= kId3v1Size) {
    // The tag check is case-insensitive.
    std::string tag(stream_.end() - kId3v1Size, stream_.end() - kId3v1Size + 3);
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tag == "TAG") tagSize = kId3v1Size;
  }
  valid_ = true;
  size_t position = 0;
  // Stops before the tag; the size test keeps the subtraction from wrapping, so an empty buffer
  // ends valid with no frames.
  while (size >= tagSize + 1 && position < size - tagSize - 1) {
    // Sync: 0xFF followed by a byte with its three top bits set.
    size_t start = position;
    while (start + 1 < size && !(stream_[start] == 0xFF && stream_[start + 1] >= 0xE0)) ++start;
    // No sync pair with four header bytes after it: the scan ends invalid, keeping the frames
    // already listed.
    if (start + 4 > size) {
      valid_ = false;
      return;
    }
    uint32_t bits = uint32_t(stream_[start]) << 24 | uint32_t(stream_[start + 1]) << 16 |
                    uint32_t(stream_[start + 2]) << 8 | stream_[start + 3];
    header_ = TqvxMP3FrameHeader::FromBits(bits);
    uint32_t length = header_.FrameLength();
    if (header_.Padding) length += header_.Layer == kLayerI ? 4 : 1;
    if (length == 0) {
      valid_ = false;
      return;
    }
    // Frames with a reserved version or layer, or bit rate index 15, are not listed and add no
    // time; the scan still jumps past their computed length.
    if (header_.Version != kVersionReserved && header_.Layer != kLayerReserved &&
        header_.BitRateIndex != 15) {
      frames_.push_back({header_, static_cast<uint32_t>(start), length, runningTime_});
      runningTime_ += header_.FrameDuration();
      lastFrame_ = static_cast<int>(frames_.size()) - 1;
    }
    // The next sync search starts right after this frame's bytes.
    position = start + length;
    // Long scans keep the window responsive.
    EventLoop::main().processPendingMessages();
  }
}

const TqvxMP3StreamReaderFrame* TqvxMP3StreamReader::Frame(size_t index) const {
  return index < frames_.size() ? &frames_[index] : nullptr;
}

long double TqvxMP3StreamReader::Duration() const {
  // No listed frame gives 0.
  return lastFrame_ < 0 ? 0 : frames_[lastFrame_].StartTime;
}

TMemoryStream TqvxMP3StreamReader::FrameBytes(size_t index) const {
  if (index >= frames_.size()) return {};
  const auto& frame = frames_[index];
  // A last frame cut short returns only the bytes present.
  size_t end = std::min<size_t>(stream_.size(), size_t(frame.Offset) + frame.Length);
  return TMemoryStream(stream_.begin() + frame.Offset, stream_.begin() + end);
}

}  // namespace rwt

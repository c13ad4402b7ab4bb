#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace rwt {

using TMemoryStream = std::vector<uint8_t>;

// The fields of one MPEG audio frame header, in the order they appear in the
// 32 header bits (most significant bit first).
struct TqvxMP3FrameHeader {
  uint16_t Sync = 0;          // 11 bits, 2047 for a real header
  uint8_t Version = 0;        // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  uint8_t Layer = 0;          // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
  uint8_t Protection = 0;
  uint8_t BitRateIndex = 0;
  uint8_t SampleRateIndex = 0;
  uint8_t Padding = 0;
  uint8_t Private = 0;
  uint8_t ChannelMode = 0;
  uint8_t ModeExtension = 0;
  uint8_t Copyright = 0;
  uint8_t Original = 0;
  uint8_t Emphasis = 0;

  static TqvxMP3FrameHeader FromBits(uint32_t bits);

  uint16_t BitRate() const;          // kbit/s; 65534 free format, 65535 bad index
  uint16_t SampleRate() const;       // Hz; 0 for reserved values
  uint16_t SamplesPerFrame() const;  // 0 for a reserved version or layer
  uint32_t FrameLength() const;      // bytes without the padding
  double FrameDuration() const;      // milliseconds
};

struct TqvxMP3StreamReaderFrame {
  TqvxMP3FrameHeader Header;
  uint32_t Offset = 0;
  uint32_t Length = 0;
  long double StartTime = 0;  // ms: the durations of all frames listed before it
};

using TqvxMP3StreamReaderFrameList = std::vector<TqvxMP3StreamReaderFrame>;

// Lists the MPEG audio frames of a buffer with their offsets, lengths and
// start times. The whole buffer is scanned at construction; the scan never
// throws, a missing sync or a zero-length frame only makes it invalid.
class TqvxMP3StreamReader {
 public:
  explicit TqvxMP3StreamReader(const TMemoryStream& stream);

  bool IsValid() const { return valid_; }
  size_t FrameCount() const { return frames_.size(); }
  const TqvxMP3StreamReaderFrame* Frame(size_t index) const;
  // The start time of the last listed frame (ms): the playing time of every
  // frame before it.
  long double Duration() const;
  // The bytes of one frame (up to the end of the data when it runs past it);
  // empty when the index is out of range.
  TMemoryStream FrameBytes(size_t index) const;
  // The header read last.
  const TqvxMP3FrameHeader& CurrentHeader() const { return header_; }

 private:
  void Scan();

  const TMemoryStream& stream_;
  bool valid_ = false;
  long double runningTime_ = 0;
  int lastFrame_ = -1;
  TqvxMP3FrameHeader header_;
  TqvxMP3StreamReaderFrameList frames_;
};

}  // namespace rwt

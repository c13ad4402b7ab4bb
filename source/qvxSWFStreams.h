#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rwt {

// Failures while reading a source movie. The texts are the ones the program
// shows, so callers let them propagate to the command that asked.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cannot open file "<path>". <system message>"
class StreamOpenError : public StreamError {
 public:
  StreamOpenError(const std::string& path, const std::string& systemMessage);
};

// "Stream read error": the data ended before what had to be read.
class StreamReadError : public StreamError {
 public:
  StreamReadError();
};

// "Stream write error"
class StreamWriteError : public StreamError {
 public:
  StreamWriteError();
};

// "Error": the zlib stream of a compressed movie is corrupt.
class DecompressionError : public StreamError {
 public:
  DecompressionError();
};

// An SWF RECT record, in twips.
struct TSWFRect {
  int32_t Xmin = 0;
  int32_t Ymin = 0;
  int32_t Xmax = 0;
  int32_t Ymax = 0;
};

// Bit-level reader and writer over a byte stream, most significant bit first.
// The stream is not owned. Reads past the end of the data throw
// StreamReadError; failed writes throw StreamWriteError.
class TBitStream {
 public:
  explicit TBitStream(std::istream& in);
  explicit TBitStream(std::ostream& out);
  explicit TBitStream(std::iostream& stream);

  // n < 1 yields 0; bits beyond 32 fall off the top of the result.
  uint32_t ReadBits(int n);
  // ReadBits(n) with bit n-1 taken as the sign.
  int32_t ReadSignedBits(int n);
  // Nbits (5 bits), then Xmin, Xmax, Ymin, Ymax; ends on a byte boundary.
  TSWFRect ReadRect();
  // Straight from the stream: pending bits are neither used nor dropped.
  uint8_t ReadByte();
  uint16_t ReadWord();  // little-endian
  // len bytes (at most 255); the text ends at the first zero byte among them.
  std::string ReadString(int len);

  // Ends the current byte: with pad, zero bits complete it and it is written;
  // without, pending bits are dropped (readers use this to align).
  void FlushBits(bool pad);
  // Appends the low n bits of value (n up to 32) after the pending bits and
  // writes every completed byte.
  void WriteBits(uint32_t value, int n);
  void WriteByte(uint8_t value);
  // Pads to a byte boundary, then 4 bytes little-endian.
  void WriteDWord(uint32_t value);
  // Each byte through WriteByte, then a zero byte when terminate is set.
  // Text here is UTF-8 already, so utf8 needs no conversion.
  void WriteString(std::string_view text, bool terminate, bool utf8);

  int PendingBitCount() const { return pendingCount_; }

 private:
  uint8_t fetchByte();
  void writeBytes(const char* data, std::size_t count);

  std::istream* in_ = nullptr;
  std::ostream* out_ = nullptr;
  uint8_t pending_ = 0;
  int pendingCount_ = 0;
};

// The fields of an SWF file header.
class TSWFHeaderBase {
 public:
  // Whatever follows the header (frame rate and count) in the movie, kept but
  // not interpreted; at most kMaxBodySize bytes of it.
  const std::string& Body() const { return body_; }
  bool Compressed() const { return compressed_; }
  bool Valid() const { return valid_; }
  const std::array<uint8_t, 8>& RawHeader() const { return rawHeader_; }
  uint8_t Version() const { return rawHeader_[3]; }
  // Total length of the movie after decompression, header included.
  uint32_t FileLength() const;
  const TSWFRect& FrameRect() const { return frameRect_; }
  int32_t StageWidthTwips() const { return frameRect_.Xmax - frameRect_.Xmin; }
  int32_t StageHeightTwips() const { return frameRect_.Ymax - frameRect_.Ymin; }
  uint16_t RawFrameRate() const { return rawFrameRate_; }
  // 8.8 fixed point: high byte the whole frames, low byte 256ths.
  float FrameRate() const;
  uint16_t FrameCount() const { return frameCount_; }

  // The most of the body that is kept in memory (and so the most that a
  // compressed movie is ever inflated to), whatever its header declares.
  static constexpr std::size_t kMaxBodySize = std::size_t{128} << 20;

 protected:
  std::string body_;
  bool compressed_ = false;
  std::array<uint8_t, 8> rawHeader_{0, 0, 0, 5, 0, 0, 0, 0};  // version 5 until read
  TSWFRect frameRect_;
  uint16_t rawFrameRate_ = 0;
  uint16_t frameCount_ = 0;
  bool valid_ = false;
};

// Reads the header of an SWF file, FWS or CWS (zlib body).
class TSWFHeaderReader : public TSWFHeaderBase {
 public:
  // Loads the file when path is not empty. Throws StreamOpenError when the
  // file cannot be opened, StreamReadError when the header is cut short and
  // DecompressionError on corrupt compressed data. An empty path or an
  // unknown signature gives a reader that is not valid.
  explicit TSWFHeaderReader(const std::string& path);

  // Sets and returns the valid flag (FWS or CWS) and the compressed flag.
  bool CheckSignature(std::istream& stream);
  // CheckSignature, then the header fields and the body.
  void Load(std::istream& stream);

 private:
  void readFields(std::istream& stream);
};

}  // namespace rwt

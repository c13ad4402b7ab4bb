/*
 * Reads SWF headers, plain or zlib-compressed, and supplies the bit-level stream and the error
 * types the intake uses. TSWFHeaderReader opens the file, and CheckSignature sets the valid and
 * compressed flags from the first three bytes. Load then rewinds to copy the 8 raw header bytes.
 * It hands either the file itself or an inflated copy of the rest to readFields, which reads the
 * RECT, frame rate and frame count through a TBitStream. Whatever follows, up to kMaxBodySize, is
 * kept as the body. TBitStream carries a partly used byte between calls; ReadRect drops the
 * leftover bits so that the word reads after it start on a byte boundary.
 */
#include "source/qvxSWFStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace rwt {

StreamOpenError::StreamOpenError(const std::string& path, const std::string& systemMessage)
    : StreamError("Cannot open file \"" + path + "\". " + systemMessage) {}
StreamReadError::StreamReadError() : StreamError("Stream read error") {}
StreamWriteError::StreamWriteError() : StreamError("Stream write error") {}
DecompressionError::DecompressionError() : StreamError("Error") {}

// ---------------------------------------------------------------------------
// TBitStream

TBitStream::TBitStream(std::istream& in) : in_(&in) {}
TBitStream::TBitStream(std::ostream& out) : out_(&out) {}
TBitStream::TBitStream(std::iostream& stream) : in_(&stream), out_(&stream) {}

// A missing input stream and the end of the data both surface as StreamReadError, so callers
// handle one kind.
uint8_t TBitStream::fetchByte() {
  if (in_ == nullptr) throw StreamReadError();
  int c = in_->get();
  if (c == std::char_traits<char>::eof()) throw StreamReadError();
  return static_cast<uint8_t>(c);
}

void TBitStream::writeBytes(const char* data, std::size_t count) {
  if (count == 0) return;
  // A reader-only stream (null out_) or a failed write throws. An empty request returns before
  // checking either.
  if (out_ == nullptr || !out_->write(data, static_cast<std::streamsize>(count))) {
    throw StreamWriteError();
  }
}

uint32_t TBitStream::ReadBits(int n) {
  if (n < 1) return 0;
  uint64_t result = 0;
  while (n > 0) {
    if (pendingCount_ == 0) {
      pending_ = fetchByte();
      pendingCount_ = 8;
    }
    // Bits come from the top of the pending byte, and a new byte is fetched when none are left.
    // Example with bytes 0xB4, 0xFF: ReadBits(5) gives 10110 = 22 and leaves 100 pending.
    // ReadBits(6) then joins 100 with 111 from the next byte to give 39, leaving 5 bits.
    int take = std::min(n, pendingCount_);
    uint32_t bits = (pending_ >> (pendingCount_ - take)) & ((1u << take) - 1);
    // result is 64-bit, so reading more than 32 bits still shifts safely, and the final cast keeps
    // the low 32.
    result = (result << take) | bits;
    pendingCount_ -= take;
    n -= take;
  }
  return static_cast<uint32_t>(result);
}

int32_t TBitStream::ReadSignedBits(int n) {
  uint32_t value = ReadBits(n);
  // Example: n = 4 with bits 1100 (12) has the sign bit set, so the upper 28 bits are filled with
  // ones, giving -4. At n = 32 the value already carries its sign.
  if (n >= 1 && n < 32 && (value & (1u << (n - 1))) != 0) value |= ~((1u << n) - 1);
  return static_cast<int32_t>(value);
}

TSWFRect TBitStream::ReadRect() {
  // Nbits is 0 to 31, and the same width is used for all four coordinates. With 0 each coordinate
  // reads as 0.
  int n = static_cast<int>(ReadBits(5));
  TSWFRect rect;
  rect.Xmin = ReadSignedBits(n);
  rect.Xmax = ReadSignedBits(n);
  rect.Ymin = ReadSignedBits(n);
  rect.Ymax = ReadSignedBits(n);
  // This drops the padding bits after the last coordinate, so readFields' ReadWord calls start at
  // the next whole byte.
  FlushBits(false);
  return rect;
}

uint8_t TBitStream::ReadByte() { return fetchByte(); }

uint16_t TBitStream::ReadWord() {
  uint16_t low = fetchByte();
  uint16_t high = fetchByte();
  return static_cast<uint16_t>(low | (high << 8));
}

std::string TBitStream::ReadString(int len) {
  // Out-of-range lengths are clamped, so -1 reads nothing and 300 reads 255 bytes. All len bytes
  // are consumed, even after a zero byte.
  len = std::clamp(len, 0, 255);
  std::string text;
  bool ended = false;
  for (int i = 0; i < len; ++i) {
    char c = static_cast<char>(fetchByte());
    if (c == '\0') ended = true;
    if (!ended) text += c;
  }
  return text;
}

void TBitStream::FlushBits(bool pad) {
  if (pendingCount_ == 0) return;
  // Padding writes 8 - pendingCount_ zero bits, which completes exactly one byte and sends it out.
  // For a reader the pending bits are simply dropped.
  if (pad && out_ != nullptr) WriteBits(0, 8 - pendingCount_);
  pending_ = 0;
  pendingCount_ = 0;
}

void TBitStream::WriteBits(uint32_t value, int n) {
  if (n <= 0) return;
  n = std::min(n, 32);
  // Example: with 3 pending bits 101, WriteBits(0x7F, 7) makes the 10 bits 1011111111. One byte,
  // 0xBF, is written and the last 2 bits, 11, stay pending.
  uint64_t bits = value & ((uint64_t{1} << n) - 1);
  uint64_t accumulated = (uint64_t{pending_} << n) | bits;
  int total = pendingCount_ + n;
  char bytes[5];
  std::size_t count = 0;
  while (total >= 8) {
    bytes[count++] = static_cast<char>((accumulated >> (total - 8)) & 0xFF);
    total -= 8;
  }
  pending_ = static_cast<uint8_t>(accumulated & ((1u << total) - 1));
  pendingCount_ = total;
  writeBytes(bytes, count);
}

void TBitStream::WriteByte(uint8_t value) {
  // With bits pending, the byte is merged into the bit stream instead of being written directly,
  // so it lands after those bits.
  if (pendingCount_ > 0) {
    WriteBits(value, 8);
  } else {
    char c = static_cast<char>(value);
    writeBytes(&c, 1);
  }
}

void TBitStream::WriteDWord(uint32_t value) {
  // Padding first means a DWord always starts on a byte boundary.
  FlushBits(true);
  char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                   static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  writeBytes(bytes, 4);
}

void TBitStream::WriteString(std::string_view text, bool terminate, bool /*utf8*/) {
  for (char c : text) WriteByte(static_cast<uint8_t>(c));
  if (terminate) WriteByte(0);
}

// ---------------------------------------------------------------------------
// TSWFHeaderBase

uint32_t TSWFHeaderBase::FileLength() const {
  return uint32_t{rawHeader_[4]} | (uint32_t{rawHeader_[5]} << 8) | (uint32_t{rawHeader_[6]} << 16) |
         (uint32_t{rawHeader_[7]} << 24);
}

// Example: 0x1E80 is 30 + 128/256 = 30.5 frames per second, and 0x0C00 is 12.0.
float TSWFHeaderBase::FrameRate() const {
  return static_cast<float>(rawFrameRate_ >> 8) + static_cast<float>(rawFrameRate_ & 0xFF) / 256.0f;
}

// ---------------------------------------------------------------------------
// TSWFHeaderReader

namespace {

// Flags are cleared first so a stream left at EOF can still be measured. The stream is then
// rewound so the caller reads from the start, and a failed tellg counts as 0.
std::streamoff streamSize(std::istream& stream) {
  stream.clear();
  stream.seekg(0, std::ios::end);
  std::streamoff size = stream.tellg();
  stream.seekg(0, std::ios::beg);
  return size < 0 ? 0 : size;
}

void readExactly(std::istream& stream, char* data, std::size_t count) {
  if (!stream.read(data, static_cast<std::streamsize>(count))) throw StreamReadError();
}

// Copies what is left of the stream, up to limit bytes.
std::string readRest(std::istream& stream, std::size_t limit) {
  std::string rest;
  std::vector<char> buffer(1 << 16);
  // The loop stops early when a read yields nothing. The limit bounds memory however long the file
  // is.
  while (rest.size() < limit) {
    std::size_t want = std::min(buffer.size(), limit - rest.size());
    stream.read(buffer.data(), static_cast<std::streamsize>(want));
    std::streamsize got = stream.gcount();
    if (got <= 0) break;
    rest.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return rest;
}

// Inflates exactly `wanted` bytes from the zlib stream that starts at the
// stream's current position. The output is never allocated ahead from what
// a header declares: it grows only with what really inflates.
std::string inflateExactly(std::istream& stream, std::size_t wanted) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw DecompressionError();
  std::string out;
  std::vector<unsigned char> input(1 << 16);
  std::vector<unsigned char> chunk(1 << 16);
  bool inputEnded = false;
  try {
    while (out.size() < wanted) {
      // Input is refilled only after zlib has consumed all of it. A read of zero bytes marks the
      // end of the compressed data.
      if (zs.avail_in == 0 && !inputEnded) {
        stream.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(stream.gcount());
        if (zs.avail_in == 0) inputEnded = true;
      }
      // Each inflate call gets no more room than is still wanted, so out never grows past wanted.
      std::size_t room = std::min(chunk.size(), wanted - out.size());
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(room);
      int result = inflate(&zs, Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(chunk.data()), room - zs.avail_out);
      // The end of the zlib stream stops the loop even short of wanted; the size check after the
      // loop decides the outcome.
      if (result == Z_STREAM_END) break;
      if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR ||
          result == Z_STREAM_ERROR) {
        throw DecompressionError();
      }
      // No progress possible: the compressed data ended early.
      if (result == Z_BUF_ERROR && inputEnded) break;
    }
  } catch (...) {
    inflateEnd(&zs);
    throw;
  }
  inflateEnd(&zs);
  // Too little data, from an early end of the zlib stream or a truncated file, is a read error
  // rather than a decompression error.
  if (out.size() < wanted) throw StreamReadError();
  return out;
}

}  // namespace

TSWFHeaderReader::TSWFHeaderReader(const std::string& path) {
  // An empty path, as from a projector without a movie, leaves the reader invalid without touching
  // the file system.
  if (path.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw StreamOpenError(path, std::strerror(EISDIR));
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) throw StreamOpenError(path, std::strerror(errno));
  Load(file);
}

bool TSWFHeaderReader::CheckSignature(std::istream& stream) {
  valid_ = false;
  compressed_ = false;
  // Fewer than 4 bytes gives an invalid reader without throwing. streamSize also rewinds, so the 3
  // signature bytes come from offset 0.
  if (streamSize(stream) < 4) return valid_;
  char signature[3];
  if (!stream.read(signature, 3)) return valid_;
  std::string_view text(signature, 3);
  valid_ = text == "FWS" || text == "CWS";
  compressed_ = text == "CWS";
  return valid_;
}

void TSWFHeaderReader::Load(std::istream& stream) {
  if (!CheckSignature(stream)) return;
  stream.clear();
  stream.seekg(0, std::ios::beg);
  // The stream is rewound so the raw header holds all 8 bytes: the signature, the version at index
  // 3 and the little-endian length at 4 to 7. A file shorter than 8 bytes throws StreamReadError
  // here.
  readExactly(stream, reinterpret_cast<char*>(rawHeader_.data()), rawHeader_.size());
  if (!compressed_) {
    // For FWS the stream already sits at offset 8, where the RECT begins.
    readFields(stream);
    body_ = readRest(stream, kMaxBodySize);
    return;
  }
  // Everything after the 8 header bytes is one zlib stream of (length - 8)
  // bytes. Only the fields after the rectangle are ever used, so the body is
  // cut at kMaxBodySize rather than trusting the declared length.
  uint32_t length = FileLength();
  // Example: a declared length of 8 or less means 0 bytes are wanted, so the inflated text is
  // empty and readFields throws StreamReadError on its first byte.
  std::size_t wanted = length > 8 ? length - 8 : 0;
  // Room for the largest possible rectangle, rate and count beyond the body cap.
  wanted = std::min(wanted, kMaxBodySize + 32);
  // The inflated bytes are read from a memory stream, so readFields and readRest work the same way
  // for both kinds.
  std::istringstream movie(inflateExactly(stream, wanted));
  readFields(movie);
  body_ = readRest(movie, kMaxBodySize);
}

void TSWFHeaderReader::readFields(std::istream& stream) {
  TBitStream bits(stream);
  // The order is fixed: the RECT, then the 8.8 frame rate, then the frame count, each word
  // little-endian.
  frameRect_ = bits.ReadRect();
  rawFrameRate_ = bits.ReadWord();
  frameCount_ = bits.ReadWord();
}

}  // namespace rwt

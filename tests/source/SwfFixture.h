#pragma once
// Builds small SWF movies and projector executables byte by byte for tests.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rwt::test {

struct SwfMovie {
  bool compressed = false;
  uint8_t version = 10;
  int32_t xmin = 0, xmax = 11000, ymin = 0, ymax = 8000;  // twips
  std::optional<int> nbits;  // default: the fewest that hold all four values
  uint8_t rateFraction = 0;  // 8.8 frame rate: first byte 256ths,
  uint8_t rateWhole = 24;    // second byte whole frames
  uint16_t frames = 48;
  std::string tags = std::string("\x40\x00\x00\x00", 4);  // ShowFrame, End
  std::optional<uint32_t> declaredLength;  // default: the true length
};

inline void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The RECT record, packed by hand (independent of the code under test).
inline std::string packRect(const SwfMovie& movie) {
  int32_t values[4] = {movie.xmin, movie.xmax, movie.ymin, movie.ymax};
  int n = 0;
  if (movie.nbits) {
    n = *movie.nbits;
  } else {
    for (int32_t v : values) {
      int needed = 1;
      while (needed < 32 && (v < -(1 << (needed - 1)) || v > (1 << (needed - 1)) - 1)) ++needed;
      n = std::max(n, v == 0 ? 0 : needed);
    }
  }
  std::vector<int> bits;
  for (int i = 4; i >= 0; --i) bits.push_back((n >> i) & 1);
  for (int32_t v : values) {
    for (int i = n - 1; i >= 0; --i) bits.push_back((static_cast<uint32_t>(v) >> i) & 1);
  }
  while (bits.size() % 8 != 0) bits.push_back(0);
  std::string out;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    int byte = 0;
    for (int j = 0; j < 8; ++j) byte = (byte << 1) | bits[i + j];
    out += static_cast<char>(byte);
  }
  return out;
}

inline std::string zlibCompress(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  out.resize(size);
  return out;
}

inline std::string buildSwf(const SwfMovie& movie) {
  std::string after = packRect(movie);
  after += static_cast<char>(movie.rateFraction);
  after += static_cast<char>(movie.rateWhole);
  appendLittleEndian(after, movie.frames, 2);
  after += movie.tags;
  std::string out = movie.compressed ? "CWS" : "FWS";
  out += static_cast<char>(movie.version);
  appendLittleEndian(out, movie.declaredLength.value_or(static_cast<uint32_t>(8 + after.size())), 4);
  out += movie.compressed ? zlibCompress(after) : after;
  return out;
}

// A projector: some executable bytes, the movie, then the trailer
// (0xFA123456 and the movie's length, little-endian).
inline std::string buildProjector(const std::string& movie, uint32_t magic = 0xFA123456,
                                  std::optional<uint32_t> length = std::nullopt) {
  std::string out = "MZ";
  out += std::string(300, '\x90');
  out += movie;
  appendLittleEndian(out, magic, 4);
  appendLittleEndian(out, length.value_or(static_cast<uint32_t>(movie.size())), 4);
  return out;
}

}  // namespace rwt::test

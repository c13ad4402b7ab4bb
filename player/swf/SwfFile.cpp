/*
 * Opens a movie. readSwfFile checks the signature, takes the version and declared length from the
 * 8-byte header, and inflates (CWS) or copies (FWS) the rest. It then reads the stage rectangle,
 * frame rate and frame count with SwfReader and keeps the remainder as the tag stream. readTags
 * cuts that stream into Tag spans that point into the given bytes, so the stream must outlive
 * them. The body is capped at kMaxMovieBytes, and each tag is clamped to the data's end.
 */
#include "swf/SwfFile.h"

#include <zlib.h>

#include <algorithm>

namespace rwtplayer {

// The buffer starts at the expected size and, when full, grows to twice its size plus 4096,
// stopping at kMaxMovieBytes. With expected 0, the first pass grows it from 0 to 4096. Any status
// other than Z_OK ends the loop, keeping what was produced.
static std::vector<std::uint8_t> inflateBody(std::span<const std::uint8_t> packed, std::size_t expected) {
  std::vector<std::uint8_t> out;
  out.resize(std::min(expected, kMaxMovieBytes));
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw SwfError("zlib initialisation failed");
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  std::size_t produced = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (produced == out.size()) {
      if (out.size() >= kMaxMovieBytes) break;
      out.resize(std::min(kMaxMovieBytes, out.size() * 2 + 4096));
    }
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    status = inflate(&stream, Z_NO_FLUSH);
    // inflate may fill only part of the space, so produced is recomputed from avail_out.
    produced = out.size() - stream.avail_out;
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated input: keep what came out
  }
  inflateEnd(&stream);
  out.resize(produced);
  return out;
}

SwfFile readSwfFile(std::span<const std::uint8_t> data) {
  if (data.size() < 8) throw SwfError("not an SWF movie: too short");
  bool compressed = data[0] == 'C';
  if ((data[0] != 'F' && data[0] != 'C') || data[1] != 'W' || data[2] != 'S')
    throw SwfError("not an SWF movie (signature)");
  SwfFile file;
  file.header.version = data[3];
  file.header.compressed = compressed;
  // Byte 7 is widened before the shift so that it does not shift into an int's sign bit.
  file.header.declaredLength = data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<std::uint32_t>(data[7]) << 24);
  // The declared length counts the 8 header bytes: 1000 means 992 body bytes, and values of 8 or
  // less give 0.
  std::size_t expected = file.header.declaredLength > 8 ? file.header.declaredLength - 8 : 0;
  std::vector<std::uint8_t> rest =
      compressed ? inflateBody(data.subspan(8), expected)
                 : std::vector<std::uint8_t>(data.begin() + 8, data.begin() + 8 + std::min(data.size() - 8, kMaxMovieBytes));
  // The movie ends where its header says, even when more bytes follow; a
  // length too small to hold the header is not taken at its word.
  if (file.header.declaredLength >= 21 && rest.size() > expected) rest.resize(expected);
  // SwfReader throws SwfError when the body is too short for the rectangle and the two u16 fields.
  SwfReader reader(rest);
  file.header.frameSize = reader.rect();
  // The frame rate is 8.8 fixed point, so 0x1800 gives 24.0.
  file.header.frameRate = reader.u16() / 256.0;
  file.header.frameCount = reader.u16();
  file.body.assign(rest.begin() + static_cast<std::ptrdiff_t>(reader.position()), rest.end());
  return file;
}

std::vector<Tag> readTags(std::span<const std::uint8_t> stream, bool* ended) {
  std::vector<Tag> tags;
  if (ended) *ended = false;
  std::size_t pos = 0;
  while (pos + 2 <= stream.size()) {
    // The upper 10 bits are the code and the low 6 bits the length. Bytes 3F 03 give 0x033F, which
    // is code 12 with length 63, the marker for a 4-byte length.
    std::uint16_t codeAndLength = static_cast<std::uint16_t>(stream[pos] | (stream[pos + 1] << 8));
    pos += 2;
    std::uint16_t code = codeAndLength >> 6;
    std::size_t length = codeAndLength & 0x3F;
    if (length == 0x3F) {
      // An incomplete long header ends the loop with ended left false.
      if (pos + 4 > stream.size()) break;
      length = stream[pos] | (stream[pos + 1] << 8) | (stream[pos + 2] << 16) |
               (static_cast<std::size_t>(stream[pos + 3]) << 24);
      pos += 4;
    }
    if (code == 0) {
      if (ended) *ended = true;
      break;
    }
    // A declared length past the data is cut to the bytes left.
    length = std::min(length, stream.size() - pos);
    tags.push_back({code, stream.subspan(pos, length)});
    pos += length;
  }
  return tags;
}

}  // namespace rwtplayer

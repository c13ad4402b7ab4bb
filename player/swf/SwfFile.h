#pragma once
// The SWF container: header (FWS plain or CWS zlib), stage rectangle, frame
// rate and count, and the split of a tag stream into tags.
#include <cstdint>
#include <span>
#include <vector>

#include "swf/SwfReader.h"

namespace rwtplayer {

// Upper bound of an inflated movie body; larger movies are refused.
inline constexpr std::size_t kMaxMovieBytes = 256u * 1024 * 1024;

struct SwfHeader {
  int version = 0;
  bool compressed = false;
  std::uint32_t declaredLength = 0;
  Rect frameSize;
  double frameRate = 0;  // frames per second
  std::uint16_t frameCount = 0;
};

struct SwfFile {
  SwfHeader header;
  std::vector<std::uint8_t> body;  // everything after the header: the tag stream
};

struct Tag {
  std::uint16_t code = 0;
  std::span<const std::uint8_t> body;
};

// Reads the header and inflates a compressed body. A body that ends early is
// kept as far as it goes (the tag reader stops there); bytes beyond the
// declared length are not part of the movie. Throws SwfError when
// the data is not an SWF movie at all.
SwfFile readSwfFile(std::span<const std::uint8_t> data);

// Splits a tag stream up to its End tag (or the data's end). A tag whose
// declared length runs past the data is cut to what is there.
// ended (when given) tells whether the stream closed with an End tag.
std::vector<Tag> readTags(std::span<const std::uint8_t> stream, bool* ended = nullptr);

}  // namespace rwtplayer

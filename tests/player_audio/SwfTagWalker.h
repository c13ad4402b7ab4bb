#pragma once
// A minimal reader of whole movies for the sound tests: inflates FWS/CWS
// files and lists the tags of the main timeline and of every sprite, frame
// by frame. It checks its own bounds and gives up quietly on bad files.
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace rwt::test::audio {

struct WalkedTag {
  int code = 0;
  std::vector<std::uint8_t> body;
};

// Frames of one timeline: the tags run in each frame, in order.
using WalkedTimeline = std::vector<std::vector<WalkedTag>>;

struct WalkedMovie {
  bool ok = false;
  int version = 0;
  double frameRate = 12;
  WalkedTimeline main;
  std::map<int, WalkedTimeline> sprites;  // by sprite id
  std::vector<WalkedTag> definitions;  // DefineSound and DefineButtonSound, in file order
};

namespace detail {

inline bool readTags(const std::uint8_t* data, std::size_t size, WalkedTimeline& frames, WalkedMovie& movie,
                     int depth) {
  std::size_t pos = 0;
  frames.emplace_back();
  while (pos + 2 <= size) {
    unsigned header = data[pos] | data[pos + 1] << 8;
    pos += 2;
    int code = static_cast<int>(header >> 6);
    std::size_t length = header & 0x3F;
    if (length == 0x3F) {
      if (pos + 4 > size) return false;
      length = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | static_cast<std::size_t>(data[pos + 3]) << 24;
      pos += 4;
    }
    if (length > size - pos) return false;
    const std::uint8_t* body = data + pos;
    pos += length;
    if (code == 0) break;
    if (code == 1) {
      frames.emplace_back();
      continue;
    }
    if (code == 39 && depth == 0 && length >= 4) {  // DefineSprite: id, frame count, tags
      int id = body[0] | body[1] << 8;
      WalkedTimeline sprite;
      readTags(body + 4, length - 4, sprite, movie, 1);
      if (!sprite.empty() && sprite.back().empty()) sprite.pop_back();
      movie.sprites[id] = std::move(sprite);
      continue;
    }
    WalkedTag tag{code, std::vector<std::uint8_t>(body, body + length)};
    if (code == 14 || code == 17) movie.definitions.push_back(tag);
    frames.back().push_back(std::move(tag));
  }
  if (!frames.empty() && frames.back().empty()) frames.pop_back();
  return true;
}

}  // namespace detail

inline WalkedMovie walkSwf(const std::string& path) {
  WalkedMovie movie;
  std::string file = readFile(path);
  if (file.size() < 8 || (file[0] != 'F' && file[0] != 'C') || file.compare(1, 2, "WS") != 0) return movie;
  movie.version = static_cast<unsigned char>(file[3]);
  std::uint32_t length = static_cast<unsigned char>(file[4]) | static_cast<unsigned char>(file[5]) << 8 |
                         static_cast<unsigned char>(file[6]) << 16 |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(file[7])) << 24;
  std::vector<std::uint8_t> data;
  if (file[0] == 'F') {
    data.assign(file.begin() + 8, file.end());
  } else {
    if (length > (256u << 20)) return movie;
    data.resize(length > 8 ? length - 8 : 0);
    uLongf size = data.size();
    int status = uncompress(data.data(), &size, reinterpret_cast<const Bytef*>(file.data() + 8), file.size() - 8);
    if (status != Z_OK && status != Z_BUF_ERROR) return movie;
    data.resize(size);
  }
  if (data.empty()) return movie;
  std::size_t rectBits = 5 + 4 * (data[0] >> 3);
  std::size_t pos = (rectBits + 7) / 8;
  if (pos + 4 > data.size()) return movie;
  movie.frameRate = data[pos + 1] + data[pos] / 256.0;
  if (movie.frameRate <= 0) movie.frameRate = 12;
  pos += 4;
  movie.ok = detail::readTags(data.data() + pos, data.size() - pos, movie.main, movie, 0);
  return movie;
}

}  // namespace rwt::test::audio

// Writes the built-in movies of the capture controller:
//   FPS.swf     SWF 5, 10 x 10 px, 12 fps, 1 frame: a sprite whose enter-frame
//               event sends the FSCommand "qvx_msg_enterframe" every frame.
//   SILENCE.swf SWF 6, 1 x 1 px, 30 fps, 1 frame: one MP3 event sound of
//               164 736 samples of 44 100 Hz stereo silence, started with a
//               loop count of 65535.
// Usage: rwt_movie_generator <output folder>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void u8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
void u16(Bytes& b, unsigned v) {
  u8(b, v & 0xFF);
  u8(b, (v >> 8) & 0xFF);
}
void u32(Bytes& b, std::uint32_t v) {
  u16(b, v & 0xFFFF);
  u16(b, v >> 16);
}
void text(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  u8(b, 0);
}

// A RECT of (0, 0, width, height) in twips with 16-bit fields.
Bytes rect(unsigned widthTwips, unsigned heightTwips) {
  const unsigned bits = 16;
  std::vector<bool> stream;
  auto put = [&](unsigned value, unsigned count) {
    for (unsigned i = count; i-- > 0;) stream.push_back(((value >> i) & 1) != 0);
  };
  put(bits, 5);
  put(0, bits);
  put(widthTwips, bits);
  put(0, bits);
  put(heightTwips, bits);
  Bytes out((stream.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i]) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return out;
}

void tag(Bytes& b, unsigned code, const Bytes& body) {
  if (body.size() < 63) {
    u16(b, (code << 6) | static_cast<unsigned>(body.size()));
  } else {
    u16(b, (code << 6) | 0x3F);
    u32(b, static_cast<std::uint32_t>(body.size()));
  }
  b.insert(b.end(), body.begin(), body.end());
}

Bytes movie(unsigned version, unsigned widthPx, unsigned heightPx, unsigned fps, const Bytes& tags) {
  Bytes body = rect(widthPx * 20, heightPx * 20);
  u16(body, fps << 8);  // 8.8 fixed point
  u16(body, 1);         // frame count
  body.insert(body.end(), tags.begin(), tags.end());
  Bytes file = {'F', 'W', 'S'};
  u8(file, version);
  u32(file, static_cast<std::uint32_t>(8 + body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

constexpr unsigned kShowFrame = 1, kSetBackgroundColor = 9, kDefineSound = 14, kStartSound = 15,
                   kPlaceObject2 = 26, kDefineSprite = 39, kEnd = 0;

Bytes fpsMovie() {
  Bytes tags;
  tag(tags, kSetBackgroundColor, {0xFF, 0xFF, 0xFF});
  Bytes sprite;
  u16(sprite, 1);  // sprite id
  u16(sprite, 1);  // frame count
  tag(sprite, kShowFrame, {});
  tag(sprite, kEnd, {});
  tag(tags, kDefineSprite, sprite);

  Bytes actions;
  Bytes getUrl;
  text(getUrl, "FSCommand:qvx_msg_enterframe");
  text(getUrl, "");
  u8(actions, 0x83);  // ActionGetURL
  u16(actions, static_cast<unsigned>(getUrl.size()));
  actions.insert(actions.end(), getUrl.begin(), getUrl.end());
  u8(actions, 0x00);  // ActionEnd

  const unsigned enterFrame = 0x0002;  // first flag byte: ... Unload, EnterFrame, Load
  Bytes place;
  u8(place, 0x80 | 0x02);  // has clip actions, has character
  u16(place, 1);           // depth
  u16(place, 1);           // character
  u16(place, 0);           // reserved
  u16(place, enterFrame);  // all event flags (2 bytes in SWF 5)
  u16(place, enterFrame);  // this record's events
  u32(place, static_cast<std::uint32_t>(actions.size()));
  place.insert(place.end(), actions.begin(), actions.end());
  u16(place, 0);  // end of clip actions
  tag(tags, kPlaceObject2, place);
  tag(tags, kShowFrame, {});
  tag(tags, kEnd, {});
  return movie(5, 10, 10, 12, tags);
}

// An MPEG-1 Layer III frame at 32 kbit/s, 44 100 Hz, stereo, without CRC:
// 104 bytes. Side information of zeros means no coded bits in any granule,
// so it decodes to 1 152 sample frames of silence.
Bytes silentMp3Frame() {
  Bytes frame(104, 0);
  frame[0] = 0xFF;
  frame[1] = 0xFB;  // sync, MPEG-1, Layer III, no CRC
  frame[2] = 0x10;  // 32 kbit/s, 44 100 Hz, no padding
  frame[3] = 0x00;  // stereo
  return frame;
}

Bytes silenceMovie() {
  const std::uint32_t samples = 164736;  // 143 frames of 1 152 samples
  Bytes tags;
  tag(tags, kSetBackgroundColor, {0xFF, 0xFF, 0xFF});
  Bytes sound;
  u16(sound, 1);     // sound id
  u8(sound, 0x2F);   // MP3, 44 kHz, 16-bit, stereo
  u32(sound, samples);
  u16(sound, 0);     // seek samples
  Bytes frame = silentMp3Frame();
  for (std::uint32_t i = 0; i < samples / 1152; ++i) sound.insert(sound.end(), frame.begin(), frame.end());
  tag(tags, kDefineSound, sound);
  Bytes start;
  u16(start, 1);      // sound id
  u8(start, 0x04);    // has loops
  u16(start, 65535);  // loop count
  tag(tags, kStartSound, start);
  tag(tags, kShowFrame, {});
  tag(tags, kEnd, {});
  return movie(6, 1, 1, 30, tags);
}

bool write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: rwt_movie_generator <output folder>\n";
    return 2;
  }
  std::string folder = argv[1];
  if (!write(folder + "/FPS.swf", fpsMovie()) || !write(folder + "/SILENCE.swf", silenceMovie())) {
    std::cerr << "rwt_movie_generator: cannot write into " << folder << "\n";
    return 1;
  }
  return 0;
}

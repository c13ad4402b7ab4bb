/*
 * Builds the sample movie as SWF version 8 bytes. It sets the stage colour, then defines a red
 * square and a yellow bar, both sized from the smaller stage side. It defines a one-second tone
 * and starts it looping. Each frame then moves the square sideways and the bar up and down along
 * triangle-wave paths. Pixel sizes are scaled by kTwips.
 */
#include "SampleMovie.h"

#include <cmath>

namespace samplemovie {

namespace {

using swfbuilder::Bytes;

constexpr int kTwips = 20;
constexpr int kSampleRate = 44100;

void u8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
void u16(Bytes& b, unsigned v) {
  u8(b, v & 0xFF);
  u8(b, (v >> 8) & 0xFF);
}
void u32(Bytes& b, std::uint32_t v) {
  u16(b, v & 0xFFFF);
  u16(b, v >> 16);
}

// One second of the tone as uncompressed 16-bit stereo PCM: exactly 440
// cycles, so the sound loops without a seam.
Bytes toneSound(std::uint16_t id) {
  Bytes body;
  u16(body, id);
  u8(body, 0x3F);  // format 3 (PCM little-endian), 44 kHz, 16-bit, stereo
  // The count field is samples per channel: 44100 stereo frames make 176400 data bytes.
  u32(body, kSampleRate);
  for (int i = 0; i < kSampleRate; ++i) {
    // Amplitude 12000 stays inside the 16-bit range; left and right get the same sample.
    auto v = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * kToneHz * i / kSampleRate)));
    u16(body, static_cast<std::uint16_t>(v));
    u16(body, static_cast<std::uint16_t>(v));
  }
  return body;
}

Bytes startSound(std::uint16_t id, unsigned loops) {
  Bytes body;
  u16(body, id);
  u8(body, 0x04);  // has loops
  u16(body, loops > 65535 ? 65535 : loops);
  return body;
}

// A triangle wave between 0 and span over period frames.
int bounce(int frame, int period, int span) {
  int t = frame % period;
  int half = period / 2;
  // Values rise, then fall over one period: with period 50 and span 272, frame 10 gives 10*272/25
  // = 108, frame 25 gives 272 and frame 30 gives 20*272/25 = 217.
  return (t < half ? t : period - t) * span / half;
}

}  // namespace

Bytes BuildSampleMovie(const SampleMovieOptions& o) {
  swfbuilder::SwfBuilder movie(8, o.width, o.height, o.fps);
  auto& tags = movie.tags();
  tags.backgroundColor(kStageRed, kStageGreen, kStageBlue);

  const int square = std::max(8, std::min(o.width, o.height) / 5);
  swfbuilder::ShapeBuilder red;
  red.solidFill(230, 40, 40).rectangle(0, 0, square * kTwips, square * kTwips);
  swfbuilder::ShapeBuilder yellow;
  yellow.solidFill(250, 220, 60).rectangle(0, 0, square * kTwips / 2, square * 2 * kTwips);
  tags.defineShape(1, red).defineShape(2, yellow);
  tags.tag(swfbuilder::kDefineSound, toneSound(3));
  // Starting ceil(seconds)+2 loops of the one-second tone, e.g. 12 for 10 seconds, keeps the sound
  // going past the last frame.
  tags.tag(swfbuilder::kStartSound, startSound(3, static_cast<unsigned>(std::ceil(o.seconds)) + 2));

  const int frames = std::max(1, static_cast<int>(std::lround(o.seconds * o.fps)));
  const int spanX = std::max(1, o.width - square), spanY = std::max(1, o.height - 2 * square);
  for (int f = 0; f < frames; ++f) {
    swfbuilder::Place first;
    first.depth = 1;
    // Frame 0 places both characters; later frames set move with no character id, so only the
    // matrix changes.
    first.move = f > 0;
    if (f == 0) first.characterId = 1;
    first.matrix = swfbuilder::Matrix::translate(bounce(f, 50, spanX) * kTwips, o.height / 4 * kTwips);
    swfbuilder::Place second;
    second.depth = 2;
    second.move = f > 0;
    if (f == 0) second.characterId = 2;
    second.matrix = swfbuilder::Matrix::translate(o.width * 2 / 3 * kTwips, bounce(f, 36, spanY) * kTwips);
    tags.placeObject2(first).placeObject2(second).showFrame();
  }
  return movie.build();
}

}  // namespace samplemovie

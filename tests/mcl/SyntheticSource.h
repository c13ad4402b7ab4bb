#pragma once
// A converter's sources for tests: a moving picture (a white bar sliding
// over a colour gradient) at a given source frame rate, and a sine tone in
// blocks of 1024 sample frames of 44.1 kHz 16-bit stereo, one block per frame.
#include <cmath>
#include <cstdint>
#include <vector>

#include "mcl/Mcl.h"

namespace rwt::test {

struct SyntheticSource {
  int width = 64;
  int height = 48;
  int frames = 50;           // source frames to hand out
  double frameRate = 44100.0 / 1024.0;
  double toneHz = 1000.0;
  int blockFrames = 1024;    // sample frames per audio answer
  int audioBlocks = -1;      // -1: one block per video frame
  bool alpha = false;        // 32-bit picture with a transparent left half
  int videoSkipsEvery = 0;   // answer skip before every n-th frame
  MclHandle image = 0;
  int videoAsked = 0;
  int videoGiven = 0;
  int audioGiven = 0;
  std::vector<std::int16_t> block;

  ~SyntheticSource() {
    if (image) MclImgFree(image);
  }

  void attach(MclHandle converter, bool video = true, bool audio = true) {
    MclSetUserData(converter, this);
    if (video) MclAssignVideoSource(converter, &videoCallback);
    if (audio) MclAssignAudioSource(converter, &audioCallback);
  }

  void paint(int index) {
    if (!image) image = MclImgCreate(width, height, alpha ? 32 : 24);
    MclBitmap bitmap;
    bitmap.resize(width, height, 32);
    const int bar = (index * 3) % width;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = bitmap.pixels.data() + y * bitmap.stride() + x * 4;
        const bool onBar = x >= bar && x < bar + 6;
        p[0] = onBar ? 255 : static_cast<std::uint8_t>(x * 255 / width);
        p[1] = onBar ? 255 : static_cast<std::uint8_t>(y * 255 / height);
        p[2] = onBar ? 255 : 128;
        p[3] = alpha && x < width / 2 ? 0 : 255;
      }
    MclHandle fresh = MclDIBToImg(bitmap);
    MclImgFree(image);
    image = fresh;
  }

  static void videoCallback(MclHandle converter) {
    auto* self = static_cast<SyntheticSource*>(MclGetUserData(converter));
    ++self->videoAsked;
    if (self->videoGiven >= self->frames) {
      MclSourceFinished(converter);
      return;
    }
    if (self->videoSkipsEvery && self->videoAsked % self->videoSkipsEvery == 0) {
      MclSourceSkip(converter);
      return;
    }
    self->paint(self->videoGiven++);
    MclSourceSetImage(converter, self->image);
    MclSourceSetFrameRate(converter, self->frameRate);
  }

  static void audioCallback(MclHandle converter) {
    auto* self = static_cast<SyntheticSource*>(MclGetUserData(converter));
    const int blocks = self->audioBlocks < 0 ? self->frames : self->audioBlocks;
    if (self->audioGiven >= blocks) {
      MclSourceFinished(converter);
      return;
    }
    self->block.resize(static_cast<std::size_t>(self->blockFrames) * 2);
    for (int i = 0; i < self->blockFrames; ++i) {
      const double t = static_cast<double>(self->audioGiven * self->blockFrames + i) / 44100.0;
      const auto v = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * self->toneHz * t)));
      self->block[2 * i] = self->block[2 * i + 1] = v;
    }
    ++self->audioGiven;
    MclSourceSetSamples(converter, self->block.data(), self->blockFrames, 44100, 2, 16);
  }

  double sourceSeconds() const { return frames / frameRate; }
  double audioSeconds() const {
    return (audioBlocks < 0 ? frames : audioBlocks) * static_cast<double>(blockFrames) / 44100.0;
  }
};

}  // namespace rwt::test
